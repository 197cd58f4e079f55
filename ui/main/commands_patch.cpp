// Whole-image commands of the main window: apply a patch, create a patch, expand the image.
// They run to completion on the user-interface thread after the busy check, without a task.
#include "ui/main/zuna_umd_dlg.h"

#include "operations/ops_output_file.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_file.h"
#include "storage/zuna_format.h"
#include "storage/zuna_text.h"
#include "ui/main/failure_text.h"
#include "ui/main/task_progress.h"
#include "ui/main/ui_texts.h"

#include <string>
#include <vector>

namespace
{

// The window text a_nEntry, a format, with the messages of a failure text; its source
// locations stay the details.
FailureText FormatFailure(CZUNA_UMDDlg& a_dlg, uint32_t a_nEntry, const QString& a_strError)
{
    FailureText text = SplitFailureText(a_strError);
    text.m_strText = ZunaDisplayText(
        ZunaFormat(GetMessageText(a_dlg.m_uiText, a_nEntry), {text.m_strText.toStdU16String()}));
    return text;
}

// The same with m_iso's last error text, which is cleared.
FailureText TakeError(CZUNA_UMDDlg& a_dlg, uint32_t a_nEntry)
{
    const QString strError = ZunaDisplayText(a_dlg.m_iso.m_strError.ToU16());
    a_dlg.m_iso.m_strError.Clear();
    return FormatFailure(a_dlg, a_nEntry, strError);
}

// The first folder of the open image, depth first, that the base image lacks (patches
// create no folders); empty when there is none. Leaves the error texts of both cleared.
std::string FolderTheBaseLacks(CIsoOperations& a_mod, CIsoOperations& a_base,
                               const std::string& a_strDir)
{
    std::vector<std::string> folders;
    if (IsoFindHandle* pFind = a_mod.FindFirstEntry(a_strDir.c_str()))
    {
        IsoEntryInfo info{};
        while (a_mod.FindNextEntry(pFind, info))
            if (info.m_bDir != 0)
                folders.push_back(a_strDir + "/" + info.m_szName);
        a_mod.CloseFind(pFind);
    }
    std::string strLacking;
    for (const std::string& strFolder : folders)
    {
        ISO_DirEnt dir;
        strLacking = a_base.FindDir(strFolder.c_str(), dir)
                         ? FolderTheBaseLacks(a_mod, a_base, strFolder)
                         : strFolder;
        if (!strLacking.empty())
            break;
    }
    a_mod.m_strError.Clear();
    a_base.m_strError.Clear();
    return strLacking;
}

// A kept picker with the filter of the current language.
template <class Picker, class... Args>
Picker& PickerWithFilter(std::unique_ptr<Picker>& a_pPicker, const QString& a_strFilter,
                         const Args&... a_args)
{
    Picker& picker = KeptPicker(a_pPicker, a_strFilter, a_args...);
    picker.SetFilter(a_strFilter);
    return picker;
}
} // namespace

void CZUNA_UMDDlg::OnBnClickedApplyPatch()
{
    if (RefuseWhenBusy() || !IsImageWritable())
        return;
    CZUNAFileDialog_Open& picker = PickerWithFilter(m_pickers.m_pPatch, UiText(kUiTextFilterPatch));
    if (picker.DoModal(this) != kZunaIdOk)
        return;
    CZUNA_File patch;
    if (!patch.OpenFile(picker.GetPathName().toStdU16String(), OpenMode::Read))
        return;

    int32_t nImageModified = 0;
    FailureText text;
    if (m_iso.ApplyPatch(&patch, &nImageModified))
    {
        m_iso.FlushImage();
        text.m_strText = UiText(kUiTextPatchApplied);
    }
    else if (nImageModified != 0)
    {
        // Writing had begun: the image may be damaged and is closed.
        text = TakeError(*this, kUiTextPatchFailedDamaged);
        CloseIso();
    }
    else
    {
        text = TakeError(*this, kUiTextPatchFailed);
    }
    PlainBox(text.m_strText, QString(), QMessageBox::Ok, text.m_strDetails);
    patch.Close();
    // The patch may have added and moved files: the list and the figures follow.
    if (IsImageOpen())
        StatsAndRefresh(true);
}

