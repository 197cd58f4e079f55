// The window module's entry: the main window, modal, until it closes. ZUNA_UMD loads this
// module and calls the entry only when it starts without arguments or with one image file
// (console/window_loader.cpp).
#include "ui/main/ui_texts.h"
#include "ui/main/zuna_umd_dlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

extern "C" __attribute__((visibility("default"))) int ZunaWindowModuleMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf16(kUiAppTitle));
    QApplication::setDesktopFileName(QStringLiteral("zuna_umd"));

    // The one argument, when there is one, is an image file to open (console/image_argument.h).
    const QString strImage =
        argc == 2 && argv[1] != nullptr ? QString::fromLocal8Bit(argv[1]) : QString();
    CZUNA_UMDDlg dlg;
    QApplication::setWindowIcon(dlg.m_hIcon);
    if (!strImage.isEmpty())
        QTimer::singleShot(
            0, &dlg,
            [&dlg, strImage]
            { dlg.m_core.OpenImage(QFileInfo(strImage).absoluteFilePath().toStdU16String()); });
    dlg.exec();
    return 0;
}
