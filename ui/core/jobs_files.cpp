// The file commands of the window core: export, add folder, add file, replace, import at an
// offset and dropped files. Each asks what it needs on the user-interface thread (pickers,
// questions) and leaves the image work to a job, which lists the current folder again at its end.
#include "operations/ops_disk_name.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"
#include "ui/core/ui_texts.h"
#include "ui/core/window_core.h"

#include <algorithm>

namespace
{
// The directory followed by "/" unless it ends with one already ("/" for the root).
std::string DirWithSlash(const std::string& a_strDir)
{
    if (!a_strDir.empty() && a_strDir.back() == '/')
        return a_strDir;
    return a_strDir + '/';
}

// The image path of a name in a directory, as Details show it ("/PSP_GAME/EBOOT.BIN").
std::u16string ShownImagePath(const std::string& a_strDir, const std::string& a_strName)
{
    std::string strPath = DirWithSlash(a_strDir) + a_strName;
    if (strPath.empty() || strPath[0] != '/')
        strPath.insert(strPath.begin(), '/');
    return ZunaUtf8ToU16(strPath);
}

// Whether anything, even a dangling link, has the disk path.
bool DiskPathExists(const std::u16string& a_strPath)
{
    ZunaPathInfo info;
    return ZunaGetPathInfo(ZunaU16ToDiskPath(a_strPath), info, true) == 0 &&
           info.m_kind != ZunaPathKind::Missing;
}

// A job that changes the image and shows the current folder again at its end.
class CWriteJob : public CWindowJob
{
public:
    // a_nOperation and a_strItem: what a failure's Details name.
    CWriteJob(std::string a_strDir, CoreBoxKind a_kind, uint32_t a_nOperation,
              std::u16string a_strItem)
        : m_strDir(std::move(a_strDir)), m_kind(a_kind)
    {
        m_outcome.m_what.m_nOperation = a_nOperation;
        m_outcome.m_what.m_strItem = std::move(a_strItem);
    }
    void Run(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        {
            CFollowBlocks follow(a_progress, {&a_iso}, Estimate(a_iso));
            Write(a_iso, a_progress);
        }
        // The count has let go of the image: the listing reads whatever Cancel asked.
        m_listing = ReadListing(a_iso, m_strDir, &a_progress);
    }
    void Apply(CWindowCore& a_core) override
    {
        a_core.ReportOutcome(m_outcome, m_kind);
        if (a_core.Iso().IsImageOpen())
            a_core.ApplyListing(std::move(m_listing));
    }

protected:
    virtual uint64_t Estimate(CIsoOperations& a_iso) = 0;
    virtual void Write(CIsoOperations& a_iso, CJobProgress& a_progress) = 0;

    std::string m_strDir;
    CoreBoxKind m_kind;
    CoreOutcome m_outcome;
    CoreListing m_listing;
};

class CPutFileJob : public CWriteJob
{
public:
    CPutFileJob(std::string a_strDir, std::string a_strName, std::u16string a_strDisk,
                uint32_t a_nOperation)
        : CWriteJob(a_strDir, CoreBoxKind::Plain, a_nOperation,
                    ShownImagePath(a_strDir, a_strName)),
          m_strName(std::move(a_strName)), m_strDisk(std::move(a_strDisk))
    {
    }

private:
    uint64_t Estimate(CIsoOperations&) override
    {
        return CIsoOperations::DiskTreeBlocks(m_strDisk.c_str());
    }
    void Write(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        int32_t nModified = 0;
        // Whether the name exists already decides between adding and replacing.
        const int32_t nOk =
            a_iso.ImportFile(&nModified, m_strDir.c_str(), m_strName.c_str(), m_strDisk.c_str());
        EndOperation(m_outcome, nOk, nModified, a_iso, a_progress);
    }

