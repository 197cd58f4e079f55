#include "operations/ops_output_file.h"

#include "storage/zuna_disk_path.h"
#include "storage/zuna_text.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string FolderOf(const std::string& a_strPath)
{
    const size_t nSep = a_strPath.rfind('/');
    return nSep == std::string::npos ? std::string() : a_strPath.substr(0, nSep + 1);
}

// The rename is on the disk only once the folder's entry is: best effort, some file systems
// cannot sync a folder.
void SyncFolder(const std::string& a_strPath)
{
    const std::string strFolder = FolderOf(a_strPath);
    const int fd =
        ::open(strFolder.empty() ? "." : strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

std::string CreateTempBeside(const std::string& a_strTarget)
{
    static std::atomic<unsigned> s_uCounter{0};
    const std::string strDir = FolderOf(a_strTarget);
    for (int nTry = 0; nTry < 100; ++nTry)
    {
        char szName[64];
        std::snprintf(szName, sizeof(szName), ".zuna_out_%ld_%u.tmp", static_cast<long>(::getpid()),
                      s_uCounter.fetch_add(1));
        const std::string strPath = strDir + szName;
        int fd;
        do
            fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0)
        {
            ::close(fd);
            return strPath;
        }
        if (errno != EEXIST)
            return std::string();
    }
    errno = EEXIST;
    return std::string();
}

bool COutputFile::Create(const std::string& a_strTarget)
{
    Discard();
    m_nLastErrno = 0;
    m_strLastError.clear();
    if (a_strTarget.empty())
    {
        Fail(ENOENT);
        return false;
    }
    struct stat st;
    if (::stat(a_strTarget.c_str(), &st) == 0)
    {
        if (S_ISDIR(st.st_mode))
        {
            Fail(EISDIR);
            return false;
        }
        // Opening for writing without truncating takes the lock that shows another opener.
        if (!m_target.OpenFile(ZunaDiskPathToU16(a_strTarget), OpenMode::Write))
        {
            Fail(m_target);
            return false;
        }
    }
    m_strTemp = CreateTempBeside(a_strTarget);
    if (m_strTemp.empty())
    {
        Fail(errno);
        m_target.Close();
        return false;
    }
    if (!m_file.OpenFile(ZunaDiskPathToU16(m_strTemp), OpenMode::CreateWrite))
    {
        Fail(m_file);
        Discard();
        return false;
    }
    m_strTarget = a_strTarget;
    return true;
}

bool COutputFile::Commit()
{
    if (m_strTemp.empty() || !m_file.IsOpen())
    {
        Fail(EBADF);
        return false;
    }
    // The data and the close step must both succeed before the file takes the target's place.
    if (!m_file.Flush() || !m_file.CloseChecked())
    {
        Fail(m_file);
        Discard();
        return false;
    }
    if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0)
    {
        Fail(errno);
        Discard();
        return false;
    }
    m_strTemp.clear();
    m_target.Close();
    SyncFolder(m_strTarget);
    return true;
}

void COutputFile::Discard()
{
    m_file.Close();
    if (!m_strTemp.empty())
        ::unlink(m_strTemp.c_str());
    m_strTemp.clear();
    m_target.Close();
}

void COutputFile::Fail(int a_nErrno)
{
    m_nLastErrno = a_nErrno;
    m_strLastError = ZunaUtf8ToU16(std::strerror(a_nErrno));
}

void COutputFile::Fail(const CZUNA_File& a_file)
{
    m_nLastErrno = a_file.GetLastErrno();
    m_strLastError = a_file.GetLastErrorText();
}
