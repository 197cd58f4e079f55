/*
 * Replaces a disk file without ever showing a half-written one. Create refuses a folder, locks an
 * existing target, makes a uniquely named file in the same folder and opens it; the caller writes
 * through File, and Commit closes it and renames it into place. Discard undoes whatever was
 * reached, and a new Create, a failed Commit and the destructor go through it. A non-empty
 * m_strTemp marks a temporary file this object still has to remove.
 */
#include "operations/ops_output_file.h"

#include "storage/zuna_disk_path.h"
#include "storage/zuna_fs.h"

#include <atomic>
#include <cstdio>

namespace
{
// The separator stays on the result, so a file name can be appended directly; a bare name gives an
// empty string, which leaves the temporary file's path relative too.
std::string FolderOf(const std::string& a_strPath)
{
    const size_t nSep = ZunaLastPathSeparator(a_strPath);
    return nSep == std::string::npos ? std::string() : a_strPath.substr(0, nSep + 1);
}
} // namespace

std::string CreateTempBeside(const std::string& a_strTarget, int* a_pError, CZUNA_File* a_pOpen)
{
    // The process id keeps running programs apart, the atomic counter the calls and threads within
    // one: process 812 starts with .zuna_out_812_0.tmp, then takes .zuna_out_812_1.tmp.
    static std::atomic<unsigned> s_uCounter{0};
    static const unsigned long s_uProcess = ZunaProcessId();
    const std::string strDir = FolderOf(a_strTarget);
    int nError = kZunaErrExists;
    // Only a name already taken is worth another try, with the next counter value; any other
    // failure ends the loop at once.
    for (int nTry = 0; nTry < 100 && nError == kZunaErrExists; ++nTry)
    {
        char szName[64];
        std::snprintf(szName, sizeof(szName), ".zuna_out_%lu_%u.tmp", s_uProcess,
                      s_uCounter.fetch_add(1));
        const std::string strPath = strDir + szName;
        if (a_pOpen == nullptr)
            nError = ZunaCreateNewFile(strPath);
        else
            nError = a_pOpen->CreateNew(ZunaDiskPathToU16(strPath).c_str(), true)
                         ? 0
                         : a_pOpen->GetLastErrno();
        if (nError == 0)
            return strPath;
    }
    if (a_pError != nullptr)
        *a_pError = nError;
    return std::string();
}

bool COutputFile::Create(const std::string& a_strTarget)
{
    Discard();
    m_nLastErrno = 0;
    m_strLastError.clear();
    if (a_strTarget.empty())
    {
        Fail(kZunaErrNotFound);
        return false;
    }
    ZunaPathInfo info;
    if (ZunaGetPathInfo(a_strTarget, info) == 0)
    {
        if (info.m_kind == ZunaPathKind::Folder)
        {
            Fail(kZunaErrIsFolder);
            return false;
        }
        // Opening for writing without truncating takes the lock that shows another opener.
        if (!m_target.OpenFile(ZunaDiskPathToU16(a_strTarget), OpenMode::Write))
        {
            Fail(m_target);
            return false;
        }
    }
    int nError = 0;
    m_strTemp = CreateTempBeside(a_strTarget, &nError);
    if (m_strTemp.empty())
    {
        Fail(nError);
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
        Fail(kZunaErrBadHandle);
        return false;
    }
    // The data and the close step must both succeed before the file takes the target's place.
    if (!m_file.Flush() || !m_file.CloseChecked())
    {
        Fail(m_file);
        Discard();
        return false;
    }
    // Windows renames nothing over a file that is open; the refusal of other openers is done.
    m_target.Close();
    if (const int nError = ZunaReplaceFile(m_strTemp, m_strTarget))
    {
        Fail(nError);
        Discard();
        return false;
    }
    // The file now is the target; with the name cleared, the destructor's Discard has nothing to
    // delete.
    m_strTemp.clear();
    // Best effort: some file systems cannot flush a folder.
    ZunaFlushFolderOf(m_strTarget);
    return true;
}

void COutputFile::Discard()
{
    m_file.Close();
    if (!m_strTemp.empty())
        ZunaRemoveFile(m_strTemp);
    m_strTemp.clear();
    m_target.Close();
}

void COutputFile::Fail(int a_nErrno)
{
    m_nLastErrno = a_nErrno;
    m_strLastError = ZunaSystemErrorText(a_nErrno);
}

void COutputFile::Fail(const CZUNA_File& a_file)
{
    m_nLastErrno = a_file.GetLastErrno();
    m_strLastError = a_file.GetLastErrorText();
}
