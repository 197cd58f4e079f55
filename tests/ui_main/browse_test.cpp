// The main window without a task in the way: start state, opening images in the write and
// read-only state, the listing checked against isoinfo and the image builder, entering
// folders and going up, the information box, and a failed open.
#include "window_fixture.h"

#include "image_readback.h"

#include "ui/common/zuna_sort_list.h"
#include "ui/main/ui_texts.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <regex>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The window shows this alone while no image is open; with one it becomes "game.iso - " plus this
// plus a mode suffix. The tests compare whole titles, so a changed version text in the window must
// be changed here too.
const std::string kBaseTitle = "ZUNA_UMD R48 v1.0.2011.07030";

// One directory as isoinfo -l lists it, "." and ".." left out, in directory order; rows in
// the form of WindowTest::ListRows, folders with empty LBA and size.
std::vector<std::string> IsoinfoRows(const std::string& a_strImage, const std::string& a_strDir)
{
    // Two lists keep directory order within each group while still putting folders first, which is
    // how the window orders its rows.
    std::vector<std::string> dirs, files;
    for (const zuna_test::ListedRow& row : zuna_test::ListImageRows(a_strImage))
    {
        // The comparison is exact, so callers pass the directory with its closing slash, as in "/"
        // or "/PSP_GAME/USRDIR/". The window's own m_strCurDir has none. A name in the wrong form
        // yields an empty list, not an error.
        if (row.m_strDir != a_strDir)
            continue;
        if (row.m_bDir)
            dirs.push_back("D:" + row.m_strName + "||");
        else
            files.push_back("F:" + row.m_strName + "|" + std::to_string(row.m_uLba) + "|" +
                            std::to_string(row.m_uSize));
    }
    dirs.insert(dirs.end(), files.begin(), files.end());
    return dirs;
}

bool Enabled(const CZUNA_UMDDlg& a_dlg, const char* a_pszName)
{
    // isEnabled is also false when a parent widget is disabled, so this tells whether the control
    // can be used. The name must belong to an existing child, since the result is dereferenced.
    return a_dlg.findChild<QWidget*>(a_pszName)->isEnabled();
}

// Enabled state of list, UP, expand, apply patch, create patch, as a string "11111".
std::string StateFlags(const CZUNA_UMDDlg& a_dlg)
{
    std::string str;
    // The order here gives each digit its meaning: "11001" is list, UP and create patch enabled,
    // expand and apply patch disabled, which is the read-only state.
    for (const char* pszName : {kObjFileList, kObjUp, kObjExpand, kObjApplyPatch, kObjCreatePatch})
        str += Enabled(a_dlg, pszName) ? '1' : '0';
    return str;
}

void DoubleClickRow(CZUNA_UMDDlg& a_dlg, const QString& a_strName)
{
    QTreeWidget* pList = FileList(a_dlg);
    const QList<QTreeWidgetItem*> items = pList->findItems(a_strName, Qt::MatchExactly, 0);
    // A missing or ambiguous name ends only this helper; the calling test goes on and fails at its
    // next check.
    ASSERT_EQ(items.size(), 1) << a_strName.toStdString();
    // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    const QPoint pos = pList->visualItemRect(items[0]).center();
    // An item view takes a double click as one only on the item that was pressed before, hence the
    // plain click first.
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(pList->viewport(), Qt::LeftButton, {}, pos);
}
} // namespace