    std::string m_strName;
    std::u16string m_strDisk;
};

class CAddFolderJob : public CWriteJob
{
public:
    CAddFolderJob(std::string a_strDir, std::string a_strName, std::u16string a_strDisk)
        : CWriteJob(a_strDir, CoreBoxKind::Plain, kUiTextMenuAddFolder,
                    ShownImagePath(a_strDir, a_strName)),
          m_strName(std::move(a_strName)), m_strDisk(std::move(a_strDisk))
    {
    }

private:
    uint64_t Estimate(CIsoOperations&) override
    {
        return CIsoOperations::DiskTreeBlocks(m_strDisk.c_str());
    }
    void Write(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        int32_t nModified = 0;
        int32_t nOk = a_iso.CreateDir(&nModified, m_strDir.c_str(), m_strName.c_str());
        if (nOk)
        {
            const std::string strFolder = DirWithSlash(m_strDir) + m_strName;
            nOk = a_iso.ImportFolderContents(&nModified, strFolder.c_str(), m_strDisk.c_str());
        }
        EndOperation(m_outcome, nOk, nModified, a_iso, a_progress);
    }

    std::string m_strName;
    std::u16string m_strDisk;
};

class COffsetJob : public CWriteJob
{
public:
    COffsetJob(std::string a_strDir, std::string a_strName, int32_t a_nOffset,
               std::u16string a_strDisk)
        : CWriteJob(a_strDir, CoreBoxKind::Error, kUiTextMenuImportAtOffset,
                    ShownImagePath(a_strDir, a_strName)),
          m_strName(std::move(a_strName)), m_nOffset(a_nOffset), m_strDisk(std::move(a_strDisk))
    {
    }

private:
    uint64_t Estimate(CIsoOperations&) override
    {
        return CIsoOperations::DiskTreeBlocks(m_strDisk.c_str());
    }
    void Write(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        int32_t nModified = 0;
        const int32_t nOk = a_iso.WriteAtOffset(&nModified, m_strDir.c_str(), m_strName.c_str(),
                                                m_nOffset, m_strDisk.c_str());
        EndOperation(m_outcome, nOk, nModified, a_iso, a_progress);
    }

    std::string m_strName;
    int32_t m_nOffset;
    std::u16string m_strDisk;
};

class CNewFolderJob : public CWriteJob
{
public:
    CNewFolderJob(std::string a_strDir, std::string a_strName)
        : CWriteJob(a_strDir, CoreBoxKind::Error, kUiTextMenuNewFolder,
                    ShownImagePath(a_strDir, a_strName)),
          m_strName(std::move(a_strName))
    {
    }

private:
    uint64_t Estimate(CIsoOperations&) override { return 1; }
    void Write(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        int32_t nModified = 0;
        const int32_t nOk = a_iso.NewFolder(&nModified, m_strDir.c_str(), m_strName.c_str());
        EndOperation(m_outcome, nOk, nModified, a_iso, a_progress);
    }

    std::string m_strName;
};

class CRemoveJob : public CWriteJob
{
public:
    // The entries go one after another, each as one change; a failure stops at that entry.
    CRemoveJob(std::string a_strDir, std::vector<std::string> a_names)
        : CWriteJob(a_strDir, CoreBoxKind::Error, kUiTextMenuDelete, {}),
          m_names(std::move(a_names))
    {
    }

private:
    uint64_t Estimate(CIsoOperations&) override { return m_names.size(); }
    void Write(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        for (const std::string& strName : m_names)
        {
            int32_t nModified = 0;
            const std::string strPath = DirWithSlash(m_strDir) + strName;
            const int32_t nOk = a_iso.Remove(&nModified, strPath.c_str(), true);
            EndOperation(m_outcome, nOk, nModified, a_iso, a_progress);
            if (!nOk)
            {
                m_outcome.m_what.m_strItem = ShownImagePath(m_strDir, strName);
                break;
            }
        }
    }

