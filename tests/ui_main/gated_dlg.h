// The main window with a gate in front of listings that run on a worker, so that a test can
// hold a task while it checks what the window does meanwhile.
#pragma once

#include "ui/common/zuna_sort_list.h"
#include "ui/main/zuna_umd_dlg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSettings>
#include <QThread>

#include <atomic>
#include <string>

// The window's settings file in a folder of the test's own, so that no test sees what another
// left and none touches the user's; made before the window, which reads it.
class CTestSettingsPlace
{
public:
    explicit CTestSettingsPlace(const std::string& a_strFolder)
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(a_strFolder + "/settings"));
    }
};

// The window's file list, found by its object name (the widgets are private).
inline CListCtrl_SortItems* FileList(const CZUNA_UMDDlg& a_dlg)
{
    return a_dlg.findChild<CListCtrl_SortItems*>(kObjFileList);
}

class CGatedDlg : public CZUNA_UMDDlg
{
public:
    void OnWorkerListing() override
    {
        if (m_bGate && QThread::currentThread() != thread())
            m_gate.acquire();
    }
    void Hold() { m_bGate = true; }
    void Release()
    {
        m_bGate = false;
        m_gate.release(16);
    }

private:
    std::atomic<bool> m_bGate{false};
    QSemaphore m_gate;
};

// Processes events until the window runs no task and the texts its task posted are shown;
// false when a task still runs after a_nMs.
inline bool WaitWindowIdle(const CZUNA_UMDDlg& a_dlg, int a_nMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (a_dlg.IsBusy() && timer.elapsed() < a_nMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return !a_dlg.IsBusy();
}
