#include "console/zuna_iso/cli.h"

#include <algorithm>

namespace
{
bool Contains(const std::vector<std::string>& a_list, const std::string& a_strItem)
{
    return std::find(a_list.begin(), a_list.end(), a_strItem) != a_list.end();
}
} // namespace

bool ParseCliArgs(const CliCommand& a_command, int a_argc, char** a_argv, CliArgs& a_args,
                  std::string& a_strError)
{
    a_args.m_strCommand = a_command.m_pszName;
    bool bOptionsEnded = false;
    for (int i = 0; i < a_argc; ++i)
    {
        const std::string strArg = a_argv[i];
        if (bOptionsEnded || strArg.size() < 2 || strArg[0] != '-')
        {
            a_args.m_positionals.push_back(strArg);
            continue;
        }
        if (strArg == "--")
        {
            bOptionsEnded = true;
            continue;
        }
        if (strArg == "--generic" || strArg == "--verbose" || Contains(a_command.m_switches, strArg))
        {
            a_args.m_flags[strArg] = true;
            continue;
        }
        const size_t nEq = strArg.find('=');
        const std::string strName = strArg.substr(0, nEq);
        if (Contains(a_command.m_valueOptions, strName))
        {
            if (nEq != std::string::npos)
                a_args.m_values[strName] = strArg.substr(nEq + 1);
            else if (i + 1 < a_argc)
                a_args.m_values[strName] = a_argv[++i];
            else
            {
                a_strError = "option " + strName + " needs a value";
                return false;
            }
            continue;
        }
        a_strError = "unknown option " + strArg;
        return false;
    }
    const size_t n = a_args.m_positionals.size();
    if (n < a_command.m_nMinArgs)
    {
        a_strError = "missing arguments";
        return false;
    }
    if (n > a_command.m_nMaxArgs)
    {
        a_strError = "too many arguments";
        return false;
    }
    for (const std::string& strName : a_command.m_valueOptions)
    {
        // A value option is required unless the synopsis shows it in brackets ("[--dir DIR]").
        const bool bOptional =
            std::string(a_command.m_pszSynopsis).find("[" + strName) != std::string::npos;
        if (!bOptional && !a_args.HasValue(strName))
        {
            a_strError = "missing option " + strName;
            return false;
        }
    }
    return true;
}
