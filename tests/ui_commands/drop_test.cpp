// Files and folders dropped on the file list as local file URLs, the way file managers send
// them: imported in drop order into the directory current at the drop, on a writable image only.
#include "commands_fixture.h"

#include "ui/core/ui_texts.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace
{
using zuna_test::PatternBytes;
using zuna_test::WriteWholeFile;

// Sends drag enter, move and drop of the URLs to the list, below its rows or onto the row
// a_strRow; true when the drop was accepted.
bool DropOnList(CZUNA_UMDDlg& a_dlg, const QList<QUrl>& a_urls, const QString& a_strRow = {})
{
    QMimeData mime;
    mime.setUrls(a_urls);
    QTreeWidget* pList = FileList(a_dlg);
    QWidget* pViewport = pList->viewport();
    QPointF pos(10, 10);
    const int nRows = pList->topLevelItemCount();
    for (int i = 0; i < nRows; ++i)
    {
        const QRect rect = pList->visualItemRect(pList->topLevelItem(i));
        if (a_strRow.isEmpty())
            pos = QPointF(10, rect.bottom() + 10); // below the last row
        else if (pList->topLevelItem(i)->text(0) == a_strRow)
        {
            pos = rect.center();
            break;
        }
    }
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pViewport, &enter);
    QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pViewport, &drop);
    return drop.isAccepted();
}

QUrl LocalUrl(const std::string& a_strPath)
{
    return QUrl::fromLocalFile(QString::fromStdString(a_strPath));
}
} // namespace

TEST_F(CommandTest, DropOfThreeFilesImportsThemInDropOrderIntoTheCurrentDirectory)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    GoTo("/PSP_GAME/SYSDIR");
    // Not in name order; each needs new blocks, which are taken in the order of the imports.
    const char* const pszNames[] = {"ZZ.BIN", "MM.BIN", "AA.BIN"};
    QList<QUrl> urls;
    for (int i = 0; i < 3; ++i)
    {
        const std::string strPath = m_dir.File(pszNames[i]);
        ASSERT_TRUE(WriteWholeFile(strPath, PatternBytes(3000 + i, 20 + i)));
        urls << LocalUrl(strPath);
    }
    urls << QUrl(QStringLiteral("https://example.com/remote.bin")); // not a local file: left out
    ASSERT_TRUE(DropOnList(m_dlg, urls));
    ASSERT_TRUE(WaitIdle());

    EXPECT_TRUE(m_answers.m_messages.empty()) << MessageTexts()[0];
    uint32_t uLastExtent = 0;
    for (int i = 0; i < 3; ++i)
    {
        const std::string strPath = std::string("/PSP_GAME/SYSDIR/") + pszNames[i];
        const std::optional<zuna_test::RecordView> rec = Record(strPath);
        ASSERT_TRUE(rec) << strPath;
        EXPECT_GT(rec->m_uExtent, uLastExtent) << strPath;
        uLastExtent = rec->m_uExtent;
        EXPECT_EQ(ImageFile(strPath), PatternBytes(3000 + i, 20 + i));
        EXPECT_FALSE(Record(std::string("/") + pszNames[i]));
    }
    EXPECT_EQ(ListRows().size(), 4u);
    EXPECT_EQ(PathText(), "/PSP_GAME/SYSDIR");

    // A folder comes as a URL with a closing "/"; it is imported with its contents.
    const std::string strFolder = m_dir.File("KIT");
    ASSERT_EQ(::mkdir(strFolder.c_str(), 0755), 0);
    ASSERT_TRUE(WriteWholeFile(strFolder + "/K.BIN", PatternBytes(10, 3)));
    ASSERT_TRUE(DropOnList(
        m_dlg, {QUrl(QUrl::fromLocalFile(QString::fromStdString(strFolder)).toString() + u'/')}));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_answers.m_messages.empty()) << MessageTexts()[0];
    EXPECT_EQ(ImageFile("/PSP_GAME/SYSDIR/KIT/K.BIN"), PatternBytes(10, 3));
}

TEST_F(CommandTest, DropStopsAtTheFirstFailureAndKeepsWhatCameBefore)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::string strFirst = m_dir.File("FIRST.BIN");
    const std::string strBad = m_dir.File("second file.bin");
    const std::string strThird = m_dir.File("THIRD.BIN");
    for (const std::string& strPath : {strFirst, strBad, strThird})
        ASSERT_TRUE(WriteWholeFile(strPath, PatternBytes(100, 1)));

    m_dlg.OnDropFiles({QString::fromStdString(strFirst), QString::fromStdString(strBad),
                       QString::fromStdString(strThird)});
    ASSERT_TRUE(WaitIdle());

    ASSERT_EQ(m_answers.m_messages.size(), 1u);
    EXPECT_EQ(Utf8(m_answers.m_messages[0].m_strCaption), "错误");
    EXPECT_EQ(m_answers.m_messages[0].m_nIcon, QMessageBox::Critical);
    EXPECT_NE(MessageTexts()[0].find("second file.bin"), std::string::npos) << MessageTexts()[0];
    EXPECT_TRUE(Record("/FIRST.BIN"));
    EXPECT_FALSE(Record("/THIRD.BIN"));
    // The image stays open and the list shows the first file.
    EXPECT_TRUE(m_dlg.IsImageWritable());
    const std::vector<std::string> rows = ListRows();
    EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                           [](const std::string& a_str)
                           { return a_str.rfind("F:FIRST.BIN|", 0) == 0; }),
              rows.end());
}

TEST_F(CommandTest, DropOnAReadOnlyImageIsRefusedWithAMessageAndWithoutImageChangesNothing)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    const std::string strFile = m_dir.File("NEW.BIN");
    ASSERT_TRUE(WriteWholeFile(strFile, PatternBytes(100, 1)));
    m_strImage = strImage;
    const std::vector<uint8_t> before = Image();

    DropOnList(m_dlg, {LocalUrl(strFile)});
    EXPECT_TRUE(m_answers.m_messages.empty());
    Open(strImage, false);
    DropOnList(m_dlg, {LocalUrl(strFile)});
    EXPECT_FALSE(m_dlg.IsBusy());
    // Said, not silently dropped.
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Utf8(QString::fromUtf16(
                                  GetMessageText(m_dlg.m_uiText, kUiTextDropReadOnly)))});
    EXPECT_EQ(Image(), before);
}

TEST_F(CommandTest, DropOnAFolderRowGoesIntoThatFolder)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::string strFile = m_dir.File("INTO.BIN");
    ASSERT_TRUE(WriteWholeFile(strFile, PatternBytes(700, 6)));
    const std::vector<std::string> rows = ListRows();
    ASSERT_TRUE(DropOnList(m_dlg, {LocalUrl(strFile)}, QStringLiteral("PSP_GAME")));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_answers.m_messages.empty());
    EXPECT_EQ(ImageFile("/PSP_GAME/INTO.BIN"), PatternBytes(700, 6));
    EXPECT_FALSE(ImageFile("/INTO.BIN"));
    EXPECT_EQ(ListRows(), rows); // the folder shown is the same
}
