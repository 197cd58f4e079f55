// The start without arguments in a build with the window: the main window, modal, until it
// closes.
#include "console/zuna_umd_app.h"
#include "ui/main/ui_texts.h"
#include "ui/main/zuna_umd_dlg.h"

#include <QApplication>

int RunZunaWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf16(kUiAppTitle));
    QApplication::setDesktopFileName(QStringLiteral("zuna_umd"));

    CZUNA_UMDDlg dlg;
    QApplication::setWindowIcon(dlg.m_hIcon);
    dlg.exec();
    return 0;
}