void CZUNA_UMDDlg::OnBnClickedCreatePatch()
{
    // The open image, read-only or writable, is the modified one; the user picks the base.
    if (RefuseWhenBusy() || !IsImageOpen())
        return;
    CZUNAFileDialog_Open& basePicker =
        PickerWithFilter(m_pickers.m_pBaseImage, UiText(kUiTextIsoFilter));
    basePicker.SetTitle(UiText(kUiTextBaseImageTitle));
    if (basePicker.DoModal(this) != kZunaIdOk)
        return;
    CZUNAFileDialog_Save& patchPicker = PickerWithFilter(
        m_pickers.m_pNewPatch, UiText(kUiTextFilterPatch), QString::fromUtf16(kPatchExtension));
    patchPicker.SetTitle(UiText(kUiTextNewPatchTitle));
    if (patchPicker.DoModal(this) != kZunaIdOk)
        return;

    int32_t nCheckBaseCrc = 0;
    switch (PlainBox(UiText(kUiTextAskBaseCrc), QString(),
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel))
    {
    case QMessageBox::Yes:
        nCheckBaseCrc = 1;
        break;
    case QMessageBox::No:
        nCheckBaseCrc = 0;
        break;
    default:
        return; // Cancel, or the box closed
    }

    const QString strBasePath = basePicker.GetPathName();
    const QString strPatchPath = patchPicker.GetPathName();
    // The base image's messages in the window's language too.
    CIsoOperations base;
    base.m_pMsgOverride = m_iso.m_pMsgOverride;
    base.m_nMsgOverrideCount = m_iso.m_nMsgOverrideCount;
    base.m_pEngineMsgOverride = m_iso.m_pEngineMsgOverride;
    base.m_nEngineMsgOverrideCount = m_iso.m_nEngineMsgOverrideCount;
    if (!base.OpenImage(strBasePath.toStdU16String().c_str(), 0, kIsoKindUmd))
    {
        PlainBox(UiText(kUiTextOpenBaseFailed), strBasePath);
        return;
    }
    // The patch is written beside the chosen file and replaces it only once complete. The
    // lock of the open images keeps either of them from being taken as the patch file.
    COutputFile patch;
    if (!patch.Create(ZunaU16ToDiskPath(strPatchPath.toStdU16String())))
    {
        PlainBox(UiText(kUiTextOpenPatchFailed), strPatchPath);
        return;
    }
    if (!m_iso.MakePatch(&base, &patch.File(), nCheckBaseCrc))
    {
        patch.Discard();
        const QString strError = ZunaDisplayText(m_iso.m_strError.ToU16());
        FailureText text = TakeError(*this, kUiTextPatchCreateFailed);
        // A folder the base lacks ends the walk with a failure to find it there, which names
        // it; the user is told what that means.
        const std::string strFolder = FolderTheBaseLacks(m_iso, base, "");
        if (!strFolder.empty() &&
            strError.contains(QString::fromStdU16String(ZunaUtf8ToU16(strFolder))))
        {
            text.m_strDetails =
                text.m_strText +
                (text.m_strDetails.isEmpty() ? QString() : u'\n' + text.m_strDetails);
            text.m_strText = ZunaDisplayText(ZunaFormat(
                GetMessageText(m_uiText, kUiTextPatchNeedsFolder), {ZunaUtf8ToU16(strFolder)}));
        }
        PlainBox(text.m_strText, strPatchPath, QMessageBox::Ok, text.m_strDetails);
        return;
    }
    if (!patch.Commit())
    {
        const FailureText text = FormatFailure(*this, kUiTextPatchCreateFailed,
                                               ZunaDisplayText(patch.GetLastErrorText()));
        PlainBox(text.m_strText, strPatchPath, QMessageBox::Ok, text.m_strDetails);
        return;
    }
    PlainBox(UiText(kUiTextPatchCreated), strPatchPath);
}

void CZUNA_UMDDlg::OnBnClickedExpand()
{
    if (RefuseWhenBusy() || !IsImageWritable())
        return;
    IsoImageInfo image;
    m_iso.GetImageInfo(image);
    IsoSpaceStats space;
    m_iso.GetSpaceStats(space);
    const uint32_t uTotal = space.m_uTotalBlocks;

    NumberRequest req;
    req.m_pParent = this;
    req.m_strTitle = UiText(kUiTextExpand);
    req.m_strPrompt = ZunaDisplayText(
        ZunaFormat(GetMessageText(m_uiText, kUiTextExpandPrompt), {image.m_nSectorSize}));
    req.m_strDecimalLabel = UiText(kUiTextExpandDecimal);
    req.m_strHexLabel = UiText(kUiTextExpandHex);
    req.m_strOk = UiText(kUiTextOk);
    req.m_strCancel = UiText(kUiTextCancel);
    req.m_nValue = 0;
    const auto uLimit = static_cast<uint32_t>(kIsoMax32);
    req.m_nMax = uTotal < uLimit ? uLimit - uTotal : 0;
    uint32_t nBlocks = 0;
    if (!ZunaAskNumber(req, nBlocks) || nBlocks == 0)
        return;
    // Growing by gigabytes takes a while: a task, with its progress, while the window stays
    // responsive.
    auto* pRecord = new TaskRecord;
    pRecord->uBlocks = std::min(nBlocks, req.m_nMax);
    StartTask(pRecord, &ExpandThread);
}

void CZUNA_UMDDlg::ExpandThread(TaskRecord* a_pRecord)
{
    CZUNA_UMDDlg* pDlg = a_pRecord->pDlg;
    a_pRecord->FollowProgress(a_pRecord->uBlocks);
    int32_t nImageModified = 0;
    if (pDlg->m_iso.ExpandImage(static_cast<int32_t>(a_pRecord->uBlocks), &nImageModified))
    {
        pDlg->PlainBox(pDlg->UiText(kUiTextExpandOk));
    }
    else
    {
        // The growth was undone unless the flag says otherwise; the reason goes with the text.
        if (nImageModified != 0)
            pDlg->CloseIso();
        const FailureText text = SplitFailureText(ZunaDisplayText(pDlg->m_iso.m_strError.ToU16()));
        pDlg->m_iso.m_strError.Clear();
        pDlg->ErrorBox(pDlg->UiText(kUiTextExpandFailed) + QStringLiteral("\n\n") + text.m_strText,
                       text.m_strDetails);
    }
    pDlg->FinishTask(a_pRecord);
}
