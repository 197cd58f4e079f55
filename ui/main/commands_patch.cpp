// Whole-image commands of the main window: apply a patch, create a patch, expand the image.
// They run to completion on the user-interface thread after the busy check, without a task.
#include "ui/main/zuna_umd_dlg.h"

#include "storage/zuna_file.h"
#include "storage/zuna_format.h"
#include "ui/main/ui_texts.h"

namespace
{
constexpr char16_t kFilterPatch[] = u"*.zifp|*.zifp||";
constexpr char16_t kPatchExtension[] = u"zifp";
constexpr char16_t kTitleBaseImage[] = u"选择原版ISO...";
constexpr char16_t kTitleNewPatch[] = u"保存补丁文件...";
constexpr char16_t kTextPatchApplied[] = u"打补丁成功";
constexpr char16_t kTextPatchFailedDamaged[] = u"打补丁失败,ISO可能已损坏\r\n\r\n失败原因:\r\n%s";
constexpr char16_t kTextPatchFailed[] = u"打补丁失败\r\n\r\n失败原因:\r\n%s";
constexpr char16_t kTextAskBaseCrc[] = u"制作补丁时，是否要检验原版文件的CRC32";
constexpr char16_t kTextOpenBaseFailed[] = u"打开ISO失败";
constexpr char16_t kTextOpenPatchFailed[] = u"打开文件失败";
constexpr char16_t kTextPatchCreated[] = u"成功创建补丁";
constexpr char16_t kTextPatchCreateFailed[] = u"创建补丁失败\r\n%s";

QString Text(const char16_t* a_psz)
{
    return QString::fromUtf16(a_psz);
}

// The format with m_iso's last error text; the error text is cleared.
QString TakeError(CZUNA_UMDDlg& a_dlg, const char16_t* a_pszFormat)
{
    const std::u16string strError = a_dlg.m_iso.m_strError.ToU16();
    a_dlg.m_iso.m_strError.Clear();
    return ZunaDisplayText(ZunaFormat(a_pszFormat, {strError}));
}
} // namespace

void CZUNA_UMDDlg::OnBnClickedApplyPatch()
{
    if (RefuseWhenBusy() || !IsImageWritable())
        return;
    CZUNAFileDialog_Open& picker = KeptPicker(m_pickers.m_pPatch, Text(kFilterPatch));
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
        strText = Text(kTextPatchApplied);
    }
    else if (nImageModified != 0)
    {
        // Writing had begun: the image may be damaged and is closed.
        CloseIso();
        strText = TakeError(*this, kTextPatchFailedDamaged);
    }
    else
    {
        strText = TakeError(*this, kTextPatchFailed);
    }
    PlainBox(strText);
    patch.Close();
}

void CZUNA_UMDDlg::OnBnClickedCreatePatch()
{
    // The open image, read-only or writable, is the modified one; the user picks the base.
    if (RefuseWhenBusy() || !IsImageOpen())
        return;
    CZUNAFileDialog_Open& basePicker = KeptPicker(m_pickers.m_pBaseImage, Text(kUiFilterIso));
    basePicker.SetTitle(Text(kTitleBaseImage));
    if (basePicker.DoModal(this) != kZunaIdOk)
        return;
    CZUNAFileDialog_Save& patchPicker =
        KeptPicker(m_pickers.m_pNewPatch, Text(kFilterPatch), Text(kPatchExtension));
    patchPicker.SetTitle(Text(kTitleNewPatch));
    if (patchPicker.DoModal(this) != kZunaIdOk)
        return;

    int32_t nCheckBaseCrc = 0;
    switch (PlainBox(Text(kTextAskBaseCrc), QString(),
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
        PlainBox(Text(kTextOpenBaseFailed), strBasePath);
        return;
    }
    // The lock of the open images keeps either of them from being opened here for writing,
    // so neither can be emptied by choosing it as the patch file.
    CZUNA_File patch;
    if (!patch.OpenFile(strPatchPath.toStdU16String(), OpenMode::CreateWrite))
    {
        PlainBox(Text(kTextOpenPatchFailed), strPatchPath);
        return;
    }
    if (!m_iso.MakePatch(&base, &patch, nCheckBaseCrc))
    {
        PlainBox(TakeError(*this, kTextPatchCreateFailed), strPatchPath);
        patch.Close();
    }
    else if (!patch.Flush() || !patch.CloseChecked())
    {
        // The patch did not reach the disk: the failure text with the system's reason.
        m_iso.m_strError.Assign(patch.GetLastErrorText());
        ErrorBox(TakeError(*this, kTextPatchCreateFailed) + QStringLiteral("\n") + strPatchPath);
    }
    else
    {
        PlainBox(Text(kTextPatchCreated), strPatchPath);
    }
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
    req.m_nValue = 0;
    req.m_nMax = uTotal < 0x7FFFFFFFu ? 0x7FFFFFFFu - uTotal : 0;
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
