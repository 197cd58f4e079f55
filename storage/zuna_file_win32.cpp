// The disk file on a Windows handle. Share modes stand in for the POSIX build's flock: every
// open lets others read only, so a writer refuses every other opener of this class and any
// writer, while plain readers elsewhere may still read.
#include "storage/zuna_file.h"

#include "storage/zuna_fs.h"
#include "storage/zuna_win32_path.h"

#include <windows.h>

namespace
{
HANDLE Handle(intptr_t a_nHandle)
{
    return reinterpret_cast<HANDLE>(a_nHandle);
}

// The failure of an open, in the codes the POSIX build gives for the same cases.
int OpenFailure(DWORD a_uError, const std::wstring& a_strPath)
{
    if (a_uError == ERROR_LOCK_VIOLATION)
        return kZunaErrInUse;
    if (a_uError == ERROR_ACCESS_DENIED)
    {
        const DWORD uAttributes = ::GetFileAttributesW(a_strPath.c_str());
        if (uAttributes != INVALID_FILE_ATTRIBUTES && (uAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return kZunaErrIsFolder;
    }
    return static_cast<int>(a_uError);
}
} // namespace

bool CZUNA_File::OpenFile(const char16_t* a_pszPath, OpenMode a_mode)
{
    Close();
    m_nLastErrno = 0;
    DWORD uDesired = 0;
    DWORD uDisposition = OPEN_EXISTING;
    uint32_t uAccess = 0;
    switch (a_mode)
    {
    case OpenMode::Read:
        uDesired = GENERIC_READ;
        uAccess = kAccessRead;
        break;
    case OpenMode::Write:
        uDesired = GENERIC_WRITE;
        uAccess = kAccessWrite;
        break;
    case OpenMode::ReadWrite:
        uDesired = GENERIC_READ | GENERIC_WRITE;
        uAccess = kAccessRead | kAccessWrite;
        break;
    case OpenMode::CreateWrite:
        uDesired = GENERIC_WRITE;
        uDisposition = OPEN_ALWAYS; // cut only once the share modes let this open through
        uAccess = kAccessWrite;
        break;
    case OpenMode::Append:
        uDesired = GENERIC_READ | GENERIC_WRITE;
        uDisposition = OPEN_ALWAYS;
        uAccess = kAccessRead | kAccessWrite;
        break;
    default:
        m_nLastErrno = kZunaErrInvalid;
        return false;
    }
    if (a_pszPath == nullptr)
    {
        m_nLastErrno = kZunaErrInvalid;
        return false;
    }
    const std::wstring strPath = ZunaWin32Path(std::u16string_view(a_pszPath));
    const HANDLE h = ::CreateFileW(strPath.c_str(), uDesired, FILE_SHARE_READ, nullptr,
                                   uDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        m_nLastErrno = OpenFailure(::GetLastError(), strPath);
        return false;
    }
    // Consoles, pipes and devices ("NUL", "CON") are no files.
    if (::GetFileType(h) != FILE_TYPE_DISK)
    {
        m_nLastErrno = kZunaErrNotRegular;
        ::CloseHandle(h);
        return false;
    }
    LARGE_INTEGER zero{};
    const bool bOk =
        (a_mode != OpenMode::CreateWrite || ::SetEndOfFile(h)) &&
        ::SetFilePointerEx(h, zero, nullptr, a_mode == OpenMode::Append ? FILE_END : FILE_BEGIN);
    if (!bOk)
    {
        m_nLastErrno = static_cast<int>(::GetLastError());
        ::CloseHandle(h);
        return false;
    }
    m_nHandle = reinterpret_cast<intptr_t>(h);
    m_uAccess = uAccess;
    return true;
}

bool CZUNA_File::CreateNew(const char16_t* a_pszPath, bool)
{
    Close();
    m_nLastErrno = 0;
    if (a_pszPath == nullptr)
    {
        m_nLastErrno = kZunaErrInvalid;
        return false;
    }
    const std::wstring strPath = ZunaWin32Path(std::u16string_view(a_pszPath));
    const HANDLE h = ::CreateFileW(strPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        const DWORD uError = ::GetLastError();
        m_nLastErrno = uError == ERROR_ALREADY_EXISTS ? kZunaErrExists : static_cast<int>(uError);
        return false;
    }
    m_nHandle = reinterpret_cast<intptr_t>(h);
    m_uAccess = kAccessWrite;
    return true;
}

uint32_t CZUNA_File::Read(void* a_pBuffer, uint32_t a_uCount)
{
    if (!IsOpen() || a_pBuffer == nullptr || !CanRead())
        return 0;
    uint32_t uDone = 0;
    while (uDone < a_uCount)
    {
        DWORD uGot = 0;
        if (!::ReadFile(Handle(m_nHandle), static_cast<char*>(a_pBuffer) + uDone, a_uCount - uDone,
                        &uGot, nullptr))
        {
            m_nLastErrno = static_cast<int>(::GetLastError());
            break;
        }
        if (uGot == 0)
            break;
        uDone += uGot;
    }
    return uDone;
}

uint32_t CZUNA_File::Write(const void* a_pBuffer, uint32_t a_uCount)
{
    if (!IsOpen() || a_pBuffer == nullptr || !CanWrite())
        return 0;
    uint32_t uDone = 0;
    while (uDone < a_uCount)
    {
        DWORD uPut = 0;
        if (!::WriteFile(Handle(m_nHandle), static_cast<const char*>(a_pBuffer) + uDone,
                         a_uCount - uDone, &uPut, nullptr))
        {
            m_nLastErrno = static_cast<int>(::GetLastError());
            break;
        }
        if (uPut == 0)
        {
            m_nLastErrno = kZunaErrNoSpace;
            break;
        }
        uDone += uPut;
    }
    return uDone;
}

void CZUNA_File::Close()
{
    if (IsOpen())
    {
        ::CloseHandle(Handle(m_nHandle)); // also ends its share modes
        m_nHandle = -1;
    }
    m_uAccess = 0;
}

bool CZUNA_File::Flush()
{
    if (!IsOpen())
    {
        m_nLastErrno = kZunaErrBadHandle;
        return false;
    }
    if (!::FlushFileBuffers(Handle(m_nHandle)))
    {
        m_nLastErrno = static_cast<int>(::GetLastError());
        return false;
    }
    return true;
}

bool CZUNA_File::FlushData()
{
    return Flush(); // FlushFileBuffers has no data-only form
}

void CZUNA_File::StartWriteBack(int64_t, int64_t)
{
    // Windows writes back on its own schedule; FlushFileBuffers does the rest.
}

bool CZUNA_File::CloseChecked()
{
    if (!IsOpen())
    {
        m_uAccess = 0;
        return true;
    }
    const BOOL bClosed = ::CloseHandle(Handle(m_nHandle)); // the handle is gone either way
    m_nHandle = -1;
    m_uAccess = 0;
    if (!bClosed)
    {
        m_nLastErrno = static_cast<int>(::GetLastError());
        return false;
    }
    return true;
}

bool CZUNA_File::CheckClose()
{
    // Windows reports write failures at the write or at FlushFileBuffers, never at the close.
    if (!IsOpen())
    {
        m_nLastErrno = kZunaErrBadHandle;
        return false;
    }
    return true;
}

bool CZUNA_File::GetIdentity(uint64_t& a_uDevice, uint64_t& a_uInode)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IsOpen() || !::GetFileInformationByHandle(Handle(m_nHandle), &info))
        return false;
    a_uDevice = info.dwVolumeSerialNumber;
    a_uInode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

int64_t CZUNA_File::GetSize()
{
    LARGE_INTEGER size{};
    if (!IsOpen() || !::GetFileSizeEx(Handle(m_nHandle), &size))
        return -1;
    return static_cast<int64_t>(size.QuadPart);
}

bool CZUNA_File::SetSize(int64_t a_nSize)
{
    if (!Seek(a_nSize))
        return false;
    if (!::SetEndOfFile(Handle(m_nHandle)))
    {
        m_nLastErrno = static_cast<int>(::GetLastError());
        return false;
    }
    return true;
}

bool CZUNA_File::Reserve(int64_t a_nSize)
{
    const int64_t nOld = GetSize();
    if (nOld < 0 || a_nSize < 0)
        return false;
    if (a_nSize <= nOld)
        return true;
    // The allocation size takes the clusters first (failing with ERROR_DISK_FULL when the
    // volume has too few); the end of file then moves into space already held.
    // A file system that cannot set an allocation size (it answers that the call or its
    // argument is not supported) only has its end of file moved, as without a reservation.
    FILE_ALLOCATION_INFO alloc{};
    alloc.AllocationSize.QuadPart = a_nSize;
    bool bReserved = true;
    if (!::SetFileInformationByHandle(Handle(m_nHandle), FileAllocationInfo, &alloc, sizeof(alloc)))
    {
        const DWORD uError = ::GetLastError();
        if (uError != ERROR_INVALID_PARAMETER && uError != ERROR_NOT_SUPPORTED &&
            uError != ERROR_CALL_NOT_IMPLEMENTED && uError != ERROR_INVALID_FUNCTION)
        {
            m_nLastErrno = static_cast<int>(uError);
            return false;
        }
        bReserved = false;
    }
    if (!SetSize(a_nSize))
    {
        const int nError = m_nLastErrno;
        if (bReserved)
        {
            alloc.AllocationSize.QuadPart = nOld;
            ::SetFileInformationByHandle(Handle(m_nHandle), FileAllocationInfo, &alloc, sizeof(alloc));
        }
        m_nLastErrno = nError;
        return false;
    }
    return true;
}

int64_t CZUNA_File::Tell()
{
    LARGE_INTEGER zero{}, pos{};
    if (!IsOpen() || !::SetFilePointerEx(Handle(m_nHandle), zero, &pos, FILE_CURRENT))
        return -1;
    return static_cast<int64_t>(pos.QuadPart);
}

bool CZUNA_File::Seek(int64_t a_nOffset)
{
    if (!IsOpen() || a_nOffset < 0)
        return false;
    LARGE_INTEGER to{};
    to.QuadPart = a_nOffset;
    return ::SetFilePointerEx(Handle(m_nHandle), to, nullptr, FILE_BEGIN) != 0;
}
