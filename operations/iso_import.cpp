// Import of disk files and folders into the image, and the common write step.
#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_flag.h"
#include "operations/ops_messages.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_file.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"

#include <algorithm>
#include <string>
#include <vector>

// The disk folders being imported, outermost first, by their identity on the disk. A folder
// that is already on the chain is reached again through a link and would never end.
struct ImportFolderChain
{
    // Used as a stack: ImportFolderImpl pushes a folder once it is open for listing and pops it
    // when its entries are done.
    std::vector<ZunaPathInfo> m_folders;

    // Compares files, not paths, so a folder reached under another name through a link is still
    // recognised.
    bool Contains(const ZunaPathInfo& a_info) const
    {
        return std::any_of(m_folders.begin(), m_folders.end(),
                           [&](const ZunaPathInfo& a_folder) { return a_folder.SameFile(a_info); });
    }
};

namespace
{
// A write into an image open for reading only is refused before anything is handed to the
// engine, with the reason (another opener, a read-only file or file system, permission).
bool RefuseReadOnly(CIsoOperations& a_ops, const std::u16string& a_strWhat)
{
    // Returns true when the write was refused and the error text is set. With no image open it
    // returns false, so callers handle that case themselves.
    if (!a_ops.IsImageOpen() || a_ops.IsImageWritable())
        return false;
    std::u16string strText = ZunaFormat(a_ops.GetMessageText(kOpsMsgWriteToImage), {a_strWhat});
    strText += u"\r\n";
    // OpenImage stores the reason when it finds the image not writable; the general text stands in
    // when there is none.
    strText += a_ops.m_strReadOnlyReason.empty()
                   ? std::u16string(a_ops.GetMessageText(kOpsMsgOpenedReadOnly))
                   : a_ops.m_strReadOnlyReason;
    // The finished text goes in as an argument and not as the format, so a percent sign in a path
    // is not taken for a placeholder.
    a_ops.SetError(u"%ls", {strText});
    return true;
}
} // namespace

// Checks the name, then the parent folder, then write access, and only then sets the flag. A
// refusal therefore leaves the flag 0, while a failure inside the engine leaves it 1, since the
// engine may already have written something.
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
    IsoDirRecord dir;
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
    // Each import starts with an empty chain, which the mutual calls of ImportImpl and
    // ImportFolderImpl then share by reference.
    ImportFolderChain chain;
    return ImportImpl(a_pImageModified, a_pszDiskPath, a_pszDirPath, chain);
}

// Makes the checks an import of this path would meet first, without writing anything: a name in
// the path, an existing file or folder, a valid image name and write access. The entries inside a
// folder are not looked at. The tests mirror those in ImportImpl and the steps it leads to, so a
// change to one belongs in the other.
int32_t CIsoOperations::CheckImportPath(const char16_t* a_pszDiskPath)
{
    const std::u16string strDiskPath(a_pszDiskPath != nullptr ? a_pszDiskPath : u"");
    const size_t nSep = ZunaLastPathSeparator(strDiskPath);
    // The path needs a separator after its first character: "A.BIN" and "/A.BIN" are refused,
    // while "/tmp/A.BIN" has its last separator at 4 and gives the name "A.BIN".
    if (nSep == std::u16string::npos || nSep == 0)
    {
        SetMessageError(kOpsMsgNoFileName, {strDiskPath});
        return 0;
    }
    const std::string strName =
        ZunaU16ToDiskPath(std::u16string_view(strDiskPath).substr(nSep + 1));
    ZunaPathInfo info;
    if (ZunaGetPathInfo(ZunaU16ToDiskPath(strDiskPath), info) != 0)
    {
        SetMessageError(kOpsMsgInputNotFound, {strDiskPath});
        return 0;
    }
    if (info.m_kind != ZunaPathKind::Folder && info.m_kind != ZunaPathKind::File)
    {
        SetMessageErrorBecause(kOpsMsgOpenFile, {strDiskPath}, ReasonText(kZunaErrNotRegular));
        return 0;
    }
    if (!IsValidName(strName.c_str()))
    {
        // The kind is known by now, so the message can say whether a folder name or a file name is
        // bad.
        SetMessageError(info.m_kind == ZunaPathKind::Folder ? kOpsMsgBadDirName
                                                            : kOpsMsgBadFileName,
                        {strName});
        return 0;
    }
    if (RefuseReadOnly(*this, strDiskPath))
        return 0;
    return 1;
}

