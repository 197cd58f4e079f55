// zuna_screenshots: takes the README's pictures of the offset box and of a task in progress
// from the running English window (scripts/screenshots.sh runs it under Xvfb). The window is
// the real one; its dialog seam answers the file picker and grabs the offset box as the window
// shows it, and the task is the import of a big file caught while its bar is about half full. Each
// picture is rendered by the widget itself, so none depends on when the X server paints. Usage:
// zuna_screenshots <program folder with lang/> <image> <small file> <big file> <output>
#include "localisation/zuna_locale.h"
#include "ui/common/dialog_seam.h"
#include "ui/common/zuna_input_box.h"
#include "ui/common/zuna_sort_list.h"
#include "ui/main/dlg_commands.h"
#include "ui/main/dlg_language.h"
#include "ui/main/zuna_umd_dlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

namespace
{
class CShotSeam : public CDialogSeam
{
public:
    QStringList m_files; // what the file picker answers, in turn
    QString m_strOut;    // output folder

    QMessageBox::StandardButton ShowMessage(const MessageBoxRequest&) override
    {
        return QMessageBox::Ok;
    }
    bool PickFile(const FilePickRequest&, QString& a_strPath) override
    {
        if (m_files.isEmpty())
            return false;
        a_strPath = m_files.takeFirst();
        return true;
    }
    bool PickFolder(const FolderPickRequest&, QString&) override { return false; }
    bool AskNumber(const NumberRequest& a_req, uint32_t& a_nValue) override
    {
        (void)a_nValue;
        // The offset box, shown the way the real seam shows it, then cancelled.
        CInputBox box(a_req.m_strTitle, a_req.m_strPrompt, a_req.m_nValue, a_req.m_nMax,
                      a_req.m_pParent);
        box.SetLabels(a_req.m_strDecimalLabel, a_req.m_strHexLabel, a_req.m_strOk,
                      a_req.m_strCancel);
        box.show();
        QCoreApplication::processEvents();
        box.grab().save(m_strOut + QStringLiteral("/offset-en.png"));
        return false;
    }
};

bool WaitIdle(const CZUNA_UMDDlg& a_dlg)
{
    QElapsedTimer timer;
    timer.start();
    while (a_dlg.IsBusy() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return !a_dlg.IsBusy();
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: zuna_screenshots PROGRAM_FOLDER IMAGE SMALL_FILE BIG_FILE "
                             "OUTPUT_FOLDER\n");
        return 2;
    }
    CShotSeam seam;
    seam.m_files = {QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])};
    seam.m_strOut = QString::fromLocal8Bit(argv[5]);
    CDialogSeamScope scope(seam);

    CZUNA_UMDDlg dlg;
    ScanLanguages(dlg, QString::fromLocal8Bit(argv[1]).toStdU16String());
    ApplyLanguage(LcidFromLocale(QLocale(QLocale::English, QLocale::UnitedStates)), dlg);
    dlg.resize(720, 540);
    dlg.show();
    if (!dlg.OpenIso(QString::fromLocal8Bit(argv[2]), true) || !WaitIdle(dlg))
        return 1;

    // The offset box, for the last file row of the root.
    auto* pList = dlg.findChild<CListCtrl_SortItems*>(kObjFileList);
    pList->clearSelection();
    pList->topLevelItem(pList->topLevelItemCount() - 1)->setSelected(true);
    OnImportAtOffset(dlg);
    WaitIdle(dlg);

    // The big file added, grabbed whenever the bar has moved; the shot nearest half full is
    // kept. A disk that takes the whole file between two ticks of the bar gets a few more
    // tries (each replaces the file added before).
    auto* pBar = dlg.findChild<QProgressBar*>(kObjProgress);
    const QString strBig = seam.m_files.front();
    QPixmap best;
    int nBest = -1;
    for (int nTry = 0; nTry < 8 && nBest < 0; ++nTry)
    {
        seam.m_files = {strBig};
        if (nTry == 0)
            OnAddFile(dlg);
        else
            OnReplaceFile(dlg);
        while (dlg.IsBusy())
        {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const int nValue = pBar->isVisible() && pBar->isTextVisible() ? pBar->value() : -1;
            if (nValue > 0 && nValue < 100 && std::abs(nValue - 50) < std::abs(nBest - 50))
            {
                best = dlg.grab();
                nBest = nValue;
            }
        }
        // The added file, selected for the next try's replacement.
        pList->clearSelection();
        for (int i = 0; i < pList->topLevelItemCount(); ++i)
            if (pList->topLevelItem(i)->text(0) == QFileInfo(strBig).fileName())
                pList->topLevelItem(i)->setSelected(true);
    }
    if (nBest < 0)
    {
        std::fprintf(stderr, "zuna_screenshots: the task ended before its bar could be caught\n");
        return 1;
    }
    best.save(seam.m_strOut + QStringLiteral("/task-en.png"));
    return 0;
}
