#include "console/console_command.h"

#include "console/console_output.h"
#include "operations/iso_operations.h"
#include "storage/zuna_format.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_stop.h"
#include "storage/zuna_text.h"
#include "zuna_version.h"

#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <strings.h>

namespace
{
const char kTitle[] = "ZUNA_UMD Console Command Mode\n";

struct ConsoleSettings
{
    std::u16string m_strIso;
    std::u16string m_strFile;
    std::u16string m_strImportDir;
    std::string m_strArgErrors;
};

bool EqualsNoCase(const char* a_pszArg, const char* a_pszOption)
{
    return ::strcasecmp(a_pszArg, a_pszOption) == 0;
}

// The option is compared over its own length only, as a prefix of the argument.
bool StartsNoCase(const char* a_pszArg, const char* a_pszOption)
{
    return ::strncasecmp(a_pszArg, a_pszOption, std::strlen(a_pszOption)) == 0;
}

std::string JoinCommandLine(int argc, char** argv)
{
    std::string strLine;
    for (int i = 0; i < argc; ++i)
    {
        if (i > 0)
            strLine.push_back(' ');
        strLine += argv[i] != nullptr ? argv[i] : "";
    }
    return strLine;
}

// The banner: into the log only, the date line, the title and the command line.
void WriteBanner(CConsoleOutput& a_out, const std::string& a_strCommandLine)
{
    if (!a_out.IsLogOpen())
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now != static_cast<std::time_t>(-1) && ::localtime_r(&now, &local) != nullptr)
        a_out.WriteLog(FormatLogDateLine(local));
    a_out.WriteLog(kTitle);
    a_out.WriteLog(ZunaFormatUtf8("use '%s'\n", {a_strCommandLine}));
}

int ShowUsage(CConsoleOutput& a_out, const std::string& a_strCommandLine)
{
    WriteBanner(a_out, a_strCommandLine);
    a_out.Print(kTitle);
    a_out.Print(
        "ZUNA_UMD <--iso=a.iso> <--file=file|dir> [--importdir=pspdir] [--quiet] [--log]\n");
    a_out.Print("example:\n");
    if (ZunaWindowsPaths())
    {
        a_out.Print("    ZUNA_UMD --iso=D:\\umd\\umd0001.iso --file=.\\EBOOT.BIN "
                    "--importdir=PSP_GAME/SYSDIR --log\n");
        a_out.Print("    ZUNA_UMD --iso=umd0002.iso --file=.\\PSP_GAME --log --quiet\n");
    }
    else
    {
        a_out.Print("    ZUNA_UMD --iso=/home/user/umd0001.iso --file=./EBOOT.BIN "
                    "--importdir=PSP_GAME/SYSDIR --log\n");
        a_out.Print("    ZUNA_UMD --iso=umd0002.iso --file=./PSP_GAME --log --quiet\n");
    }
    a_out.CloseLog();
    return kConsoleExitOk;
}

// Opens the image and imports; prints the outcome.
bool RunImport(CConsoleOutput& a_out, const ConsoleSettings& a_settings)
{
    CIsoOperations ops;
    if (!ops.OpenImage(a_settings.m_strIso.c_str(), 1, kIsoKindUmd))
    {
        a_out.Print(ZunaFormatUtf8("Open iso file %s error.\n", {a_settings.m_strIso}));
        // Why, as the operations layer says it (another program holds the file, access is
        // denied, a folder, no ISO 9660 volume).
        a_out.Print(ZunaFormatUtf8("%s\n", {ops.m_strError.ToU16()}));
        return false;
    }
    if (!ops.m_strOpenNotice.empty())
        a_out.Print(ZunaFormatUtf8("%s\n", {ops.m_strOpenNotice}));
    if (!ops.IsImageWritable())
    {
        a_out.Print(ZunaFormatUtf8("Import error: %s\n", {ops.m_strReadOnlyReason}));
        return false;
    }
    const std::string strImportDir = ZunaU16ToUtf8(a_settings.m_strImportDir);
    int32_t nImageModified = 0;
    if (!ops.Import(&nImageModified, a_settings.m_strFile.c_str(), strImportDir.c_str()) ||
        (!ops.CloseImage() && !ops.m_bCloseLostNothing))
    {
        a_out.Print(ZunaFormatUtf8("Import error: %s\n", {ops.m_strError.ToU16()}));
        return false;
    }
    // A close that failed after the import was on the disk is a warning.
    if (ops.m_bCloseLostNothing)
        a_out.Print(ZunaFormatUtf8("Warning: %s\n", {ops.m_strError.ToU16()}));
    a_out.Print("Import ok.\n");
    return true;
}
} // namespace

int RunConsoleCommand(int argc, char** argv)
{
    CConsoleOutput out;
    ConsoleSettings settings;
    const std::string strCommandLine = JoinCommandLine(argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        const char* pszArg = argv[i] != nullptr ? argv[i] : "";
        if (EqualsNoCase(pszArg, "--quiet"))
            out.m_bQuiet = true;
        else if (StartsNoCase(pszArg, "--iso="))
            settings.m_strIso = ZunaUtf8ToU16(pszArg + 6);
        else if (EqualsNoCase(pszArg, "--log"))
        {
            if (!out.OpenLog())
            {
                settings.m_strArgErrors += "Open log file error.\n";
                break;
            }
        }
        else if (StartsNoCase(pszArg, "--file="))
            settings.m_strFile = ZunaUtf8ToU16(pszArg + 7);
        else if (StartsNoCase(pszArg, "--importdir="))
            settings.m_strImportDir = ZunaUtf8ToU16(pszArg + 12);
        else if (StartsNoCase(pszArg, "--help") || std::strcmp(pszArg, "/?") == 0)
            return ShowUsage(out, strCommandLine);
        else if (EqualsNoCase(pszArg, "--version"))
        {
            out.Print("ZUNA_UMD " ZUNA_VERSION "\n");
            out.CloseLog();
            return kConsoleExitOk;
        }
        else
        {
            settings.m_strArgErrors += pszArg;
            settings.m_strArgErrors += ": unknow param.\n";
            break;
        }
    }

    WriteBanner(out, strCommandLine);
    if (settings.m_strArgErrors.empty() && !settings.m_strFile.empty() &&
        !settings.m_strIso.empty())
    {
        // Ctrl+C and termination signals stop the import at its next block, which puts the
        // image back, instead of ending the process at once.
        ZunaInstallStopHandlers();
        const bool bOk = RunImport(out, settings);
        const bool bStopped = !bOk && ZunaStopRequested();
        if (bStopped)
            out.Print("Stopped on request.\n");
        out.CloseLog();
        return bStopped ? kZunaStopExit : bOk ? kConsoleExitOk : kConsoleExitFailed;
    }

    if (settings.m_strIso.empty())
        settings.m_strArgErrors += "Missing required argument: --iso.\n";
    if (settings.m_strFile.empty())
        settings.m_strArgErrors += "Missing required argument: --file.\n";
    out.Print(ZunaFormatUtf8("%s\n", {settings.m_strArgErrors}));
    ShowUsage(out, strCommandLine);
    return kConsoleExitUsage;
}

int PrintConsoleUsage()
{
    CConsoleOutput out;
    return ShowUsage(out, std::string());
}