// Imports one disk path under its own name. A file is handed to ImportFile; a folder is first
// created in the image and then filled by ImportFolderImpl, which calls back here for each entry.
// That recursion ends at files, at empty folders and at the first failure.
int32_t CIsoOperations::ImportImpl(int32_t* a_pImageModified, const char16_t* a_pszDiskPath,
                                   const char* a_pszDirPath, ImportFolderChain& a_chain)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    *pFlag = 0;
    const std::u16string strDiskPath(a_pszDiskPath != nullptr ? a_pszDiskPath : u"");
    const size_t nSep = ZunaLastPathSeparator(strDiskPath);
    if (nSep == std::u16string::npos || nSep == 0)
    {
        SetMessageError(kOpsMsgNoFileName, {strDiskPath});
        return 0;
    }
    const std::string strName =
        ZunaU16ToDiskPath(std::u16string_view(strDiskPath).substr(nSep + 1));
    const std::string strDirPath(a_pszDirPath != nullptr ? a_pszDirPath : "");

    ZunaPathInfo info;
    if (ZunaGetPathInfo(ZunaU16ToDiskPath(strDiskPath), info) != 0)
    {
        SetMessageError(kOpsMsgInputNotFound, {strDiskPath});
        return 0;
    }
    if (info.m_kind != ZunaPathKind::Folder)
    {
        // Pipes, sockets and devices are no files to copy (opening a pipe would wait forever).
        if (info.m_kind != ZunaPathKind::File)
        {
            SetMessageErrorBecause(kOpsMsgOpenFile, {strDiskPath}, ReasonText(kZunaErrNotRegular));
            return 0;
        }
        return ImportFile(pFlag, strDirPath.c_str(), strName.c_str(), strDiskPath.c_str());
    }

    // A link back to a folder that is being imported would repeat forever.
    if (a_chain.Contains(info))
    {
        // Refused before CreateDir runs, so a looping link does not leave an empty folder of its
        // name in the image.
        SetMessageError(kOpsMsgFolderLoop, {strDiskPath});
        return 0;
    }
    if (!CreateDir(pFlag, strDirPath.c_str(), strName.c_str()))
        return 0;
    // Doubled or leading separators do no harm, because FindDir skips them: "" and "DATA" give
    // "/DATA", "/" and "DATA" give "//DATA", and both lead to the same folder.
    const std::string strSubDir = strDirPath + "/" + strName;
    return ImportFolderImpl(pFlag, strSubDir.c_str(), strDiskPath.c_str(), a_chain);
}

