// The about box of the main window. It needs no image and is shown even while a task runs.
#include "ui/main/zuna_umd_dlg.h"

#include "ui/main/about_box.h"
#include "ui/main/about_settings.h"
#include "ui/main/ui_texts.h"

namespace
{
// An anchor whose visible text is its own address.
QString Anchor(const char16_t* a_pszAddress)
{
    const QString strAddress = QString::fromUtf16(a_pszAddress).toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(strAddress);
}
} // namespace

void CZUNA_UMDDlg::OnBnClickedAbout()
{
    const QString strTitle = UiText(kUiTextAbout);
    const QString strNameLine = ZunaDisplayText(std::u16string(kUiProgramName) + u"\r\n " +
                                                kUiRevision + u" v" + kUiVersion);
    // Three lines: the project's repository, the library's repository, then, after 17 blanks,
    // the web site. The labels may come from a language file and are shown as plain text.
    const QString strSeparator = QStringLiteral(" : ");
    QString strLinks = UiText(kUiTextProjectRepository).toHtmlEscaped() + strSeparator +
                       Anchor(kAboutProjectRepository) + QStringLiteral("<br>");
    strLinks += UiText(kUiTextLibraryRepository).toHtmlEscaped() + strSeparator +
                Anchor(kAboutLibraryRepository) + QStringLiteral("<br>");
    strLinks +=
        QStringLiteral("&nbsp;").repeated(17) + Anchor(kAboutWebSite) + QStringLiteral("<br>");
    const QString strCredits = QString::fromUtf16(kAboutCredits);

    // Modal to the window, without holding up the caller: a task that runs meanwhile still
    // reaches the window.
    auto* pBox = new CAboutBox(this, m_hIcon, strTitle, strNameLine, strLinks, strCredits);
    pBox->SetLabel(UiText(kUiTextProgrammedBy));
    pBox->setAttribute(Qt::WA_DeleteOnClose);
    pBox->open();
}
