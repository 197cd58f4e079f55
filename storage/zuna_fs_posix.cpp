// The file system on POSIX.
#include "storage/zuna_fs.h"

#include "storage/zuna_disk_path.h"
#include "storage/zuna_text.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <locale.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const int kZunaErrNotFound = ENOENT;
const int kZunaErrIsFolder = EISDIR;
// Negative, so it cannot meet an errno value, which are positive.
const int kZunaErrNotRegular = -2; // our own code
const int kZunaErrExists = EEXIST;
const int kZunaErrInUse = EBUSY;
const int kZunaErrBadHandle = EBADF;
const int kZunaErrInvalid = EINVAL;
const int kZunaErrNoSpace = ENOSPC;
const int kZunaErrIo = EIO;

namespace
{
// Repeats an open that a signal interrupted. Close-on-exec is added to every open, so programs
// started later do not inherit the descriptor. The mode matters just for opens that create a file.
int OpenRetrying(const char* a_pszPath, int a_nFlags, mode_t a_mode = 0)
{
    int fd;
    do
        fd = ::open(a_pszPath, a_nFlags | O_CLOEXEC, a_mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A symbolic link shows up as Other when the data came from lstat; stat has already followed it.
ZunaPathKind KindOf(mode_t a_mode)
{
    return S_ISREG(a_mode)   ? ZunaPathKind::File
           : S_ISDIR(a_mode) ? ZunaPathKind::Folder
                             : ZunaPathKind::Other;
}

// Volume and index identify a file as a pair, since inode numbers repeat across file systems. The
// size stays 0 for everything but regular files.
void FillInfo(const struct stat& a_st, ZunaPathInfo& a_info)
{
    a_info.m_kind = KindOf(a_st.st_mode);
    a_info.m_uVolume = static_cast<uint64_t>(a_st.st_dev);
    a_info.m_uIndex = static_cast<uint64_t>(a_st.st_ino);
    a_info.m_uSize = a_info.m_kind == ZunaPathKind::File ? static_cast<uint64_t>(a_st.st_size) : 0;
}
} // namespace

bool ZunaErrorIsNotFound(int a_nCode)
{
    return a_nCode == ENOENT;
}

bool ZunaErrorIsInUse(int a_nCode)
{
    return a_nCode == EBUSY || a_nCode == ETXTBSY;
}

int ZunaLastSystemError()
{
    // errno belongs to the thread and later calls may overwrite it, so ask right after the
    // failure.
    return errno;
}

namespace
{
// The locale the failure texts are asked for in; null until ZunaSetSystemTextLanguage.
std::atomic<locale_t> g_systemTextLocale{nullptr};
} // namespace

void ZunaSetSystemTextLanguage(bool a_bUserLanguage)
{
    // The user's messages, with the C locale's when the environment's cannot be made.
    locale_t locale = a_bUserLanguage ? ::newlocale(LC_MESSAGES_MASK, "", nullptr) : nullptr;
    if (locale == nullptr)
        locale = ::newlocale(LC_MESSAGES_MASK, "C", nullptr);
    // Kept for the rest of the process: a text may be being made with the earlier one.
    if (locale != nullptr)
        g_systemTextLocale.store(locale);
}

std::u16string ZunaSystemErrorText(int a_nCode)
{
    // Tested before the system is asked, so both in-use codes give one text, in English whatever
    // language was set.
    if (ZunaErrorIsInUse(a_nCode))
        return u"The file is in use by another program.";
    if (a_nCode == kZunaErrNotRegular)
        return u"Not a regular file.";
    // Loaded once, so the null test and the call see the same locale even if another thread sets a
    // new one in between.
    const locale_t locale = g_systemTextLocale.load();
    return ZunaUtf8ToU16(locale != nullptr ? ::strerror_l(a_nCode, locale)
                                           : std::strerror(a_nCode));
}

bool ZunaWindowsPaths()
{
    return false;
}

bool ZunaIsPathSeparator(char16_t a_c)
{
    return a_c == u'/';
}

size_t ZunaLastPathSeparator(std::u16string_view a_path)
{
    return a_path.rfind(u'/');
}

size_t ZunaLastPathSeparator(std::string_view a_path)
{
    return a_path.rfind('/');
}

int ZunaGetPathInfo(const std::string& a_strPath, ZunaPathInfo& a_info, bool a_bOwnLink)
{
    // Reset first, so a failed call leaves the kind as Missing and no values of an earlier query.
    a_info = ZunaPathInfo();
    struct stat st;
    const int nResult =
        a_bOwnLink ? ::lstat(a_strPath.c_str(), &st) : ::stat(a_strPath.c_str(), &st);
    if (nResult != 0)
        return errno;
    FillInfo(st, a_info);
    return 0;
}

int ZunaMakeFolder(const std::string& a_strPath)
{
    // The process's umask takes bits away from 0777. Any existing entry of that name, a file
    // included, gives EEXIST.
    return ::mkdir(a_strPath.c_str(), 0777) == 0 ? 0 : errno;
}

int ZunaCreateNewFile(const std::string& a_strPath)
{
    // O_EXCL makes the check and the creation one step: of two callers creating the same name, one
    // gets EEXIST. A symbolic link of that name counts as taken, even with no target.
    const int fd = OpenRetrying(a_strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

int ZunaRemoveFile(const std::string& a_strPath)
{
    // Removes a symbolic link itself, not the file it points to.
    return ::unlink(a_strPath.c_str()) == 0 ? 0 : errno;
}

int ZunaReplaceFile(const std::string& a_strFrom, const std::string& a_strTo)
{
    // The target name switches from the old file to the new one in one step. Both paths must lie
    // on the same file system, or rename fails with EXDEV.
    return ::rename(a_strFrom.c_str(), a_strTo.c_str()) == 0 ? 0 : errno;
}

int ZunaMoveFileNoReplace(const std::string& a_strFrom, const std::string& a_strTo)
{
    if (::renameat2(AT_FDCWD, a_strFrom.c_str(), AT_FDCWD, a_strTo.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL comes from a file system without the flag and ENOSYS from a kernel without the call;
    // other codes, EEXIST among them, are the real answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: look, then rename.
    struct stat st;
    // lstat rather than stat, so a symbolic link whose target is gone still counts as a taken
    // name.
    if (::lstat(a_strTo.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(a_strFrom.c_str(), a_strTo.c_str()) == 0 ? 0 : errno;
}

int ZunaFlushFolderOf(const std::string& a_strPath)
{
    const size_t nSlash = a_strPath.rfind('/');
    // "/a/b.txt" gives "/a" and "b.txt" gives ".". "/b.txt" needs its own case, as cutting at
    // position 0 would leave an empty path, which cannot be opened.
    const std::string strFolder = nSlash == std::string::npos ? std::string(".")
                                  : nSlash == 0               ? std::string("/")
                                                              : a_strPath.substr(0, nSlash);
    const int fd = OpenRetrying(strFolder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return errno;
    int nError = 0;
    // The code is saved before the close, which may change errno.
    if (::fsync(fd) != 0)
        nError = errno;
    ::close(fd);
    // Some file systems cannot flush a folder; their names are as durable as they get.
    return nError == EINVAL || nError == EROFS ? 0 : nError;
}

int ZunaFlushFiles(const std::vector<std::string>& a_paths)
{
#ifdef __linux__
    // One syncfs writes back everything of its file system (and reports a write-back error
    // of any of its files since the descriptor was opened, or since the last syncfs).
    std::vector<dev_t> flushed;
    for (const std::string& strPath : a_paths)
    {
        struct stat st;
        if (::stat(strPath.c_str(), &st) != 0)
            return errno;
        bool bDone = false;
        // Three files on two file systems cost two flushes: the third finds its device in the list
        // and is skipped.
        for (const dev_t device : flushed)
            bDone = bDone || device == st.st_dev;
        if (bDone)
            continue;
        const int fd = OpenRetrying(strPath.c_str(), O_RDONLY);
        if (fd < 0)
            return errno;
        const int nError = ::syncfs(fd) != 0 ? errno : 0;
        ::close(fd);
        if (nError != 0)
            return nError;
        flushed.push_back(st.st_dev);
    }
    return 0;
#else
    for (const std::string& strPath : a_paths)
    {
        // A read-only descriptor is enough, as fsync works on the file and so covers data written
        // through descriptors closed before.
        const int fd = OpenRetrying(strPath.c_str(), O_RDONLY);
        if (fd < 0)
            return errno;
        const int nError = ::fsync(fd) != 0 ? errno : 0;
        ::close(fd);
        if (nError != 0)
            return nError;
    }
    return 0;
#endif
}

// Opens without creating or truncating, so the probe leaves the content alone. O_NONBLOCK keeps
// the open from waiting on special files.
int ZunaProbeWriteAccess(const std::u16string& a_strPath)
{
    // flock is advisory: a plain open ignores other openers' locks.
    const int fd = OpenRetrying(ZunaU16ToDiskPath(a_strPath).c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

unsigned long ZunaProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

bool ZunaProgramPath(std::u16string& a_strPath)
{
    a_strPath.clear();
    std::string buffer(4096, '\0');
    const ssize_t nLen = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink neither ends the text with a zero nor tells that it was cut, so a result that fills
    // the buffer is refused: 4095 bytes is the longest path accepted.
    if (nLen <= 0 || static_cast<size_t>(nLen) >= buffer.size())
        return false;
    buffer.resize(static_cast<size_t>(nLen));
    a_strPath = ZunaUtf8ToU16(buffer);
    return true;
}

// The reader owns its directory stream, and closedir also closes the descriptor beneath it.
// Copying is deleted, so no second reader closes the same stream.
CZunaFolderReader::~CZunaFolderReader()
{
    if (m_pHandle != nullptr)
        ::closedir(static_cast<DIR*>(m_pHandle));
}

// A reader can be used again: the earlier stream is closed first. When opendir fails the handle is
// null, and Next then answers EBADF.
int CZunaFolderReader::Open(const std::string& a_strFolder, ZunaPathInfo& a_info)
{
    a_info = ZunaPathInfo();
    if (m_pHandle != nullptr)
        ::closedir(static_cast<DIR*>(m_pHandle));
    m_pHandle = ::opendir(a_strFolder.c_str());
    if (m_pHandle == nullptr)
        return errno;
    struct stat st;
    // Asks the open stream, not the path, so the info describes the folder being listed even if
    // the name has since been given to another. The descriptor belongs to the stream and is not
    // closed here.
    if (::fstat(::dirfd(static_cast<DIR*>(m_pHandle)), &st) != 0)
        return errno;
    FillInfo(st, a_info);
    return 0;
}

bool CZunaFolderReader::Next(std::string& a_strName, int& a_nError)
{
    a_nError = 0;
    if (m_pHandle == nullptr)
    {
        a_nError = EBADF;
        return false;
    }
    for (;;)
    {
        // readdir returns null both at the end and on a failure, and leaves errno untouched at the
        // end. Clearing it before each call makes 0 mean the end.
        errno = 0;
        const struct dirent* pEntry = ::readdir(static_cast<DIR*>(m_pHandle));
        if (pEntry == nullptr)
        {
            a_nError = errno;
            return false;
        }
        // Whole names are compared, so hidden files such as ".profile" are still listed.
        if (std::strcmp(pEntry->d_name, ".") == 0 || std::strcmp(pEntry->d_name, "..") == 0)
            continue;
        // Copied out, because the next readdir may overwrite the entry.
        a_strName = pEntry->d_name;
        return true;
    }
}
