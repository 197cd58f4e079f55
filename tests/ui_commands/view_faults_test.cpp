// What users met in the window before it became a view of the window core, each tried again:
// patch commands that froze the window, an empty list after Cancel, a failed open that closed
// the open image, Cancel reported as an error, drops onto folder rows and onto a read-only
// image, generic images, sizes only in bytes, a sort that started descending and reset in
// every folder.
#include "commands_fixture.h"

#include "ui/core/ui_texts.h"

#include <filesystem>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{
using zuna_test::PatternBytes;
using zuna_test::ReadWholeFile;
using zuna_test::WriteWholeFile;
} // namespace

// Works with three equal images: the base stays untouched, the second gets a larger A.BIN through
// the Replace command, and the third receives the patch made from the difference of the first two.
TEST_F(CommandTest, PatchCommandsRunAsJobsWhileTheWindowAnswers)
{
    const std::string strBase = MakeGenisoImage();
    if (strBase.empty())
        GTEST_SKIP() << "genisoimage is not available";
    const std::string strMod = m_dir.File("mod.iso");
    const std::string strTarget = m_dir.File("target.iso");
    ASSERT_TRUE(WriteWholeFile(strMod, ReadWholeFile(strBase)));
    ASSERT_TRUE(WriteWholeFile(strTarget, ReadWholeFile(strBase)));
    Open(strMod);
    const std::string strNew = m_dir.File("A.BIN");
    ASSERT_TRUE(WriteWholeFile(strNew, PatternBytes(9000, 7)));
    Select({"A.BIN"});
    // The picker takes its answer from this queue, so the path has to be there before the command
    // runs.
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strNew));
    RunMenuCommand(kUiTextMenuReplace);
    // Drops whatever the replace reported, so that the count of two below covers patch creation
    // alone.
    m_answers.m_messages.clear();

    const std::string strPatch = m_dir.File("fix.zifp");
    // Answers are used in the order the pickers open: first the base image to compare with, then
    // the patch file to save.
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strBase));
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strPatch));
    // Yes stores checksums of the base's files in the patch. The target is an exact copy of the
    // base, so applying it below passes that check.
    m_answers.m_buttonAnswers.push_back(QMessageBox::Yes);
    // The gate is set before the click so that the checks for a busy window do not race with a
    // fast job. It must be released before WaitIdle, which waits for the job's end.
    m_dlg.Hold();
    m_dlg.findChild<QPushButton*>(kObjCreatePatch)->click();
    // The click returned while the patch is made: the window is busy, not frozen, and its
    // about box still opens.
    EXPECT_TRUE(m_dlg.IsBusy());
    EXPECT_FALSE(m_dlg.findChild<QPushButton*>(kObjCancelTask)->isHidden());
    m_dlg.Release();
    ASSERT_TRUE(WaitIdle());
    // The CRC question, then the result.
    ASSERT_EQ(MessageTexts().size(), 2u);
    EXPECT_EQ(MessageTexts()[1], "成功创建补丁");

    m_answers.m_messages.clear();
    Open(strTarget);
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strPatch));
    m_dlg.findChild<QPushButton*>(kObjApplyPatch)->click();
    EXPECT_TRUE(m_dlg.IsBusy());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"打补丁成功"});
    // The list shows the patched file.
    EXPECT_EQ(ImageFile("/A.BIN"), PatternBytes(9000, 7));
    // A row is one string with its fields split by '|'. The prefix requires the whole name A.BIN,
    // and "|9000" a field starting with the new size; the file had 5000 bytes before, so a list
    // that was not refreshed fails here.
    bool bListed = false;
    for (const std::string& strRow : ListRows())
        bListed = bListed ||
                  (strRow.rfind("F:A.BIN|", 0) == 0 && strRow.find("|9000") != std::string::npos);
    EXPECT_TRUE(bListed);
}

