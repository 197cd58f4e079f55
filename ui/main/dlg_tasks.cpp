// The main window as the core's view: its posted calls, boxes, questions and pickers, the state
// of the controls, the list, and the progress bar with Cancel while a job runs.
#include "ui/main/zuna_umd_dlg.h"

#include "ui/common/dialog_seam.h"
#include "ui/common/zuna_input_box.h"
#include "ui/common/zuna_sort_list.h"
#include "ui/core/ui_texts.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace
{
QString Q(const std::u16string& a_str)
{
    return ZunaDisplayText(a_str);
}

// "%d" of a 32-bit field, as the list shows it.
QString Decimal(uint32_t a_uValue)
{
    return QString::number(static_cast<int32_t>(a_uValue));
}
} // namespace

void CZUNA_UMDDlg::PostToUi(std::function<void()> a_fn)
{
    // Dropped with the window: the core it would reach is gone too.
    QMetaObject::invokeMethod(this, std::move(a_fn), Qt::QueuedConnection);
}

void CZUNA_UMDDlg::CloseWindow()
{
    close();
}

void CZUNA_UMDDlg::ShowMessage(const CoreMessage& a_message)
{
    switch (a_message.m_kind)
    {
    case CoreBoxKind::Error:
        ErrorBox(Q(a_message.m_strText), Q(a_message.m_strDetails));
        break;
    case CoreBoxKind::Hint:
        ShowBox(a_message.m_strCaption.empty() ? UiText(kUiTextHintCaption)
                                               : Q(a_message.m_strCaption),
                Q(a_message.m_strText), QMessageBox::Information, QMessageBox::Ok, false,
                Q(a_message.m_strDetails));
        break;
    case CoreBoxKind::Plain:
        PlainBox(Q(a_message.m_strText), Q(a_message.m_strCaption), QMessageBox::Ok,
                 Q(a_message.m_strDetails));
        break;
    }
}

CoreAnswer CZUNA_UMDDlg::Ask(const CoreQuestion& a_question)
{
    QMessageBox::StandardButtons nButtons;
    if (a_question.m_uButtons & kCoreAnswerYes)
        nButtons |= QMessageBox::Yes;
    if (a_question.m_uButtons & kCoreAnswerYesToAll)
        nButtons |= QMessageBox::YesToAll;
    if (a_question.m_uButtons & kCoreAnswerNo)
        nButtons |= QMessageBox::No;
    if (a_question.m_uButtons & kCoreAnswerCancel)
        nButtons |= QMessageBox::Cancel;
    if (a_question.m_uButtons & kCoreAnswerOk)
        nButtons |= QMessageBox::Ok;
    MessageBoxRequest req;
    req.m_pParent = this;
    req.m_strCaption = a_question.m_strCaption.empty() ? QString::fromUtf16(kUiAppTitle)
                                                       : Q(a_question.m_strCaption);
    req.m_strText = Q(a_question.m_strText);
    req.m_nButtons = nButtons;
    req.m_strCheckBox = a_question.m_bOfferDontAsk ? Q(a_question.m_strDontAsk) : QString();
    bool bChecked = false;
    req.m_pChecked = &bChecked;
    const QMessageBox::StandardButton nAnswer = ZunaShowMessage(req);
    CoreAnswer answer;
    answer.m_bDontAskAgain = bChecked;
    switch (nAnswer)
    {
    case QMessageBox::Yes:
        answer.m_uButton = kCoreAnswerYes;
        break;
    case QMessageBox::YesToAll:
        answer.m_uButton = kCoreAnswerYesToAll;
        break;
    case QMessageBox::No:
        answer.m_uButton = kCoreAnswerNo;
        break;
    case QMessageBox::Ok:
        answer.m_uButton = kCoreAnswerOk;
        break;
    default:
        answer.m_uButton = kCoreAnswerCancel;
        break;
    }
    return answer;
}

std::optional<uint32_t> CZUNA_UMDDlg::AskNumber(const CoreNumberQuestion& a_question)
{
    NumberRequest req;
    req.m_pParent = this;
    req.m_strTitle = Q(a_question.m_strTitle);
    req.m_strPrompt = Q(a_question.m_strPrompt);
    req.m_strDecimalLabel = Q(a_question.m_strDecimalLabel);
    req.m_strHexLabel = Q(a_question.m_strHexLabel);
    req.m_strOk = Q(a_question.m_strOk);
    req.m_strCancel = Q(a_question.m_strCancel);
    req.m_strOutOfRange = Q(a_question.m_strOutOfRange);
    req.m_nValue = a_question.m_uValue;
    req.m_nMax = a_question.m_uMax;
    uint32_t uValue = 0;
    if (!ZunaAskNumber(req, uValue))
        return std::nullopt;
    return uValue;
}

