// The context menus: which menu a right click shows, the rows of each menu with their grayed
// states and command ids, and the no-write-permission answer of the writing commands.
#include "commands_fixture.h"

#include "ui/main/dlg_commands.h"
#include "operations/ops_messages.h"
#include "ui/main/ui_texts.h"

#include <QAction>
#include <QPushButton>

namespace
{
// A menu's rows: "-" for a separator, else the text, with "(off)" when the row is grayed.
std::vector<std::string> MenuRows(const QMenu* a_pMenu)
{
    std::vector<std::string> rows;
    for (const QAction* pAction : a_pMenu->actions())
    {
        std::string str = pAction->isSeparator() ? "-" : Utf8(pAction->text());
        if (!pAction->isSeparator() && !pAction->isEnabled())
            str += "(off)";
        rows.push_back(str);
    }
    return rows;
}

const std::vector<std::string> kRowsOne = {"导出文件",       "-", "添加文件夹",
                                           "添加文件",       "-", "替换文件",
                                           "导入文件到偏移", "-", "新建文件夹"};
const std::vector<std::string> kRowsMany = {
    "导出文件", "-",         "添加文件夹", "添加文件", "-", "替换文件(off)", "导入文件到偏移(off)",
    "-",        "新建文件夹"};
const std::vector<std::string> kRowsReadOnly = {"导出文件",
                                                "-",
                                                "添加文件夹(off)",
                                                "添加文件(off)",
                                                "-",
                                                "替换文件(off)",
                                                "导入文件到偏移(off)",
                                                "-",
                                                "新建文件夹(off)"};
const std::vector<std::string> kRowsNone = {
    "导出文件(off)",       "-", "添加文件夹", "添加文件", "-", "替换文件(off)",
    "导入文件到偏移(off)", "-", "新建文件夹"};
} // namespace

TEST_F(CommandTest, MenusAreBuiltFromTheTablesWithIds2000To2035)
{
    ASSERT_TRUE(m_dlg.IsInitOk());
    ASSERT_NE(m_dlg.m_menuContext, nullptr);
    const QList<QAction*> submenus = m_dlg.m_menuContext->actions();
    ASSERT_EQ(submenus.size(), kMenuCount);
    const std::vector<std::string>* expected[kMenuCount] = {&kRowsOne, &kRowsMany,
                                                            &kRowsReadOnly, &kRowsNone};
    for (int nMenu = 0; nMenu < kMenuCount; ++nMenu)
    {
        SCOPED_TRACE(nMenu);
        const QMenu* pMenu = m_dlg.m_menuPopup[nMenu];
        EXPECT_EQ(submenus[nMenu]->menu(), pMenu);
        EXPECT_EQ(MenuRows(pMenu), *expected[nMenu]);
        // Every row, separators too, takes the next id.
        const QList<QAction*> actions = pMenu->actions();
        for (int nRow = 0; nRow < kMenuRows; ++nRow)
        {
            const int nId = kFirstMenuId + nMenu * kMenuRows + nRow;
            EXPECT_EQ(actions[nRow]->data().toInt(), nId);
            ASSERT_EQ(m_dlg.m_mapCommand.count(static_cast<uint16_t>(nId)), 1u);
            EXPECT_EQ(m_dlg.m_mapCommand.at(static_cast<uint16_t>(nId)),
                      &ContextMenuTable(nMenu)[nRow]);
        }
    }
    EXPECT_EQ(m_dlg.m_mapCommand.size(), 36u);
    EXPECT_EQ(m_dlg.m_mapCommand.begin()->first, 2000);
    EXPECT_EQ(m_dlg.m_mapCommand.rbegin()->first, 2035);
}

TEST_F(CommandTest, RightClickChoosesTheMenuBySelectionCountAndWriteAccess)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    struct Case
    {
        bool bWritable;
        std::vector<std::string> selected;
        int nMenu;
    };
    const Case cases[] = {
        {true, {"A.BIN"}, 0},
        {true, {"PSP_GAME"}, 1}, // replace and import at an offset are for files only
        {true, {"A.BIN", "UMD_DATA.BIN"}, 1},
        {true, {"PSP_GAME", "A.BIN", "UMD_DATA.BIN"}, 1},
        {true, {}, 3},
        {false, {"A.BIN"}, 2},
        {false, {"A.BIN", "PSP_GAME"}, 2},
        {false, {}, -1},
    };
    for (const bool bWritable : {true, false})
    {
        Open(strImage, bWritable);
        ASSERT_EQ(m_dlg.IsImageWritable(), bWritable);
        for (const Case& c : cases)
        {
            if (c.bWritable != bWritable)
                continue;
            SCOPED_TRACE(::testing::PrintToString(c.selected));
            Select(c.selected);
            EXPECT_EQ(RightClick(), c.nMenu);
        }
    }
    // Showing a menu without choosing a row starts nothing.
    EXPECT_FALSE(m_dlg.IsBusy());
    EXPECT_TRUE(m_answers.m_messages.empty());
    EXPECT_TRUE(m_answers.m_files.empty());
}