    std::vector<std::string> m_names;
};

class CRenameJob : public CWriteJob
{
public:
    CRenameJob(std::string a_strDir, std::string a_strName, std::string a_strNew)
        : CWriteJob(a_strDir, CoreBoxKind::Error, kUiTextMenuRename,
                    ShownImagePath(a_strDir, a_strName)),
          m_strName(std::move(a_strName)), m_strNew(std::move(a_strNew))
    {
    }

private:
    uint64_t Estimate(CIsoOperations&) override { return 1; }
    void Write(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        int32_t nModified = 0;
        const std::string strPath = DirWithSlash(m_strDir) + m_strName;
        const int32_t nOk = a_iso.Rename(&nModified, strPath.c_str(), m_strNew.c_str());
        EndOperation(m_outcome, nOk, nModified, a_iso, a_progress);
    }

    std::string m_strName;
    std::string m_strNew;
};

class CDropJob : public CWriteJob
{
public:
    // Dropped files are added as the Add commands add them.
    CDropJob(std::string a_strDir, std::string a_strTarget, std::vector<std::u16string> a_paths)
        : CWriteJob(std::move(a_strDir), CoreBoxKind::Error, kUiTextMenuAddFile,
                    ShownImagePath(a_strTarget, {})),
          m_strTarget(std::move(a_strTarget)), m_paths(std::move(a_paths))
    {
    }

private:
    uint64_t Estimate(CIsoOperations&) override
    {
        uint64_t uBlocks = 0;
        for (const std::u16string& strPath : m_paths)
            uBlocks += CIsoOperations::DiskTreeBlocks(strPath.c_str());
        return uBlocks;
    }
    void Write(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        for (const std::u16string& strPath : m_paths)
        {
            int32_t nModified = 0;
            const int32_t nOk = a_iso.Import(&nModified, strPath.c_str(), m_strTarget.c_str());
            EndOperation(m_outcome, nOk, nModified, a_iso, a_progress);
            // The paths after the first failure are not imported.
            if (!nOk)
            {
                m_outcome.m_what.m_strItem = strPath;
                break;
            }
        }
    }

    std::string m_strTarget;
    std::vector<std::u16string> m_paths;
};

struct ExportItem
{
    std::string m_strName;
    std::string m_strDiskName; // DiskNameFor(m_strName)
    std::u16string m_strDisk;
};

class CExportJob : public CWindowJob
{
public:
    CExportJob(std::string a_strDir, std::vector<std::string> a_names,
               std::vector<ExportItem> a_items, bool a_bStoppedByUser)
        : m_strDir(std::move(a_strDir)), m_names(std::move(a_names)), m_items(std::move(a_items)),
          m_bStoppedByUser(a_bStoppedByUser)
    {
    }
    void Run(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        {
            CFollowBlocks follow(a_progress, {&a_iso},
                                 a_iso.ImageTreeBlocks(m_strDir.c_str(), m_names));
            const std::string strDirSlash = DirWithSlash(m_strDir);
            for (const ExportItem& item : m_items)
            {
                IsoEntryInfo info{};
                int32_t nOk = a_iso.GetEntryInfo(info, m_strDir.c_str(), item.m_strName.c_str());
                if (nOk)
                    nOk = info.m_bDir != 0
                              ? a_iso.ExportDir(item.m_strDisk.c_str(),
                                                (strDirSlash + item.m_strName).c_str())
                              : a_iso.ExportFile(item.m_strDisk.c_str(), strDirSlash.c_str(),
                                                 item.m_strName.c_str());
                // Names exported under another name, this one's and those below it.
                if (nOk && item.m_strDiskName != item.m_strName)
                    m_notes.push_back(
                        a_iso.DiskNameNote(strDirSlash + item.m_strName, item.m_strDiskName));
                if (nOk && info.m_bDir != 0)
                    m_notes.insert(m_notes.end(), a_iso.m_notes.begin(), a_iso.m_notes.end());
                EndOperation(m_outcome, nOk, 0, a_iso, a_progress);
                // What was exported before stays.
                if (!nOk)
                {
                    m_outcome.m_what = {
                        kUiTextMenuExport, {}, ShownImagePath(m_strDir, item.m_strName)};
                    break;
                }
            }
        }
        m_listing = ReadListing(a_iso, m_strDir, &a_progress);
    }
    void Apply(CWindowCore& a_core) override
    {
        // The notes of what was exported come after the outcome's sentence.
        if (m_outcome.m_bCancelled)
            a_core.ShowCancelled(a_core.Text(kUiTextExportCancelled), {}, m_notes);
        else if (!m_outcome.m_bOk)
            a_core.ShowFailure(CoreBoxKind::Error, m_outcome.m_strError, {}, {}, m_notes,
                               m_outcome.m_what);
        else if (!m_bStoppedByUser)
            a_core.ShowWithNotes(CoreBoxKind::Plain, a_core.Text(kUiTextExportDone), m_notes);
        else if (!m_notes.empty())
            a_core.ShowWithNotes(CoreBoxKind::Plain, {}, m_notes);
        if (a_core.Iso().IsImageOpen())
            a_core.ApplyListing(std::move(m_listing));
    }

private:
    std::string m_strDir;
    std::vector<std::string> m_names;
    std::vector<ExportItem> m_items;
    bool m_bStoppedByUser;
    std::vector<std::u16string> m_notes;
    CoreOutcome m_outcome;
    CoreListing m_listing;
};
} // namespace

