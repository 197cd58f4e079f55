// The about box of the main window. It needs no image and is shown even while a task runs.
#include "ui/main/zuna_umd_dlg.h"

#include "ui/main/about_box.h"
#include "ui/main/about_settings.h"
#include "ui/main/ui_texts.h"

#include "zuna_version.h"

#include <QtGlobal>

namespace
{
// An anchor whose visible text is a_strText.
QString Anchor(const char16_t* a_pszAddress, const QString& a_strText)
{
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(QString::fromUtf16(a_pszAddress).toHtmlEscaped(), a_strText.toHtmlEscaped());
}
} // namespace

void CZUNA_UMDDlg::OnBnClickedAbout()
{
    const QString strTitle = UiText(kUiTextAbout);
    const QString strNameLine = ZunaDisplayText(std::u16string(kUiProgramName) + u"\r\n " +
                                                kUiRevision + u" v" + kUiVersion);
    // Three lines: the build's version, the licence with a link to its text, and the version
    // of Qt the program runs on with a link to Qt's sources. The labels may come from a
    // language file and are shown as plain text.
    const QString strSeparator = QStringLiteral(" : ");
    QString strLinks = UiText(kUiTextAboutVersion).toHtmlEscaped() + strSeparator +
                       QStringLiteral(ZUNA_VERSION) + QStringLiteral("<br>");
    strLinks += UiText(kUiTextAboutLicence).toHtmlEscaped() + strSeparator +
                Anchor(kAboutLicenceAddress, QString::fromUtf16(kAboutLicence)) +
                QStringLiteral("<br>");
    strLinks += UiText(kUiTextAboutQtVersion).toHtmlEscaped() + strSeparator +
                Anchor(kAboutLibraryRepository, QString::fromLatin1(qVersion()));
    const QString strCredits = QString::fromUtf16(kAboutCredits);

    // Modal to the window, without holding up the caller: a task that runs meanwhile still
    // reaches the window.
    auto* pBox = new CAboutBox(this, m_hIcon, strTitle, strNameLine, strLinks, strCredits);
    pBox->SetLabel(UiText(kUiTextProgrammedBy));
    pBox->SetCloseText(UiText(kUiTextClose));
    pBox->setAttribute(Qt::WA_DeleteOnClose);
    pBox->open();
}
