// The core's commands as jobs on real images: open, browse, replace, export, drops, patches,
// Cancel. The image's bytes are the judge of what a command changed.
#include "core_fixture.h"

#include "operations/ops_messages.h"
#include "ui/core/ui_texts.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace
{
using zuna_test::PatternBytes;
using zuna_test::ReadWholeFile;
using zuna_test::WriteWholeFile;

// The rows MakeImage's root must give, in the form CoreTest::Rows returns. Folders come first and
// then files by name, which is not the order the builder added them in. Tests compare with this
// after a command to show that the list was kept or restored.
const std::vector<std::string> kRoot = {"D:PSP_GAME", "F:A.BIN", "F:BIG.BIN"};

// The root of an image just opened is shown before its free space is counted (which walks the
// whole tree); the information box stays empty until the figures come, then shows them.
TEST_F(CoreTest, AnOpenShowsTheRootBeforeTheFiguresAreCounted)
{
    const std::string strImage = MakeImage();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // A failed ASSERT leaves the test at once. This guard then sets the promise, so a worker held
    // by the hook below is let go on that path too. It is declared after the promise and so is
    // destroyed before it.
    struct Release
    {
        std::promise<void>& m_promise;
        ~Release()
        {
            // On the normal path the test has already set the promise, and a second set_value
            // throws future_error. That exception must not leave a destructor, where it would end
            // the program.
            try
            {
                m_promise.set_value();
            }
            catch (const std::future_error&)
            {
            }
        }
    } guard{release};
    // Atomic, because the hook counts on the worker's side while the test thread reads the total
    // at the end.
    std::atomic<int> nJobs{0};
    m_core.m_beforeRun = [&nJobs, released](CJobProgress&)
    {
        // The first job, which lists the root, passes; the second, which counts the free space, is
        // held until the promise is set. The state between the two jobs can so be checked without
        // relying on timing.
        if (++nJobs == 2)
            released.wait();
    };
    ASSERT_TRUE(m_core.OpenImage(U16(strImage), false));
    // WaitIdle would not do here: the core stays busy while the second job is held, so the wait
    // would run into its time limit. The rows are the condition instead.
    ASSERT_TRUE(m_view.RunUntil([this] { return Rows() == kRoot; }));
    EXPECT_TRUE(m_core.IsBusy());
    EXPECT_EQ(U8(m_core.InfoText()), "");

    release.set_value();
    ASSERT_TRUE(WaitIdle());
    // The hook refers to the local counter, which ends with this test body, while m_core belongs
    // to the fixture and lives longer.
    m_core.m_beforeRun = nullptr;
    EXPECT_EQ(nJobs.load(), 2);
    // Exactly one change is reported, the one with the figures. Showing the root must not announce
    // an information box that is still empty.
    EXPECT_EQ(m_view.m_nInfoChanges, 1);
    // The expected figure comes from the file itself: 12,288,000 bytes, for example, give
    // 12,288,000 / 2048 = 6000 blocks.
    const std::string strBlocks = std::to_string(std::filesystem::file_size(strImage) / 2048);
    EXPECT_NE(U8(m_core.InfoText()).find(strBlocks), std::string::npos) << U8(m_core.InfoText());
    EXPECT_EQ(Rows(), kRoot);
}

// One good open sets the title, rows and image state; two bad ones must then leave all of that as
// it was. The title is compared as a whole, so the file name, the program name and the write-mode
// mark are checked together with their order.
TEST_F(CoreTest, OpenListsTheRootAndAFailedOpenKeepsTheOpenImage)
{
    const std::string strBase = "ZUNA_UMD R48 v1.0.2011.07030";
    EXPECT_EQ(U8(m_core.WindowTitle()), strBase);
    const std::string strImage = MakeImage();
    ASSERT_TRUE(Open(strImage));
    EXPECT_EQ(m_core.State().m_image, CoreImageState::Writable);
    EXPECT_EQ(Rows(), kRoot);
    // The title names the open image's file first.
    EXPECT_EQ(U8(m_core.WindowTitle()), "game.iso - " + strBase + " [写模式]");
    EXPECT_EQ(U8(m_core.PathText()), "");
    EXPECT_NE(U8(m_core.InfoText()).find("2"), std::string::npos);

    // A file that is no image, and one that is not there.
    const std::string strJunk = m_dir.File("junk.iso");
    WriteWholeFile(strJunk, PatternBytes(100000, 9));
    for (const std::string& strPath : {strJunk, m_dir.File("gone.iso")})
    {
        // Each pass expects exactly one message, so those of the pass before must go first.
        m_view.m_messages.clear();
        // The result says just that the job was started; the failure comes later as an error
        // message. The Open helper could not show this failure, as it would find the earlier image
        // still open and return true.
        EXPECT_TRUE(m_core.OpenImage(U16(strPath)));
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(m_view.m_messages.size(), 1u);
        EXPECT_EQ(m_view.m_messages[0].m_kind, CoreBoxKind::Error);
        EXPECT_TRUE(m_core.Iso().IsImageOpen());
        EXPECT_EQ(U8(m_core.ImagePath()), strImage);
        EXPECT_EQ(Rows(), kRoot);
        EXPECT_EQ(U8(m_core.WindowTitle()), "game.iso - " + strBase + " [写模式]");
    }
    // Three opens were tried and one succeeded: a path that fails to open does not enter the
    // recent list.
    EXPECT_EQ(m_core.RecentImages().size(), 1u);
    m_core.CloseImage();
    EXPECT_EQ(U8(m_core.WindowTitle()), strBase);
    // Either separator ends a folder of the path.
    EXPECT_EQ(U8(CoreWindowTitle(u"C:\\games\\UMD One.iso", u"[x]")),
              "UMD One.iso - " + strBase + " [x]");
}

TEST_F(CoreTest, AJournalLeftAloneIsToldAndTheImageOpensForReadingOnly)
{
    // A journal reached through a symbolic link could say anything someone else wanted: the
    // open leaves it alone, and the user must hear why the image cannot be written.
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows (and Wine has none)";
#endif
    const std::string strImage = MakeImage();
    const std::string strTarget = m_dir.File("elsewhere");
    WriteWholeFile(strTarget, PatternBytes(4096, 3));
    // The link stands under the image's own path with the journal's suffix, where the open looks
    // for a journal. Its target is filled with pattern bytes, so there is something to read for
    // code that would follow the link.
    std::filesystem::create_symlink(strTarget, strImage + ".zuna-journal");
    const std::vector<uint8_t> before = ReadWholeFile(strImage);

    ASSERT_TRUE(Open(strImage));
    EXPECT_EQ(m_core.State().m_image, CoreImageState::ReadOnly);
    EXPECT_EQ(Rows(), kRoot);
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    EXPECT_EQ(m_view.m_messages[0].m_kind, CoreBoxKind::Error);
    EXPECT_NE(U8(m_view.m_messages[0].m_strText).find("zuna-iso recover"), std::string::npos)
        << U8(m_view.m_messages[0].m_strText);
    // The open may neither apply anything to the image nor remove the link, so both are checked
    // after the message.
    EXPECT_TRUE(ReadWholeFile(strImage) == before);
    EXPECT_TRUE(std::filesystem::is_symlink(strImage + ".zuna-journal"));
}

// An image without PSP_GAME or UMD_DATA.BIN must still open and list its root, so opening may not
// depend on game content being there.
TEST_F(CoreTest, AGenericImageOpens)
{
    zuna_test::IsoBuilder builder;
    builder.m_pvd.m_strVolumeId = "MY_DISC";
    builder.m_pvd.m_uFileStructureVersion = 1;
    builder.AddFile(zuna_test::IsoBuilder::kRoot, "README.TXT", PatternBytes(100, 1));
    builder.Build();
    const std::string strImage = m_dir.File("disc.iso");
    builder.WriteTo(strImage);
    ASSERT_TRUE(Open(strImage));
    EXPECT_EQ(Rows(), std::vector<std::string>{"F:README.TXT"});
}

TEST_F(CoreTest, AReadOnlyImageOffersNoWritingCommandAndSaysWhy)
{
    const std::string strImage = MakeImage();
    ASSERT_TRUE(m_core.OpenImage(U16(strImage), false));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_core.State().m_image, CoreImageState::ReadOnly);
    // With one file selected, commands that need a selection are ruled out by the image's state
    // alone. Without it, Replace or Rename could be disabled for want of a selection, and the
    // reason would then be empty.
    const CoreSelection oneFile = m_core.SelectionOf({"A.BIN"});
    for (const CoreCommand command :
         {CoreCommand::AddFile, CoreCommand::AddFolder, CoreCommand::NewFolder,
          CoreCommand::Replace, CoreCommand::ImportAtOffset, CoreCommand::Expand,
          CoreCommand::ApplyPatch, CoreCommand::Drop, CoreCommand::Delete, CoreCommand::Rename})
    {
        SCOPED_TRACE(static_cast<int>(command));
        EXPECT_FALSE(m_core.IsEnabled(command, oneFile));
        // The reason the operations give for the image being read-only.
        EXPECT_EQ(U8(m_core.DisabledReason(command, oneFile)),
                  U8(m_core.Iso().GetMessageText(kOpsMsgOpenedReadOnly)));
    }
    // What is offered has no reason; neither has what the selection rules out.
    EXPECT_TRUE(m_core.DisabledReason(CoreCommand::Export, oneFile).empty());
    // Nothing is selected here, so Export is off because of the selection, and that case gives no
    // text.
    EXPECT_TRUE(m_core.DisabledReason(CoreCommand::Export).empty());

    // The same file opened for writing must drop the reason, which shows that it follows the open
    // image's state and is not kept from the earlier open.
    ASSERT_TRUE(Open(strImage));
    EXPECT_TRUE(m_core.DisabledReason(CoreCommand::AddFile).empty());
    EXPECT_TRUE(m_core.DisabledReason(CoreCommand::Replace).empty());
}

