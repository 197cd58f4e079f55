// The Windows side of the test helpers: temporary folders and running programs.
#include "test_files.h"

#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <windows.h>

namespace zuna_test
{
namespace
{
// The first call has no buffer and just returns the length in wide characters, the second fills a
// string of that size. The byte count is passed rather than -1, so no terminator is counted into
// the result.
std::wstring Wide(const std::string& a_strUtf8)
{
    // MultiByteToWideChar treats a source length of 0 as an error, so the empty string is answered
    // before it.
    if (a_strUtf8.empty())
        return std::wstring();
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, a_strUtf8.data(),
                                        static_cast<int>(a_strUtf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, a_strUtf8.data(), static_cast<int>(a_strUtf8.size()),
                          out.data(), n);
    return out;
}

// One argument quoted as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& a_strArg)
{
    // An empty argument must still be quoted, or it would vanish from the command line.
    // Backslashes alone need no quoting.
    if (!a_strArg.empty() && a_strArg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return a_strArg;
    std::wstring out = L"\"";
    size_t nBackslashes = 0;
    for (const wchar_t c : a_strArg)
    {
        if (c == L'\\')
        {
            ++nBackslashes;
            continue;
        }
        // Backslashes are special only in front of a quote: there each is doubled and one more
        // escapes the quote, so one backslash and a quote become three backslashes and the quote.
        // Before any other character they stay as they are.
        out.append(c == L'"' ? nBackslashes * 2 + 1 : nBackslashes, L'\\');
        nBackslashes = 0;
        out.push_back(c);
    }
    // Trailing backslashes end up before the closing quote, so they are doubled too; otherwise the
    // last one would escape that quote and the next argument would run into this one.
    out.append(nBackslashes * 2, L'\\');
    return out + L"\"";
}

// The TRUE makes the handle inheritable, without which the child could not use it as a standard
// stream. The caller closes it.
HANDLE OpenNul(DWORD a_uAccess)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return ::CreateFileW(L"NUL", a_uAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                         0, nullptr);
}
// This process's environment block with a_overrides put in place of the variables they name
// (names are compared without case, as Windows does).
std::wstring EnvironmentBlock(const std::vector<std::string>& a_overrides)
{
    std::vector<std::wstring> vars;
    for (const std::string& str : a_overrides)
        vars.push_back(Wide(str));
    const auto NameOf = [](const std::wstring& a_strVar)
    {
        // A leading "=" belongs to the name (the per-drive current folders).
        std::wstring strName = a_strVar.substr(0, a_strVar.find(L'=', 1));
        ::CharUpperBuffW(strName.data(), static_cast<DWORD>(strName.size()));
        return strName;
    };
    // Taken before the loop, because vars grows there: the overrides fill the first nOverrides
    // places and inherited variables are compared with those alone.
    const size_t nOverrides = vars.size();
    wchar_t* pszBlock = ::GetEnvironmentStringsW();
    // The block is a row of zero-terminated strings closed by an empty one, so each step goes past
    // one string and its terminator.
    for (const wchar_t* psz = pszBlock; psz != nullptr && *psz != L'\0'; psz += wcslen(psz) + 1)
    {
        const std::wstring strVar = psz;
        bool bOverridden = false;
        for (size_t i = 0; i < nOverrides; ++i)
            bOverridden = bOverridden || NameOf(vars[i]) == NameOf(strVar);
        if (!bOverridden)
            vars.push_back(strVar);
    }
    if (pszBlock != nullptr)
        ::FreeEnvironmentStringsW(pszBlock);
    std::wstring strBlock;
    for (const std::wstring& strVar : vars)
        strBlock += strVar + L'\0';
    return strBlock + L'\0';
}
} // namespace

std::filesystem::path DiskPath(const std::string& a_strPath)
{
    // A narrow string given straight to the path would be read in the system's code page, not as
    // UTF-8.
    return std::filesystem::path(Wide(a_strPath));
}

TempDir::TempDir()
{
    // Shared by all objects in the process, so two folders made within the same tick still get
    // different names.
    static std::atomic<unsigned> s_uCounter{0};
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        throw std::runtime_error("TempDir: no temporary folder");
    for (int nTry = 0; nTry < 100; ++nTry)
    {
        const std::wstring strName = L"zuna_test_" + std::to_wstring(::GetCurrentProcessId()) +
                                     L"_" + std::to_wstring(s_uCounter.fetch_add(1)) + L"_" +
                                     std::to_wstring(::GetTickCount());
        const std::filesystem::path path = base / strName;
        // False means that the folder already exists or that creating it failed; both lead to
        // another try with the next counter value.
        if (std::filesystem::create_directory(path, ec))
        {
            // Forward slashes, as the tests join names with "/".
            const std::u8string strPath = path.generic_u8string();
            m_strPath.assign(strPath.begin(), strPath.end());
            return;
        }
    }
    throw std::runtime_error("TempDir: cannot create a folder");
}

// Runs the program with its output in a pipe, reads that to the end and then collects the exit
// code. With an empty a_argv or no pipe the result comes back as it was constructed.
CommandResult RunCommand(const std::vector<std::string>& a_argv, bool a_bMergeStderr,
                         const CommandPlace& a_place)
{
    CommandResult result;
    if (a_argv.empty())
        return result;
    std::wstring strLine;
    for (const std::string& str : a_argv)
        strLine += (strLine.empty() ? L"" : L" ") + Quoted(Wide(str));

    // Both ends of the pipe start out inheritable; the read end is then taken out, since the child
    // has no use for it.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE hRead = nullptr, hWrite = nullptr;
    if (!::CreatePipe(&hRead, &hWrite, &sa, 0))
        return result;
    ::SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
    const HANDLE hIn = OpenNul(GENERIC_READ);
    // When merged, one handle serves both streams, which is why hErr is closed separately below
    // only when it is a handle of its own.
    const HANDLE hErr = a_bMergeStderr ? hWrite : OpenNul(GENERIC_WRITE);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hIn;
    si.hStdOutput = hWrite;
    si.hStdError = hErr;
    PROCESS_INFORMATION pi{};
    std::wstring strEnv = EnvironmentBlock(a_place.m_env);
    const std::wstring strFolder = Wide(a_place.m_strFolder);
    // Under Wine on a loaded machine a start now and then fails for a moment: a few tries, and
    // the system's code in the output when none started.
    BOOL bStarted = FALSE;
    DWORD uStartError = 0;
    for (int nTry = 0; nTry < 5 && !bStarted; ++nTry)
    {
        if (nTry > 0)
            ::Sleep(200);
        // CreateProcessW may write into the command line, so it gets the string's own buffer. With
        // no program name given, the first argument is looked up on the search path. An empty
        // folder means this process's current one.
        bStarted = ::CreateProcessW(nullptr, strLine.data(), nullptr, nullptr, TRUE,
                                    CREATE_UNICODE_ENVIRONMENT, strEnv.data(),
                                    strFolder.empty() ? nullptr : strFolder.c_str(), &si, &pi);
        uStartError = bStarted ? 0 : ::GetLastError();
    }
    ::CloseHandle(hWrite);
    ::CloseHandle(hIn);
    if (!a_bMergeStderr)
        ::CloseHandle(hErr);
    if (!bStarted)
    {
        ::CloseHandle(hRead);
        result.m_strOut = "the command could not be started (system error " +
                          std::to_string(uStartError) + ")";
        return result;
    }
    char buffer[65536];
    DWORD uRead = 0;
    // Reading comes before waiting: a child that fills the pipe blocks until someone reads. The
    // loop ends when the last write end is closed, which is why this process closed its own copy
    // above.
    while (::ReadFile(hRead, buffer, sizeof buffer, &uRead, nullptr) && uRead > 0)
        result.m_strOut.append(buffer, uRead);
    ::CloseHandle(hRead);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD uExit = 0;
    // Codes above the int range turn negative, for example 0xC0000005 becomes -1073741819.
    if (::GetExitCodeProcess(pi.hProcess, &uExit))
        result.m_nStatus = static_cast<int>(uExit);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return result;
}

// Changes just the read-only bit and keeps the other attributes. When setting it, true means that
// opening the file for writing really fails afterwards; on false after that probe the attribute
// stays set.
bool SetReadOnly(const std::string& a_strPath, bool a_bReadOnly)
{
    const std::wstring strPath = DiskPath(a_strPath).wstring();
    const DWORD uAttributes = ::GetFileAttributesW(strPath.c_str());
    if (uAttributes == INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD uNew = a_bReadOnly ? (uAttributes | FILE_ATTRIBUTE_READONLY)
                                   : (uAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (!::SetFileAttributesW(strPath.c_str(), uNew))
        return false;
    if (!a_bReadOnly)
        return true;
    const HANDLE h = ::CreateFileW(strPath.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    ::CloseHandle(h);
    return false;
}

bool HaveTool(const std::string& a_strName)
{
    // Only bare names are accepted, as a path would bypass the search. SearchPathW adds ".exe"
    // when the name has no extension.
    if (a_strName.empty() || a_strName.find_first_of("/\\") != std::string::npos)
        return false;
    wchar_t szFound[MAX_PATH];
    return ::SearchPathW(nullptr, Wide(a_strName).c_str(), L".exe", MAX_PATH, szFound, nullptr) !=
           0;
}

} // namespace zuna_test
