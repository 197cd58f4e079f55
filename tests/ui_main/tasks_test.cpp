// Background tasks of the main window: the busy state refuses commands and closing waits, the
// progress bar moves only while a task runs, and a failed operation inside a task ends the
// task cleanly (closing the image when writing into it had begun).
#include "window_fixture.h"

#include "operations/iso_engine_access.h"
#include "ui/main/ui_texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace
{
// Enabled state of list, UP, expand, apply patch, create patch.
std::string StateFlags(const CZUNA_UMDDlg& a_dlg)
{
    // One digit per widget in the order of the names below, so "01111" means the list alone is
    // disabled and "10000" that it alone is enabled.
    std::string str;
    for (const char* pszName : {kObjFileList, kObjUp, kObjExpand, kObjApplyPatch, kObjCreatePatch})
        str += a_dlg.findChild<QWidget*>(pszName)->isEnabled() ? '1' : '0';
    return str;
}
} // namespace

TEST_F(WindowTest, CommandsAreRefusedAndClosingWaitsWhileATaskRuns)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    m_dlg.show();
    OpenThroughButton(strImage);
    ASSERT_TRUE(WaitIdle());
    // Set by hand, with no new listing, so that the Up button has a folder to leave while the list
    // still shows the root's rows.
    m_dlg.m_strCurDir = "/PSP_GAME";

    // The gate must be shut before the click; otherwise the listing could end before the busy
    // state is looked at.
    m_dlg.Hold();
    m_dlg.findChild<QPushButton*>(kObjUp)->click();
    ASSERT_TRUE(m_dlg.IsBusy());
    // The folder changes at the click itself, before the held listing has delivered anything.
    EXPECT_EQ(m_dlg.m_strCurDir, "");
    EXPECT_FALSE(FileList(m_dlg)->isEnabled());
    EXPECT_TRUE(m_dlg.findChild<QProgressBar*>(kObjProgress)->isVisible());
    // The buttons keep their state.
    EXPECT_EQ(StateFlags(m_dlg), "01111");
    ASSERT_EQ(BusyMessages(), 0);

    // This row is left from the listing made at opening, as the held one has not replaced it yet.
    QTreeWidgetItem* pFolder = FileList(m_dlg)->topLevelItem(0);
    ASSERT_NE(pFolder, nullptr);
    // Includes the picker that opened the image. An unchanged count after the loop shows that no
    // refused command got as far as asking for a file.
    const size_t nPickers = m_seam.m_files.size();
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"open", [&] { m_dlg.findChild<QPushButton*>(kObjOpenIso)->click(); }},
        {"up", [&] { m_dlg.findChild<QPushButton*>(kObjUp)->click(); }},
        {"expand", [&] { m_dlg.findChild<QPushButton*>(kObjExpand)->click(); }},
        {"apply patch", [&] { m_dlg.findChild<QPushButton*>(kObjApplyPatch)->click(); }},
        {"create patch", [&] { m_dlg.findChild<QPushButton*>(kObjCreatePatch)->click(); }},
        {"enter folder", [&] { m_dlg.OnItemActivateFileList(pFolder); }},
        {"open image",
         [&] { EXPECT_FALSE(m_dlg.OpenIso(QString::fromStdString(strImage), true)); }},
        {"list again", [&] { m_dlg.RefreshList(true); }},
        {"statistics and list", [&] { m_dlg.StatsAndRefresh(true); }},
    };
    int nExpected = 0;
    for (const auto& [pszName, fn] : refused)
    {
        // Each command must add exactly one busy message, so the expected count runs from 1 for
        // "open" to 9 for "statistics and list". The clicks reach their handlers only because the
        // buttons stayed enabled: Qt ignores click() on a disabled button.
        fn();
        EXPECT_EQ(BusyMessages(), ++nExpected) << pszName;
    }
    EXPECT_EQ(m_seam.m_files.size(), nPickers);
    EXPECT_EQ(m_dlg.m_strCurDir, "");
    EXPECT_TRUE(m_dlg.IsImageOpen());
    EXPECT_TRUE(m_dlg.isVisible());

    // About and Language are not refused: they open their own boxes, which are closed again.
    QTimer closer;
    // The clicks below return only once their modal box is closed, so the timer has to be running
    // beforehand and close the box from inside the box's own event loop.
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout,
                     []
                     {
                         if (auto* pBox = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                             pBox->done(QDialog::Rejected);
                     });
    closer.start();
    m_dlg.findChild<QPushButton*>(kObjAbout)->click();
    m_dlg.findChild<QPushButton*>(kObjLanguage)->click();
    closer.stop();
    EXPECT_EQ(BusyMessages(), nExpected);
    EXPECT_TRUE(m_dlg.IsBusy());

    // Enter and Esc never close the window.
    QTest::keyClick(&m_dlg, Qt::Key_Escape);
    QTest::keyClick(&m_dlg, Qt::Key_Return);
    EXPECT_TRUE(m_dlg.isVisible());

    // A listing takes no Cancel: closing asks nothing and waits for it; once the task has
    // ended the window closes, with the Cancel result.
    const size_t nBoxes = m_seam.m_messages.size();
    // -1 is neither Accepted (1) nor Rejected (0), so the Rejected found at the end must come from
    // the delayed closing.
    m_dlg.setResult(-1);
    EXPECT_FALSE(m_dlg.close());
    EXPECT_TRUE(m_dlg.isVisible());
    EXPECT_EQ(m_seam.m_messages.size(), nBoxes);

    // Opening the gate has to precede the wait, since the held task cannot end by itself.
    m_dlg.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(FileList(m_dlg)->isEnabled());
    EXPECT_TRUE(m_dlg.findChild<QProgressBar*>(kObjProgress)->isHidden());
    // The root's A.BIN, PSP_GAME and UMD_DATA.BIN: the listing is still delivered although the
    // window was asked to close.
    EXPECT_EQ(ListRows().size(), 3u);
    EXPECT_EQ(BusyMessages(), nExpected);
    EXPECT_EQ(m_seam.m_messages.size(), nBoxes);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
}