std::optional<std::u16string> CZUNA_UMDDlg::AskText(const std::u16string& a_strTitle,
                                                    const std::u16string& a_strPrompt,
                                                    const std::u16string& a_strValue)
{
    TextRequest req;
    req.m_pParent = this;
    req.m_strTitle = Q(a_strTitle);
    req.m_strPrompt = Q(a_strPrompt);
    req.m_strValue = Q(a_strValue);
    req.m_strOk = UiText(kUiTextOk);
    req.m_strCancel = UiText(kUiTextCancel);
    QString strText;
    if (!ZunaAskText(req, strText))
        return std::nullopt;
    return strText.toStdU16String();
}

std::optional<std::u16string> CZUNA_UMDDlg::Pick(const CorePickerRequest& a_request)
{
    const QString strTitle = Q(a_request.m_strTitle);
    const QString strFilter = Q(a_request.m_strFilter);
    if (a_request.m_picker == CorePicker::ExportFolder ||
        a_request.m_picker == CorePicker::AddFolder)
    {
        CZUNA_DirDlg dirDlg(this, QString::fromStdU16String(a_request.m_strStartIn), strTitle);
        QString strFolder;
        if (!dirDlg.Browse(strFolder))
            return std::nullopt;
        return strFolder.toStdU16String();
    }
    if (a_request.m_picker == CorePicker::NewPatch)
    {
        CZUNAFileDialog_Save& picker = KeptPicker(m_pickers.m_pNewPatch, strFilter,
                                                  QString::fromStdU16String(a_request.m_strDefExt));
        picker.SetFilter(strFilter);
        picker.SetTitle(strTitle);
        if (picker.DoModal(this) != kZunaIdOk)
            return std::nullopt;
        return picker.GetPathName().toStdU16String();
    }
    std::unique_ptr<CZUNAFileDialog_Open>* pKept = nullptr;
    switch (a_request.m_picker)
    {
    case CorePicker::Image:
        pKept = &m_pickers.m_pImage;
        break;
    case CorePicker::AddFile:
        pKept = &m_pickers.m_pAddFile;
        break;
    case CorePicker::ReplaceFile:
        pKept = &m_pickers.m_pReplaceFile;
        break;
    case CorePicker::OffsetFile:
        pKept = &m_pickers.m_pOffsetFile;
        break;
    case CorePicker::Patch:
        pKept = &m_pickers.m_pPatch;
        break;
    default:
        pKept = &m_pickers.m_pBaseImage;
        break;
    }
    CZUNAFileDialog_Open& picker = KeptPicker(*pKept, strFilter);
    picker.SetFilter(strFilter);
    picker.SetTitle(strTitle);
    if (picker.DoModal(this) != kZunaIdOk)
        return std::nullopt;
    return picker.GetPathName().toStdU16String();
}

void CZUNA_UMDDlg::OnStateChanged()
{
    const CoreWindowState& state = m_core.State();
    // A job disables the list, which loses the focus; it gets it back when the job ends.
    if (state.m_bBusy && !m_bShownBusy)
        m_bListHadFocus = m_listFiles->hasFocus();
    // At start the list is disabled; once an image was open, an empty list stays enabled.
    m_bHadImage = m_bHadImage || state.m_image != CoreImageState::None;
    // The buttons follow the image state; a running job disables only the list, and the
    // buttons refuse with the busy message.
    m_listFiles->setEnabled(ListEnabled(state) || (!state.m_bBusy && m_bHadImage));
    m_pBtnUp->setEnabled(m_core.IsEnabled(CoreCommand::Up));
    m_pBtnExpand->setEnabled(m_core.IsEnabled(CoreCommand::Expand));
    m_pBtnCompact->setEnabled(m_core.IsEnabled(CoreCommand::Compact));
    m_pBtnChangeTitle->setEnabled(m_core.IsEnabled(CoreCommand::ChangeTitle));
    m_pBtnApplyPatch->setEnabled(m_core.IsEnabled(CoreCommand::ApplyPatch));
    m_pBtnCreatePatch->setEnabled(m_core.IsEnabled(CoreCommand::CreatePatch));
    // A button the read-only image turns off says why.
    m_pBtnExpand->setToolTip(Q(m_core.DisabledReason(CoreCommand::Expand)));
    m_pBtnCompact->setToolTip(Q(m_core.DisabledReason(CoreCommand::Compact)));
    m_pBtnApplyPatch->setToolTip(Q(m_core.DisabledReason(CoreCommand::ApplyPatch)));
    // The title names the open image and its mode.
    m_nTitleSuffix = m_core.TitleSuffix();
    ShowTitle();
    if (state.m_bBusy != m_bShownBusy)
    {
        m_bShownBusy = state.m_bBusy;
        if (state.m_bBusy)
        {
            m_progress->setRange(0, 100);
            m_progress->setValue(0);
            m_progress->setTextVisible(false);
            m_progress->show();
            m_timer.start();
        }
        else
        {
            m_progress->hide();
            m_timer.stop();
            if (m_bListHadFocus && m_listFiles->isEnabled())
                m_listFiles->setFocus(Qt::OtherFocusReason);
        }
    }
    m_pBtnCancelTask->setVisible(state.m_bBusy && state.m_bCancellable);
    m_pBtnCancelTask->setEnabled(m_core.IsEnabled(CoreCommand::CancelJob) &&
                                 !m_core.Progress().m_bCancelRequested);
    ShowRecentImages();
}

