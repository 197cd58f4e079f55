// Copying files and directory trees out of the image onto disk.
//
// Names inside an image are outside input: a name that is empty, "." or "..", or holds "/"
// would leave the chosen folder once it becomes part of a disk path, so it is refused. A file
// is first written to a temporary file beside its target and renamed over it only when the
// copy is complete, so a failed export never destroys a file that was there before.
#include "operations/iso_operations.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_messages.h"
#include "storage/zuna_file.h"
#include "storage/zuna_text.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Creates a new, empty file beside a_strTarget with a name no one else uses, and returns its
// path (empty when none could be made).
std::string CreateTempBeside(const std::string& a_strTarget)
{
    static std::atomic<unsigned> s_uCounter{0};
    const size_t nSep = a_strTarget.rfind('/');
    const std::string strDir =
        nSep == std::string::npos ? std::string() : a_strTarget.substr(0, nSep + 1);
    for (int nTry = 0; nTry < 100; ++nTry)
    {
        char szName[64];
        std::snprintf(szName, sizeof(szName), ".zuna_export_%ld_%u.tmp",
                      static_cast<long>(::getpid()), s_uCounter.fetch_add(1));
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
            break;
    }
    return std::string();
}

// Whether the path names a folder. a_bOwnLink: a symbolic link there counts as no folder.
bool IsFolder(const std::string& a_strPath, bool a_bOwnLink)
{
    struct stat st;
    const int nResult =
        a_bOwnLink ? ::lstat(a_strPath.c_str(), &st) : ::stat(a_strPath.c_str(), &st);
    return nResult == 0 && S_ISDIR(st.st_mode);
}
} // namespace

int32_t CIsoOperations::ExportFile(const char16_t* a_pszDiskPath, const char* a_pszDirPath,
                                   const char* a_pszName)
{
    if (m_pEngine == nullptr)
        return 0;
    const char16_t* pszDiskPath = a_pszDiskPath != nullptr ? a_pszDiskPath : u"";
    const char* pszName = a_pszName != nullptr ? a_pszName : "";
    if (!IsSafeDiskName(pszName))
    {
        SetError(kOpsTextUnsafeName, {pszName});
        return 0;
    }
    ISO_DirEnt dir;
    if (!FindDir(a_pszDirPath, dir))
        return 0;
    ISO_DirEnt found;
    if (m_pEngine->FindEntry(dir, pszName, found) < 0)
        return 0; // the engine's text stays pending

    const std::string strTarget = ZunaU16ToUtf8(pszDiskPath);
    const std::string strTemp = strTarget.empty() ? std::string() : CreateTempBeside(strTarget);
    CZUNA_File file;
    if (strTemp.empty() || !file.OpenFile(ZunaUtf8ToU16(strTemp), OpenMode::CreateWrite))
    {
        if (!strTemp.empty())
            ::unlink(strTemp.c_str());
        SetMessageError(kOpsMsgOpenFile, {pszDiskPath});
        return 0;
    }
    const bool bCopied = m_pEngine->ReadFileByName(dir, pszName, &file, DirEntSize(found));
    // The copy is on the disk before it takes the target's name.
    const bool bStored = bCopied && file.Flush() && file.CloseChecked();
    const std::u16string strReason = !bStored ? file.GetLastErrorText() : u"";
    file.Close();
    if (!bStored || ::rename(strTemp.c_str(), strTarget.c_str()) != 0)
    {
        const std::u16string strRename = bStored ? ZunaUtf8ToU16(std::strerror(errno)) : strReason;
        ::unlink(strTemp.c_str());
        SetMessageError(kOpsMsgExportFile, {pszDiskPath});
        if (!strRename.empty())
            m_strError.AppendFormat(u"\r\n%ls", strRename.c_str());
        return 0;
    }
    return 1;
}

int32_t CIsoOperations::ExportDir(const char16_t* a_pszDiskFolder, const char* a_pszDirPath)
{
    return ExportDirImpl(a_pszDiskFolder, a_pszDirPath, false);
}

int32_t CIsoOperations::ExportDirImpl(const char16_t* a_pszDiskFolder, const char* a_pszDirPath,
                                      bool a_bNested)
{
    if (m_pEngine == nullptr)
        return 0;
    const char* pszDirPath = a_pszDirPath != nullptr ? a_pszDirPath : "";
    IsoFindHandle* pFind = FindFirstEntry(pszDirPath);
    if (pFind == nullptr)
    {
        SetMessageError(kOpsMsgBadImagePath, {pszDirPath});
        return 0;
    }
    std::u16string strFolder(a_pszDiskFolder != nullptr ? a_pszDiskFolder : u"");
    if (strFolder.empty() || strFolder.back() != u'/')
        strFolder.push_back(u'/');
    std::string strDirPath(pszDirPath);
    if (strDirPath.empty() || strDirPath.back() != '/')
        strDirPath.push_back('/');

    // A folder made for an image directory is never taken over through a link of that name.
    const std::string strFolderUtf8 = ZunaU16ToUtf8(strFolder);
    const std::string strFolderBare = strFolderUtf8.size() > 1
                                          ? strFolderUtf8.substr(0, strFolderUtf8.size() - 1)
                                          : strFolderUtf8;
    if (!IsFolder(strFolderBare, a_bNested) && ::mkdir(strFolderBare.c_str(), 0777) != 0)
    {
        SetMessageError(kOpsMsgCreateFolder, {strFolder});
        CloseFind(pFind);
        return 0;
    }

    int32_t nResult = 1;
    IsoEntryInfo info;
    for (;;)
    {
        const int32_t nRead = ReadNextEntry(pFind, info);
        if (nRead == 0)
        {
            SetError(kOpsTextListingEnd);
            break;
        }
        if (nRead < 0)
        {
            // The directory could not be read to its end: the copy on disk is incomplete.
            SetError(kOpsTextListingFailed, {strDirPath});
            nResult = 0;
            break;
        }
        if (!IsSafeDiskName(info.m_szName))
        {
            SetError(kOpsTextUnsafeName, {info.m_szName});
            nResult = 0;
            break;
        }
        const std::u16string strDiskPath = strFolder + ZunaUtf8ToU16(info.m_szName);
        const int32_t nDone =
            info.m_bDir
                ? ExportDirImpl(strDiskPath.c_str(), (strDirPath + info.m_szName).c_str(), true)
                : ExportFile(strDiskPath.c_str(), strDirPath.c_str(), info.m_szName);
        if (!nDone)
        {
            nResult = 0;
            break;
        }
    }
    CloseFind(pFind);
    return nResult;
}
