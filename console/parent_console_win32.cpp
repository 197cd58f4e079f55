// Windows: a window program started from a console with arguments writes to that console,
// while output redirected to a file or a pipe ("> out.txt", "| more") stays where it was sent.
#include "console/parent_console.h"

#include <cstdio>
#include <windows.h>

namespace
{
// Whether the process was given a_h on purpose: a file, a pipe, or a device such as NUL.
bool IsGivenHandle(HANDLE a_h)
{
    if (a_h == nullptr || a_h == INVALID_HANDLE_VALUE)
        return false;
    const DWORD uType = ::GetFileType(a_h);
    return uType == FILE_TYPE_DISK || uType == FILE_TYPE_PIPE || uType == FILE_TYPE_CHAR;
}

// Points one standard handle, and the C runtime's stream for it, at the console's output.
void UseConsoleOutput(DWORD a_uStd, FILE* a_pStream)
{
    const HANDLE h = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    ::SetStdHandle(a_uStd, h);
    // Text for the console goes through WriteConsoleW (zuna_stdio); the stream only has to be
    // valid for anything written through stdio directly.
    (void)std::freopen("CONOUT$", "w", a_pStream);
}
} // namespace

void AttachParentConsole()
{
    // Taken before attaching: what the parent gave stays in use.
    const bool bOutGiven = IsGivenHandle(::GetStdHandle(STD_OUTPUT_HANDLE));
    const bool bErrGiven = IsGivenHandle(::GetStdHandle(STD_ERROR_HANDLE));
    if (bOutGiven && bErrGiven)
        return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started from no console (Explorer, a shortcut): the output has nowhere to go
    if (!bOutGiven)
        UseConsoleOutput(STD_OUTPUT_HANDLE, stdout);
    if (!bErrGiven)
        UseConsoleOutput(STD_ERROR_HANDLE, stderr);
}
