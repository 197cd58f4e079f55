// Copying files and directory trees out of the image onto disk.
//
// Names inside an image are outside input: a name that is empty, "." or "..", or holds a path
// separator would leave the chosen folder once it becomes part of a disk path, so it is refused. A
// file is first written to a temporary file beside its target and renamed over it only when the
// copy is complete, so a failed export never destroys a file that was there before.
//
// A folder export flushes its files in batches rather than one by one: each file is written
// and closed under its temporary name, and once a batch is complete the batch is pushed to the
// disk at once (on Linux one flush of the file system) and only then are its files renamed to
// their names. A name never holds a half-written file, and many small files cost a few
// flushes instead of one each.
//
// Names go to the disk as the bytes they are in the image, UTF-8 or not, so two names never
// become one disk name. A folder export never replaces a file it wrote itself: two records of
// one name, or names one file system takes for the same (letter case), fail instead.
#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"

#include "Common/iso/iso_names.h"
#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_disk_name.h"
#include "operations/ops_messages.h"
#include "operations/ops_output_file.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_file.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Whether the path names a folder. a_bOwnLink: a symbolic link there counts as no folder.
bool IsFolder(const std::string& a_strPath, bool a_bOwnLink)
{
    ZunaPathInfo info;
    return ZunaGetPathInfo(a_strPath, info, a_bOwnLink) == 0 && info.m_kind == ZunaPathKind::Folder;
}

// The identity of the file a path names itself (not through a link), or none.
bool WrittenFile(const std::string& a_strPath, std::pair<uint64_t, uint64_t>& a_id)
{
    ZunaPathInfo info;
    if (ZunaGetPathInfo(a_strPath, info, true) != 0)
        return false;
    a_id = {info.m_uVolume, info.m_uIndex};
    return true;
}
} // namespace

// A file of a folder export that is written and closed under its temporary name.
struct PendingExport
{
    std::string m_strTemp;
    std::string m_strTarget;
    std::u16string m_strDisplay;
};

// The disk files one folder export has written, by their identity on the disk, and those
// waiting for their batch's flush.
struct ExportRun
{
    std::set<std::pair<uint64_t, uint64_t>> m_written;
    std::vector<PendingExport> m_pending;
    uint64_t m_uPendingBytes = 0;
};

namespace
{
// A batch is flushed and named once it holds this many files or bytes: a failure or a kill
// leaves no more temporary files than that, and a batch's flush stays short.
constexpr size_t kBatchFiles = 4096;
constexpr uint64_t kBatchBytes = 256ull << 20;

// Flushes the waiting files and gives each its name, in the order they were written. A failed
// flush names none of them; a file that would replace one this export wrote (two records of
// one name, or names the file system takes for the same) is refused. 0 on failure, with the
// text set unless a_bKeepText (an earlier failure's text stays).
int32_t CommitPending(CIsoOperations& a_ops, ExportRun& a_run, bool a_bKeepText)
{
    std::vector<std::string> temps;
    temps.reserve(a_run.m_pending.size());
    for (const PendingExport& pending : a_run.m_pending)
        temps.push_back(pending.m_strTemp);
    const int nFlush = temps.empty() ? 0 : ZunaFlushFiles(temps);
    int32_t nResult = 1;
    for (const PendingExport& pending : a_run.m_pending)
    {
        if (nResult == 0 || nFlush != 0)
        {
            ZunaRemoveFile(pending.m_strTemp);
            if (nResult != 0 && !a_bKeepText)
            {
                a_ops.SetMessageError(kOpsMsgExportFile, {pending.m_strDisplay});
                a_ops.m_strError.AppendFormat(u"\r\n%ls", ZunaSystemErrorText(nFlush).c_str());
            }
            nResult = 0;
            continue;
        }
        // A new name (the common case) takes one call; a name that is there already is
        // looked at first: one this export wrote is never replaced.
        std::pair<uint64_t, uint64_t> id;
        int nRename = ZunaMoveFileNoReplace(pending.m_strTemp, pending.m_strTarget);
        if (nRename == kZunaErrExists)
        {
            if (WrittenFile(pending.m_strTarget, id) && a_run.m_written.count(id) != 0)
            {
                ZunaRemoveFile(pending.m_strTemp);
                if (!a_bKeepText)
                    a_ops.SetMessageError(kOpsMsgExportedTwice, {pending.m_strDisplay});
                nResult = 0;
                continue;
            }
            nRename = ZunaReplaceFile(pending.m_strTemp, pending.m_strTarget);
        }
        if (nRename != 0)
        {
            ZunaRemoveFile(pending.m_strTemp);
            if (!a_bKeepText)
            {
                a_ops.SetMessageError(kOpsMsgExportFile, {pending.m_strDisplay});
                a_ops.m_strError.AppendFormat(u"\r\n%ls", ZunaSystemErrorText(nRename).c_str());
            }
            nResult = 0;
            continue;
        }
        if (WrittenFile(pending.m_strTarget, id))
            a_run.m_written.insert(id);
    }
    // The names themselves, once per folder.
    std::set<std::string> folders;
    for (const PendingExport& pending : a_run.m_pending)
    {
        const size_t nSep = ZunaLastPathSeparator(pending.m_strTarget);
        folders.insert(nSep == std::string::npos ? std::string()
                                                 : pending.m_strTarget.substr(0, nSep + 1));
    }
    for (const std::string& strFolder : folders)
        ZunaFlushFolderOf(strFolder + ".");
    a_run.m_pending.clear();
    a_run.m_uPendingBytes = 0;
    return nResult;
}
} // namespace