bool CWindowCore::CanStartWriting()
{
    if (RefuseWhenBusy())
        return false;
    if (!m_iso.IsImageWritable())
    {
        Show(CoreBoxKind::Plain, Text(kUiTextNoWritePermission));
        return false;
    }
    return true;
}

void CWindowCore::PutFile(const std::string& a_strName, const std::u16string& a_strDiskPath,
                          uint32_t a_nOperation)
{
    StartJob(std::make_unique<CPutFileJob>(m_strCurDir, a_strName, a_strDiskPath, a_nOperation));
}

void CWindowCore::CmdExport(const std::vector<std::string>& a_names)
{
    if (RefuseWhenBusy() || a_names.empty() || !m_iso.IsImageOpen())
        return;
    // Starts in the last export folder; the user may go anywhere from there.
    const std::optional<std::u16string> folder = Pick(CorePicker::ExportFolder, m_strOutDir);
    if (!folder || folder->empty())
        return;
    std::u16string strOutDir = *folder;
    if (strOutDir.back() != u'/' && strOutDir.back() != u'\\')
        strOutDir.push_back(u'/');
    m_strOutDir = strOutDir;
    m_settings.SetText(kSettingExportDir, m_strOutDir);

    // Every question before the job starts: which of the disk names that exist to replace.
    std::vector<ExportItem> items;
    bool bReplaceAll = false;
    bool bStopped = false;
    for (const std::string& strName : a_names)
    {
        // A name Windows keeps for a device goes to the disk under another one, as in folders.
        const std::string strDiskName = DiskNameFor(strName);
        ExportItem item{strName, strDiskName, strOutDir + ZunaUtf8ToU16(strDiskName)};
        if (!bReplaceAll && DiskPathExists(item.m_strDisk))
        {
            // A folder goes into the one on the disk: its files of the same names are
            // replaced, the others stay. The question says so.
            const CoreEntry* pEntry = m_list.FindEntry(strName);
            CoreQuestion question;
            question.m_strText = Format(pEntry != nullptr && pEntry->m_bDir ? kUiTextAskMergeFolder
                                                                            : kUiTextAskReplace,
                                        {item.m_strDisk});
            question.m_uButtons =
                kCoreAnswerYes | kCoreAnswerYesToAll | kCoreAnswerNo | kCoreAnswerCancel;
            const uint32_t uAnswer = m_query.Ask(question).m_uButton;
            if (uAnswer == kCoreAnswerNo)
                continue;
            if (uAnswer == kCoreAnswerYesToAll)
                bReplaceAll = true;
            else if (uAnswer != kCoreAnswerYes)
            {
                bStopped = true; // Cancel, or the box closed: what was chosen before is exported
                break;
            }
        }
        items.push_back(std::move(item));
    }
    std::vector<std::string> names;
    for (const ExportItem& item : items)
        names.push_back(item.m_strName);
    StartJob(
        std::make_unique<CExportJob>(m_strCurDir, std::move(names), std::move(items), bStopped));
}

