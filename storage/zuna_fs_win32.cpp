// The file system on Windows: wide-character functions on UTF-16 paths.
#include "storage/zuna_fs.h"

#include "storage/zuna_disk_path.h"
#include "storage/zuna_win32_path.h"

#include <windows.h>

#include <atomic>

const int kZunaErrNotFound = ERROR_FILE_NOT_FOUND;
const int kZunaErrIsFolder = 336; // ERROR_DIRECTORY_NOT_SUPPORTED, "not supported on a directory"
const int kZunaErrNotRegular = ERROR_BAD_FILE_TYPE;
const int kZunaErrExists = ERROR_FILE_EXISTS;
const int kZunaErrInUse = ERROR_SHARING_VIOLATION;
const int kZunaErrBadHandle = ERROR_INVALID_HANDLE;
const int kZunaErrInvalid = ERROR_INVALID_PARAMETER;
const int kZunaErrNoSpace = ERROR_DISK_FULL;
const int kZunaErrIo = ERROR_IO_DEVICE;

namespace
{
// Short paths stay as they are (relative ones too); the full form of a longer one gets the
// prefix. 248: a folder's path must leave room for an 8.3 name within MAX_PATH.
constexpr size_t kShortPathMax = 248;

std::wstring WithBackslashes(std::u16string_view a_path)
{
    std::wstring out(a_path.begin(), a_path.end());
    for (wchar_t& c : out)
        if (c == L'/')
            c = L'\\';
    return out;
}

std::wstring FullPath(const std::wstring& a_strPath)
{
    const DWORD uNeed = ::GetFullPathNameW(a_strPath.c_str(), 0, nullptr, nullptr);
    if (uNeed == 0)
        return a_strPath;
    std::wstring out(uNeed, L'\0');
    const DWORD uLen = ::GetFullPathNameW(a_strPath.c_str(), uNeed, out.data(), nullptr);
    if (uLen == 0 || uLen >= uNeed)
        return a_strPath;
    out.resize(uLen);
    return out;
}

int Result(BOOL a_bOk)
{
    return a_bOk ? 0 : static_cast<int>(::GetLastError());
}

uint64_t Join(DWORD a_uHigh, DWORD a_uLow)
{
    return (static_cast<uint64_t>(a_uHigh) << 32) | a_uLow;
}

std::string ToDiskPath(const wchar_t* a_psz)
{
    const std::wstring_view name(a_psz);
    return ZunaU16ToDiskPath(std::u16string(name.begin(), name.end()));
}
} // namespace

std::wstring ZunaWin32Path(std::u16string_view a_path)
{
    std::wstring strPath = WithBackslashes(a_path);
    if (strPath.empty() || strPath.rfind(L"\\\\?\\", 0) == 0)
        return strPath;
    if (strPath.size() < kShortPathMax)
    {
        // A relative path may still grow past the limit once the current folder is put
        // before it.
        const bool bAbsolute = strPath.size() >= 3 && strPath[1] == L':' && strPath[2] == L'\\';
        if (bAbsolute || strPath.rfind(L"\\\\", 0) == 0)
            return strPath;
    }
    const std::wstring strFull = FullPath(strPath);
    if (strFull.size() < kShortPathMax)
        return strPath;
    if (strFull.rfind(L"\\\\?\\", 0) == 0 || strFull.rfind(L"\\\\.\\", 0) == 0)
        return strFull;
    if (strFull.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + strFull.substr(2);
    return L"\\\\?\\" + strFull;
}

std::wstring ZunaWin32Path(const std::string& a_strDiskPath)
{
    return ZunaWin32Path(ZunaDiskPathToU16(a_strDiskPath));
}

bool ZunaErrorIsNotFound(int a_nCode)
{
    return a_nCode == ERROR_FILE_NOT_FOUND || a_nCode == ERROR_PATH_NOT_FOUND;
}

bool ZunaErrorIsInUse(int a_nCode)
{
    return a_nCode == ERROR_SHARING_VIOLATION || a_nCode == ERROR_LOCK_VIOLATION;
}

int ZunaLastSystemError()
{
    return static_cast<int>(::GetLastError());
}

namespace
{
// 0: the user's language (FormatMessage's own choice); else English.
std::atomic<DWORD> g_uSystemTextLanguage{0};

std::u16string SystemMessage(DWORD a_uCode, DWORD a_uLanguage)
{
    wchar_t* pszText = nullptr;
    const DWORD uLen = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, a_uCode, a_uLanguage, reinterpret_cast<wchar_t*>(&pszText), 0, nullptr);
    std::u16string out;
    if (uLen != 0 && pszText != nullptr)
        out.assign(pszText, pszText + uLen);
    if (pszText != nullptr)
        ::LocalFree(pszText);
    while (!out.empty() && (out.back() == u'\n' || out.back() == u'\r' || out.back() == u' '))
        out.pop_back();
    return out;
}
} // namespace

