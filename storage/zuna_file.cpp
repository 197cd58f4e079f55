#include "storage/zuna_file.h"

#include "storage/crc32.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int64_t kCrcChunk = 32 * 1024 * 1024;
constexpr int kErrNotRegular = -2; // our own code: a FIFO, socket or character device
} // namespace

CZUNA_File::~CZUNA_File()
{
    Close();
}

bool CZUNA_File::OpenFile(const char16_t* a_pszPath, int a_nMode)
{
    return OpenFile(a_pszPath, static_cast<OpenMode>(a_nMode));
}

bool CZUNA_File::OpenFile(const char16_t* a_pszPath, OpenMode a_mode)
{
    Close();
    m_nLastErrno = 0;
    int nFlags = 0;
    uint32_t uAccess = 0;
    switch (a_mode)
    {
    case OpenMode::Read:
        nFlags = O_RDONLY;
        uAccess = kAccessRead;
        break;
    case OpenMode::Write:
        nFlags = O_WRONLY;
        uAccess = kAccessWrite;
        break;
    case OpenMode::ReadWrite:
        nFlags = O_RDWR;
        uAccess = kAccessRead | kAccessWrite;
        break;
    case OpenMode::CreateWrite:
        nFlags = O_WRONLY | O_CREAT;
        uAccess = kAccessWrite;
        break;
    case OpenMode::Append:
        nFlags = O_RDWR | O_CREAT;
        uAccess = kAccessRead | kAccessWrite;
        break;
    default:
        m_nLastErrno = EINVAL;
        return false;
    }
    if (a_pszPath == nullptr)
    {
        m_nLastErrno = EINVAL;
        return false;
    }
    const std::string strPath = ZunaU16ToDiskPath(a_pszPath);
    // Non-blocking, so that a FIFO met on the way is refused instead of waiting forever.
    int fd;
    do
        fd = ::open(strPath.c_str(), nFlags | O_CLOEXEC | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        m_nLastErrno = errno;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
    {
        m_nLastErrno = S_ISDIR(st.st_mode) ? EISDIR : kErrNotRegular;
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The lock comes before any truncation, so a file another opener is writing is never cut.
    const int nLock = (uAccess & kAccessWrite) ? LOCK_EX : LOCK_SH;
    if (::flock(fd, nLock | LOCK_NB) != 0)
    {
        m_nLastErrno = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return false;
    }
    if (a_mode == OpenMode::CreateWrite && ::ftruncate(fd, 0) != 0)
    {
        m_nLastErrno = errno;
        ::close(fd);
        return false;
    }
    const off_t nPos = ::lseek(fd, 0, a_mode == OpenMode::Append ? SEEK_END : SEEK_SET);
    if (nPos < 0)
    {
        m_nLastErrno = errno;
        ::close(fd);
        return false;
    }
    m_nHandle = fd;
    m_uAccess = uAccess;
    return true;
}

std::u16string CZUNA_File::GetLastErrorText() const
{
    if (m_nLastErrno == 0)
        return std::u16string();
    if (m_nLastErrno == EBUSY)
        return u"The file is in use by another program.";
    if (m_nLastErrno == kErrNotRegular)
        return u"Not a regular file.";
    return ZunaUtf8ToU16(std::strerror(m_nLastErrno));
}

uint32_t CZUNA_File::Read(void* a_pBuffer, uint32_t a_uCount)
{
    if (m_nHandle < 0 || a_pBuffer == nullptr || !CanRead())
        return 0;
    uint32_t uDone = 0;
    while (uDone < a_uCount)
    {
        const ssize_t n =
            ::read(m_nHandle, static_cast<char*>(a_pBuffer) + uDone, a_uCount - uDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        uDone += static_cast<uint32_t>(n);
    }
    return uDone;
}

uint32_t CZUNA_File::Write(const void* a_pBuffer, uint32_t a_uCount)
{
    if (m_nHandle < 0 || a_pBuffer == nullptr || !CanWrite())
        return 0;
    uint32_t uDone = 0;
    while (uDone < a_uCount)
    {
        const ssize_t n =
            ::write(m_nHandle, static_cast<const char*>(a_pBuffer) + uDone, a_uCount - uDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            m_nLastErrno = n < 0 ? errno : ENOSPC;
            break;
        }
        uDone += static_cast<uint32_t>(n);
    }
    return uDone;
}

void CZUNA_File::Close()
{
    if (m_nHandle >= 0)
    {
        ::close(m_nHandle); // also drops the lock
        m_nHandle = -1;
    }
    m_uAccess = 0;
}

bool CZUNA_File::Flush()
{
    if (m_nHandle < 0)
    {
        m_nLastErrno = EBADF;
        return false;
    }
    if (::fsync(m_nHandle) != 0)
    {
        m_nLastErrno = errno;
        return false;
    }
    return true;
}

bool CZUNA_File::FlushData()
{
    if (m_nHandle < 0)
    {
        m_nLastErrno = EBADF;
        return false;
    }
    if (::fdatasync(m_nHandle) != 0)
    {
        m_nLastErrno = errno;
        return false;
    }
    return true;
}

bool CZUNA_File::CloseChecked()
{
    if (m_nHandle < 0)
    {
        m_uAccess = 0;
        return true;
    }
    const int nResult = ::close(m_nHandle); // the descriptor is gone whatever the result
    m_nHandle = -1;
    m_uAccess = 0;
    // EINTR: the descriptor is released and nothing is known to be lost.
    if (nResult != 0 && errno != EINTR)
    {
        m_nLastErrno = errno;
        return false;
    }
    return true;
}

bool CZUNA_File::CheckClose()
{
    if (m_nHandle < 0)
    {
        m_nLastErrno = EBADF;
        return false;
    }
    const int fd = ::fcntl(m_nHandle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || (::close(fd) != 0 && errno != EINTR))
    {
        m_nLastErrno = errno;
        return false;
    }
    return true;
}

bool CZUNA_File::GetIdentity(uint64_t& a_uDevice, uint64_t& a_uInode)
{
    struct stat st;
    if (m_nHandle < 0 || ::fstat(m_nHandle, &st) != 0)
        return false;
    a_uDevice = static_cast<uint64_t>(st.st_dev);
    a_uInode = static_cast<uint64_t>(st.st_ino);
    return true;
}

int64_t CZUNA_File::GetSize()
{
    if (m_nHandle < 0)
        return -1;
    struct stat st;
    if (::fstat(m_nHandle, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool CZUNA_File::SetSize(int64_t a_nSize)
{
    if (!Seek(a_nSize))
        return false;
    if (::ftruncate(m_nHandle, static_cast<off_t>(a_nSize)) != 0)
    {
        m_nLastErrno = errno;
        return false;
    }
    return true;
}

int64_t CZUNA_File::Tell()
{
    if (m_nHandle < 0)
        return -1;
    const off_t n = ::lseek(m_nHandle, 0, SEEK_CUR);
    return n < 0 ? -1 : static_cast<int64_t>(n);
}

bool CZUNA_File::Seek(int64_t a_nOffset)
{
    if (m_nHandle < 0 || a_nOffset < 0)
        return false;
    return ::lseek(m_nHandle, static_cast<off_t>(a_nOffset), SEEK_SET) == a_nOffset;
}

uint32_t CZUNA_File::GetCrc32()
{
    if (m_nHandle < 0 || !CanRead())
        return 0;
    const int64_t nPos = Tell();
    const int64_t nSize = GetSize();
    if (nPos < 0 || nSize < 0)
        return 0;
    if (!Seek(0))
        return 0;
    uint32_t uResult = 0;
    const int64_t nChunk = std::min<int64_t>(nSize, kCrcChunk);
    std::unique_ptr<unsigned char[]> buffer(
        new (std::nothrow) unsigned char[nChunk > 0 ? nChunk : 1]);
    if (buffer)
    {
        uint32_t uReg = 0xFFFFFFFFu;
        int64_t nLeft = nSize;
        bool bOk = true;
        while (nLeft > 0)
        {
            const uint32_t uWant = static_cast<uint32_t>(std::min(nLeft, nChunk));
            if (Read(buffer.get(), uWant) != uWant)
            {
                bOk = false;
                break;
            }
            uReg = Crc32Feed(uReg, buffer.get(), uWant);
            nLeft -= uWant;
        }
        if (bOk)
            uResult = uReg ^ 0xFFFFFFFFu;
    }
    Seek(nPos);
    return uResult;
}