// Each move is a job of its own, so the test waits before it looks at the folder or the rows.
// Going up counts as a step of the history: Back returns to /PSP_GAME, the folder that was left,
// and not to an earlier root.
TEST_F(CoreTest, BrowsingDownUpAndBack)
{
    ASSERT_TRUE(Open(MakeImage()));
    ASSERT_TRUE(m_core.EnterFolder("PSP_GAME"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_core.CurrentDir(), "/PSP_GAME");
    EXPECT_EQ(Rows(), std::vector<std::string>{"F:EBOOT.BIN"});
    EXPECT_FALSE(m_core.EnterFolder("EBOOT.BIN")); // files do nothing
    m_core.CmdUp();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Rows(), kRoot);
    EXPECT_TRUE(m_core.IsEnabled(CoreCommand::Back));
    m_core.CmdBack();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_core.CurrentDir(), "/PSP_GAME");
}

TEST_F(CoreTest, ACommandWhileBusyGetsTheBusyMessage)
{
    ASSERT_TRUE(Open(MakeImage()));
    m_core.CmdRefresh();
    // No gate is needed to keep the core busy. The calls that finish a job wait in the view's
    // queue until the test runs them, so the core still counts as busy however fast the worker
    // was.
    ASSERT_TRUE(m_core.IsBusy());
    m_core.CmdUp();
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    EXPECT_EQ(m_view.m_messages[0].m_kind, CoreBoxKind::Hint);
    EXPECT_EQ(m_view.m_messages[0].m_strText, m_core.Text(kUiTextBusyMessage));
    // A listing takes no Cancel: closing waits for it without a question, then closes.
    EXPECT_FALSE(m_core.QueryClose());
    EXPECT_TRUE(m_core.IsClosing());
    EXPECT_TRUE(m_query.m_questions.empty());
    EXPECT_EQ(m_view.m_nCloses, 0);
    ASSERT_TRUE(WaitIdle());
    // The size is still 1, the busy hint from before: closing adds no message of its own.
    EXPECT_EQ(m_view.m_messages.size(), 1u);
    EXPECT_EQ(m_view.m_nCloses, 1);
    EXPECT_TRUE(m_core.QueryClose());
}

