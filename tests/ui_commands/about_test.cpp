// The about box: version, licence and Qt version with links that exist, its size following the
// link text, links opened through the system's URL handling, its Close button, Enter and Esc.
#include "commands_fixture.h"

#include "ui/main/about_box.h"
#include "ui/main/about_settings.h"
#include "ui/main/ui_texts.h"

#include "zuna_version.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

namespace
{
// Receives the links the box opens.
class CLinkCatcher : public QObject
{
    Q_OBJECT

public:
    std::vector<QUrl> m_urls;

public slots:
    void Catch(const QUrl& a_url) { m_urls.push_back(a_url); }
};

CAboutBox* ShowAbout(CZUNA_UMDDlg& a_dlg)
{
    a_dlg.findChild<QPushButton*>(kObjAbout)->click();
    const QList<CAboutBox*> boxes = a_dlg.findChildren<CAboutBox*>();
    return boxes.size() == 1 ? boxes[0] : nullptr;
}

std::string Text(const CAboutBox* a_pBox, const char* a_pszName)
{
    if (const auto* pLabel = a_pBox->findChild<QLabel*>(a_pszName))
        return Utf8(pLabel->text());
    return Utf8(a_pBox->findChild<QTextEdit*>(a_pszName)->toPlainText());
}
} // namespace

TEST_F(CommandTest, AboutBoxShowsTheProgramItsLinksAndTheProjectsCredits)
{
    m_dlg.show();
    CAboutBox* pBox = ShowAbout(m_dlg);
    ASSERT_NE(pBox, nullptr);
    EXPECT_TRUE(pBox->isVisible());
    EXPECT_TRUE(pBox->isModal());
    EXPECT_EQ(Utf8(pBox->windowTitle()), "关于本软件");
    EXPECT_EQ(Text(pBox, "about_name_1003"), "ZUNA_UMD\n R48 v1.0.2011.07030");
    EXPECT_EQ(Text(pBox, "about_label"), "程序设计");
    EXPECT_EQ(Text(pBox, "about_credits_1002"), "ZUNA_UMD contributors");
    EXPECT_FALSE(pBox->findChild<QLabel*>("about_icon_1000")->pixmap().isNull());

    // Version, licence and Qt version, each after its label; the links go to addresses that
    // exist, none to a made-up one.
    const std::string strLinks = Text(pBox, "about_links_1001");
    const std::string strQt = qVersion();
    EXPECT_EQ(strLinks, "版本 : " + std::string(ZUNA_VERSION) +
                            "<br>许可证 : <a href=\"https://www.gnu.org/licenses/gpl-3.0.html\">"
                            "GPL-3.0-or-later</a><br>Qt版本 : <a "
                            "href=\"https://code.qt.io/cgit/qt/qtbase.git\">" +
                            strQt + "</a>");
    EXPECT_EQ(strLinks.find(".example"), std::string::npos);

    // Clicking a link opens it; an empty address opens nothing.
    CLinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Catch");
    QLabel* pLinks = pBox->findChild<QLabel*>("about_links_1001");
    emit pLinks->linkActivated(QString::fromUtf16(kAboutLicenceAddress));
    emit pLinks->linkActivated(QString());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.m_urls.size(), 1u);
    EXPECT_EQ(catcher.m_urls[0], QUrl(QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html")));

    // The link control is as wide as its text needs and the box leaves 8 pixels each side.
    EXPECT_EQ(pLinks->width(), std::min(pBox->LinkWidth(), pBox->width() - 16));
    EXPECT_GE(pBox->width(), pBox->LinkWidth() + 16);
    EXPECT_EQ(pLinks->height(), pLinks->heightForWidth(4000)); // no line wrapped

    // The Close button, inside the box and below the credits, closes it (and it goes away);
    // so does Enter.
    auto* pClose = pBox->findChild<QPushButton*>("about_close");
    ASSERT_NE(pClose, nullptr);
    EXPECT_EQ(Utf8(pClose->text()), "关闭");
    EXPECT_TRUE(pBox->rect().contains(pClose->geometry()));
    EXPECT_GE(pClose->y(), pBox->findChild<QTextEdit*>("about_credits_1002")->geometry().bottom());
    pClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_dlg.findChildren<CAboutBox*>().isEmpty());
    pBox = ShowAbout(m_dlg);
    ASSERT_NE(pBox, nullptr);
    QTest::keyClick(pBox, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_dlg.findChildren<CAboutBox*>().isEmpty());
}

TEST_F(CommandTest, AboutBoxWidensForALongLinkTextAndEscClosesIt)
{
    m_dlg.show();
    CAboutBox* pNarrow = ShowAbout(m_dlg);
    ASSERT_NE(pNarrow, nullptr);
    const int nNarrow = pNarrow->width();
    QTest::keyClick(pNarrow, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(m_dlg.findChildren<CAboutBox*>().isEmpty());

    // A language whose label for the licence is long, and markup-like.
    std::vector<const char16_t*> override(kUiTextCount, nullptr);
    const std::u16string strLong =
        u"<b>Licence under which this program is published, with a rather long label</b>";
    override[kUiTextAboutLicence] = strLong.c_str();
    m_dlg.m_uiText.m_pMsgOverride = override.data();
    m_dlg.m_uiText.m_nMsgOverrideCount = kUiTextCount;
    CAboutBox* pWide = ShowAbout(m_dlg);
    m_dlg.m_uiText.m_pMsgOverride = nullptr;
    m_dlg.m_uiText.m_nMsgOverrideCount = 0;
    ASSERT_NE(pWide, nullptr);

    EXPECT_GT(pWide->width(), nNarrow);
    EXPECT_EQ(pWide->width(), pWide->LinkWidth() + 16);
    // The label is shown as text, not as markup.
    QLabel* pLinks = pWide->findChild<QLabel*>("about_links_1001");
    EXPECT_NE(Utf8(pLinks->text()).find("&lt;b&gt;Licence"), std::string::npos);
    // No line of the link text is wrapped.
    EXPECT_EQ(pLinks->height(), pLinks->heightForWidth(4000));
    pWide->close();
}

#include "about_test.moc"