int32_t CIsoOperations::ExportFile(const char16_t* a_pszDiskPath, const char* a_pszDirPath,
                                   const char* a_pszName)
{
    if (m_pEngine == nullptr)
        return 0;
    const char* pszName = a_pszName != nullptr ? a_pszName : "";
    if (!IsSafeDiskName(pszName))
    {
        SetMessageError(kOpsMsgUnsafeName, {pszName});
        return 0;
    }
    IsoDirRecord dir;
    if (!FindDir(a_pszDirPath, dir))
        return 0;
    IsoDirRecord found;
    if (m_pEngine->FindEntry(dir, pszName, found) < 0)
        return 0; // the engine's text stays pending
    return ExportRecord(a_pszDiskPath, dir, pszName, found, nullptr);
}

int32_t CIsoOperations::ExportRecord(const char16_t* a_pszDiskPath, const IsoDirRecord& a_dir,
                                     const char* a_pszName, const IsoDirRecord& a_rec,
                                     ExportRun* a_pRun, const bool* a_pFirstOfName)
{
    const char16_t* pszDiskPath = a_pszDiskPath != nullptr ? a_pszDiskPath : u"";
    const std::string strTarget = ZunaU16ToDiskPath(pszDiskPath);
    CZUNA_File file;
    int nCreateError = kZunaErrNotFound;
    const std::string strTemp =
        strTarget.empty() ? std::string() : CreateTempBeside(strTarget, &nCreateError, &file);
    if (strTemp.empty())
    {
        SetMessageErrorBecause(kOpsMsgOpenFile, {pszDiskPath}, ReasonText(nCreateError));
        return 0;
    }
    // The file is read through its name, unless the name finds another record (one whose
    // name differs only in letter case, or an earlier record of the same name).
    IsoDirRecord named;
    bool bNamed = false;
    if (a_pFirstOfName != nullptr)
        bNamed = *a_pFirstOfName; // a walk in record order: the first of a name is the one found
    else if (m_pEngine->FindEntry(a_dir, a_pszName, named) >= 0)
        bNamed =
            DirEntExtent(named) == DirEntExtent(a_rec) && DirEntSizeU(named) == DirEntSizeU(a_rec);
    else
        m_pEngine->ClearLastError(); // not found by its name: read from the record
    const bool bCopied = bNamed ? m_pEngine->ReadNamedFile(a_rec, &file, DirEntSize(a_rec))
                                : m_pEngine->ReadFileData(a_rec, DirEntSize(a_rec), 0, &file);
    // The copy is on the disk before it takes the target's name: at once for a single file,
    // with its batch in a folder export.
    const bool bStored = bCopied && (a_pRun != nullptr || file.Flush()) && file.CloseChecked();
    const std::u16string strReason = !bStored ? file.GetLastErrorText() : u"";
    file.Close();
    if (bStored && a_pRun != nullptr)
    {
        a_pRun->m_pending.push_back({strTemp, strTarget, pszDiskPath});
        a_pRun->m_uPendingBytes += static_cast<uint64_t>(DirEntSizeU(a_rec));
        if (a_pRun->m_pending.size() < kBatchFiles && a_pRun->m_uPendingBytes < kBatchBytes)
            return 1;
        return CommitPending(*this, *a_pRun, false);
    }
    std::pair<uint64_t, uint64_t> id;
    if (bStored && a_pRun != nullptr && WrittenFile(strTarget, id) &&
        a_pRun->m_written.count(id) != 0)
    {
        ZunaRemoveFile(strTemp);
        SetMessageError(kOpsMsgExportedTwice, {pszDiskPath});
        return 0;
    }
    const int nRename = bStored ? ZunaReplaceFile(strTemp, strTarget) : 0;
    if (!bStored || nRename != 0)
    {
        const std::u16string strRename = bStored ? ZunaSystemErrorText(nRename) : strReason;
        ZunaRemoveFile(strTemp);
        SetMessageError(kOpsMsgExportFile, {pszDiskPath});
        if (!strRename.empty())
            m_strError.AppendFormat(u"\r\n%ls", strRename.c_str());
        return 0;
    }
    if (a_pRun != nullptr && WrittenFile(strTarget, id))
        a_pRun->m_written.insert(id);
    return 1;
}