TEST_F(WindowTest, EnterAndEscDoNotCloseTheIdleWindow)
{
    m_dlg.show();
    // A plain QDialog rejects on Esc and may press its default button on Enter; either would hide
    // the window or replace the -1. The keys go to the window and also to the list, which passes
    // on those it does not use.
    m_dlg.setResult(-1);
    QTest::keyClick(&m_dlg, Qt::Key_Escape);
    QTest::keyClick(&m_dlg, Qt::Key_Enter);
    QTest::keyClick(FileList(m_dlg), Qt::Key_Return);
    EXPECT_TRUE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), -1);
}

TEST_F(WindowTest, ProgressBarSweepsOnlyWhileATaskRuns)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    ASSERT_TRUE(m_dlg.OpenIso(QString::fromStdString(strImage), true));
    ASSERT_TRUE(WaitIdle());
    QProgressBar* pBar = m_dlg.findChild<QProgressBar*>(kObjProgress);
    EXPECT_TRUE(pBar->isHidden());

    // Recording starts after the opening task has ended, so the values belong to the held listing
    // alone.
    std::vector<int> values;
    QObject::connect(pBar, &QProgressBar::valueChanged, [&](int a_n) { values.push_back(a_n); });
    m_dlg.Hold();
    m_dlg.RefreshList(true);
    // The window is never shown in this test, so isVisible() would be false in any case;
    // isHidden() tells the bar's own state.
    EXPECT_FALSE(pBar->isHidden());
    EXPECT_EQ(pBar->minimum(), 0);
    EXPECT_EQ(pBar->maximum(), 100);

    // Steps of 10 up to 100, then again from 0.
    QElapsedTimer timer;
    timer.start();
    // True once 100 was reached and a lower value followed: 90, 100 is not enough, 90, 100, 0 is.
    const auto Wrapped = [&]
    {
        return std::find(values.begin(), values.end(), 100) != values.end() && !values.empty() &&
               values.back() < 100;
    };
    // The window's events must be processed here for the bar to move; after 20 seconds the loop
    // gives up and the assertion below fails.
    while (!Wrapped() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(Wrapped());
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_TRUE(values[i] == values[i - 1] + 10 || (values[i - 1] == 100 && values[i] == 0))
            << values[i - 1] << " -> " << values[i];

    m_dlg.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(pBar->isHidden());
    // The wait keeps processing events, so a sweep still running after the task would add values
    // and change the count.
    const size_t nAfter = values.size();
    QTest::qWait(200);
    EXPECT_EQ(values.size(), nAfter);
}