TEST_F(WindowTest, StartsWithoutImage)
{
    EXPECT_TRUE(m_dlg.IsInitOk());
    EXPECT_EQ(Utf8(m_dlg.windowTitle()), kBaseTitle);
    EXPECT_EQ(StateFlags(m_dlg), "00000");
    for (const char* pszName : {kObjOpenIso, kObjAbout, kObjLanguage})
        EXPECT_TRUE(Enabled(m_dlg, pszName)) << pszName;

    // Captions from the text table; UP is relabelled "向上". No button is a default button.
    const std::pair<const char*, const char*> captions[] = {
        {kObjOpenIso, "打开ISO"}, {kObjApplyPatch, "应用补丁"}, {kObjCreatePatch, "创建补丁"},
        {kObjExpand, "扩容ISO"},  {kObjAbout, "关于本软件"},    {kObjLanguage, "Language"},
        {kObjUp, "向上"}};
    for (const auto& [pszName, pszText] : captions)
    {
        const auto* pButton = m_dlg.findChild<QPushButton*>(pszName);
        ASSERT_NE(pButton, nullptr) << pszName;
        EXPECT_EQ(Utf8(pButton->text()), pszText);
        // Within a QDialog Qt switches autoDefault on by itself, and Enter would then click a
        // button, so both properties are checked.
        EXPECT_FALSE(pButton->isDefault() || pButton->autoDefault()) << pszName;
    }
    for (const char* pszName : {kObjPath, kObjInfo, kObjProgress, kObjFileList})
        EXPECT_NE(m_dlg.findChild<QWidget*>(pszName), nullptr) << pszName;
    EXPECT_TRUE(m_dlg.findChild<QLineEdit*>(kObjPath)->isReadOnly());
    EXPECT_TRUE(m_dlg.findChild<QPlainTextEdit*>(kObjInfo)->isReadOnly());
    // isHidden reports the bar's own state; isVisible would be false for any child of a window
    // that has not been shown.
    EXPECT_TRUE(m_dlg.findChild<QProgressBar*>(kObjProgress)->isHidden());
    EXPECT_EQ(PathText(), "");
    EXPECT_EQ(InfoText(), "");

    const QTreeWidget* pList = FileList(m_dlg);
    ASSERT_EQ(pList->columnCount(), 3);
    const QTreeWidgetItem* pHeader = pList->headerItem();
    EXPECT_EQ(Utf8(pHeader->text(0)), "文件名");
    EXPECT_EQ(Utf8(pHeader->text(1)), "LBA");
    EXPECT_EQ(Utf8(pHeader->text(2)), "大小");
    // These are starting widths: the name column later follows the window's width, while the other
    // two keep theirs.
    EXPECT_EQ(pList->columnWidth(0), 300);
    EXPECT_EQ(pList->columnWidth(1), 80);
    EXPECT_EQ(pList->columnWidth(2), 100);
    EXPECT_EQ(pList->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(FileList(m_dlg)->IsNumericColumn(0));
    EXPECT_TRUE(FileList(m_dlg)->IsNumericColumn(1));
    EXPECT_TRUE(FileList(m_dlg)->IsNumericColumn(2));
    // The count catches an extra or doubled entry, which the three lookups above would not reveal.
    EXPECT_EQ(FileList(m_dlg)->m_vecNumericCols.size(), 2u);
    EXPECT_FALSE(m_dlg.windowIcon().isNull());
    EXPECT_TRUE(m_seam.m_messages.empty());
}

TEST_F(WindowTest, OpensWritableImageAndListsFoldersFirst)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    if (!zuna_test::HaveTool("isoinfo"))
        GTEST_SKIP() << "isoinfo is not available";
    m_dlg.show();

    OpenThroughButton(strImage);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_seam.m_files.size(), 1u);
    EXPECT_FALSE(m_seam.m_files[0].m_bSave);
    EXPECT_EQ(m_seam.m_files[0].m_listFilters,
              (QStringList{QStringLiteral("光盘镜像 (*.iso *.bin *.img *.cso *.zso)"),
                           QStringLiteral("所有文件 (*)")}));
    EXPECT_TRUE(m_seam.m_messages.empty());

    EXPECT_EQ(Utf8(m_dlg.windowTitle()), "game.iso - " + kBaseTitle + " [写模式]");
    EXPECT_EQ(StateFlags(m_dlg), "11111");
    const std::vector<std::string> expected = IsoinfoRows(strImage, "/");
    // Three rows are one folder and two files, matching the counts in the information text. The
    // check also keeps two empty lists from passing as equal.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0], "D:PSP_GAME||");
    EXPECT_EQ(ListRows(), expected);
    // The root is the empty string, not "/", both in the path box and in m_strCurDir.
    EXPECT_EQ(PathText(), "");
    EXPECT_EQ(m_dlg.m_strCurDir, "");
    // Section -1 means that no column is sorted, so the rows stand in the order of the listing.
    EXPECT_EQ(FileList(m_dlg)->header()->sortIndicatorSection(), -1);
    // Six figures: the counts, then the block map's figures.
    EXPECT_TRUE(std::regex_match(
        InfoText(), std::regex("文件夹 1 ，文件 2\nLBA总数：\\d+ ，空闲LBA总数：\\d+ \n"
                               "空闲的LBA块数为：\\d+ ，最大的空闲LBA块为：\\d+")))
        << InfoText();
    EXPECT_TRUE(m_dlg.findChild<QProgressBar*>(kObjProgress)->isHidden());
}

