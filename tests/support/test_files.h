// File and process helpers for tests: temporary folders, whole-file I/O, running tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zuna_test
{

// A fresh folder under $TMPDIR (or /tmp; on Windows the user's temporary folder), removed with
// everything in it on destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    // Path of a_strName inside the folder.
    std::string File(const std::string& a_strName) const { return m_strPath + "/" + a_strName; }

private:
    std::string m_strPath;
};

// A path of UTF-8 text as the standard library's file functions take it (on Windows the
// narrow form would go through the ANSI code page).
std::filesystem::path DiskPath(const std::string& a_strPath);

// Whole file as bytes; empty when it cannot be read (check existence separately if needed).
std::vector<uint8_t> ReadWholeFile(const std::string& a_strPath);
bool WriteWholeFile(const std::string& a_strPath, const std::vector<uint8_t>& a_data);
bool WriteWholeFile(const std::string& a_strPath, const std::string& a_strText);

struct CommandResult
{
    int m_nStatus = -1;   // exit status; -1 when it could not run or died from a signal
    std::string m_strOut; // standard output (and standard error when merged)
};

// Where a command runs: its current folder (empty: this process's) and variables that it
// sees set in place of, or beside, this process's environment ("NAME=VALUE").
struct CommandPlace
{
    std::string m_strFolder;
    std::vector<std::string> m_env;
};

// Runs a_argv[0] (searched in PATH) with the arguments as given, no shell involved. Standard
// input is /dev/null; standard error is dropped unless a_bMergeStderr.
CommandResult RunCommand(const std::vector<std::string>& a_argv, bool a_bMergeStderr = false,
                         const CommandPlace& a_place = {});

#ifdef _WIN32
// Sets or clears the read-only attribute; true when a plain open for writing is refused now
// that it is set (Wine run as root keeps such files writable), or when it was cleared.
bool SetReadOnly(const std::string& a_strPath, bool a_bReadOnly);
#endif

// An executable of that name is on PATH (e.g. "isoinfo", "iso-read", "7z", "xorriso").
bool HaveTool(const std::string& a_strName);

} // namespace zuna_test