// Cancels a replace and then an export, and compares image, rows and information text with copies
// taken before the first command.
TEST_F(CommandTest, AfterACancelTheListStaysAndCancelIsNoError)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::vector<std::string> rows = ListRows();
    const std::string strInfo = InfoText();
    const std::vector<uint8_t> before = Image();
    const std::string strBig = m_dir.File("A.BIN");
    ASSERT_TRUE(WriteWholeFile(strBig, PatternBytes(64 << 20, 5)));

    // The hook asks for the cancel before the job does its work, so the outcome does not depend on
    // timing. It stays set, which cancels the export further down as well.
    m_dlg.m_core.m_beforeRun = [](CJobProgress& a_progress) { a_progress.RequestCancel(); };
    Select({"A.BIN"});
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strBig));
    RunMenuCommand(kUiTextMenuReplace);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Image(), before);
    EXPECT_EQ(ListRows(), rows);
    EXPECT_EQ(InfoText(), strInfo);
    ASSERT_EQ(m_answers.m_messages.size(), 1u);
    // The icon tells a cancel from a failure: a failed open, for example, shows Critical.
    EXPECT_EQ(m_answers.m_messages[0].m_nIcon, QMessageBox::Information);

    // A cancelled export: a hint, not "Exporting the file failed".
    m_answers.m_messages.clear();
    const std::string strOut = m_dir.File("out");
    std::filesystem::create_directories(zuna_test::DiskPath(strOut));
    m_answers.m_folderAnswers.push_back(QString::fromStdString(strOut));
    Select({"A.BIN"});
    RunMenuCommand(kUiTextMenuExport);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_answers.m_messages.size(), 1u);
    EXPECT_EQ(m_answers.m_messages[0].m_nIcon, QMessageBox::Information);
    EXPECT_EQ(m_answers.m_messages[0].m_strText,
              QString::fromUtf16(GetMessageText(m_dlg.m_uiText, kUiTextExportCancelled)));
    EXPECT_EQ(ListRows(), rows);
}

TEST_F(CommandTest, AFailedOpenKeepsTheOpenImage)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::vector<std::string> rows = ListRows();
    const std::string strTitle = Utf8(m_dlg.windowTitle());
    const std::string strJunk = m_dir.File("junk.iso");
    // 200000 bytes reach well past sector 16, where the primary descriptor would start at 16 *
    // 2048 = 32768, so the file has room for one and is no image because of its content.
    ASSERT_TRUE(WriteWholeFile(strJunk, PatternBytes(200000, 3)));
    // Two ways to fail: a file that is no image, and a path at which no file was ever created.
    for (const std::string& strPath : {strJunk, m_dir.File("moved.iso")})
    {
        m_answers.m_messages.clear();
        EXPECT_FALSE(m_dlg.OpenIso(QString::fromStdString(strPath), true));
        ASSERT_EQ(m_answers.m_messages.size(), 1u);
        EXPECT_EQ(m_answers.m_messages[0].m_nIcon, QMessageBox::Critical);
        // Still writable means the first image is open in its old mode, not reopened read-only.
        EXPECT_TRUE(m_dlg.IsImageWritable());
        EXPECT_EQ(ListRows(), rows);
        EXPECT_EQ(Utf8(m_dlg.windowTitle()), strTitle);
    }
}

TEST_F(CommandTest, AGenericCdImageOpens)
{
    // This test builds its own image instead of using the fixture's, so it has to look for the
    // tool itself.
    if (!zuna_test::HaveTool("genisoimage"))
        GTEST_SKIP() << "genisoimage is not available";
    const std::string strTree = m_dir.File("cd");
    std::filesystem::create_directories(zuna_test::DiskPath(strTree));
    ASSERT_TRUE(WriteWholeFile(strTree + "/README.TXT", PatternBytes(300, 1)));
    const std::string strImage = m_dir.File("cd.iso");
    // The tree has neither PSP_GAME nor UMD_DATA.BIN, and -XA adds CD-ROM XA attributes to the
    // directory records; the window has to accept both.
    ASSERT_EQ(zuna_test::RunCommand(
                  {"genisoimage", "-quiet", "-XA", "-V", "MY_CD", "-o", strImage, strTree})
                  .m_nStatus,
              0);
    ASSERT_TRUE(m_dlg.OpenIso(QString::fromStdString(strImage), true));
    ASSERT_EQ(ListRows().size(), 1u);
    // The 13 characters end with the separator, so a version suffix such as ";1" left on the name
    // would fail.
    EXPECT_EQ(ListRows()[0].substr(0, 13), "F:README.TXT|");
}

TEST_F(CommandTest, DropsOnAFolderRowGoIntoItAndAReadOnlyImageRefusesThem)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::string strFile = m_dir.File("NEW.BIN");
    ASSERT_TRUE(WriteWholeFile(strFile, PatternBytes(2500, 4)));
    const std::vector<std::string> rows = ListRows();
    // The second argument names the folder row under the drop. The window itself stays in the
    // root, so the root's rows must not change while the file appears inside PSP_GAME.
    m_dlg.OnDropFiles({QString::fromStdString(strFile)}, QStringLiteral("PSP_GAME"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_answers.m_messages.empty());
    EXPECT_EQ(ImageFile("/PSP_GAME/NEW.BIN"), PatternBytes(2500, 4));
    EXPECT_EQ(ListRows(), rows);

    Open(strImage, false);
    const std::vector<uint8_t> before = Image();
    m_dlg.OnDropFiles({QString::fromStdString(strFile)});
    // The refusal comes before any job starts, so there is nothing to wait for here.
    EXPECT_FALSE(m_dlg.IsBusy());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{Utf8(QString::fromUtf16(
                                  GetMessageText(m_dlg.m_uiText, kUiTextDropReadOnly)))});
    EXPECT_EQ(Image(), before);
}