// The worker of the next job waits at its start until the test lets it go (at the latest when
// the gate goes).
class CJobGate
{
public:
    explicit CJobGate(CWindowCore& a_core)
    {
        // The hook holds its own share of the flag, not a pointer to the gate. It may stay in the
        // core after the gate is gone, and by then the flag is set, so later jobs pass without
        // waiting.
        a_core.m_beforeRun = [pOpen = m_pOpen](CJobProgress&)
        {
            while (!*pOpen)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
    }
    ~CJobGate() { Open(); }
    // A copy would share the flag, and its destructor would open the gate while the first gate is
    // still meant to hold it shut.
    CJobGate(const CJobGate&) = delete;
    CJobGate& operator=(const CJobGate&) = delete;
    void Open() { *m_pOpen = true; }

private:
    // The flag goes from false to true and not back, so one gate serves one hold; a test that must
    // stop another job makes a new gate.
    std::shared_ptr<std::atomic<bool>> m_pOpen = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(CoreTest, ClosingDuringATaskAsksNoLetsItFinishYesUndoesItAndCloses)
{
    const std::string strImage = MakeImage();
    ASSERT_TRUE(Open(strImage));
    const std::string strNew = m_dir.File("new.bin");
    WriteWholeFile(strNew, PatternBytes(4 * 1024 * 1024, 5));

    // No: the task goes on and its change is made; the window stays.
    {
        // Holding the worker at its start makes sure that the task is still unfinished when
        // QueryClose runs. The gate's block also ends before the hook is cleared, so a failed
        // ASSERT inside it opens the gate on the way out.
        CJobGate gate(m_core);
        m_query.m_picks.push_back(U16(strNew));
        m_core.CmdReplace("A.BIN");
        ASSERT_TRUE(m_core.IsBusy());
        // The first value is the button pressed, the second the tick for not asking again. The
        // answer must be queued before QueryClose, which asks at once.
        m_query.m_answers.push_back({kCoreAnswerNo, false});
        EXPECT_FALSE(m_core.QueryClose());
        ASSERT_EQ(m_query.m_questions.size(), 1u);
        EXPECT_EQ(m_query.m_questions[0].m_strText, m_core.Text(kUiTextAskStopAndClose));
        EXPECT_EQ(m_query.m_questions[0].m_uButtons, kCoreAnswerYes | kCoreAnswerNo);
        // No must leave the running job alone: neither a cancel request nor a pending close may
        // remain from the question.
        EXPECT_FALSE(m_core.Progress().m_bCancelRequested);
        EXPECT_FALSE(m_core.IsClosing());
        gate.Open();
        ASSERT_TRUE(WaitIdle());
    }
    m_core.m_beforeRun = nullptr;
    EXPECT_TRUE(m_view.m_messages.empty());
    EXPECT_EQ(m_view.m_nCloses, 0);
    IsoEntryInfo info{};
    ASSERT_TRUE(m_core.Iso().GetEntryInfo(info, "", "A.BIN"));
    // A.BIN had 5000 bytes, so 4,194,304 proves that the replacement was carried through after the
    // No.
    EXPECT_EQ(info.m_uDataLen, 4u * 1024 * 1024);

    // Yes, for each kind of writing task: Cancel through its usual path, the image as it was
    // once the task has ended, then the window closes, with no box about the cancellation.
    const std::string strAdded = m_dir.File("ADDED.BIN");
    WriteWholeFile(strAdded, PatternBytes(3 * 1024 * 1024, 6));
    const std::string strOther = m_dir.File("other.bin");
    WriteWholeFile(strOther, PatternBytes(2 * 1024 * 1024, 7));
    // Each entry starts one kind of writing command and queues the picks or numbers that command
    // asks for. The lambdas capture by reference, which holds because they run inside this test
    // while its paths exist. A new kind of writing task can be added as another entry.
    const std::pair<const char*, std::function<void()>> tasks[] = {
        {"replace",
         [&]
         {
             m_query.m_picks.push_back(U16(strOther));
             m_core.CmdReplace("A.BIN");
         }},
        {"expand",
         [&]
         {
             // The number is in blocks: 3000 of them would add 6,144,000 bytes, so an expansion
             // left half undone would show in the comparison of the file.
             m_query.m_numbers.push_back(3000);
             m_core.CmdExpand();
         }},
        {"drop", [&] { m_core.CmdDrop({U16(strAdded)}, "PSP_GAME"); }},
    };
    for (const auto& [pszTask, start] : tasks)
    {
        SCOPED_TRACE(pszTask);
        // The close count and the questions start afresh for each task, as one of each is expected
        // per pass. The messages are not cleared: they must stay empty through all the passes.
        m_view.m_nCloses = 0;
        m_query.m_questions.clear();
        // Taken anew for each task, since the first part of the test has already changed the image
        // and each pass must return to its own starting point.
        const std::vector<uint8_t> before = ReadWholeFile(strImage);
        {
            CJobGate gate(m_core);
            start();
            ASSERT_TRUE(m_core.IsBusy());
            m_query.m_answers.push_back({kCoreAnswerYes, false});
            EXPECT_FALSE(m_core.QueryClose());
            // The request is visible while the worker is still held, so the Yes itself made it and
            // not the end of the job. When the gate opens, the task starts with Cancel already
            // asked for.
            EXPECT_TRUE(m_core.Progress().m_bCancelRequested);
            EXPECT_TRUE(m_core.IsClosing());
            // Closing again while it ends asks nothing more.
            EXPECT_FALSE(m_core.QueryClose());
            EXPECT_EQ(m_query.m_questions.size(), 1u);
            EXPECT_EQ(m_view.m_nCloses, 0);
            gate.Open();
            ASSERT_TRUE(WaitIdle());
        }
        m_core.m_beforeRun = nullptr;
        EXPECT_EQ(m_view.m_nCloses, 1);
        // CloseWindow merely counts in this view, so the core lives on after it. The closing state
        // must be gone by then, or the next pass could not start its task.
        EXPECT_FALSE(m_core.IsClosing());
        EXPECT_TRUE(m_view.m_messages.empty()) << U8(m_view.m_messages[0].m_strText);
        EXPECT_TRUE(m_core.QueryClose());
        EXPECT_TRUE(ReadWholeFile(strImage) == before);
    }
}

TEST_F(CoreTest, ACancelledReplaceIsUndoneSaysSoAndTheListStays)
{
    const std::string strImage = MakeImage();
    ASSERT_TRUE(Open(strImage));
    const std::vector<uint8_t> before = ReadWholeFile(strImage);
    const std::string strNew = m_dir.File("new.bin");
    WriteWholeFile(strNew, PatternBytes(4 * 1024 * 1024, 5));

    // The hook asks for Cancel before the job's work begins, so the outcome does not depend on how
    // fast the copy runs.
    m_core.m_beforeRun = [](CJobProgress& a_progress) { a_progress.RequestCancel(); };
    m_query.m_picks.push_back(U16(strNew));
    m_core.CmdReplace("A.BIN");
    ASSERT_TRUE(WaitIdle());
    m_core.m_beforeRun = nullptr;

    // Comparing whole files covers the length too: room gained for the 4 MiB file must be given
    // back along with the old bytes and directory data.
    EXPECT_EQ(ReadWholeFile(strImage), before);
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    // Cancel is what the user asked for: a hint, not an error.
    EXPECT_EQ(m_view.m_messages[0].m_kind, CoreBoxKind::Hint);
    EXPECT_TRUE(m_core.Iso().IsImageOpen());
    EXPECT_EQ(Rows(), kRoot);
    // The information box must hold its figures after the undo, not stay blank as it does between
    // an open and the count.
    EXPECT_NE(U8(m_core.InfoText()), "");
}

TEST_F(CoreTest, AReplaceCountsEveryBlockItMoves)
{
    const std::string strImage = MakeImage();
    ASSERT_TRUE(Open(strImage));
    const std::string strNew = m_dir.File("new.bin");
    // Five bytes past a block boundary, so that rounding matters: 3 MiB are 1536 blocks, and the
    // rest takes one more. The total must be (3,145,733 + 2047) / 2048 = 1537.
    const std::vector<uint8_t> content = PatternBytes(3 * 1024 * 1024 + 5, 6);
    WriteWholeFile(strNew, content);
    m_query.m_picks.push_back(U16(strNew));
    m_core.CmdReplace("A.BIN");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_view.m_messages.empty());
    const CoreProgress progress = m_core.Progress();
    EXPECT_EQ(progress.m_uTotal, (content.size() + 2047) / 2048);
    // The total alone would pass with a count that stops early; done must reach it exactly when
    // the job ends.
    EXPECT_EQ(progress.m_uDone, progress.m_uTotal);
    IsoEntryInfo info{};
    ASSERT_TRUE(m_core.Iso().GetEntryInfo(info, "", "A.BIN"));
    EXPECT_EQ(info.m_uDataLen, content.size());
}

// What counts is the size of the file being replaced, not of the new one: BIG.BIN holds 9 MiB,
// while small.bin has 100 bytes and still brings up the question.
TEST_F(CoreTest, ALargeFileIsReplacedOnlyAfterAQuestion)
{
    const std::string strImage = MakeImage();
    ASSERT_TRUE(Open(strImage));
    const std::vector<uint8_t> before = ReadWholeFile(strImage);
    const std::string strNew = m_dir.File("small.bin");
    WriteWholeFile(strNew, PatternBytes(100, 7));

    m_query.m_picks.push_back(U16(strNew));
    m_query.m_answers.push_back({kCoreAnswerNo, false});
    m_core.CmdReplace("BIG.BIN");
    // The question comes before any job is started, so after a No there is nothing to wait for and
    // the file can be compared at once.
    EXPECT_FALSE(m_core.IsBusy());
    ASSERT_EQ(m_query.m_questions.size(), 1u);
    EXPECT_TRUE(m_query.m_questions[0].m_bOfferDontAsk);
    EXPECT_NE(U8(m_query.m_questions[0].m_strText).find("BIG.BIN"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(strImage), before);

    // Each command used up its scripted pick, even the refused one, so the same path is queued
    // again.
    m_query.m_picks.push_back(U16(strNew));
    // True ticks the box for not asking again. This is the answer that the last replace in this
    // test relies on.
    m_query.m_answers.push_back({kCoreAnswerYes, true});
    m_core.CmdReplace("BIG.BIN");
    ASSERT_TRUE(WaitIdle());
    EXPECT_NE(ReadWholeFile(strImage), before);

    // "Don't ask again" holds: the next large replace asks nothing (A.BIN is small anyway,
    // so grow it first and replace it again).
    const std::string strBig = m_dir.File("big.bin");
    WriteWholeFile(strBig, PatternBytes(9 * 1024 * 1024, 8));
    m_query.m_picks.push_back(U16(strBig));
    m_core.CmdReplace("A.BIN");
    ASSERT_TRUE(WaitIdle());
    m_query.m_picks.push_back(U16(strNew));
    m_core.CmdReplace("A.BIN");
    ASSERT_TRUE(WaitIdle());
    // Four replaces ran and two asked. Growing A.BIN from 5000 bytes is not a large replace, and
    // the last one, over 9 MiB, is covered by the tick. Had it asked, the question would have been
    // recorded here as a third, even with no answer scripted.
    EXPECT_EQ(m_query.m_questions.size(), 2u);
}

TEST_F(CoreTest, AnOffsetOrAGrowthOutOfRangeIsRefusedWithTheRangeNotClamped)
{
    const std::string strImage = MakeImage();
    ASSERT_TRUE(Open(strImage));
    const std::vector<uint8_t> before = ReadWholeFile(strImage);
    const std::string strPart = m_dir.File("part.bin");
    WriteWholeFile(strPart, PatternBytes(10, 4));

    // A.BIN holds 5000 bytes: the box offers 0 to 5000 and says so.
    m_query.m_picks.push_back(U16(strPart));
    // One past the end. The offset 5000 itself is within the range, as it means writing directly
    // behind the last byte.
    m_query.m_numbers.push_back(5001);
    m_core.CmdImportAtOffset("A.BIN");
    EXPECT_FALSE(m_core.IsBusy());
    ASSERT_EQ(m_query.m_numberQuestions.size(), 1u);
    // The reference points into a vector that grows with the next number question, so it is read
    // before CmdExpand and not after. The second question is reached by its index instead.
    const CoreNumberQuestion& question = m_query.m_numberQuestions[0];
    EXPECT_EQ(question.m_uMax, 5000u);
    EXPECT_NE(U8(question.m_strPrompt).find("5000"), std::string::npos);
    EXPECT_EQ(question.m_strOutOfRange, m_core.Format(kUiTextNumberOutOfRange, {5000}));
    // A view that hands back a value above the range gets it refused with that text.
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    EXPECT_EQ(m_view.m_messages[0].m_strText, question.m_strOutOfRange);
    EXPECT_EQ(ReadWholeFile(strImage), before);

    IsoSpaceStats space;
    ASSERT_TRUE(m_core.Iso().GetSpaceStats(space));
    // One more than the image may grow, the total being limited to 0x7FFFFFFF blocks. With 6000
    // blocks the largest growth is 2,147,477,647 and this gives 2,147,477,648. Clamped instead of
    // refused, it would start a huge expansion.
    m_query.m_numbers.push_back(0x7FFFFFFFu - space.m_uTotalBlocks + 1);
    m_core.CmdExpand();
    EXPECT_FALSE(m_core.IsBusy());
    ASSERT_EQ(m_view.m_messages.size(), 2u);
    EXPECT_EQ(m_view.m_messages[1].m_strText, m_query.m_numberQuestions[1].m_strOutOfRange);
    EXPECT_EQ(ReadWholeFile(strImage), before);

    // The rule the views' boxes apply to what is typed.
    EXPECT_EQ(ParseBoxNumber(u" 100 ", false, 100), 100u);
    EXPECT_EQ(ParseBoxNumber(u"101", false, 100), std::nullopt);
    EXPECT_EQ(ParseBoxNumber(u"0x1F", true, 100), 31u);
    EXPECT_EQ(ParseBoxNumber(u"1F", false, 100), std::nullopt);
    EXPECT_EQ(ParseBoxNumber(u"", false, 100), std::nullopt);
    // Nine hex digits need 36 bits. The parser must notice that before the value is cut to 32
    // bits, where it would become 0xFFFFFFFF and pass as the largest number allowed.
    EXPECT_EQ(ParseBoxNumber(u"FFFFFFFFF", true, 0xFFFFFFFFu), std::nullopt);
}

TEST_F(CoreTest, ACancelledExportIsAHintAndAFinishedOneSaysSo)
{
    ASSERT_TRUE(Open(MakeImage()));
    const std::string strOut = m_dir.File("out");
    // The picker's answer stands for a folder the user chose, so it is made on the disk first.
    // BIG.BIN then lands directly in it under its own name.
    std::filesystem::create_directories(zuna_test::DiskPath(strOut));
    m_query.m_picks.push_back(U16(strOut));
    m_core.CmdExport({"BIG.BIN"});
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{U8(m_core.Text(kUiTextExportDone))});
    EXPECT_EQ(ReadWholeFile(strOut + "/BIG.BIN"), PatternBytes(9 * 1024 * 1024, 2));

    m_view.m_messages.clear();
    // Set after the first export has ended, since the hook applies to each job that starts while
    // it is in place.
    m_core.m_beforeRun = [](CJobProgress& a_progress) { a_progress.RequestCancel(); };
    m_query.m_picks.push_back(U16(strOut));
    m_core.CmdExport({"A.BIN"});
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    EXPECT_EQ(m_view.m_messages[0].m_kind, CoreBoxKind::Hint);
    EXPECT_EQ(m_view.m_messages[0].m_strText, m_core.Text(kUiTextExportCancelled));
    EXPECT_EQ(Rows(), kRoot);
}

TEST_F(CoreTest, ExportingAFolderThatIsOnTheDiskAsksWhetherToExportIntoIt)
{
    ASSERT_TRUE(Open(MakeImage()));
    const std::string strOut = m_dir.File("out");
    // The disk is prepared with both kinds of clash: a folder of the same name holding a file the
    // image lacks, and a 10-byte A.BIN that cannot be mistaken for the image's 5000 bytes.
    std::filesystem::create_directories(zuna_test::DiskPath(strOut + "/PSP_GAME"));
    WriteWholeFile(strOut + "/PSP_GAME/MINE.TXT", PatternBytes(10, 9));
    WriteWholeFile(strOut + "/A.BIN", PatternBytes(10, 9));
    m_query.m_picks.push_back(U16(strOut));
    // Answers are taken in the order the questions come, which follows the selection: Yes goes to
    // the folder PSP_GAME, No to the file A.BIN. Swapping the names in the export would swap the
    // answers.
    m_query.m_answers.push_back({kCoreAnswerYes, false});
    m_query.m_answers.push_back({kCoreAnswerNo, false});
    m_core.CmdExport({"PSP_GAME", "A.BIN"});
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_query.m_questions.size(), 2u);
    EXPECT_EQ(m_query.m_questions[0].m_strText,
              m_core.Format(kUiTextAskMergeFolder, {U16(strOut + "/PSP_GAME")}));
    EXPECT_EQ(m_query.m_questions[1].m_strText,
              m_core.Format(kUiTextAskReplace, {U16(strOut + "/A.BIN")}));
    // It did what it said: the folder's file joined the one there, the file was kept.
    EXPECT_EQ(ReadWholeFile(strOut + "/PSP_GAME/EBOOT.BIN"), PatternBytes(3000, 3));
    EXPECT_EQ(ReadWholeFile(strOut + "/PSP_GAME/MINE.TXT"), PatternBytes(10, 9));
    EXPECT_EQ(ReadWholeFile(strOut + "/A.BIN"), PatternBytes(10, 9));
}