TEST_F(WindowTest, EntersFoldersAndGoesUp)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    m_dlg.show();
    OpenThroughButton(strImage);
    ASSERT_TRUE(WaitIdle());
    // Kept to compare with the listing after the way back up.
    const std::vector<std::string> rootRows = ListRows();

    DoubleClickRow(m_dlg, QStringLiteral("PSP_GAME"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_dlg.m_strCurDir, "/PSP_GAME");
    EXPECT_EQ(PathText(), "/PSP_GAME");
    EXPECT_EQ(ListRows(), (std::vector<std::string>{"D:SYSDIR||", "D:USRDIR||"}));
    EXPECT_TRUE(std::regex_search(InfoText(), std::regex("^文件夹 2 ，文件 0\n")));

    DoubleClickRow(m_dlg, QStringLiteral("USRDIR"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_dlg.m_strCurDir, "/PSP_GAME/USRDIR");
    EXPECT_EQ(PathText(), "/PSP_GAME/USRDIR");
    if (zuna_test::HaveTool("isoinfo"))
    {
        EXPECT_EQ(ListRows(), IsoinfoRows(strImage, "/PSP_GAME/USRDIR/"));
    }

    // A file row does nothing: no task, same directory.
    DoubleClickRow(m_dlg, QStringLiteral("DATA.BIN"));
    // Asked before WaitIdle, which would hide a task that had started and already ended.
    EXPECT_FALSE(m_dlg.IsBusy());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_dlg.m_strCurDir, "/PSP_GAME/USRDIR");

    QPushButton* pUp = m_dlg.findChild<QPushButton*>(kObjUp);
    pUp->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_dlg.m_strCurDir, "/PSP_GAME");
    EXPECT_EQ(PathText(), "/PSP_GAME");
    pUp->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_dlg.m_strCurDir, "");
    EXPECT_EQ(PathText(), "");
    EXPECT_EQ(ListRows(), rootRows);

    // UP at the root lists the root again.
    FileList(m_dlg)->clear();
    // With the list cleared beforehand, the rows compared below can only come from a new listing.
    pUp->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_dlg.m_strCurDir, "");
    EXPECT_EQ(ListRows(), rootRows);
    EXPECT_TRUE(m_seam.m_messages.empty());
}

TEST_F(WindowTest, InformationBoxShowsCountsAndFreeSpace)
{
    // 400 blocks with two holes: one between the automatic extents and a file placed at block
    // 200, one after that file to the end.
    zuna_test::IsoBuilder builder;
    builder.m_nMinTotalBlocks = 400;
    const auto dir = builder.AddDir(zuna_test::IsoBuilder::kRoot, "PSP_GAME");
    builder.AddFile(dir, "EBOOT.BIN", zuna_test::PatternBytes(4096, 1));
    const auto umd = builder.AddFile(zuna_test::IsoBuilder::kRoot, "UMD_DATA.BIN",
                                     zuna_test::PatternBytes(100, 2));
    // 3 * 2048 + 1 is 6145 bytes, one more than three blocks hold, so the file takes blocks 200 to
    // 203 and the second hole starts at 204.
    const auto far = builder.AddFile(zuna_test::IsoBuilder::kRoot, "FAR.BIN",
                                     zuna_test::PatternBytes(3 * 2048 + 1, 3), 200);
    builder.Build();

    // Free blocks, counted from the builder's placements.
    std::vector<bool> used(static_cast<size_t>(builder.BlockCount()), false);
    // Everything in front of the root directory's extent belongs to the volume's own structures
    // and counts as used.
    for (int i = 0; i < builder.m_nRootExtent; ++i)
        used[i] = true;
    // The bound relies on FAR.BIN having the highest id. An entry added after it would be counted
    // as free unless the bound moves along.
    for (int id = 0; id <= far; ++id)
    {
        const zuna_test::Placement& where = builder.Where(id);
        for (int b = 0; b < where.m_nBlocks; ++b)
            used[where.m_nExtent + b] = true;
    }
    int nFree = 0, nRuns = 0, nLargest = 0, nRun = 0;
    for (bool bUsed : used)
    {
        // nRun is the length of the current free run, and a run is counted when it reaches 1, so
        // one that lasts to the end needs no extra step. For used, free, free, used, free it goes
        // 0, 1, 2, 0, 1, giving three free blocks, two runs and a largest run of 2.
        nRun = bUsed ? 0 : nRun + 1;
        nFree += bUsed ? 0 : 1;
        nRuns += (!bUsed && nRun == 1) ? 1 : 0;
        nLargest = std::max(nLargest, nRun);
    }
    // Checks the layout itself: if the automatic extents grew up to block 200, the first hole
    // would vanish and the figures would no longer cover several runs.
    ASSERT_EQ(nRuns, 2);

    const std::string strImage = m_dir.File("built.iso");
    builder.WriteTo(strImage);
    ASSERT_TRUE(m_dlg.OpenIso(QString::fromStdString(strImage), true));
    ASSERT_TRUE(WaitIdle());
    std::ostringstream expected;
    expected << "文件夹 1 ，文件 2\nLBA总数：" << builder.BlockCount() << " ，空闲LBA总数："
             << nFree << " \n空闲的LBA块数为：" << nRuns << " ，最大的空闲LBA块为：" << nLargest;
    EXPECT_EQ(InfoText(), expected.str());
    // UMD_DATA.BIN comes before FAR.BIN, so the rows are not sorted by name. The size is the exact
    // byte count, 6145, not rounded up to blocks.
    EXPECT_EQ(ListRows(),
              (std::vector<std::string>{"D:PSP_GAME||",
                                        "F:UMD_DATA.BIN|" +
                                            std::to_string(builder.Where(umd).m_nExtent) + "|100",
                                        "F:FAR.BIN|200|6145"}));
}

