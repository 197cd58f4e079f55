// Background tasks of the main window: the busy state, the progress animation, the worker
// threads and the common tail and failure handling of a task.
#include "ui/main/zuna_umd_dlg.h"

#include "ui/common/zuna_sort_list.h"
#include "ui/main/task_progress.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <system_error>
#include <thread>

TaskRecord::TaskRecord() = default;
TaskRecord::~TaskRecord() = default;

void TaskRecord::FollowProgress(uint64_t a_uBlocks)
{
    pProgress.reset();
    pProgress = std::make_unique<CTaskProgress>(*pDlg, a_uBlocks);
}

void CZUNA_UMDDlg::BeginTask()
{
    m_bBusy = true;
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->show();
    m_timer.start();
    m_listFiles->setEnabled(false);
}

void CZUNA_UMDDlg::EndTask(TaskRecord* a_pRecord)
{
    a_pRecord->pProgress.reset();
    // Everything on the user-interface thread, the busy flag last: once it is clear the window
    // may close, and this worker touches the window no more.
    RunOnUi(
        [&]
        {
            m_progress->hide();
            m_timer.stop();
            m_listFiles->setEnabled(true);
            m_bBusy = false;
        });
    delete a_pRecord;
}

void CZUNA_UMDDlg::StartTask(TaskRecord* a_pRecord, TaskRoutine a_pfnRoutine)
{
    a_pRecord->pDlg = this;
    BeginTask();
    try
    {
        std::thread(a_pfnRoutine, a_pRecord).detach();
    }
    catch (const std::system_error& e)
    {
        // No worker: nothing else would end the task.
        ErrorBox(QString::fromLocal8Bit(e.what()));
        EndTask(a_pRecord);
    }
}

void CZUNA_UMDDlg::OnTimer()
{
    if (m_pTaskProgress != nullptr && m_uTaskBlocks > 0)
    {
        // The blocks moved so far, as a share of those the task will move; reads of
        // directories may carry the count past them, and the bar waits at the end.
        const uint64_t uDone = std::min(m_pTaskProgress->Done(), m_uTaskBlocks);
        m_progress->setValue(static_cast<int>(uDone * 100 / m_uTaskBlocks));
        return;
    }
    // Without a count, one step every 50 ms; past the end the bar starts again from 0.
    const int nNext = m_progress->value() + 10;
    m_progress->setValue(nNext > m_progress->maximum() ? m_progress->minimum() : nNext);
}

void CZUNA_UMDDlg::ShowTaskProgress(CIsoProgress* a_pProgress, uint64_t a_uBlocks)
{
    m_pTaskProgress = a_pProgress;
    m_uTaskBlocks = a_uBlocks;
    const bool bCounted = a_pProgress != nullptr && a_uBlocks > 0;
    m_progress->setValue(0);
    m_progress->setTextVisible(bCounted);
    m_pBtnCancelTask->setVisible(a_pProgress != nullptr);
    m_pBtnCancelTask->setEnabled(true);
}

void CZUNA_UMDDlg::OnCancelTask()
{
    if (m_pTaskProgress == nullptr)
        return;
    m_pTaskProgress->RequestCancel();
    m_pBtnCancelTask->setEnabled(false);
}

void CZUNA_UMDDlg::PostUpdateTexts()
{
    // The texts as they are now travel with the call, so the user-interface thread never
    // reads the members while a worker writes them.
    const QString strPath = ZunaDisplayText(m_strPath);
    const QString strInfo = ZunaDisplayText(m_strInfo);
    const QString strStatus = ZunaDisplayText(m_strStatus);
    QMetaObject::invokeMethod(
        this, [this, strPath, strInfo, strStatus] { ShowTexts(strPath, strInfo, strStatus); },
        Qt::QueuedConnection);
}

void CZUNA_UMDDlg::ShowTexts(const QString& a_strPath, const QString& a_strInfo,
                             const QString& a_strStatus)
{
    m_pEditPath->setText(a_strPath);
    m_pEditInfo->setPlainText(a_strInfo);
    m_pStatus->setText(a_strStatus);
}

void CZUNA_UMDDlg::ListThread(TaskRecord* a_pRecord)
{
    CZUNA_UMDDlg* pDlg = a_pRecord->pDlg;
    pDlg->ListDirectory();
    pDlg->EndTask(a_pRecord);
}

void CZUNA_UMDDlg::FinishTask(TaskRecord* a_pRecord, bool a_bFlush)
{
    if (a_bFlush)
        m_iso.FlushImage();
    if (IsImageOpen())
        UpdateStats();
    ListDirectory();
    EndTask(a_pRecord);
}

void CZUNA_UMDDlg::TaskFailed(int32_t a_nImageModified, BoxKind a_kind)
{
    if (a_nImageModified != 0)
        CloseIso();
    ShowLastError(a_kind);
}
