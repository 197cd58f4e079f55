// The about box: its texts and links from the project's own settings, its size following the
// link text, links opened through the system's URL handling, and Enter or Esc closing it.
#include "commands_fixture.h"

#include "ui/main/about_box.h"
#include "ui/main/about_settings.h"
#include "ui/main/ui_texts.h"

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
    EXPECT_EQ(Text(pBox, "about_label"), "Programmed by");
    EXPECT_EQ(Text(pBox, "about_credits_1002"), "ZUNA_UMD contributors");
    EXPECT_FALSE(pBox->findChild<QLabel*>("about_icon_1000")->pixmap().isNull());

    // Each line: label, " : ", an anchor that shows its own address.
    const std::string strLinks = Text(pBox, "about_links_1001");
    for (const std::string strAddress :
         {"https://zuna-umd.example/source", "https://code.qt.io/cgit/qt/qtbase.git",
          "https://zuna-umd.example/"})
    {
        EXPECT_NE(strLinks.find("<a href=\"" + strAddress + "\">" + strAddress + "</a>"),
                  std::string::npos)
            << strLinks;
    }
    EXPECT_EQ(strLinks.find("项目svn : <a"), 0u) << strLinks;
    EXPECT_NE(strLinks.find("依赖库svn : <a"), std::string::npos);
    EXPECT_NE(strLinks.find(Utf8(QStringLiteral("&nbsp;").repeated(17)) + "<a"), std::string::npos);

    // Clicking a link opens it; an empty address opens nothing.
    CLinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Catch");
    QLabel* pLinks = pBox->findChild<QLabel*>("about_links_1001");
    emit pLinks->linkActivated(QString::fromUtf16(kAboutWebSite));
    emit pLinks->linkActivated(QString());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.m_urls.size(), 1u);
    EXPECT_EQ(catcher.m_urls[0], QUrl(QStringLiteral("https://zuna-umd.example/")));

    // The link control is as wide as its text needs and the box leaves 8 pixels each side.
    EXPECT_EQ(pLinks->width(), std::min(pBox->LinkWidth(), pBox->width() - 16));
    EXPECT_GE(pBox->width(), pBox->LinkWidth() + 16);
    EXPECT_EQ(pLinks->height(), pLinks->heightForWidth(4000)); // no line wrapped

    // Enter closes it (and it goes away).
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

    // A language whose label for the project repository is long, and markup-like.
    std::vector<const char16_t*> override(kUiTextCount, nullptr);
    const std::u16string strLong =
        u"<b>Project source code repository with a rather long label for this box</b>";
    override[kUiTextProjectRepository] = strLong.c_str();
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
    EXPECT_NE(Utf8(pLinks->text()).find("&lt;b&gt;Project"), std::string::npos);
    // No line of the link text is wrapped.
    EXPECT_EQ(pLinks->height(), pLinks->heightForWidth(4000));
    pWide->close();
}

#include "about_test.moc"