int32_t CIsoOperations::ExportDir(const char16_t* a_pszDiskFolder, const char* a_pszDirPath)
{
    ExportRun run;
    m_notes.clear();
    const int32_t nWalked = ExportDirImpl(a_pszDiskFolder, a_pszDirPath, false, run);
    // The files written before a failure keep their names, as they would one by one.
    const int32_t nCommitted = CommitPending(*this, run, nWalked == 0);
    return nWalked != 0 && nCommitted != 0 ? 1 : 0;
}

std::u16string CIsoOperations::DiskNameNote(const std::string& a_strShown,
                                            const std::string& a_strDiskName) const
{
    return ZunaFormat(GetMessageText(kOpsMsgDeviceName),
                      {a_strShown.c_str(), a_strDiskName.c_str()});
}

int32_t CIsoOperations::ExportDirImpl(const char16_t* a_pszDiskFolder, const char* a_pszDirPath,
                                      bool a_bNested, ExportRun& a_run)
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
    if (strFolder.empty() || !ZunaIsPathSeparator(strFolder.back()))
        strFolder.push_back(u'/');
    std::string strDirPath(pszDirPath);
    if (strDirPath.empty() || strDirPath.back() != '/')
        strDirPath.push_back('/');

    // A folder made for an image directory is never taken over through a link of that name.
    const std::string strFolderDisk = ZunaU16ToDiskPath(strFolder);
    const std::string strFolderBare = strFolderDisk.size() > 1
                                          ? strFolderDisk.substr(0, strFolderDisk.size() - 1)
                                          : strFolderDisk;
    int nMakeError = 0;
    if (!IsFolder(strFolderBare, a_bNested) && (nMakeError = ZunaMakeFolder(strFolderBare)) != 0)
    {
        SetMessageErrorBecause(kOpsMsgCreateFolder, {strFolder}, ReasonText(nMakeError));
        CloseFind(pFind);
        return 0;
    }

    int32_t nResult = 1;
    IsoEntryInfo info;
    IsoDirRecord rec;
    // The names met so far, as a lookup compares them (letter case ignored): a record whose
    // name is new is the one its name finds.
    std::set<std::string> names;
    for (;;)
    {
        const int32_t nRead = ReadNextEntry(pFind, info, &rec);
        if (nRead == 0)
        {
            SetError(kOpsTextListingEnd);
            break;
        }
        if (nRead < 0)
        {
            // The directory could not be read to its end: the copy on disk is incomplete.
            SetMessageError(kOpsMsgListingFailed, {strDirPath});
            nResult = 0;
            break;
        }
        if (!IsSafeDiskName(info.m_szName))
        {
            SetMessageError(kOpsMsgUnsafeName, {info.m_szName});
            nResult = 0;
            break;
        }
        // A device name of Windows goes to the disk under another name, told in a note.
        const std::string strDiskName = DiskNameFor(info.m_szName);
        if (strDiskName != info.m_szName)
        {
            const std::string strShown =
                (strDirPath.front() == '/' ? "" : "/") + strDirPath + info.m_szName;
            m_notes.push_back(DiskNameNote(strShown, strDiskName));
        }
        const std::u16string strDiskPath = strFolder + ZunaDiskPathToU16(strDiskName);
        std::string strKey(IsoPlainName(info.m_szName));
        for (char& c : strKey)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        const bool bFirstOfName = names.insert(std::move(strKey)).second;
        // A file is copied from the record listed.
        const int32_t nDone = info.m_bDir
                                  ? ExportDirImpl(strDiskPath.c_str(),
                                                  (strDirPath + info.m_szName).c_str(), true, a_run)
                                  : ExportRecord(strDiskPath.c_str(), pFind->m_DirRecord,
                                                 info.m_szName, rec, &a_run, &bFirstOfName);
        if (!nDone)
        {
            nResult = 0;
            break;
        }
    }
    CloseFind(pFind);
    return nResult;
}