// Names Windows keeps for devices are exported under a safe name, and the finished message
// says which: the first notes in its text, and with many, a line saying how many more and all
// of them behind Details.
TEST_F(CoreTest, AnExportTellsItsNotes)
{
    zuna_test::IsoBuilder builder;
    builder.m_pvd.m_strVolumeId = "DEVICES";
    builder.m_pvd.m_uFileStructureVersion = 1;
    builder.AddFile(zuna_test::IsoBuilder::kRoot, "AUX.BIN", PatternBytes(100, 1));
    const auto dir = builder.AddDir(zuna_test::IsoBuilder::kRoot, "DEV");
    // Twelve names in sorted order. The expected texts below are built by walking this vector, so
    // its order must be the order in which the export reports its notes.
    const std::vector<std::string> devices = {"COM1.BIN", "COM2.BIN", "COM3.BIN", "COM4.BIN",
                                              "COM5.BIN", "COM6.BIN", "COM7.BIN", "COM8.BIN",
                                              "COM9.BIN", "LPT1.BIN", "LPT2.BIN", "NUL.BIN"};
    for (const std::string& strName : devices)
        builder.AddFile(dir, strName, PatternBytes(10, 2));
    // An ordinary name among the devices: it keeps its name on the disk and must add no note, or
    // the count of further notes would be one too high.
    builder.AddFile(dir, "PLAIN.BIN", PatternBytes(10, 3));
    builder.Build();
    const std::string strImage = m_dir.File("devices.iso");
    builder.WriteTo(strImage);
    ASSERT_TRUE(Open(strImage));
    const std::string strOut = m_dir.File("out");
    std::filesystem::create_directories(zuna_test::DiskPath(strOut));

    // One name: its note after the finished sentence, nothing behind Details.
    m_query.m_picks.push_back(U16(strOut));
    m_core.CmdExport({"AUX.BIN"});
    ASSERT_TRUE(WaitIdle());
    // The note is built by the same call with the path in the image and the name on the disk, so
    // the test fixes which names are reported and leaves the wording to the operations.
    const std::u16string strAux = m_core.Iso().DiskNameNote("/AUX.BIN", "_AUX.BIN");
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    EXPECT_EQ(m_view.m_messages[0].m_kind, CoreBoxKind::Plain);
    EXPECT_EQ(m_view.m_messages[0].m_strText,
              m_core.Text(kUiTextExportDone) + u"\r\n\r\n" + strAux);
    EXPECT_TRUE(m_view.m_messages[0].m_strDetails.empty());
    EXPECT_EQ(ReadWholeFile(strOut + "/_AUX.BIN"), PatternBytes(100, 1));

    // A folder with more notes than the text shows.
    m_view.m_messages.clear();
    m_query.m_picks.push_back(U16(strOut));
    m_core.CmdExport({"DEV"});
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    const CoreMessage& message = m_view.m_messages[0];
    // This text ends in one line break and each note adds another before itself, which leaves an
    // empty line between the finished sentence and the first note.
    std::u16string strShown = m_core.Text(kUiTextExportDone) + u"\r\n";
    std::u16string strAll;
    for (size_t i = 0; i < devices.size(); ++i)
    {
        const std::u16string strNote =
            m_core.Iso().DiskNameNote("/DEV/" + devices[i], "_" + devices[i]);
        // The loop builds two texts from the same notes. The message gets the first kShownNotes,
        // and Details gets all twelve, with breaks between the notes but none before the first.
        if (i < CWindowCore::kShownNotes)
            strShown += u"\r\n" + strNote;
        strAll += (i == 0 ? u"" : u"\r\n") + strNote;
    }
    strShown +=
        u"\r\n" + m_core.Format(kUiTextMoreNotes,
                                {static_cast<int>(devices.size() - CWindowCore::kShownNotes)});
    EXPECT_EQ(message.m_strText, strShown);
    EXPECT_EQ(message.m_strDetails, strAll);
    // Notes alone would not prove the export, so each file is also read back under its name with
    // the underscore in front.
    for (const std::string& strName : devices)
        EXPECT_EQ(ReadWholeFile(strOut + "/DEV/_" + strName), PatternBytes(10, 2)) << strName;
    EXPECT_EQ(ReadWholeFile(strOut + "/DEV/PLAIN.BIN"), PatternBytes(10, 3));
}

