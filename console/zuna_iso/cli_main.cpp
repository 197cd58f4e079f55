/*
 * Reads the command line in two stages and runs one command. Global options are taken up to the
 * first argument without a leading '-', which names the command; what follows goes to ParseCliArgs
 * together with that command's description. The global flags are then merged into the same CliArgs
 * that the command's function receives. Language and stop handlers are set up before that function
 * runs, because it is the one that opens images. The exit status is the command's own, except when
 * a stop request made it fail.
 */
#include "console/zuna_iso/cli.h"
#include "console/zuna_iso/cli_language.h"
#include "storage/zuna_stdio.h"
#include "zuna_version.h"

#include "storage/zuna_stop.h"

#include <cstring>

namespace
{
// Goes to standard error after a wrong call and to standard output when the user asked for it, so
// that requested help can be piped.
void PrintUsage(bool a_bToErr)
{
    std::string str = "usage: zuna-iso [--generic] [--no-journal] [--verbose] [--lang=LOCALE]\n"
                      "                <command> [<args>]\n"
                      "\n"
                      "Edits ISO 9660 images of UMD games (and generic CD images) in place.\n"
                      "\n"
                      "commands:\n";
    std::vector<std::vector<std::string>> rows;
    for (const CliCommand& command : CliCommands())
        rows.push_back({"  " + std::string(command.m_pszName), command.m_pszSummary});
    str += FormatColumns(rows, {});
    str += "\n"
           "Images open as UMD images; --generic opens a generic CD image instead.\n"
           "--version prints the version; --help, -h or /? this text. --verbose adds the\n"
           "source file and line of the engine's check to failure messages (for bug reports).\n"
           "Messages about images come in the language of the user's locale (LC_ALL,\n"
           "LC_MESSAGES or LANG, the first that is set; on Windows, when none is, the\n"
           "language in the system's settings) or of --lang=LOCALE (such as en-US, de-DE,\n"
           "zh-CN): the language file of that locale, else one of its language, else English;\n"
           "a Chinese locale without a file gets the built-in Chinese texts.\n"
           "Every change to an image is all or nothing: the old content of the blocks it\n"
           "overwrites is kept in <image>.zuna-journal until the change is on the disk, and a\n"
           "failed or interrupted change is undone (at the latest when the image is next\n"
           "opened). --no-journal skips the journal: faster, but a failure can leave the\n"
           "image half written.\n"
           "Ctrl+C and termination signals stop a change at its next block and undo it.\n"
           "Exit status: 0 success, 1 the operation failed, 2 usage error, 130 stopped.\n"
           "See 'zuna-iso help <command>' for the arguments of a command.\n";
    a_bToErr ? PrintErr(str) : PrintOut(str);
}

void PrintCommandHelp(const CliCommand& a_command)
{
    PrintOut("usage: zuna-iso " + std::string(a_command.m_pszName) + " " + a_command.m_pszSynopsis +
             " [--generic]\n\n" + a_command.m_pszSummary + ".\n\n" + a_command.m_pszDetails + "\n");
}

// a_argv starts after the word "help". With a count of 0 it is not read, which is why callers may
// pass null. Arguments after the first are ignored.
int Help(int a_argc, char** a_argv)
{
    if (a_argc == 0)
    {
        PrintUsage(false);
        return kCliExitOk;
    }
    const CliCommand* pCommand = FindCliCommand(a_argv[0]);
    if (pCommand == nullptr)
    {
        PrintErr("zuna-iso: no such command '" + std::string(a_argv[0]) + "'\n");
        return kCliExitUsage;
    }
    PrintCommandHelp(*pCommand);
    return kCliExitOk;
}
} // namespace