// Imports what the disk folder holds straight into a_pszDirPath. Unlike ImportStep it creates no
// image folder named after the disk folder.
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
    // Entry names are appended directly to this text, so it has to end in a separator: "/in"
    // becomes "/in/", and the entry "A.BIN" becomes "/in/A.BIN".
    if (strFolder.empty() || !ZunaIsPathSeparator(strFolder.back()))
        strFolder.push_back(u'/');
    const std::string strDirPath(a_pszDirPath != nullptr ? a_pszDirPath : "");

    // A folder that cannot be listed is a failure: its files would silently be missing.
    CZunaFolderReader reader;
    ZunaPathInfo info;
    // Open also fills info, the identity that the chain compares and stores.
    if (const int nError = reader.Open(ZunaU16ToDiskPath(strFolder), info))
    {
        SetMessageError(kOpsMsgFolderUnreadable, {strFolder, ReasonText(nError)});
        return 0;
    }
    // Repeats the test of ImportImpl because ImportFolderContentsStep comes here directly. It must
    // precede the push, or each folder would find itself on the chain.
    if (a_chain.Contains(info))
    {
        SetMessageError(kOpsMsgFolderLoop, {strFolder});
        return 0;
    }
    // From here on the function must leave through the pop below; a return inside the loop would
    // keep this folder on the chain.
    a_chain.m_folders.push_back(info);

    int32_t nResult = 1;
    for (;;)
    {
        std::string strName;
        int nError = 0;
        if (!reader.Next(strName, nError))
        {
            // Next returns false both at the end of the folder and on a read error; only nError
            // tells them apart, with 0 for the end.
            if (nError != 0)
            {
                SetMessageError(kOpsMsgFolderUnreadable, {strFolder, ReasonText(nError)});
                nResult = 0;
            }
            break;
        }
        const std::u16string strEntry = strFolder + ZunaDiskPathToU16(strName);
        // The first entry that fails ends this folder, and the 0 travels up through the loops of
        // the outer folders, so the whole import stops.
        if (!ImportImpl(pFlag, strEntry.c_str(), strDirPath.c_str(), a_chain))
        {
            nResult = 0;
            break;
        }
    }
    // With the folder off the chain again, a second link to it elsewhere in the tree is imported
    // as another copy. Only a folder nested in itself is refused.
    a_chain.m_folders.pop_back();
    return nResult;
}

// Opens the disk file and passes it on as the source, with offset 0, creation allowed and no date
// given. The disk path doubles as the name shown in messages.
int32_t CIsoOperations::ImportFileStep(int32_t* a_pImageModified, const char* a_pszDirPath,
                                       const char* a_pszName, const char16_t* a_pszDiskFile)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    *pFlag = 0;
    const char16_t* pszDiskFile = a_pszDiskFile != nullptr ? a_pszDiskFile : u"";
    CZUNA_File file;
    if (!file.OpenFile(pszDiskFile, OpenMode::Read))
    {
        SetMessageErrorBecause(kOpsMsgOpenFile, {pszDiskFile}, ReasonText(file.GetLastErrno()));
        return 0;
    }
    const int32_t nResult =
        WriteFileToImage(pFlag, pszDiskFile, &file, a_pszName, a_pszDirPath, 0, 1, nullptr);
    // Closed only after the write has returned, since the source is read during it.
    file.Close();
    return nResult;
}

// Writes any source, not just a disk file, into an image folder; a_pszDisplayPath serves for
// messages only. The checks run from name to folder to size to write access, and the flag stays 0
// until all have passed.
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
    IsoDirRecord dir;
    if (!FindDir(a_pszDirPath, dir))
        return 0;
    // Sizes of 2 GiB and more, and an unknown size (-1), do not fit a directory record.
    const uint64_t uSize =
        a_pSource != nullptr ? static_cast<uint64_t>(a_pSource->GetSize()) : ~uint64_t(0);
    // One unsigned comparison covers three cases: a size that is too large, a size of -1, which
    // turns into 0xFFFFFFFFFFFFFFFF, and a null source, which was given that same value. A size of
    // 0 passes.
    if (uSize > static_cast<uint64_t>(kIsoMax32))
    {
        SetMessageError(kOpsMsgFileSize, {pszDisplay});
        return 0;
    }
    if (RefuseReadOnly(*this, pszDisplay))
        return 0;
    *pFlag = 1;
    // The size test above makes the cast to a signed 32-bit number lossless. If the engine fails,
    // the flag stays 1, as the image may be partly written.
    if (!m_pEngine->WriteFile(a_pDate, dir, pszName, a_pSource, static_cast<int32_t>(uSize),
                              a_nOffset, a_bAllowCreate != 0, false))
    {
        SetMessageError(kOpsMsgWriteToImage, {pszDisplay});
        return 0;
    }
    return 1;
}
