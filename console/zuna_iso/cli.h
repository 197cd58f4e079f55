// zuna-iso: one scripting command for every image operation. The subcommands are thin:
// all image logic lives in the operations layer and the engine beneath it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CIsoOperations;

// Exit statuses of zuna-iso; ZUNA_UMD's console import command has its own (kConsoleExit...).
constexpr int kCliExitOk = 0;
constexpr int kCliExitFailed = 1;
constexpr int kCliExitUsage = 2;

struct CliArgs
{
    std::string m_strCommand;
    std::vector<std::string> m_positionals;
    std::map<std::string, std::string> m_values; // value options ("-o", "--dir")
    std::map<std::string, bool> m_flags;         // switches ("-R", "--json", "--crc", "--generic")

    bool Flag(const std::string& a_strName) const { return m_flags.count(a_strName) != 0; }
    std::string Value(const std::string& a_strName) const
    {
        auto it = m_values.find(a_strName);
        return it == m_values.end() ? std::string() : it->second;
    }
    bool HasValue(const std::string& a_strName) const { return m_values.count(a_strName) != 0; }
    // 1 generic CD image with --generic, else 2 (UMD).
    int32_t ImageKind() const { return Flag("--generic") ? 1 : 2; }
};

struct CliCommand
{
    const char* m_pszName;
    const char* m_pszSynopsis; // arguments after the name
    const char* m_pszSummary;  // one line
    const char* m_pszDetails;  // paragraph(s) for "help NAME"
    size_t m_nMinArgs;
    size_t m_nMaxArgs; // SIZE_MAX for "any number"
    std::vector<std::string> m_switches;
    std::vector<std::string> m_valueOptions;
    int (*m_pfnRun)(const CliArgs&);
};

const std::vector<CliCommand>& CliCommands();
const CliCommand* FindCliCommand(const std::string& a_strName);

// Parses argv after the subcommand name. False with a message in a_strError on bad usage.
bool ParseCliArgs(const CliCommand& a_command, int a_argc, char** a_argv, CliArgs& a_args,
                  std::string& a_strError);

// --- output ---------------------------------------------------------------------------
void PrintOut(const std::string& a_strText);
void PrintErr(const std::string& a_strText);
// With --verbose the failure texts keep the engine's source files and lines.
void SetCliVerbose(bool a_bVerbose);
// The operations layer's failure text on standard error (CR LF made LF), then cleared; its
// messages alone, or with --verbose the whole text.
void PrintOpsError(CIsoOperations& a_ops, const std::string& a_strContext);
// A JSON string of 8-bit text: bytes that are not UTF-8 become U+FFFD, and control characters
// (C0, DEL, C1) are escaped, so no output can steer a terminal.
std::string JsonString(const std::string& a_strText);
// Text from an image (names, identifiers) made safe to print: control characters (C0, DEL,
// C1) and bytes that are not UTF-8 appear as \xNN. With a_bKeepLineBreaks, "\n" stays.
std::string DisplayText(const std::string& a_strText, bool a_bKeepLineBreaks = false);
// "YYYY-MM-DD HH:MM:SS" of a 7-byte recording date, "-" when unspecified.
std::string FormatRecordingDate(const uint8_t* a_pDate);
// Rows of cells, padded to line up; numeric columns (by index) are right-aligned.
std::string FormatColumns(const std::vector<std::vector<std::string>>& a_rows,
                          const std::vector<bool>& a_rightAligned);

// --- images -----------------------------------------------------------------------------
enum class CliAccess
{
    Read,
    Write
};
// The one path of every subcommand that works on an image: opens it (as --generic and
// --no-journal ask), runs a_fnRun on it and, when it was opened for writing, closes it with
// the close checked (each writing operation has flushed its change already). A failed open
// (or a read-only image where writing was asked for) and a failed close after a successful
// run are reported here and give kCliExitFailed; otherwise a_fnRun's exit status, whose
// failures a_fnRun reports itself.
int RunOnImage(const CliArgs& a_args, const std::string& a_strImage, CliAccess a_access,
               const std::function<int(CIsoOperations&)>& a_fnRun);

// --- subcommands ------------------------------------------------------------------------
int CmdInfo(const CliArgs& a_args);
int CmdLs(const CliArgs& a_args);
int CmdExtract(const CliArgs& a_args);
int CmdImport(const CliArgs& a_args);
int CmdMkdir(const CliArgs& a_args);
int CmdRm(const CliArgs& a_args);
int CmdMv(const CliArgs& a_args);
int CmdWriteAt(const CliArgs& a_args);
int CmdExpand(const CliArgs& a_args);
int CmdMkpatch(const CliArgs& a_args);
int CmdApplypatch(const CliArgs& a_args);
int CmdVerify(const CliArgs& a_args);
int CmdRecover(const CliArgs& a_args);
int CmdSfo(const CliArgs& a_args);
int CmdCompact(const CliArgs& a_args);
int CmdCompress(const CliArgs& a_args);
int CmdDecompress(const CliArgs& a_args);