namespace
{
// A job standing for a writing command whose operation fails, after writing into the image
// began (a_nModified 1, and the image could not be put back) or before.
class CFailingJob : public CWindowJob
{
public:
    // The folder is taken by value, so the job keeps its own copy whatever the window's current
    // folder becomes meanwhile.
    CFailingJob(int32_t a_nModified, CoreBoxKind a_kind, std::string a_strDir)
        : m_nModified(a_nModified), m_kind(a_kind), m_strDir(std::move(a_strDir))
    {
    }
    void Run(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        if (m_nModified != 0)
            a_iso.SetError(u"写入失败 %hs", {"EBOOT.BIN"});
        else
            a_iso.SetError(u"名字不对");
        // The error is set before this call, which receives a_iso to fill the outcome. Both cases
        // pass the same 0 and differ only in m_nModified.
        EndOperation(m_outcome, 0, m_nModified, a_iso, a_progress);
        m_listing = ReadListing(a_iso, m_strDir, &a_progress);
    }
    void Apply(CWindowCore& a_core) override
    {
        // Reporting comes before the check, and the listing is applied only if the image is still
        // open; after a failure with m_nModified 1 the list stays empty.
        a_core.ReportOutcome(m_outcome, m_kind);
        if (a_core.Iso().IsImageOpen())
            a_core.ApplyListing(std::move(m_listing));
    }

private:
    int32_t m_nModified;
    // Chooses the box: Error gives the caption "错误" with the critical icon, Plain gives "ZUNA_UMD"
    // without an icon.
    CoreBoxKind m_kind;
    std::string m_strDir;
    // Run fills the outcome and the listing, and Apply uses them; the listing is moved out, so
    // Apply can serve only once.
    CoreOutcome m_outcome;
    CoreListing m_listing;
};
} // namespace

TEST_F(WindowTest, TaskFailureAfterWritingBeganClosesTheImage)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    OpenThroughButton(strImage);
    ASSERT_TRUE(WaitIdle());
    // Starting inside a subfolder makes the later reset visible: the path and m_strCurDir must
    // both end up empty.
    m_dlg.m_strCurDir = "/PSP_GAME";
    m_dlg.RefreshList(false);
    QCoreApplication::processEvents();
    ASSERT_EQ(PathText(), "/PSP_GAME");

    m_dlg.m_core.StartJob(std::make_unique<CFailingJob>(1, CoreBoxKind::Error, m_dlg.m_strCurDir));
    ASSERT_TRUE(WaitIdle());

    ASSERT_EQ(m_seam.m_messages.size(), 1u);
    const MessageBoxRequest& box = m_seam.m_messages[0];
    EXPECT_EQ(Utf8(box.m_strCaption), "错误");
    EXPECT_EQ(box.m_nIcon, QMessageBox::Critical);
    // No engine account: the message alone, without a separator line or details.
    EXPECT_EQ(Utf8(box.m_strText), "写入失败 EBOOT.BIN");
    EXPECT_TRUE(box.m_strDetails.isEmpty());
    // The box must be raised on the application's thread, as Qt widgets may not be used from
    // another one.
    EXPECT_EQ(m_seam.m_threads[0], QApplication::instance()->thread());
    EXPECT_TRUE(m_dlg.m_iso.m_strError.IsEmpty());

    EXPECT_FALSE(m_dlg.IsBusy());
    EXPECT_FALSE(m_dlg.IsImageOpen());
    // Closing has to drop the engine as well, not just change what the window shows.
    EXPECT_EQ(IsoEngineAccess::Engine(m_dlg.m_iso), nullptr);
    EXPECT_EQ(Utf8(m_dlg.windowTitle()), "ZUNA_UMD R48 v1.0.2011.07030");
    EXPECT_EQ(StateFlags(m_dlg), "10000");
    EXPECT_TRUE(ListRows().empty());
    EXPECT_EQ(PathText(), "");
    EXPECT_EQ(InfoText(), "");
    EXPECT_EQ(m_dlg.m_strCurDir, "");
    EXPECT_TRUE(m_dlg.findChild<QProgressBar*>(kObjProgress)->isHidden());
}

TEST_F(WindowTest, TaskFailureBeforeWritingKeepsTheImage)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    OpenThroughButton(strImage);
    ASSERT_TRUE(WaitIdle());
    const std::vector<std::string> rows = ListRows();
    // Emptying the widget first means that equal rows at the end can only come from the job's own
    // listing, not from the rows of the opening.
    FileList(m_dlg)->clear();

    m_dlg.m_core.StartJob(std::make_unique<CFailingJob>(0, CoreBoxKind::Plain, m_dlg.m_strCurDir));
    ASSERT_TRUE(WaitIdle());

    ASSERT_EQ(m_seam.m_messages.size(), 1u);
    const MessageBoxRequest& box = m_seam.m_messages[0];
    EXPECT_EQ(Utf8(box.m_strCaption), "ZUNA_UMD");
    EXPECT_EQ(box.m_nIcon, QMessageBox::NoIcon);
    // Only the start is compared, which leaves room for text after the message.
    EXPECT_TRUE(box.m_strText.startsWith(QStringLiteral("名字不对"))) << Utf8(box.m_strText);

    // The tail listed the directory again.
    EXPECT_TRUE(m_dlg.IsImageWritable());
    // Up stays enabled even though the root is shown.
    EXPECT_EQ(StateFlags(m_dlg), "11111");
    EXPECT_EQ(ListRows(), rows);
    EXPECT_FALSE(InfoText().empty());
}