TEST_F(WindowTest, OpenWithoutWriteAccessGivesReadOnlyState)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    // The file itself may be written; the false argument alone asks for the read-only state.
    ASSERT_TRUE(m_dlg.OpenIso(QString::fromStdString(strImage), false));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Utf8(m_dlg.windowTitle()), "game.iso - " + kBaseTitle + " [只读模式]");
    EXPECT_EQ(StateFlags(m_dlg), "11001");
    EXPECT_EQ(ListRows().size(), 3u);
}

// Root may write a file whose write bits are cleared; ctest also runs this test as an
// unprivileged user.
class ReadOnlyImageTest : public WindowTest
{
};

TEST_F(ReadOnlyImageTest, FileMarkedReadOnlyOpensInReadOnlyState)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which may write read-only files; the "
                        "ui_main_readonly_unprivileged test runs this as nobody";
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    // The write bits go only after the image has been made, and the open below still asks through
    // the ordinary button.
    ASSERT_EQ(::chmod(strImage.c_str(), 0444), 0);
    OpenThroughButton(strImage);
    ASSERT_TRUE(WaitIdle());
    // Falling back to read-only is not reported as an error; only the title and the disabled
    // buttons show it.
    EXPECT_TRUE(m_seam.m_messages.empty());
    EXPECT_EQ(Utf8(m_dlg.windowTitle()), "game.iso - " + kBaseTitle + " [只读模式]");
    EXPECT_EQ(StateFlags(m_dlg), "11001");
    EXPECT_EQ(ListRows().size(), 3u);
}

TEST_F(WindowTest, FailedOpenKeepsTheOpenImage)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    OpenThroughButton(strImage);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(ListRows().size(), 3u);

    const std::string strBad = m_dir.File("bad.iso");
    // 40 blocks reach past block 16, where ISO 9660 places the first volume descriptor, so the
    // open fails on the content and not because the file is too short.
    zuna_test::WriteWholeFile(strBad, zuna_test::PatternBytes(40 * 2048, 9));
    OpenThroughButton(strBad);
    ASSERT_TRUE(WaitIdle());

    ASSERT_EQ(m_seam.m_messages.size(), 1u);
    const MessageBoxRequest& box = m_seam.m_messages[0];
    EXPECT_EQ(Utf8(box.m_strCaption), "错误");
    EXPECT_EQ(box.m_nIcon, QMessageBox::Critical);
    EXPECT_FALSE(box.m_strText.isEmpty());
    // The error text is cleared once it has been shown, so it cannot turn up again in a later
    // message.
    EXPECT_TRUE(m_dlg.m_iso.m_strError.IsEmpty());

    // The image that was open stays open, as it was.
    EXPECT_TRUE(m_dlg.IsImageWritable());
    EXPECT_EQ(Utf8(m_dlg.windowTitle()), "game.iso - " + kBaseTitle + " [写模式]");
    EXPECT_EQ(StateFlags(m_dlg), "11111");
    EXPECT_EQ(ListRows().size(), 3u);
    EXPECT_EQ(PathText(), "");
    EXPECT_FALSE(InfoText().empty());

    // A cancelled picker changes nothing.
    m_dlg.findChild<QPushButton*>(kObjOpenIso)->click();
    // The three requests are the good image, the bad one and this one, which finds no scripted
    // answer left and so counts as cancelled.
    EXPECT_EQ(m_seam.m_files.size(), 3u);
    EXPECT_EQ(m_seam.m_messages.size(), 1u);
}

TEST_F(WindowTest, OpenPickerRemembersTheLastImage)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    OpenThroughButton(strImage);
    ASSERT_TRUE(WaitIdle());
    // The seam records a request before it looks for an answer, so even a cancelled picker shows
    // which folder and name it was offered.
    m_dlg.findChild<QPushButton*>(kObjOpenIso)->click(); // cancelled
    ASSERT_EQ(m_seam.m_files.size(), 2u);
    EXPECT_EQ(Utf8(m_seam.m_files[1].m_strDir), m_dir.Path());
    EXPECT_EQ(Utf8(m_seam.m_files[1].m_strFileName), "game.iso");
    // Cancelling keeps the image open.
    EXPECT_TRUE(m_dlg.IsImageOpen());
}