void ZunaSetSystemTextLanguage(bool a_bUserLanguage)
{
    g_uSystemTextLanguage.store(a_bUserLanguage ? 0 : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
}

std::u16string ZunaSystemErrorText(int a_nCode)
{
    if (ZunaErrorIsInUse(a_nCode))
        return u"The file is in use by another program.";
    if (a_nCode == kZunaErrNotRegular)
        return u"Not a regular file.";
    if (a_nCode == kZunaErrIsFolder)
        return u"Is a folder.";
    // A system without English texts gives none rather than another language's.
    std::u16string out = SystemMessage(static_cast<DWORD>(a_nCode), g_uSystemTextLanguage.load());
    if (out.empty())
        out = u"System error " + std::u16string(ZunaDiskPathToU16(std::to_string(a_nCode)));
    return out;
}

bool ZunaWindowsPaths()
{
    return true;
}

bool ZunaIsPathSeparator(char16_t a_c)
{
    return a_c == u'/' || a_c == u'\\';
}

size_t ZunaLastPathSeparator(std::u16string_view a_path)
{
    return a_path.find_last_of(u"/\\");
}

size_t ZunaLastPathSeparator(std::string_view a_path)
{
    return a_path.find_last_of("/\\");
}

int ZunaGetPathInfo(const std::string& a_strPath, ZunaPathInfo& a_info, bool a_bOwnLink)
{
    a_info = ZunaPathInfo();
    const std::wstring strPath = ZunaWin32Path(a_strPath);
    // Folders open only with backup semantics; nothing is read or written.
    const DWORD uFlags =
        FILE_FLAG_BACKUP_SEMANTICS | (a_bOwnLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE h = ::CreateFileW(strPath.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, uFlags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        // A file another program holds without sharing still has attributes to show.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(strPath.c_str(), GetFileExInfoStandard, &data))
            return static_cast<int>(::GetLastError());
        a_info.m_kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ZunaPathKind::Folder
                                                                           : ZunaPathKind::File;
        if (a_info.m_kind == ZunaPathKind::File)
            a_info.m_uSize = Join(data.nFileSizeHigh, data.nFileSizeLow);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD uType = ::GetFileType(h);
    if (::GetFileInformationByHandle(h, &info))
    {
        a_info.m_uVolume = info.dwVolumeSerialNumber;
        a_info.m_uIndex = Join(info.nFileIndexHigh, info.nFileIndexLow);
        if (a_bOwnLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            a_info.m_kind = ZunaPathKind::Other;
        else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            a_info.m_kind = ZunaPathKind::Folder;
        else
            a_info.m_kind = uType == FILE_TYPE_DISK ? ZunaPathKind::File : ZunaPathKind::Other;
        if (a_info.m_kind == ZunaPathKind::File)
            a_info.m_uSize = Join(info.nFileSizeHigh, info.nFileSizeLow);
    }
    else
        a_info.m_kind = ZunaPathKind::Other;
    ::CloseHandle(h);
    return 0;
}

int ZunaMakeFolder(const std::string& a_strPath)
{
    const int nResult = Result(::CreateDirectoryW(ZunaWin32Path(a_strPath).c_str(), nullptr));
    return nResult == ERROR_ALREADY_EXISTS ? kZunaErrExists : nResult;
}

int ZunaCreateNewFile(const std::string& a_strPath)
{
    const HANDLE h = ::CreateFileW(ZunaWin32Path(a_strPath).c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        const int nError = static_cast<int>(::GetLastError());
        return nError == ERROR_ALREADY_EXISTS ? kZunaErrExists : nError;
    }
    ::CloseHandle(h);
    return 0;
}

int ZunaRemoveFile(const std::string& a_strPath)
{
    return Result(::DeleteFileW(ZunaWin32Path(a_strPath).c_str()));
}

int ZunaReplaceFile(const std::string& a_strFrom, const std::string& a_strTo)
{
    return Result(::MoveFileExW(ZunaWin32Path(a_strFrom).c_str(), ZunaWin32Path(a_strTo).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

int ZunaMoveFileNoReplace(const std::string& a_strFrom, const std::string& a_strTo)
{
    const int nResult = Result(::MoveFileExW(ZunaWin32Path(a_strFrom).c_str(),
                                             ZunaWin32Path(a_strTo).c_str(), MOVEFILE_WRITE_THROUGH));
    return nResult == ERROR_ALREADY_EXISTS ? kZunaErrExists : nResult;
}

int ZunaFlushFolderOf(const std::string&)
{
    // A folder cannot be flushed here; MOVEFILE_WRITE_THROUGH makes renames durable.
    return 0;
}

int ZunaFlushFiles(const std::vector<std::string>& a_paths)
{
    for (const std::string& strPath : a_paths)
    {
        const HANDLE h = ::CreateFileW(ZunaWin32Path(strPath).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return static_cast<int>(::GetLastError());
        const bool bFlushed = ::FlushFileBuffers(h) != 0;
        const int nError = bFlushed ? 0 : static_cast<int>(::GetLastError());
        ::CloseHandle(h);
        if (nError != 0)
            return nError;
    }
    return 0;
}

int ZunaProbeWriteAccess(const std::u16string& a_strPath)
{
    const HANDLE h = ::CreateFileW(ZunaWin32Path(std::u16string_view(a_strPath)).c_str(),
                                   GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        // Another opener's share mode is no reason of the file's own.
        const DWORD uError = ::GetLastError();
        return uError == ERROR_SHARING_VIOLATION ? 0 : static_cast<int>(uError);
    }
    ::CloseHandle(h);
    return 0;
}

unsigned long ZunaProcessId()
{
    return ::GetCurrentProcessId();
}

bool ZunaProgramPath(std::u16string& a_strPath)
{
    a_strPath.clear();
    std::wstring buffer(32768, L'\0');
    const DWORD uLen =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (uLen == 0 || uLen >= buffer.size())
        return false;
    a_strPath.assign(buffer.begin(), buffer.begin() + uLen);
    return true;
}

CZunaFolderReader::~CZunaFolderReader()
{
    if (m_pHandle != nullptr)
        ::FindClose(m_pHandle);
}

int CZunaFolderReader::Open(const std::string& a_strFolder, ZunaPathInfo& a_info)
{
    if (m_pHandle != nullptr)
        ::FindClose(m_pHandle);
    m_pHandle = nullptr;
    m_bPending = false;
    if (const int nError = ZunaGetPathInfo(a_strFolder, a_info))
        return nError;
    if (a_info.m_kind != ZunaPathKind::Folder)
        return ERROR_DIRECTORY;
    std::wstring strPattern = ZunaWin32Path(a_strFolder);
    if (!strPattern.empty() && strPattern.back() != L'\\')
        strPattern.push_back(L'\\');
    strPattern.push_back(L'*');
    WIN32_FIND_DATAW data{};
    const HANDLE h = ::FindFirstFileExW(strPattern.c_str(), FindExInfoBasic, &data,
                                        FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE)
    {
        const DWORD uError = ::GetLastError();
        return uError == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(uError); // empty
    }
    m_pHandle = h;
    m_bPending = true;
    m_strPending = ToDiskPath(data.cFileName);
    return 0;
}

bool CZunaFolderReader::Next(std::string& a_strName, int& a_nError)
{
    a_nError = 0;
    for (;;)
    {
        if (m_pHandle == nullptr)
            return false;
        if (m_bPending)
        {
            m_bPending = false;
            a_strName = m_strPending;
        }
        else
        {
            WIN32_FIND_DATAW data{};
            if (!::FindNextFileW(m_pHandle, &data))
            {
                const DWORD uError = ::GetLastError();
                a_nError = uError == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(uError);
                return false;
            }
            a_strName = ToDiskPath(data.cFileName);
        }
        if (a_strName != "." && a_strName != "..")
            return true;
    }
}
