#include "console/zuna_iso/cli.h"

#include "operations/iso_operations.h"

#include <string>
#include <vector>

namespace
{
struct Listed
{
    std::string m_strDir; // "/" or "/A/B/"
    IsoEntryInfo m_info;
};

// Entries of one directory, folders first, each group in directory order.
bool ListOne(CIsoOperations& a_ops, const std::string& a_strDir, std::vector<IsoEntryInfo>& a_out)
{
    IsoFindHandle* pFind = a_ops.FindFirstEntry(a_strDir.c_str());
    if (pFind == nullptr)
    {
        PrintOpsError(a_ops, "cannot list " + a_strDir);
        return false;
    }
    std::vector<IsoEntryInfo> dirs, files;
    IsoEntryInfo info;
    while (a_ops.FindNextEntry(pFind, info))
        (info.m_bDir ? dirs : files).push_back(info);
    a_ops.CloseFind(pFind);
    a_out = dirs;
    a_out.insert(a_out.end(), files.begin(), files.end());
    return true;
}

std::string Normalised(const std::string& a_strDir)
{
    std::string str = "/";
    for (size_t i = 0; i < a_strDir.size(); ++i)
        if (a_strDir[i] != '/' || (str.back() != '/'))
            str.push_back(a_strDir[i]);
    if (str.back() != '/')
        str.push_back('/');
    return str;
}

bool Collect(CIsoOperations& a_ops, const std::string& a_strDir, bool a_bRecursive,
             std::vector<Listed>& a_out, std::vector<std::string>& a_dirs)
{
    std::vector<IsoEntryInfo> entries;
    if (!ListOne(a_ops, a_strDir, entries))
        return false;
    a_dirs.push_back(a_strDir);
    for (const IsoEntryInfo& info : entries)
        a_out.push_back(Listed{a_strDir, info});
    if (!a_bRecursive)
        return true;
    for (const IsoEntryInfo& info : entries)
        if (info.m_bDir && !Collect(a_ops, a_strDir + info.m_szName + "/", true, a_out, a_dirs))
            return false;
    return true;
}

// The listing of the directory after the image (the root without one), -R for the tree.
int ListImage(CIsoOperations& a_ops, const CliArgs& a_args)
{
    const std::string strDir =
        Normalised(a_args.m_positionals.size() > 1 ? a_args.m_positionals[1] : "");
    const bool bRecursive = a_args.Flag("-R");
    std::vector<Listed> listed;
    std::vector<std::string> dirs;
    if (!Collect(a_ops, strDir, bRecursive, listed, dirs))
        return kCliExitFailed;

    if (a_args.Flag("--json"))
    {
        std::string out = "[";
        for (size_t i = 0; i < listed.size(); ++i)
        {
            const IsoEntryInfo& info = listed[i].m_info;
            out += std::string(i ? ",\n " : "\n ") +
                   "{\"path\": " + JsonString(listed[i].m_strDir + info.m_szName) +
                   ", \"name\": " + JsonString(info.m_szName) +
                   ", \"dir\": " + (info.m_bDir ? "true" : "false") +
                   ", \"lba\": " + std::to_string(info.m_uLba) +
                   ", \"size\": " + std::to_string(info.m_uDataLen) +
                   ", \"date\": " + JsonString(FormatRecordingDate(info.m_Date)) + "}";
        }
        PrintOut(out + (listed.empty() ? "]\n" : "\n]\n"));
        return kCliExitOk;
    }

    std::string out;
    for (size_t d = 0; d < dirs.size(); ++d)
    {
        if (bRecursive)
            out += (d ? "\n" : "") + DisplayText(dirs[d]) + ":\n";
        std::vector<std::vector<std::string>> rows;
        for (const Listed& entry : listed)
        {
            if (entry.m_strDir != dirs[d])
                continue;
            const IsoEntryInfo& info = entry.m_info;
            rows.push_back({info.m_bDir ? "d" : "-", std::to_string(info.m_uLba),
                            std::to_string(info.m_uDataLen), FormatRecordingDate(info.m_Date),
                            DisplayText(info.m_szName) + (info.m_bDir ? "/" : "")});
        }
        out += FormatColumns(rows, {false, true, true, false, false});
    }
    PrintOut(out);
    return kCliExitOk;
}
} // namespace

int CmdLs(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Read,
                      [&](CIsoOperations& a_ops) { return ListImage(a_ops, a_args); });
}
