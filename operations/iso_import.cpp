// Import of disk files and folders into the image, and the common write step.
#include "operations/iso_operations.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_flag.h"
#include "operations/ops_messages.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_file.h"
#include "storage/zuna_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

// The disk folders being imported, outermost first, by device and inode. A folder that is
// already on the chain is reached again through a link and would never end.
struct ImportFolderChain
{
    std::vector<std::pair<dev_t, ino_t>> m_folders;

    bool Contains(const struct stat& a_st) const
    {
        return std::find(m_folders.begin(), m_folders.end(),
                         std::make_pair(a_st.st_dev, a_st.st_ino)) != m_folders.end();
    }
};

namespace
{
// A write into an image open for reading only is refused before anything is handed to the
// engine, with the reason (another opener, a read-only file or file system, permission).
bool RefuseReadOnly(CIsoOperations& a_ops, const std::u16string& a_strWhat)
{
    if (!a_ops.IsImageOpen() || a_ops.IsImageWritable())
        return false;
    std::u16string strText = ZunaFormat(a_ops.GetMessageText(kOpsMsgWriteToImage), {a_strWhat});
    strText += u"\r\n";
    strText += a_ops.m_strReadOnlyReason.empty() ? std::u16string(kOpsTextOpenedReadOnly)
                                                 : a_ops.m_strReadOnlyReason;
    a_ops.SetError(u"%ls", {strText});
    return true;
}

// Closes a directory stream on every path out of a folder import.
class CDirCloser
{
public:
    explicit CDirCloser(DIR* a_pDir) : m_pDir(a_pDir) {}
    ~CDirCloser()
    {
        if (m_pDir != nullptr)
            ::closedir(m_pDir);
    }
    CDirCloser(const CDirCloser&) = delete;
    CDirCloser& operator=(const CDirCloser&) = delete;

private:
    DIR* m_pDir;
};
} // namespace

int32_t CIsoOperations::CreateDirStep(int32_t* a_pImageModified, const char* a_pszDirPath,
                                      const char* a_pszName)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    *pFlag = 0;
    if (m_pEngine == nullptr)
        return 0;
    const char* pszName = a_pszName != nullptr ? a_pszName : "";
    if (!IsValidName(pszName))
    {
        SetMessageError(kOpsMsgBadDirName, {pszName});
        return 0;
    }
    ISO_DirEnt dir;
    if (!FindDir(a_pszDirPath, dir))
        return 0;
    if (RefuseReadOnly(*this, ZunaUtf8ToU16(pszName)))
        return 0;
    *pFlag = 1;
    if (!m_pEngine->CreateDirectory(dir, pszName))
    {
        SetMessageError(kOpsMsgCreateImageDir, {pszName});
        return 0;
    }
    return 1;
}

int32_t CIsoOperations::ImportStep(int32_t* a_pImageModified, const char16_t* a_pszDiskPath,
                                   const char* a_pszDirPath)
{
    ImportFolderChain chain;
    return ImportImpl(a_pImageModified, a_pszDiskPath, a_pszDirPath, chain);
}

int32_t CIsoOperations::ImportImpl(int32_t* a_pImageModified, const char16_t* a_pszDiskPath,
                                   const char* a_pszDirPath, ImportFolderChain& a_chain)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    *pFlag = 0;
    const std::u16string strDiskPath(a_pszDiskPath != nullptr ? a_pszDiskPath : u"");
    const size_t nSep = strDiskPath.rfind(u'/');
    if (nSep == std::u16string::npos || nSep == 0)
    {
        SetMessageError(kOpsMsgNoFileName, {strDiskPath});
        return 0;
    }
    const std::string strName =
        ZunaU16ToDiskPath(std::u16string_view(strDiskPath).substr(nSep + 1));
    const std::string strDirPath(a_pszDirPath != nullptr ? a_pszDirPath : "");

    struct stat st;
    if (::stat(ZunaU16ToDiskPath(strDiskPath).c_str(), &st) != 0)
    {
        SetMessageError(kOpsMsgInputNotFound, {strDiskPath});
        return 0;
    }
    if (!S_ISDIR(st.st_mode))
    {
        // Pipes, sockets and devices are no files to copy (opening a pipe would wait forever).
        if (!S_ISREG(st.st_mode))
        {
            SetMessageError(kOpsMsgOpenFile, {strDiskPath});
            return 0;
        }
        return ImportFile(pFlag, strDirPath.c_str(), strName.c_str(), strDiskPath.c_str());
    }

    // A link back to a folder that is being imported would repeat forever.
    if (a_chain.Contains(st))
    {
        SetError(kOpsTextFolderLoop, {strDiskPath});
        return 0;
    }
    if (!CreateDir(pFlag, strDirPath.c_str(), strName.c_str()))
        return 0;
    const std::string strSubDir = strDirPath + "/" + strName;
    return ImportFolderImpl(pFlag, strSubDir.c_str(), strDiskPath.c_str(), a_chain);
}

