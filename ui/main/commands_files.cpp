// The context menu's file commands: export files, add folder, add file, replace file and
// import a file at an offset. Each asks the user on the user-interface thread (import at an
// offset asks on its worker) and does the image work as a background task in the current
// directory of the image. The handlers put the directory and the selected rows into the
// task's record before the worker starts; the workers read no widget.
#include "ui/main/zuna_umd_dlg.h"

#include "storage/zuna_disk_path.h"
#include "storage/zuna_format.h"
#include "storage/zuna_text.h"
#include "ui/common/zuna_sort_list.h"
#include "ui/main/task_progress.h"
#include "ui/main/ui_texts.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <optional>
#include <string>
#include <vector>

namespace
{
std::string ToImageName(const QString& a_str)
{
    return ZunaU16ToUtf8(a_str.toStdU16String());
}

// The directory followed by "/" unless it ends with one already ("/" for the root).
std::string DirWithSlash(const std::string& a_strDir)
{
    if (!a_strDir.empty() && a_strDir.back() == '/')
        return a_strDir;
    return a_strDir + '/';
}

// The text after the last "\" or "/" of a disk path, searched from the end down to the second
// character; empty when there is no separator there.
QString NameAfterSeparator(const QString& a_strPath)
{
    for (qsizetype i = a_strPath.size() - 1; i >= 1; --i)
        if (a_strPath[i] == u'/' || a_strPath[i] == u'\\')
            return a_strPath.mid(i + 1);
    return QString();
}

// Whether anything, even a dangling link, has the disk path.
bool DiskPathExists(const std::u16string& a_strPath)
{
    std::error_code ec;
    return std::filesystem::symlink_status(ZunaU16ToDiskPath(a_strPath), ec).type() !=
               std::filesystem::file_type::not_found &&
           !ec;
}

// What the writing commands check first: no task runs, and the open image is writable.
bool CanStartWriting(CZUNA_UMDDlg& a_dlg)
{
    if (a_dlg.RefuseWhenBusy())
        return false;
    if (!a_dlg.IsImageWritable())
    {
        a_dlg.PlainBox(a_dlg.UiText(kUiTextNoWritePermission));
        return false;
    }
    return true;
}

CZUNAFileDialog_Open& Picker(CZUNA_UMDDlg& a_dlg, std::unique_ptr<CZUNAFileDialog_Open>& a_pPicker)
{
    const QString strFilter = a_dlg.UiText(kUiTextFilterAllFiles);
    CZUNAFileDialog_Open& picker = KeptPicker(a_pPicker, strFilter);
    picker.SetFilter(strFilter);
    return picker;
}

// --- background tasks -------------------------------------------------------------------

void ExportThread(TaskRecord* a_pRecord)
{
    CZUNA_UMDDlg* pDlg = a_pRecord->pDlg;
    CIsoOperations& iso = pDlg->m_iso;
    const std::string& strDir = a_pRecord->strDir;
    const std::string strDirSlash = DirWithSlash(strDir);
    std::vector<std::string> names;
    for (const QString& strRow : a_pRecord->arrRows)
        names.push_back(ToImageName(strRow));
    a_pRecord->FollowProgress(ImageTreeBlocks(iso, strDir, names));
    bool bReplaceAll = false;
    bool bFinished = true;
    for (const QString& strRow : a_pRecord->arrRows)
    {
        const std::string strName = ToImageName(strRow);
        IsoEntryInfo info{};
        if (!iso.GetEntryInfo(info, strDir.c_str(), strName.c_str()))
        {
            pDlg->ShowLastError(CZUNA_UMDDlg::BoxKind::Error);
            bFinished = false;
            break;
        }
        const std::u16string strDiskPath = a_pRecord->strDiskPath + strRow.toStdU16String();
        if (!bReplaceAll && DiskPathExists(strDiskPath))
        {
            const QMessageBox::StandardButton answer = pDlg->PlainBox(
                ZunaDisplayText(
                    ZunaFormat(GetMessageText(pDlg->m_uiText, kUiTextAskReplace), {strDiskPath})),
                QString(),
                QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel);
            if (answer == QMessageBox::No)
                continue;
            if (answer == QMessageBox::YesToAll)
                bReplaceAll = true;
            else if (answer != QMessageBox::Yes)
            {
                bFinished = false; // Cancel, or the box closed
                break;
            }
        }
        const int32_t nOk =
            info.m_bDir != 0
                ? iso.ExportDir(strDiskPath.c_str(), (strDirSlash + strName).c_str())
                : iso.ExportFile(strDiskPath.c_str(), strDirSlash.c_str(), strName.c_str());
        if (!nOk)
        {
            // What was exported before stays.
            pDlg->ShowLastError(CZUNA_UMDDlg::BoxKind::Error);
            bFinished = false;
            break;
        }
    }
    if (bFinished)
        pDlg->PlainBox(pDlg->UiText(kUiTextExportDone));
    pDlg->FinishTask(a_pRecord, false);
}

void PutFileThread(TaskRecord* a_pRecord)
{
    CZUNA_UMDDlg* pDlg = a_pRecord->pDlg;
    int32_t nImageModified = 0;
    a_pRecord->FollowProgress(DiskTreeBlocks(a_pRecord->strDiskPath));
    // Whether the name exists already decides between adding and replacing.
    if (!pDlg->m_iso.ImportFile(&nImageModified, a_pRecord->strDir.c_str(),
                                a_pRecord->strName.c_str(), a_pRecord->strDiskPath.c_str()))
        pDlg->TaskFailed(nImageModified, CZUNA_UMDDlg::BoxKind::Plain);
    pDlg->FinishTask(a_pRecord);
}

void AddFolderThread(TaskRecord* a_pRecord)
{
    CZUNA_UMDDlg* pDlg = a_pRecord->pDlg;
    CIsoOperations& iso = pDlg->m_iso;
    const std::string& strDir = a_pRecord->strDir;
    int32_t nImageModified = 0;
    a_pRecord->FollowProgress(DiskTreeBlocks(a_pRecord->strDiskPath));
    if (!iso.CreateDir(&nImageModified, strDir.c_str(), a_pRecord->strName.c_str()))
    {
        pDlg->TaskFailed(nImageModified, CZUNA_UMDDlg::BoxKind::Plain);
    }
    else
    {
        const std::string strFolder = DirWithSlash(strDir) + a_pRecord->strName;
        if (!iso.ImportFolderContents(&nImageModified, strFolder.c_str(),
                                      a_pRecord->strDiskPath.c_str()))
            pDlg->TaskFailed(nImageModified, CZUNA_UMDDlg::BoxKind::Plain);
    }
    pDlg->FinishTask(a_pRecord);
}

void OffsetImportThread(TaskRecord* a_pRecord)
{
    CZUNA_UMDDlg* pDlg = a_pRecord->pDlg;
    CIsoOperations& iso = pDlg->m_iso;
    const std::string& strDir = a_pRecord->strDir;
    if (a_pRecord->arrRows.empty())
    {
        pDlg->EndTask(a_pRecord);
        return;
    }
    const std::string strName = ToImageName(a_pRecord->arrRows.front());
    IsoEntryInfo info{};
    if (!iso.GetEntryInfo(info, strDir.c_str(), strName.c_str()))
    {
        pDlg->ShowLastError(CZUNA_UMDDlg::BoxKind::Error);
        pDlg->EndTask(a_pRecord);
        return;
    }

    CZUNAFileDialog_Open& picker = Picker(*pDlg, pDlg->m_pickers.m_pOffsetFile);
    picker.SetTitle(pDlg->UiText(kUiTextImportFileTitle));
    if (picker.DoModal(pDlg) != kZunaIdOk)
    {
        pDlg->EndTask(a_pRecord);
        return;
    }
    const std::u16string strDiskFile = picker.GetPathName().toStdU16String();

    // Offsets are signed 32-bit in the image: a file of 2 GiB or more is offered only up to
    // the largest offset the image can take.
    NumberRequest req;
    req.m_pParent = pDlg;
    req.m_strTitle = pDlg->UiText(kUiTextOffsetTitle);
    req.m_strPrompt = pDlg->UiText(kUiTextOffsetPrompt);
    req.m_strDecimalLabel = pDlg->UiText(kUiTextOffsetDecimal);
    req.m_strHexLabel = pDlg->UiText(kUiTextOffsetHex);
    req.m_strOk = pDlg->UiText(kUiTextOk);
    req.m_strCancel = pDlg->UiText(kUiTextCancel);
    req.m_nValue = static_cast<uint32_t>(pDlg->m_nLastOffset);
    req.m_nMax = std::min<uint32_t>(info.m_uDataLen, static_cast<uint32_t>(kIsoMax32));
    uint32_t nOffset = 0;
    if (!ZunaAskNumber(req, nOffset))
    {
        pDlg->EndTask(a_pRecord);
        return;
    }
    pDlg->m_nLastOffset = static_cast<int32_t>(std::min<uint32_t>(nOffset, req.m_nMax));

    int32_t nImageModified = 0;
    a_pRecord->FollowProgress(DiskTreeBlocks(strDiskFile));
    if (!iso.WriteAtOffset(&nImageModified, strDir.c_str(), strName.c_str(), pDlg->m_nLastOffset,
                           strDiskFile.c_str()))
        pDlg->TaskFailed(nImageModified, CZUNA_UMDDlg::BoxKind::Error);
    pDlg->FinishTask(a_pRecord);
}

// Add and replace: picks a disk file with the command's own picker and puts it into the
// current directory under a_name, or without one under the file's own name.
void PickAndPutFile(CZUNA_UMDDlg& a_dlg, std::unique_ptr<CZUNAFileDialog_Open>& a_pPicker,
                    std::optional<std::string> a_name)
{
    CZUNAFileDialog_Open& picker = Picker(a_dlg, a_pPicker);
    picker.SetTitle(a_dlg.UiText(kUiTextPickFileTitle));
    if (picker.DoModal(&a_dlg) != kZunaIdOk)
        return;
    const QString strPath = picker.GetPathName();
    if (!a_name)
    {
        const QString strName = NameAfterSeparator(strPath);
        if (strName.isEmpty())
            return;
        a_name = ToImageName(strName);
    }

    auto* pRecord = new TaskRecord;
    pRecord->strDir = a_dlg.m_strCurDir;
    pRecord->strName = *a_name;
    pRecord->strDiskPath = strPath.toStdU16String();
    a_dlg.StartTask(pRecord, &PutFileThread);
}
} // namespace

