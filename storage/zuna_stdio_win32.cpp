// Arguments and standard streams on Windows.
#include "storage/zuna_stdio.h"

#include "storage/zuna_disk_path.h"
#include "storage/zuna_text.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

namespace
{
// Writes to the console window behind a_uStd as UTF-16; false when it is no console.
bool WriteConsole(DWORD a_uStd, std::string_view a_text)
{
    const HANDLE h = ::GetStdHandle(a_uStd);
    DWORD uMode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &uMode))
        return false;
    const std::u16string text = ZunaUtf8ToU16(a_text);
    size_t nDone = 0;
    while (nDone < text.size())
    {
        DWORD uPut = 0;
        const DWORD uWant = static_cast<DWORD>(std::min<size_t>(text.size() - nDone, 16384));
        if (!::WriteConsoleW(h, reinterpret_cast<const wchar_t*>(text.data()) + nDone, uWant, &uPut,
                             nullptr) ||
            uPut == 0)
            break;
        nDone += uPut;
    }
    return true;
}

void Write(FILE* a_pStream, DWORD a_uStd, std::string_view a_text)
{
    std::fflush(a_pStream);
    if (!WriteConsole(a_uStd, a_text))
    {
        std::fwrite(a_text.data(), 1, a_text.size(), a_pStream);
        std::fflush(a_pStream);
    }
}
} // namespace

CZunaMainArgs::CZunaMainArgs(int argc, char** argv)
{
    // Redirected output is the same bytes as on POSIX: no "\r" before "\n". A window program
    // started with no standard streams has none to set.
    for (FILE* pStream : {stdout, stderr})
    {
        const int nFd = _fileno(pStream);
        if (nFd >= 0)
            _setmode(nFd, _O_BINARY);
    }
    int nCount = 0;
    wchar_t** ppArgs = ::CommandLineToArgvW(::GetCommandLineW(), &nCount);
    if (ppArgs != nullptr)
    {
        for (int i = 0; i < nCount; ++i)
        {
            const std::wstring_view arg(ppArgs[i]);
            m_strings.push_back(ZunaU16ToDiskPath(std::u16string(arg.begin(), arg.end())));
        }
        ::LocalFree(ppArgs);
    }
    else
    {
        for (int i = 0; i < argc; ++i)
            m_strings.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    for (std::string& str : m_strings)
        m_pointers.push_back(str.data());
    m_pointers.push_back(nullptr);
}

void ZunaWriteStdout(std::string_view a_text)
{
    Write(stdout, STD_OUTPUT_HANDLE, a_text);
}

void ZunaWriteStderr(std::string_view a_text)
{
    std::fflush(stdout);
    Write(stderr, STD_ERROR_HANDLE, a_text);
}

bool ZunaStderrIsTerminal()
{
    DWORD uMode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &uMode) != 0;
}

std::string ZunaSystemLocaleName()
{
    wchar_t szName[LOCALE_NAME_MAX_LENGTH] = {};
    const int nLen = ::GetUserDefaultLocaleName(szName, LOCALE_NAME_MAX_LENGTH);
    if (nLen <= 1)
        return {};
    return ZunaU16ToUtf8(std::u16string(szName, szName + nLen - 1));
}