TEST_F(CoreTest, DropsGoIntoTheFolderRowAndAReadOnlyImageRefusesThem)
{
    const std::string strImage = MakeImage();
    const std::string strFile = m_dir.File("NEW.BIN");
    WriteWholeFile(strFile, PatternBytes(2500, 4));
    ASSERT_TRUE(Open(strImage));
    // The second argument names the folder row under the pointer. Without it, as in the drop
    // further down, no row is named; here the file must go into PSP_GAME though the list shows the
    // root.
    m_core.CmdDrop({U16(strFile)}, "PSP_GAME");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_view.m_messages.empty());
    EXPECT_EQ(Rows(), kRoot); // the current folder is unchanged
    IsoEntryInfo info{};
    EXPECT_TRUE(m_core.Iso().GetEntryInfo(info, "/PSP_GAME", "NEW.BIN"));

    // Opened for reading only.
    ASSERT_TRUE(m_core.OpenImage(U16(strImage), false));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_core.State().m_image, CoreImageState::ReadOnly);
    const std::vector<uint8_t> before = ReadWholeFile(strImage);
    // The refusal comes before any job: the core is not busy afterwards, and the message is there
    // without a wait.
    m_core.CmdDrop({U16(strFile)});
    EXPECT_FALSE(m_core.IsBusy());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{U8(m_core.Text(kUiTextDropReadOnly))});
    EXPECT_EQ(ReadWholeFile(strImage), before);
}

