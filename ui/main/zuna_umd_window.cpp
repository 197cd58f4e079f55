// The window module's entry: the main window, modal, until it closes. ZUNA_UMD loads this
// module and calls the entry only when it starts without arguments (console/window_loader.cpp).
#include "ui/main/ui_texts.h"
#include "ui/main/zuna_umd_dlg.h"

#include <QApplication>

extern "C" __attribute__((visibility("default"))) int ZunaWindowModuleMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf16(kUiAppTitle));
    QApplication::setDesktopFileName(QStringLiteral("zuna_umd"));

    CZUNA_UMDDlg dlg;
    QApplication::setWindowIcon(dlg.m_hIcon);
    dlg.exec();
    return 0;
}