void CWindowCore::CmdAddFolder()
{
    if (!CanStartWriting())
        return;
    const std::optional<std::u16string> folder = Pick(CorePicker::AddFolder, m_strOutDir);
    if (!folder)
        return;
    // A folder without a name of its own (the file system's root) gives the image nothing to
    // create; the command then ends as if cancelled.
    const std::u16string strName = CoreDiskName(*folder);
    if (strName.empty())
        return;
    StartJob(std::make_unique<CAddFolderJob>(m_strCurDir, CoreImageName(strName), *folder));
}

void CWindowCore::CmdAddFile()
{
    if (!CanStartWriting())
        return;
    const std::optional<std::u16string> file = Pick(CorePicker::AddFile);
    if (!file)
        return;
    const std::u16string strName = CoreDiskName(*file);
    if (strName.empty())
        return;
    PutFile(CoreImageName(strName), *file, kUiTextMenuAddFile);
}

void CWindowCore::CmdReplace(const std::string& a_strName)
{
    if (!CanStartWriting())
        return;
    const CoreEntry* pEntry = m_list.FindEntry(a_strName);
    // A folder is never replaced by a file.
    if (pEntry == nullptr || pEntry->m_bDir)
        return;
    const uint32_t uOldSize = pEntry->m_uSize;
    const std::optional<std::u16string> file = Pick(CorePicker::ReplaceFile);
    if (!file)
        return;
    // A large file is not overwritten on one mis-aimed click: the user confirms, unless they
    // said not to be asked again.
    if (uOldSize > kCoreLargeReplaceBytes && m_settings.GetText(kSettingAskLargeReplace) != u"0")
    {
        ZunaPathInfo info;
        const uint64_t uNewSize =
            ZunaGetPathInfo(ZunaU16ToDiskPath(*file), info) == 0 ? info.m_uSize : 0;
        CoreQuestion question;
        question.m_strText =
            Format(kUiTextAskLargeReplace, {ZunaUtf8ToU16(a_strName), FormatSizeShort(uOldSize),
                                            *file, FormatSizeShort(uNewSize)});
        question.m_uButtons = kCoreAnswerYes | kCoreAnswerNo;
        question.m_bOfferDontAsk = true;
        question.m_strDontAsk = Text(kUiTextDontAskAgain);
        const CoreAnswer answer = m_query.Ask(question);
        if (answer.m_uButton != kCoreAnswerYes)
            return;
        if (answer.m_bDontAskAgain)
            m_settings.SetText(kSettingAskLargeReplace, u"0");
    }
    PutFile(a_strName, *file, kUiTextMenuReplace);
}