TEST_F(CoreTest, NewFolderAsksANameAndMakesItInUpperCaseInTheCurrentFolder)
{
    const std::string strImage = MakeImage();
    ASSERT_TRUE(Open(strImage));
    ASSERT_TRUE(m_core.EnterFolder("PSP_GAME"));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(m_core.IsEnabled(CoreCommand::NewFolder));

    // Cancelled at the name: nothing is asked further, nothing written.
    const std::vector<uint8_t> before = ReadWholeFile(strImage);
    // No text is scripted, so the name box is cancelled. Its title is recorded all the same, which
    // shows that the box did open.
    m_core.CmdNewFolder();
    EXPECT_FALSE(m_core.IsBusy());
    EXPECT_EQ(m_query.m_textTitles, std::vector<std::u16string>{m_core.Text(kUiTextMenuNewFolder)});
    EXPECT_EQ(ReadWholeFile(strImage), before);

    m_query.m_texts.push_back(u"saves");
    m_core.CmdNewFolder();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"D:SAVES", "F:EBOOT.BIN"}));
    EXPECT_EQ(U8(m_core.PathText()), "/PSP_GAME");

    // A name that is taken: an error box that names it, the image as it was.
    const std::vector<uint8_t> made = ReadWholeFile(strImage);
    // Mixed case on purpose: the name must be put into upper case before it is compared with those
    // there, or Eboot.bin would seem free beside EBOOT.BIN.
    m_query.m_texts.push_back(u"Eboot.bin");
    m_core.CmdNewFolder();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    EXPECT_EQ(m_view.m_messages[0].m_kind, CoreBoxKind::Error);
    EXPECT_EQ(U8(m_view.m_messages[0].m_strText),
              U8(ZunaFormat(m_core.Iso().GetMessageText(kOpsMsgNameExists), {"EBOOT.BIN"})));
    EXPECT_TRUE(m_core.Iso().IsImageOpen());
    EXPECT_EQ(ReadWholeFile(strImage), made);
}

