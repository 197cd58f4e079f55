// The disk file on a POSIX descriptor.
#include "storage/zuna_file.h"

#include "storage/zuna_disk_path.h"
#include "storage/zuna_fs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The handle is kept as intptr_t so that one member can hold a descriptor or a Windows HANDLE.
int Fd(intptr_t a_nHandle)
{
    return static_cast<int>(a_nHandle);
}
} // namespace

// Goes through open, type check, lock, truncation and positioning in that order. The members are
// set only after the last step, so a failure leaves the object closed with the cause in
// m_nLastErrno.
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
        // O_TRUNC is left out because it would empty the file before the lock is held; ftruncate
        // does it further down.
        nFlags = O_WRONLY | O_CREAT;
        uAccess = kAccessWrite;
        break;
    case OpenMode::Append:
        // Without O_APPEND the end is only the starting position, and a later Seek can move writes
        // elsewhere.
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
        m_nLastErrno = S_ISDIR(st.st_mode) ? EISDIR : kZunaErrNotRegular;
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The lock comes before any truncation, so a file another opener is writing is never cut.
    const int nLock = (uAccess & kAccessWrite) ? LOCK_EX : LOCK_SH;
    // The lock belongs to this open of the file, so a second open in the same process conflicts as
    // well. LOCK_NB makes a conflict fail at once, and it is stored as EBUSY.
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

bool CZUNA_File::CreateNew(const char16_t* a_pszPath, bool a_bUserMask)
{
    Close();
    m_nLastErrno = 0;
    if (a_pszPath == nullptr)
    {
        m_nLastErrno = EINVAL;
        return false;
    }
    const std::string strPath = ZunaU16ToDiskPath(a_pszPath);
    int fd;
    // O_EXCL makes the test for the name and the creation one step, so only one of two racing
    // creators succeeds. The process's mask trims both modes: with 002, 0666 becomes 0664 while
    // 0644 stays as it is.
    do
        fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    a_bUserMask ? 0666 : 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        m_nLastErrno = errno;
        return false;
    }
    m_nHandle = fd;
    m_uAccess = kAccessWrite;
    return true;
}

// Repeats partial reads until the count is reached, so a smaller result means the end of the file,
// an error or an unusable call. Only an error stores a code.
uint32_t CZUNA_File::Read(void* a_pBuffer, uint32_t a_uCount)
{
    if (m_nHandle < 0 || a_pBuffer == nullptr || !CanRead())
        return 0;
    uint32_t uDone = 0;
    while (uDone < a_uCount)
    {
        const ssize_t n =
            ::read(Fd(m_nHandle), static_cast<char*>(a_pBuffer) + uDone, a_uCount - uDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            m_nLastErrno = errno;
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
            ::write(Fd(m_nHandle), static_cast<const char*>(a_pBuffer) + uDone, a_uCount - uDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write that takes nothing without reporting an error is recorded as a full disk,
            // which ends the loop and gives the caller a cause.
            m_nLastErrno = n < 0 ? errno : ENOSPC;
            break;
        }
        uDone += static_cast<uint32_t>(n);
    }
    return uDone;
}

// Calling it on a closed file is harmless, which the destructor and both open methods rely on.
// m_nLastErrno is kept, so an earlier cause can still be read.
void CZUNA_File::Close()
{
    if (m_nHandle >= 0)
    {
        ::close(Fd(m_nHandle)); // also drops the lock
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
    if (::fsync(Fd(m_nHandle)) != 0)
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
    if (::fdatasync(Fd(m_nHandle)) != 0)
    {
        m_nLastErrno = errno;
        return false;
    }
    return true;
}

void CZUNA_File::StartWriteBack(int64_t a_nOffset, int64_t a_nBytes)
{
#if defined(__linux__)
    // The flag only starts the writing and waits for nothing. A length of 0 is kept out because
    // the call takes it as everything up to the end of the file.
    if (m_nHandle >= 0 && a_nOffset >= 0 && a_nBytes > 0)
        ::sync_file_range(Fd(m_nHandle), a_nOffset, a_nBytes, SYNC_FILE_RANGE_WRITE);
#else
    (void)a_nOffset;
    (void)a_nBytes;
#endif
}

bool CZUNA_File::CloseChecked()
{
    // A file already closed counts as a success, with nothing left to report.
    if (m_nHandle < 0)
    {
        m_uAccess = 0;
        return true;
    }
    const int nResult = ::close(Fd(m_nHandle)); // the descriptor is gone whatever the result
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
    // The duplicate shares the open file with m_nHandle, and a flock lasts until the last such
    // descriptor is closed, so closing the copy does not release it.
    const int fd = ::fcntl(Fd(m_nHandle), F_DUPFD_CLOEXEC, 0);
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
    // On failure neither output is written.
    if (m_nHandle < 0 || ::fstat(Fd(m_nHandle), &st) != 0)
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
    if (::fstat(Fd(m_nHandle), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool CZUNA_File::SetSize(int64_t a_nSize)
{
    // Seeking first refuses a closed file or a negative size, and leaves the position at the new
    // end of the file.
    if (!Seek(a_nSize))
        return false;
    if (::ftruncate(Fd(m_nHandle), static_cast<off_t>(a_nSize)) != 0)
    {
        m_nLastErrno = errno;
        return false;
    }
    return true;
}

bool CZUNA_File::Reserve(int64_t a_nSize)
{
    const int64_t nOld = GetSize();
    if (nOld < 0 || a_nSize < 0)
        return false;
    // Equal sizes must stop here too, as posix_fallocate rejects a length of 0. Growing from 1000
    // to 4096 asks for 3096 bytes at offset 1000.
    if (a_nSize <= nOld)
        return true;
    // posix_fallocate returns its failure instead of setting errno; a file system without the
    // call is served by the C library writing a byte into every new block.
    const int nError = ::posix_fallocate(Fd(m_nHandle), static_cast<off_t>(nOld),
                                         static_cast<off_t>(a_nSize - nOld));
    if (nError != 0)
    {
        m_nLastErrno = nError;
        // Blocks taken before the disk ran full are given back, and the size is as it was.
        (void)::ftruncate(Fd(m_nHandle), static_cast<off_t>(nOld));
        return false;
    }
    return true;
}

int64_t CZUNA_File::Tell()
{
    if (m_nHandle < 0)
        return -1;
    // A move by 0 from the current position reports it without changing it.
    const off_t n = ::lseek(Fd(m_nHandle), 0, SEEK_CUR);
    return n < 0 ? -1 : static_cast<int64_t>(n);
}

bool CZUNA_File::Seek(int64_t a_nOffset)
{
    if (m_nHandle < 0 || a_nOffset < 0)
        return false;
    // Offsets past the end are accepted, as lseek allows them; the file grows only when something
    // is written there. A failure stores no code.
    return ::lseek(Fd(m_nHandle), static_cast<off_t>(a_nOffset), SEEK_SET) == a_nOffset;
}