int32_t CIsoOperations::ImportFolderContentsStep(int32_t* a_pImageModified,
                                                 const char* a_pszDirPath,
                                                 const char16_t* a_pszFolder)
{
    ImportFolderChain chain;
    return ImportFolderImpl(a_pImageModified, a_pszDirPath, a_pszFolder, chain);
}

int32_t CIsoOperations::ImportFolderImpl(int32_t* a_pImageModified, const char* a_pszDirPath,
                                         const char16_t* a_pszFolder, ImportFolderChain& a_chain)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    *pFlag = 0;
    std::u16string strFolder(a_pszFolder != nullptr ? a_pszFolder : u"");
    if (strFolder.empty() || strFolder.back() != u'/')
        strFolder.push_back(u'/');
    const std::string strDirPath(a_pszDirPath != nullptr ? a_pszDirPath : "");

    // A folder that cannot be listed is a failure: its files would silently be missing.
    DIR* pDir = ::opendir(ZunaU16ToDiskPath(strFolder).c_str());
    if (pDir == nullptr)
    {
        const std::u16string strReason = ZunaUtf8ToU16(std::strerror(errno));
        SetError(kOpsTextFolderUnreadable, {strFolder, strReason});
        return 0;
    }
    CDirCloser closer(pDir);
    struct stat st;
    if (::fstat(::dirfd(pDir), &st) != 0)
    {
        const std::u16string strReason = ZunaUtf8ToU16(std::strerror(errno));
        SetError(kOpsTextFolderUnreadable, {strFolder, strReason});
        return 0;
    }
    if (a_chain.Contains(st))
    {
        SetError(kOpsTextFolderLoop, {strFolder});
        return 0;
    }
    a_chain.m_folders.emplace_back(st.st_dev, st.st_ino);

    int32_t nResult = 1;
    for (;;)
    {
        errno = 0;
        const struct dirent* pEntry = ::readdir(pDir);
        if (pEntry == nullptr)
        {
            if (errno != 0)
            {
                const std::u16string strReason = ZunaUtf8ToU16(std::strerror(errno));
                SetError(kOpsTextFolderUnreadable, {strFolder, strReason});
                nResult = 0;
            }
            break;
        }
        if (std::strcmp(pEntry->d_name, ".") == 0 || std::strcmp(pEntry->d_name, "..") == 0)
            continue;
        const std::u16string strEntry = strFolder + ZunaDiskPathToU16(pEntry->d_name);
        if (!ImportImpl(pFlag, strEntry.c_str(), strDirPath.c_str(), a_chain))
        {
            nResult = 0;
            break;
        }
    }
    a_chain.m_folders.pop_back();
    return nResult;
}

int32_t CIsoOperations::ImportFileStep(int32_t* a_pImageModified, const char* a_pszDirPath,
                                       const char* a_pszName, const char16_t* a_pszDiskFile)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    *pFlag = 0;
    const char16_t* pszDiskFile = a_pszDiskFile != nullptr ? a_pszDiskFile : u"";
    CZUNA_File file;
    if (!file.OpenFile(pszDiskFile, OpenMode::Read))
    {
        SetMessageError(kOpsMsgOpenFile, {pszDiskFile});
        return 0;
    }
    const int32_t nResult =
        WriteFileToImage(pFlag, pszDiskFile, &file, a_pszName, a_pszDirPath, 0, 1, nullptr);
    file.Close();
    return nResult;
}

int32_t CIsoOperations::WriteFileToImageStep(int32_t* a_pImageModified,
                                             const char16_t* a_pszDisplayPath,
                                             CZUNA_IFile* a_pSource, const char* a_pszName,
                                             const char* a_pszDirPath, int32_t a_nOffset,
                                             int32_t a_bAllowCreate, const uint8_t* a_pDate)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    *pFlag = 0;
    if (m_pEngine == nullptr)
        return 0;
    const char* pszName = a_pszName != nullptr ? a_pszName : "";
    const char16_t* pszDisplay = a_pszDisplayPath != nullptr ? a_pszDisplayPath : u"";
    if (!IsValidName(pszName))
    {
        SetMessageError(kOpsMsgBadFileName, {pszName});
        return 0;
    }
    ISO_DirEnt dir;
    if (!FindDir(a_pszDirPath, dir))
        return 0;
    // Sizes of 2 GiB and more, and an unknown size (-1), do not fit a directory record.
    const uint64_t uSize =
        a_pSource != nullptr ? static_cast<uint64_t>(a_pSource->GetSize()) : ~uint64_t(0);
    if (uSize > static_cast<uint64_t>(kIsoMax32))
    {
        SetMessageError(kOpsMsgFileSize, {pszDisplay});
        return 0;
    }
    if (RefuseReadOnly(*this, pszDisplay))
        return 0;
    *pFlag = 1;
    if (!m_pEngine->WriteFile(a_pDate, dir, pszName, a_pSource, static_cast<int32_t>(uSize),
                              a_nOffset, a_bAllowCreate != 0, false))
    {
        SetMessageError(kOpsMsgWriteToImage, {pszDisplay});
        return 0;
    }
    return 1;
}