void CWindowCore::CmdImportAtOffset(const std::string& a_strName)
{
    if (!CanStartWriting())
        return;
    IsoEntryInfo info{};
    if (!m_iso.GetEntryInfo(info, m_strCurDir.c_str(), a_strName.c_str()) || info.m_bDir != 0)
    {
        ShowFailure(CoreBoxKind::Error, m_iso.m_strError.ToU16(), {}, {}, {},
                    {kUiTextMenuImportAtOffset, {}, ShownImagePath(m_strCurDir, a_strName)});
        m_iso.m_strError.Clear();
        return;
    }
    const std::optional<std::u16string> file = Pick(CorePicker::OffsetFile);
    if (!file)
        return;
    // Offsets are signed 32-bit in the image: a file of 2 GiB or more is offered only up to
    // the largest offset the image can take.
    CoreNumberQuestion question;
    question.m_strTitle = Text(kUiTextOffsetTitle);
    question.m_uMax = std::min<uint32_t>(info.m_uDataLen, static_cast<uint32_t>(kIsoMaxValue));
    question.m_strPrompt = Text(kUiTextOffsetPrompt);
    question.m_strDecimalLabel = Text(kUiTextOffsetDecimal);
    question.m_strHexLabel = Text(kUiTextOffsetHex);
    question.m_uValue = static_cast<uint32_t>(m_nLastOffset);
    const std::optional<uint32_t> offset = AskNumber(question);
    if (!offset)
        return;
    m_nLastOffset = static_cast<int32_t>(*offset);
    StartJob(std::make_unique<COffsetJob>(m_strCurDir, a_strName, m_nLastOffset, *file));
}

void CWindowCore::CmdNewFolder()
{
    if (!CanStartWriting())
        return;
    const std::optional<std::u16string> name =
        m_query.AskText(Text(kUiTextMenuNewFolder), Text(kUiTextNewFolderPrompt), {});
    if (!name || name->empty())
        return;
    StartJob(std::make_unique<CNewFolderJob>(m_strCurDir, CoreImageName(*name)));
}

void CWindowCore::CmdDelete(const std::vector<std::string>& a_names)
{
    if (a_names.empty() || !CanStartWriting())
        return;
    // The question names what goes, folders with everything in them.
    std::u16string strNames;
    for (const std::string& strName : a_names)
        strNames += (strNames.empty() ? u"" : u"\r\n") + ShownImagePath(m_strCurDir, strName);
    CoreQuestion question;
    question.m_strText = Format(kUiTextAskDelete, {strNames});
    question.m_uButtons = kCoreAnswerYes | kCoreAnswerNo;
    if (m_query.Ask(question).m_uButton != kCoreAnswerYes)
        return;
    StartJob(std::make_unique<CRemoveJob>(m_strCurDir, a_names));
}

void CWindowCore::CmdRename(const std::string& a_strName)
{
    if (a_strName.empty() || !CanStartWriting())
        return;
    const std::optional<std::u16string> name = m_query.AskText(
        Text(kUiTextMenuRename), Text(kUiTextRenamePrompt), ZunaUtf8ToU16(a_strName));
    if (!name || name->empty() || CoreImageName(*name) == a_strName)
        return;
    StartJob(std::make_unique<CRenameJob>(m_strCurDir, a_strName, CoreImageName(*name)));
}

void CWindowCore::CmdDrop(const std::vector<std::u16string>& a_paths,
                          const std::string& a_strFolder)
{
    if (RefuseWhenBusy() || a_paths.empty() || !m_iso.IsImageOpen())
        return;
    if (!m_iso.IsImageWritable())
    {
        Show(CoreBoxKind::Plain, Text(kUiTextDropReadOnly));
        return;
    }
    std::vector<std::u16string> paths;
    for (std::u16string strPath : a_paths)
    {
        // A folder may come with a closing "/"; its name is the last component.
        while (strPath.size() > 1 && (strPath.back() == u'/' || strPath.back() == u'\\'))
            strPath.pop_back();
        paths.push_back(strPath);
    }
    // Into the folder dropped on, or the one shown at the drop.
    std::string strTarget = m_strCurDir;
    if (!a_strFolder.empty())
    {
        const CoreEntry* pEntry = m_list.FindEntry(a_strFolder);
        if (pEntry != nullptr && pEntry->m_bDir)
            strTarget = DirWithSlash(m_strCurDir) + a_strFolder;
    }
    StartJob(std::make_unique<CDropJob>(m_strCurDir, strTarget, std::move(paths)));
}
