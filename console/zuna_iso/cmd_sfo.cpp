// zuna-iso sfo: the keys of the game's PSP_GAME/PARAM.SFO, listed or changed.
#include "console/zuna_iso/cli.h"

#include "operations/iso_operations.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
std::string FormatName(uint16_t a_uFormat)
{
    switch (a_uFormat)
    {
    case 0x0004:
        return "text-raw";
    case 0x0204:
        return "text";
    case 0x0404:
        return "integer";
    default:
        break;
    }
    char sz[16];
    std::snprintf(sz, sizeof(sz), "0x%04X", a_uFormat);
    return sz;
}

std::string ValueText(const IsoSfoValue& a_value)
{
    return a_value.m_bInteger ? std::to_string(a_value.m_uInteger) : a_value.m_strText;
}

int ListSfo(CIsoOperations& a_ops, const CliArgs& a_args)
{
    std::vector<IsoSfoValue> values;
    if (!a_ops.ReadSfo(values))
    {
        PrintOpsError(a_ops, "cannot read PARAM.SFO");
        return kCliExitFailed;
    }
    if (a_args.Flag("--json"))
    {
        std::string strOut = "[";
        for (size_t i = 0; i < values.size(); ++i)
        {
            const IsoSfoValue& value = values[i];
            strOut += (i == 0 ? "" : ", ");
            strOut += "{\"key\": " + JsonString(value.m_strKey) +
                      ", \"format\": " + JsonString(FormatName(value.m_uFormat)) + ", \"value\": " +
                      (value.m_bInteger ? std::to_string(value.m_uInteger)
                                        : JsonString(value.m_strText)) +
                      ", \"length\": " + std::to_string(value.m_uLength) +
                      ", \"max_length\": " + std::to_string(value.m_uMaxLength) + "}";
        }
        PrintOut(strOut + "]\n");
        return kCliExitOk;
    }
    std::vector<std::vector<std::string>> rows = {{"KEY", "FORMAT", "USED/MAX", "VALUE"}};
    for (const IsoSfoValue& value : values)
        rows.push_back({DisplayText(value.m_strKey), FormatName(value.m_uFormat),
                        std::to_string(value.m_uLength) + "/" + std::to_string(value.m_uMaxLength),
                        DisplayText(ValueText(value))});
    PrintOut(FormatColumns(rows, {false, false, true, false}));
    return kCliExitOk;
}

int SetSfo(CIsoOperations& a_ops, const IsoSfoSettings& a_settings)
{
    int32_t nModified = 0;
    if (!a_ops.SetSfoValues(&nModified, a_settings))
    {
        PrintOpsError(a_ops, "cannot change PARAM.SFO");
        return kCliExitFailed;
    }
    return kCliExitOk;
}
} // namespace

int CmdSfo(const CliArgs& a_args)
{
    const bool bSet = a_args.Flag("--set");
    if (!bSet)
    {
        if (a_args.m_positionals.size() != 1)
        {
            PrintErr("zuna-iso: sfo: KEY=VALUE settings follow --set\n");
            return kCliExitUsage;
        }
        return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Read,
                          [&](CIsoOperations& a_ops) { return ListSfo(a_ops, a_args); });
    }
    if (a_args.m_positionals.size() < 2)
    {
        PrintErr("zuna-iso: sfo: --set needs at least one KEY=VALUE\n");
        return kCliExitUsage;
    }
    IsoSfoSettings settings;
    for (size_t i = 1; i < a_args.m_positionals.size(); ++i)
    {
        const std::string& strSetting = a_args.m_positionals[i];
        const size_t nEq = strSetting.find('=');
        if (nEq == std::string::npos || nEq == 0)
        {
            PrintErr("zuna-iso: sfo: \"" + DisplayText(strSetting) + "\" is no KEY=VALUE\n");
            return kCliExitUsage;
        }
        settings.emplace_back(strSetting.substr(0, nEq), strSetting.substr(nEq + 1));
    }
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Write,
                      [&](CIsoOperations& a_ops) { return SetSfo(a_ops, settings); });
}