// --- the commands ---------------------------------------------------------------------------

void OnExportFiles(CZUNA_UMDDlg& a_dlg)
{
    if (a_dlg.RefuseWhenBusy())
        return;
    if (a_dlg.SelectedRows().empty())
        return;
    // Starts in the last export folder; the user may go anywhere from there.
    CZUNA_DirDlg dirDlg(&a_dlg, QString::fromStdU16String(a_dlg.m_strOutDir),
                        a_dlg.UiText(kUiTextExportTitle));
    QString strFolder;
    if (!dirDlg.Browse(strFolder))
        return;
    std::u16string strOutDir = strFolder.toStdU16String();
    if (strOutDir.empty() || strOutDir.back() != u'/')
        strOutDir.push_back(u'/');
    a_dlg.m_strOutDir = strOutDir;

    auto* pRecord = new TaskRecord;
    pRecord->strDir = a_dlg.m_strCurDir;
    pRecord->arrRows = a_dlg.SelectedRows();
    pRecord->strDiskPath = strOutDir;
    a_dlg.StartTask(pRecord, &ExportThread);
}

void OnAddFolder(CZUNA_UMDDlg& a_dlg)
{
    if (!CanStartWriting(a_dlg))
        return;
    CZUNA_DirDlg dirDlg(&a_dlg, QString::fromStdU16String(a_dlg.m_strOutDir),
                        a_dlg.UiText(kUiTextImportFolderTitle));
    QString strFolder;
    if (!dirDlg.Browse(strFolder))
        return;
    // A folder without a name of its own (the file system's root) gives the image nothing to
    // create; the command then ends as if cancelled.
    const QString strName = NameAfterSeparator(strFolder);
    if (strName.isEmpty())
        return;

    auto* pRecord = new TaskRecord;
    pRecord->strDir = a_dlg.m_strCurDir;
    pRecord->strName = ToImageName(strName);
    pRecord->strDiskPath = strFolder.toStdU16String();
    a_dlg.StartTask(pRecord, &AddFolderThread);
}

void OnAddFile(CZUNA_UMDDlg& a_dlg)
{
    if (!CanStartWriting(a_dlg))
        return;
    PickAndPutFile(a_dlg, a_dlg.m_pickers.m_pAddFile, std::nullopt);
}

void OnReplaceFile(CZUNA_UMDDlg& a_dlg)
{
    if (!CanStartWriting(a_dlg))
        return;
    // The first selected file row in list order: a folder is never replaced by a file.
    const std::vector<QString> names = a_dlg.SelectedRows(true);
    if (names.empty())
        return;
    PickAndPutFile(a_dlg, a_dlg.m_pickers.m_pReplaceFile, ToImageName(names.front()));
}

void OnImportAtOffset(CZUNA_UMDDlg& a_dlg)
{
    if (!CanStartWriting(a_dlg))
        return;
    auto* pRecord = new TaskRecord;
    pRecord->arrRows = a_dlg.SelectedRows(true);
    if (pRecord->arrRows.empty())
    {
        delete pRecord;
        return;
    }
    pRecord->strDir = a_dlg.m_strCurDir;
    // The worker asks for the file and the offset.
    a_dlg.StartTask(pRecord, &OffsetImportThread);
}
