// Whole-image commands of the main window: apply a patch, create a patch, expand the image.
// They run to completion on the user-interface thread after the busy check, without a task.
#include "ui/main/zuna_umd_dlg.h"

#include "operations/ops_output_file.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_file.h"
#include "storage/zuna_format.h"
#include "storage/zuna_text.h"
#include "ui/main/ui_texts.h"

namespace
{
constexpr char16_t kPatchExtension[] = u"zifp";

// The window text a_nEntry, a format, with m_iso's last error text; the error text is cleared.
QString TakeError(CZUNA_UMDDlg& a_dlg, uint32_t a_nEntry)
{
    const std::u16string strError = a_dlg.m_iso.m_strError.ToU16();
    a_dlg.m_iso.m_strError.Clear();
    return ZunaDisplayText(ZunaFormat(GetMessageText(a_dlg.m_uiText, a_nEntry), {strError}));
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
    QString strText;
    if (m_iso.ApplyPatch(&patch, &nImageModified))
    {
        m_iso.FlushImage();
        strText = UiText(kUiTextPatchApplied);
    }
    else if (nImageModified != 0)
    {
        // Writing had begun: the image may be damaged and is closed.
        CloseIso();
        strText = TakeError(*this, kUiTextPatchFailedDamaged);
    }
    else
    {
        strText = TakeError(*this, kUiTextPatchFailed);
    }
    PlainBox(strText);
    patch.Close();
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
    CIsoOperations base;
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
        PlainBox(TakeError(*this, kUiTextPatchCreateFailed), strPatchPath);
        return;
    }
    if (!patch.Commit())
    {
        PlainBox(ZunaDisplayText(ZunaFormat(GetMessageText(m_uiText, kUiTextPatchCreateFailed),
                                            {patch.GetLastErrorText()})),
                 strPatchPath);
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
    nBlocks = std::min(nBlocks, req.m_nMax);

    int32_t nImageModified = 0;
    if (m_iso.ExpandImage(static_cast<int32_t>(nBlocks), &nImageModified))
    {
        PlainBox(UiText(kUiTextExpandOk));
    }
    else
    {
        // The growth was undone unless the flag says otherwise; the reason goes with the text.
        if (nImageModified != 0)
            CloseIso();
        const std::u16string strReason = m_iso.m_strError.ToU16();
        m_iso.m_strError.Clear();
        ErrorBox(UiText(kUiTextExpandFailed) + QStringLiteral("\n\n") + ZunaDisplayText(strReason));
    }
    StatsAndRefresh(true);
}