TEST_F(CommandTest, SortStartsAscendingAndStaysForTheNextFolder)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    QHeaderView* pHeader = FileList(m_dlg)->header();
    // Emits the header's signal directly in place of a mouse click; column 2 holds the size.
    pHeader->sectionClicked(2);
    EXPECT_EQ(pHeader->sortIndicatorSection(), 2);
    EXPECT_EQ(pHeader->sortIndicatorOrder(), Qt::AscendingOrder);
    // Folders first, then the files by size: 31, 5000.
    std::vector<std::string> names;
    for (const std::string& strRow : ListRows())
        names.push_back(strRow.substr(0, strRow.find('|')));
    // By name A.BIN would come before UMD_DATA.BIN, so this order proves that the size decides.
    EXPECT_EQ(names, (std::vector<std::string>{"D:PSP_GAME", "F:UMD_DATA.BIN", "F:A.BIN"}));
    // Sizes in bytes and in units.
    bool bUnits = false;
    // 5000 / 1024 is 4.88, shown rounded as 4.9 KB after the grouped byte count.
    for (int i = 0; i < FileList(m_dlg)->topLevelItemCount(); ++i)
        bUnits =
            bUnits || FileList(m_dlg)->topLevelItem(i)->text(2) == QStringLiteral("5,000 (4.9 KB)");
    EXPECT_TRUE(bUnits);

    // Entering a folder fills the list anew; the header's column and direction have to survive
    // that.
    GoTo("/PSP_GAME/USRDIR");
    EXPECT_EQ(pHeader->sortIndicatorSection(), 2);
    EXPECT_EQ(pHeader->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(CommandTest, KeysBrowseAndTheFocusStaysInTheList)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    m_dlg.show();
    m_dlg.activateWindow();
    // A widget reports focus only while its window is active, so the focus checks need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
    QTreeWidget* pList = FileList(m_dlg);
    pList->setFocus();
    ASSERT_TRUE(pList->hasFocus());
    ASSERT_EQ(pList->topLevelItem(0)->text(0), QStringLiteral("PSP_GAME"));
    pList->setCurrentItem(pList->topLevelItem(0));
    QTest::keyClick(pList, Qt::Key_Return);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(PathText(), "/PSP_GAME");
    EXPECT_TRUE(pList->hasFocus());

    // Backspace goes to the parent folder; the root's path is shown as empty text.
    QTest::keyClick(pList, Qt::Key_Backspace);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(PathText(), "");
    // Alt+Left steps back through the visited folders. Backspace counted as a visit to the root,
    // so one step back is /PSP_GAME again; Alt+Up then goes to the parent.
    QTest::keyClick(pList, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(PathText(), "/PSP_GAME");
    QTest::keyClick(pList, Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(PathText(), "");

    // Ctrl+F: a filter box; Esc closes it and shows every row again.
    const size_t nRows = ListRows().size();
    QTest::keyClick(pList, Qt::Key_F, Qt::ControlModifier);
    QLineEdit* pFilter = m_dlg.findChild<QLineEdit*>(kObjFilter);
    ASSERT_TRUE(pFilter->isVisible());
    // Lower-case letters must find UMD_DATA.BIN, so the filter ignores case; the other two root
    // rows do not contain them.
    QTest::keyClicks(pFilter, QStringLiteral("umd"));
    ASSERT_EQ(ListRows().size(), 1u);
    EXPECT_EQ(ListRows()[0].substr(0, 15), "F:UMD_DATA.BIN|");
    QTest::keyClick(pFilter, Qt::Key_Escape);
    EXPECT_FALSE(pFilter->isVisible());
    EXPECT_EQ(ListRows().size(), nRows);
    // Esc never closes the window.
    QTest::keyClick(pList, Qt::Key_Escape);
    // QDialog rejects and hides itself on Escape by default, so the window has to handle the key
    // before that happens.
    EXPECT_TRUE(m_dlg.isVisible());
}