TEST_F(CoreTest, DeleteAsksFirstAndRenameOffersTheNameThenBothRunAsJobs)
{
    const std::string strImage = MakeImage();
    ASSERT_TRUE(Open(strImage));
    ASSERT_TRUE(m_core.IsEnabled(CoreCommand::Delete, m_core.SelectionOf({"A.BIN"})));
    ASSERT_FALSE(m_core.IsEnabled(CoreCommand::Delete, m_core.SelectionOf({})));

    // No to the question, or a cancelled name box: nothing written.
    const std::vector<uint8_t> before = ReadWholeFile(strImage);
    m_query.m_answers.push_back({kCoreAnswerNo, false});
    m_core.CmdDelete({"A.BIN", "PSP_GAME"});
    EXPECT_FALSE(m_core.IsBusy());
    ASSERT_EQ(m_query.m_questions.size(), 1u);
    // Both entries must be named by their full paths, one on each line, in the order they were
    // selected, so the user sees all that would go.
    EXPECT_EQ(U8(m_query.m_questions[0].m_strText),
              U8(m_core.Format(kUiTextAskDelete, {u"/A.BIN\r\n/PSP_GAME"})));
    // The script for text boxes is empty, so this rename is cancelled after the box has offered
    // the present name.
    m_core.CmdRename("A.BIN");
    EXPECT_FALSE(m_core.IsBusy());
    EXPECT_EQ(m_query.m_textValues, std::vector<std::u16string>{u"A.BIN"});
    EXPECT_EQ(ReadWholeFile(strImage), before);

    // Yes: a folder goes with everything in it, and the list follows.
    m_query.m_answers.push_back({kCoreAnswerYes, false});
    m_core.CmdDelete({"PSP_GAME"});
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"F:A.BIN", "F:BIG.BIN"}));
    m_query.m_texts.push_back(u"renamed.bin");
    m_core.CmdRename("A.BIN");
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>());
    // The list is sorted anew after the job: A.BIN stood before BIG.BIN, and as RENAMED.BIN it
    // comes after it.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"F:BIG.BIN", "F:RENAMED.BIN"}));

    // A name that is taken: an error box that names it, the image as it was.
    const std::vector<uint8_t> renamed = ReadWholeFile(strImage);
    m_query.m_texts.push_back(u"big.bin");
    m_core.CmdRename("RENAMED.BIN");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    EXPECT_EQ(m_view.m_messages[0].m_kind, CoreBoxKind::Error);
    EXPECT_EQ(U8(m_view.m_messages[0].m_strText),
              U8(ZunaFormat(m_core.Iso().GetMessageText(kOpsMsgNameExists), {"BIG.BIN"})));
    EXPECT_EQ(ReadWholeFile(strImage), renamed);
}

TEST_F(CoreTest, PatchesAreMadeAndAppliedAsJobs)
{
    // MakeImage gives the same content each time. Once mod.iso is changed, base and target still
    // match, so a patch made from base to mod can be applied to the target.
    const std::string strBase = MakeImage("base.iso");
    const std::string strMod = MakeImage("mod.iso");
    const std::string strTarget = MakeImage("target.iso");
    const std::string strNew = m_dir.File("EBOOT.BIN");
    // Twice the 3000 bytes of the old EBOOT.BIN, so the length read at the end tells the patched
    // file from the unpatched one.
    WriteWholeFile(strNew, PatternBytes(6000, 11));
    ASSERT_TRUE(Open(strMod));
    ASSERT_TRUE(m_core.EnterFolder("PSP_GAME"));
    ASSERT_TRUE(WaitIdle());
    m_query.m_picks.push_back(U16(strNew));
    m_core.CmdReplace("EBOOT.BIN");
    ASSERT_TRUE(WaitIdle());

    const std::string strPatch = m_dir.File("fix.zifp");
    // Two pickers open in turn: the first pick is the base image, the second the patch file to
    // write. The modified image is the one open in the core.
    m_query.m_picks.push_back(U16(strBase));
    m_query.m_picks.push_back(U16(strPatch));
    m_query.m_answers.push_back({kCoreAnswerYes, false});
    m_core.CmdCreatePatch();
    EXPECT_TRUE(m_core.IsBusy()); // the window goes on answering meanwhile
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{U8(m_core.Text(kUiTextPatchCreated))});
    EXPECT_GT(m_core.Progress().m_uDone, 0u);

    m_view.m_messages.clear();
    ASSERT_TRUE(Open(strTarget));
    m_query.m_picks.push_back(U16(strPatch));
    m_core.CmdApplyPatch();
    EXPECT_TRUE(m_core.IsBusy());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{U8(m_core.Text(kUiTextPatchApplied))});
    // A second reader, apart from m_core, opens the target from the disk, so the check rests on
    // what was written and not on what the core still holds in memory.
    CIsoOperations reader;
    ASSERT_TRUE(m_core.OpenImage(U16(strBase))); // lets go of the target
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(reader.OpenImage(U16(strTarget).c_str(), 0, kIsoKindUmd));
    IsoEntryInfo info{};
    ASSERT_TRUE(reader.GetEntryInfo(info, "/PSP_GAME", "EBOOT.BIN"));
    EXPECT_EQ(info.m_uDataLen, 6000u);
}