void CZUNA_UMDDlg::OnListChanged()
{
    ShowRows();
    m_pEditPath->setText(Q(m_core.PathText()));
    ShowInfo();
    m_pStatus->setText(Q(FormatStatus()));
}

void CZUNA_UMDDlg::OnInfoChanged()
{
    ShowInfo();
    m_pStatus->setText(Q(FormatStatus()));
}

void CZUNA_UMDDlg::ShowInfo()
{
    m_pEditInfo->setPlainText(Q(m_core.InfoText()));
    // The picture at most as high as the box; one that does not load is left out.
    QPixmap icon;
    const std::vector<uint8_t>& data = m_core.GameInfo().m_icon;
    if (!data.empty() &&
        icon.loadFromData(data.data(), static_cast<uint>(data.size()), "PNG") && !icon.isNull())
    {
        m_pGameIcon->setPixmap(
            icon.scaledToHeight(m_pEditInfo->height(), Qt::SmoothTransformation));
        m_pGameIcon->show();
    }
    else
    {
        m_pGameIcon->clear();
        m_pGameIcon->hide();
    }
}

void CZUNA_UMDDlg::ShowRows()
{
    m_listFiles->setUpdatesEnabled(false);
    m_listFiles->clear();
    const QIcon iconFolder = ZunaFolderIcon();
    const QIcon iconFile = ZunaFileIcon();
    QList<QTreeWidgetItem*> items;
    const std::vector<CoreEntry>& rows = m_core.List().Rows();
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const CoreEntry& entry : rows)
    {
        auto* pItem = new QTreeWidgetItem;
        pItem->setText(0, QString::fromStdU16String(entry.m_strShown));
        if (entry.m_bDir)
        {
            pItem->setIcon(0, iconFolder);
            CListCtrl_Sortable::SetItemData(pItem, 0);
        }
        else
        {
            pItem->setText(1, Decimal(entry.m_uLba));
            pItem->setText(2, FormatSize(entry.m_uSize));
            // The size sorts by its value, whatever the grouping.
            pItem->setData(2, CListCtrl_SortItems::kSortKeyRole,
                           static_cast<qulonglong>(entry.m_uSize));
            pItem->setIcon(0, iconFile);
            CListCtrl_Sortable::SetItemData(pItem, 1);
        }
        items.push_back(pItem);
    }
    m_listFiles->addTopLevelItems(items);
    if (!items.isEmpty())
        m_listFiles->setCurrentItem(items.front(), 0, QItemSelectionModel::NoUpdate);
    const CoreSortColumn column = m_core.List().SortColumn();
    m_listFiles->SetSortArrow(static_cast<int>(column), !m_core.List().SortAscending());
    m_listFiles->setUpdatesEnabled(true);
}

void CZUNA_UMDDlg::OnTimer()
{
    const CoreProgress progress = m_core.Progress();
    if (progress.m_uTotal > 0)
    {
        // The blocks moved so far, as a share of those the job moves.
        m_progress->setTextVisible(true);
        m_progress->setValue(static_cast<int>(progress.m_uDone * 100 / progress.m_uTotal));
        return;
    }
    // Without a count, one step every 50 ms; past the end the bar starts again from 0.
    m_progress->setTextVisible(false);
    const int nNext = m_progress->value() + 10;
    m_progress->setValue(nNext > m_progress->maximum() ? m_progress->minimum() : nNext);
}

void CZUNA_UMDDlg::OnCancelTask()
{
    m_core.CancelJob();
    m_pBtnCancelTask->setEnabled(false);
}