int main(int a_argc, char** a_argv)
{
    // UTF-8 arguments on every system (Windows: from the UTF-16 command line).
    CZunaMainArgs mainArgs(a_argc, a_argv);
    // The pointers used from here on come from mainArgs, so it has to live until main returns.
    const int argc = mainArgs.Count();
    char** argv = mainArgs.Argv();
    // Global options before the command.
    int i = 1;
    bool bGeneric = false;
    bool bNoJournal = false;
    std::string strLang;
    // An empty argument ends the loop as well, since its first character is the terminating zero;
    // it is then looked up as a command and refused.
    for (; i < argc && argv[i][0] == '-'; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Help(0, nullptr);
        if (std::strcmp(argv[i], "--version") == 0)
        {
            PrintOut("zuna-iso " ZUNA_VERSION "\n");
            return kCliExitOk;
        }
        if (std::strcmp(argv[i], "--generic") == 0)
        {
            bGeneric = true;
            continue;
        }
        if (std::strcmp(argv[i], "--no-journal") == 0)
        {
            bNoJournal = true;
            continue;
        }
        if (std::strcmp(argv[i], "--verbose") == 0)
        {
            SetCliVerbose(true);
            continue;
        }
        // The 7 is the length of "--lang=". With nothing after the equals sign neither this test
        // nor the next one matches, and the argument is reported as unknown.
        if (std::strncmp(argv[i], "--lang=", 7) == 0 && argv[i][7] != 0)
        {
            strLang = argv[i] + 7;
            continue;
        }
        // Takes the next argument whatever it looks like, even with a leading '-', and steps over
        // it. As the last argument, "--lang" has no value and falls through to the error.
        if (std::strcmp(argv[i], "--lang") == 0 && i + 1 < argc)
        {
            strLang = argv[++i];
            continue;
        }
        PrintErr("zuna-iso: unknown option " + std::string(argv[i]) + "\n");
        PrintUsage(true);
        return kCliExitUsage;
    }
    if (i >= argc)
    {
        PrintUsage(true);
        return kCliExitUsage;
    }
    const std::string strCommand = argv[i];
    // "/?" asks for help as Windows programs take it.
    if (strCommand == "/?")
        return Help(0, nullptr);
    // For "zuna-iso help compact" argc is 3 and i is 1, so Help gets one argument, "compact".
    if (strCommand == "help")
        return Help(argc - i - 1, argv + i + 1);
    const CliCommand* pCommand = FindCliCommand(strCommand);
    if (pCommand == nullptr)
    {
        PrintErr("zuna-iso: no such command '" + strCommand + "'\n");
        PrintUsage(true);
        return kCliExitUsage;
    }
    // Runs before ParseCliArgs, so that help is available even when required arguments are missing
    // or others are wrong.
    for (int k = i + 1; k < argc; ++k)
    {
        if (std::strcmp(argv[k], "--help") == 0 || std::strcmp(argv[k], "-h") == 0 ||
            std::strcmp(argv[k], "/?") == 0)
        {
            PrintCommandHelp(*pCommand);
            return kCliExitOk;
        }
    }
    CliArgs args;
    std::string strError;
    if (!ParseCliArgs(*pCommand, argc - i - 1, argv + i + 1, args, strError))
    {
        PrintErr("zuna-iso " + strCommand + ": " + strError + "\nusage: zuna-iso " + strCommand +
                 " " + pCommand->m_pszSynopsis + "\n");
        return kCliExitUsage;
    }
    // Merging only sets flags and does not clear one, so an option given before the command adds
    // to those parsed after it.
    if (bGeneric)
        args.m_flags["--generic"] = true;
    if (args.Flag("--verbose"))
        SetCliVerbose(true);
    // Has to precede m_pfnRun: ApplyCliLanguage copies the text pointers at the moment an image is
    // opened, so a later load would not reach that image's messages.
    LoadCliLanguage(strLang);
    if (bNoJournal)
        args.m_flags["--no-journal"] = true;
    // Ctrl+C and termination signals stop the operation at its next block instead of the
    // process at once: a writing operation puts the image back before the command ends.
    ZunaInstallStopHandlers();
    const int nResult = pCommand->m_pfnRun(args);
    // A request that came too late to stop anything leaves a successful command's status as it is,
    // since its work stands.
    if (ZunaStopRequested() && nResult != kCliExitOk)
    {
        PrintErr("zuna-iso: stopped on request\n");
        return kZunaStopExit;
    }
    return nResult;
}