TEST_F(CoreTest, APatchThatCannotBeMadeSaysWhyAndDetailsNameCommandImagesReason)
{
    // A folder EXTRA in the modified image where the base has a file of that name: no patch
    // turns the one into the other.
    const std::string strBase = MakeImage("base.iso");
    const std::string strMod = MakeImage("mod.iso");
    {
        // The block ends the use of base.iso before the core reads it for the patch: the object
        // that wrote to it is destroyed here.
        CIsoOperations base;
        ASSERT_TRUE(base.OpenImage(U16(strBase).c_str(), 1, kIsoKindUmd));
        const std::string strDisk = m_dir.File("EXTRA");
        WriteWholeFile(strDisk, PatternBytes(100, 1));
        int32_t nModified = 0;
        ASSERT_TRUE(base.Import(&nModified, U16(strDisk).c_str(), "/PSP_GAME"));
    }
    ASSERT_TRUE(Open(strMod));
    ASSERT_TRUE(m_core.EnterFolder("PSP_GAME"));
    ASSERT_TRUE(WaitIdle());
    // New folders get their names in upper case, so this becomes EXTRA and meets the file of that
    // name in the base.
    m_query.m_texts.push_back(u"extra");
    m_core.CmdNewFolder();
    ASSERT_TRUE(WaitIdle());

    const std::string strPatch = m_dir.File("fix.zifp");
    m_query.m_picks.push_back(U16(strBase));
    m_query.m_picks.push_back(U16(strPatch));
    m_query.m_answers.push_back({kCoreAnswerNo, false});
    m_core.CmdCreatePatch();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    const CoreMessage& message = m_view.m_messages[0];
    // The path in the reason tells the user which entry stopped the patch. The same text is
    // expected twice, in the message and at the end of Details.
    const std::u16string strReason =
        ZunaFormat(m_core.Iso().GetMessageText(kOpsMsgPatchFolderIsFile), {"/PSP_GAME/EXTRA"});
    EXPECT_EQ(U8(message.m_strText),
              U8(m_core.Format(kUiTextPatchCreateFailed, {strReason})));
    // The Details: the command, the image, the base, the reason, in that order.
    const std::string strDetails = U8(message.m_strDetails);
    const std::vector<std::string> parts = {
        U8(m_core.Format(kUiTextDetailOperation, {m_core.Text(kUiTextCreatePatch)})),
        U8(m_core.Format(kUiTextDetailImage, {U16(strMod)})),
        U8(m_core.Format(kUiTextDetailItem, {U16(strBase)})),
        U8(m_core.Text(kUiTextDetailReason)) + "\r\n" + U8(strReason)};
    // Each search starts behind the part found before it, so the loop checks the order as well as
    // the presence. A part that stands too early is not found and fails the test.
    size_t nAt = 0;
    for (const std::string& strPart : parts)
    {
        const size_t nFound = strDetails.find(strPart, nAt);
        ASSERT_NE(nFound, std::string::npos) << strPart << "\nin\n" << strDetails;
        nAt = nFound + strPart.size();
    }
    // A patch that could not be made must leave no file behind that might be taken for a finished
    // one.
    EXPECT_FALSE(std::filesystem::exists(strPatch));
}

TEST_F(CoreTest, FailureDetailsNameTheCommandImageFileReasonThenTheSourceLine)
{
    const std::string strImage = MakeImage();
    ASSERT_TRUE(Open(strImage));
    // Writing past the end of A.BIN (5000 bytes, BIG.BIN right after it) from offset 2000
    // needs more blocks than it has: the engine refuses to move a file written at an offset.
    const std::string strPart = m_dir.File("part.bin");
    // The write would end at 2000 + 8000 = 10,000 bytes, which takes 5 blocks of 2048, while the
    // 5000 bytes of A.BIN have 3.
    WriteWholeFile(strPart, PatternBytes(8000, 5));
    m_query.m_picks.push_back(U16(strPart));
    // Within the 0 to 5000 the number box allows, so the range check lets it through and the
    // failure comes from the job, which is what gives the message its Details.
    m_query.m_numbers.push_back(2000);
    m_core.CmdImportAtOffset("A.BIN");
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    const CoreMessage& message = m_view.m_messages[0];
    EXPECT_EQ(message.m_kind, CoreBoxKind::Error);
    const std::string strDetails = U8(message.m_strDetails);
    // The last two parts end at their labels: the source file and line number that follow change
    // whenever that code is edited, so the test asks just that they are given, and after the
    // reason.
    const std::vector<std::string> parts = {
        U8(m_core.Format(kUiTextDetailOperation, {m_core.Text(kUiTextMenuImportAtOffset)})),
        U8(m_core.Format(kUiTextDetailImage, {U16(strImage)})),
        U8(m_core.Format(kUiTextDetailItem, {u"/A.BIN"})),
        U8(m_core.Text(kUiTextDetailReason)) + "\r\n" + U8(message.m_strText),
        U8(m_core.Text(kUiTextDetailWhere)) + "\r\nfile: ",
        "\r\nline: "};
    size_t nAt = 0;
    for (const std::string& strPart : parts)
    {
        const size_t nFound = strDetails.find(strPart, nAt);
        ASSERT_NE(nFound, std::string::npos) << strPart << "\nin\n" << strDetails;
        nAt = nFound + strPart.size();
    }
}

TEST_F(CoreTest, CancellingAPatchLeavesTheImageAsItWas)
{
    const std::string strBase = MakeImage("base.iso");
    const std::string strMod = MakeImage("mod.iso");
    const std::string strNew = m_dir.File("A.BIN");
    // The new A.BIN takes 35 blocks in place of 3, so the patch has more to carry over than a few
    // changed bytes.
    WriteWholeFile(strNew, PatternBytes(70000, 12));
    ASSERT_TRUE(Open(strMod));
    m_query.m_picks.push_back(U16(strNew));
    m_core.CmdReplace("A.BIN");
    ASSERT_TRUE(WaitIdle());
    const std::string strPatch = m_dir.File("fix.zifp");
    m_query.m_picks.push_back(U16(strBase));
    m_query.m_picks.push_back(U16(strPatch));
    m_query.m_answers.push_back({kCoreAnswerNo, false});
    m_core.CmdCreatePatch();
    ASSERT_TRUE(WaitIdle());

    // The base is opened for applying the patch, since the patch was made against it. The snapshot
    // that follows is what the cancelled run must leave behind.
    ASSERT_TRUE(Open(strBase));
    const std::vector<uint8_t> before = ReadWholeFile(strBase);
    m_view.m_messages.clear();
    // Set this late on purpose: the hook acts on each job started while it is there, and earlier
    // it would also have cancelled the replace, the making of the patch or the open.
    m_core.m_beforeRun = [](CJobProgress& a_progress) { a_progress.RequestCancel(); };
    m_query.m_picks.push_back(U16(strPatch));
    m_core.CmdApplyPatch();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ReadWholeFile(strBase), before);
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    EXPECT_EQ(m_view.m_messages[0].m_kind, CoreBoxKind::Hint);
    // Undoing the patch must not cost the user the open image; it stays open for a further try.
    EXPECT_TRUE(m_core.Iso().IsImageOpen());
}
} // namespace
