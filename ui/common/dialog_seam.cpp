#include "ui/common/dialog_seam.h"

#include "ui/common/zuna_file_dialog.h"
#include "ui/common/zuna_input_box.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QInputDialog>
#include <QThread>

#include <atomic>

namespace
{
std::atomic<CDialogSeam*> g_pSeam{nullptr};

CQtDialogSeam& RealSeam()
{
    static CQtDialogSeam s_seam;
    return s_seam;
}

// Runs a_fn on the user-interface thread and gives its result; a worker waits for it.
template <class Fn> auto OnUiThread(Fn&& a_fn) -> decltype(a_fn())
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr || QThread::currentThread() == pApp->thread())
        return a_fn();
    decltype(a_fn()) result{};
    QMetaObject::invokeMethod(
        pApp, [&] { result = a_fn(); }, Qt::BlockingQueuedConnection);
    return result;
}
} // namespace

CDialogSeam& ZunaDialogSeam()
{
    CDialogSeam* pSeam = g_pSeam.load();
    return pSeam != nullptr ? *pSeam : RealSeam();
}

CDialogSeam* ZunaSetDialogSeam(CDialogSeam* a_pSeam)
{
    return g_pSeam.exchange(a_pSeam);
}

QMessageBox::StandardButton ZunaShowMessage(const MessageBoxRequest& a_req)
{
    return OnUiThread([&] { return ZunaDialogSeam().ShowMessage(a_req); });
}

bool ZunaPickFile(const FilePickRequest& a_req, QString& a_strPath)
{
    a_strPath.clear();
    QString strPath;
    const bool bOk = OnUiThread([&] { return ZunaDialogSeam().PickFile(a_req, strPath); });
    if (bOk)
        a_strPath = strPath;
    return bOk;
}

bool ZunaPickFolder(const FolderPickRequest& a_req, QString& a_strPath)
{
    a_strPath.clear();
    QString strPath;
    const bool bOk = OnUiThread([&] { return ZunaDialogSeam().PickFolder(a_req, strPath); });
    if (bOk)
        a_strPath = strPath;
    return bOk;
}

bool ZunaAskNumber(const NumberRequest& a_req, uint32_t& a_nValue)
{
    uint32_t nValue = a_req.m_nValue;
    const bool bOk = OnUiThread([&] { return ZunaDialogSeam().AskNumber(a_req, nValue); });
    if (bOk)
        a_nValue = nValue;
    return bOk;
}

bool ZunaAskText(const TextRequest& a_req, QString& a_strText)
{
    QString strText = a_req.m_strValue;
    const bool bOk = OnUiThread([&] { return ZunaDialogSeam().AskText(a_req, strText); });
    if (bOk)
        a_strText = strText;
    return bOk;
}

QMessageBox::StandardButton CQtDialogSeam::ShowMessage(const MessageBoxRequest& a_req)
{
    QMessageBox box(a_req.m_nIcon, a_req.m_strCaption, a_req.m_strText, a_req.m_nButtons,
                    a_req.m_pParent);
    if (!a_req.m_strDetails.isEmpty())
        box.setDetailedText(a_req.m_strDetails);
    QCheckBox* pCheck = nullptr;
    if (!a_req.m_strCheckBox.isEmpty())
    {
        pCheck = new QCheckBox(a_req.m_strCheckBox, &box);
        box.setCheckBox(pCheck);
    }
    if (a_req.m_bForeground)
    {
        box.show();
        box.raise();
        box.activateWindow();
    }
    box.exec();
    if (pCheck != nullptr && a_req.m_pChecked != nullptr)
        *a_req.m_pChecked = pCheck->isChecked();
    return box.standardButton(box.clickedButton());
}

bool CQtDialogSeam::PickFile(const FilePickRequest& a_req, QString& a_strPath)
{
    CZUNAFileDialog dlg(a_req);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    a_strPath = dlg.AcceptedPath();
    return !a_strPath.isEmpty();
}

bool CQtDialogSeam::PickFolder(const FolderPickRequest& a_req, QString& a_strPath)
{
    CZUNAFileDialog dlg(a_req);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    a_strPath = dlg.AcceptedPath();
    return !a_strPath.isEmpty();
}

bool CQtDialogSeam::AskNumber(const NumberRequest& a_req, uint32_t& a_nValue)
{
    CInputBox box(a_req.m_strTitle, a_req.m_strPrompt, a_req.m_nValue, a_req.m_nMax,
                  a_req.m_pParent);
    box.SetLabels(a_req.m_strDecimalLabel, a_req.m_strHexLabel, a_req.m_strOk, a_req.m_strCancel);
    if (!a_req.m_strOutOfRange.isEmpty())
        box.SetOutOfRangeText(a_req.m_strOutOfRange);
    if (box.exec() != QDialog::Accepted)
        return false;
    a_nValue = box.m_nValue;
    return true;
}

bool CQtDialogSeam::AskText(const TextRequest& a_req, QString& a_strText)
{
    QInputDialog box(a_req.m_pParent);
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(a_req.m_strTitle);
    box.setLabelText(a_req.m_strPrompt);
    box.setTextValue(a_req.m_strValue);
    if (!a_req.m_strOk.isEmpty())
        box.setOkButtonText(a_req.m_strOk);
    if (!a_req.m_strCancel.isEmpty())
        box.setCancelButtonText(a_req.m_strCancel);
    if (box.exec() != QDialog::Accepted)
        return false;
    a_strText = box.textValue();
    return true;
}
