// The process's arguments and standard streams, the same on every system: arguments as UTF-8
// (disk path form, zuna_disk_path.h) and output given as UTF-8. On Windows the arguments come
// from the UTF-16 command line, and text for a console window goes to it as UTF-16, so any
// script shows; redirected output stays UTF-8 bytes with "\n" line ends, as on POSIX.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CZunaMainArgs
{
public:
    // main()'s arguments; on Windows replaced by those of the UTF-16 command line.
    CZunaMainArgs(int argc, char** argv);
    int Count() const { return static_cast<int>(m_strings.size()); }
    char** Argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers; // into m_strings, null-terminated
};

// Writes UTF-8 text to standard output or standard error (after flushing what stdio holds).
void ZunaWriteStdout(std::string_view a_text);
void ZunaWriteStderr(std::string_view a_text);
// Whether standard error is a terminal (a console window), where progress may be drawn.
bool ZunaStderrIsTerminal();

// The user's language as a locale name ("en-US") where the system keeps it apart from the
// environment (Windows: the user's default locale); "" on POSIX, where LC_ALL, LC_MESSAGES and
// LANG name it.
std::string ZunaSystemLocaleName();