TEST_F(CommandTest, GrayedRowsDoNothingAndUnknownIdsAreIgnored)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::vector<uint8_t> before = Image();

    // Two rows: replace and import at an offset are grayed.
    Select({"A.BIN", "UMD_DATA.BIN"});
    m_answers.m_fileAnswers.push_back(QString::fromStdString(m_dir.File("tree/A.BIN")));
    EXPECT_EQ(RightClick(5), 1);
    EXPECT_EQ(RightClick(6), 1);
    // Nothing selected: export is grayed.
    Select({});
    EXPECT_EQ(RightClick(0), 3);
    // Ids without a handler (separators, grayed rows of menus 1 and 2) and ids of no row.
    for (const int nId : {2001, 2014, 2015, 2020, 2021, 2023, 2026, 2036, 2999, 1999, -1, 70000})
        m_dlg.OnMenuCommand(nId);

    EXPECT_FALSE(m_dlg.IsBusy());
    EXPECT_TRUE(m_answers.m_files.empty());
    EXPECT_TRUE(m_answers.m_folders.empty());
    EXPECT_TRUE(m_answers.m_messages.empty());
    EXPECT_EQ(Image(), before);
}

TEST_F(CommandTest, WritingCommandsOnAReadOnlyImageSayNoWritePermission)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage, false);
    const std::vector<uint8_t> before = Image();

    // Menu 2 offers no writing command: its rows are grayed, each saying why; a click on one
    // does nothing.
    Select({"A.BIN"});
    ASSERT_EQ(RightClick(3), 2);
    ASSERT_EQ(RightClick(2), 2);
    EXPECT_TRUE(m_answers.m_messages.empty());
    const QString strReason =
        QString::fromStdU16String(m_dlg.m_iso.GetMessageText(kOpsMsgOpenedReadOnly));
    const QList<QAction*> rows = m_dlg.m_menuPopup[2]->actions();
    for (const int nRow : {2, 3, 5, 6, 8})
    {
        EXPECT_FALSE(rows[nRow]->isEnabled()) << nRow;
        EXPECT_EQ(rows[nRow]->toolTip(), strReason) << nRow;
    }
    EXPECT_NE(rows[0]->toolTip(), strReason); // export is offered
    // So are the buttons that write, with the same reason.
    const auto* pExpand = m_dlg.findChild<QPushButton*>(kObjExpand);
    EXPECT_FALSE(pExpand->isEnabled());
    EXPECT_EQ(pExpand->toolTip(), strReason);
    // The commands answer the same when reached some other way.
    for (MenuHandler pfn : {&OnReplaceFile, &OnImportAtOffset, &OnAddFile, &OnNewFolder})
        pfn(m_dlg);

    ASSERT_EQ(m_answers.m_messages.size(), 4u);
    for (const MessageBoxRequest& req : m_answers.m_messages)
    {
        EXPECT_EQ(Utf8(req.m_strText), "没有写权限");
        EXPECT_EQ(Utf8(req.m_strCaption), "ZUNA_UMD");
        EXPECT_EQ(req.m_nIcon, QMessageBox::NoIcon);
    }
    EXPECT_TRUE(m_answers.m_files.empty());
    EXPECT_TRUE(m_answers.m_folders.empty());
    EXPECT_FALSE(m_dlg.IsBusy());

    // Without an image the same.
    m_dlg.CloseIso();
    OnAddFile(m_dlg);
    EXPECT_EQ(MessageTexts().back(), "没有写权限");
    EXPECT_EQ(Image(), before);
}

TEST_F(CommandTest, CommandsAreRefusedWhileATaskRuns)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    Select({"A.BIN"});
    m_dlg.Hold();
    m_dlg.RefreshList(true);
    ASSERT_TRUE(m_dlg.IsBusy());
    // The listing task emptied nothing yet: the selection is still there.
    for (MenuHandler pfn :
         {&OnExportFiles, &OnAddFolder, &OnAddFile, &OnReplaceFile, &OnImportAtOffset})
        pfn(m_dlg);
    m_dlg.OnDropFiles({QString::fromStdString(m_dir.File("tree/A.BIN"))});
    for (const char* pszButton : {kObjApplyPatch, kObjCreatePatch, kObjExpand})
        m_dlg.findChild<QPushButton*>(pszButton)->click();

    const std::vector<std::string> texts = MessageTexts();
    EXPECT_EQ(texts, std::vector<std::string>(9, "当前有任务进行中，请稍后。"));
    for (const MessageBoxRequest& req : m_answers.m_messages)
        EXPECT_EQ(Utf8(req.m_strCaption), "提示");
    EXPECT_TRUE(m_answers.m_files.empty());
    EXPECT_TRUE(m_answers.m_folders.empty());
    EXPECT_TRUE(m_answers.m_numbers.empty());
    m_dlg.Release();
    ASSERT_TRUE(WaitIdle());
}
