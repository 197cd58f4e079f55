// Progress of the writing tasks: the bar shows the blocks moved as a share of those the task
// moves, with a Cancel button while the operation can be stopped; expand runs as a task;
// closing the window during a task asks whether to stop it.
#include "commands_fixture.h"

#include "operations/ops_messages.h"
#include "ui/main/ui_texts.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
using zuna_test::PatternBytes;
using zuna_test::WriteWholeFile;

QProgressBar* Bar(const CZUNA_UMDDlg& a_dlg)
{
    return a_dlg.findChild<QProgressBar*>(kObjProgress);
}

// Processes events until a_fn holds or a_nMs have passed.
template <class Fn> bool WaitFor(Fn a_fn, int a_nMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!a_fn() && timer.elapsed() < a_nMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return a_fn();
}
} // namespace

TEST_F(CommandTest, ImportShowsThePercentageOfItsBlocksNotASweep)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::string strBig = m_dir.File("BIG.BIN");
    ASSERT_TRUE(WriteWholeFile(strBig, PatternBytes(4 << 20, 3)));

    std::vector<int> values;
    QObject::connect(Bar(m_dlg), &QProgressBar::valueChanged,
                     [&](int a_n) { values.push_back(a_n); });
    // The listing after the write waits at the gate: the write is done and the bar full.
    m_dlg.Hold();
    Select({});
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strBig));
    ASSERT_EQ(RightClick(3), 3);
    ASSERT_TRUE(m_dlg.IsBusy());
    EXPECT_TRUE(WaitFor([&] { return !values.empty() && values.back() == 100; }))
        << (values.empty() ? -1 : values.back());
    EXPECT_TRUE(Bar(m_dlg)->isTextVisible());
    EXPECT_EQ(Bar(m_dlg)->text().toStdString(), "100%");
    // Cancel stands beside the bar where the operations can stop.
    EXPECT_FALSE(m_dlg.findChild<QPushButton*>(kObjCancelTask)->isHidden());
    // The bar only went up.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));

    m_dlg.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Bar(m_dlg)->isHidden());
    EXPECT_TRUE(m_dlg.findChild<QPushButton*>(kObjCancelTask)->isHidden());
    EXPECT_TRUE(m_answers.m_messages.empty()) << MessageTexts()[0];
    EXPECT_EQ(ImageFile("/BIG.BIN"), PatternBytes(4 << 20, 3));
}

TEST_F(CommandTest, ExpandRunsAsATaskWithItsProgress)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const size_t nBefore = Image().size();

    m_dlg.Hold();
    m_answers.m_numberAnswers.push_back(5000u);
    m_dlg.findChild<QPushButton*>(kObjExpand)->click();
    // The click returns at once; the window stays responsive while the image grows.
    ASSERT_TRUE(m_dlg.IsBusy());
    EXPECT_FALSE(Bar(m_dlg)->isHidden());
    // The bar is full once the last block is written; the box follows the new listing.
    EXPECT_TRUE(WaitFor([&] { return Bar(m_dlg)->value() == 100; })) << Bar(m_dlg)->value();
    m_dlg.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"扩容成功"});
    EXPECT_EQ(Image().size(), nBefore + 5000u * 2048u);
    EXPECT_TRUE(m_dlg.IsImageWritable());
}

TEST_F(CommandTest, CancelledImportLeavesTheImageAsItWas)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::vector<uint8_t> before = Image();
    const std::string strBig = m_dir.File("HUGE.BIN");
    ASSERT_TRUE(WriteWholeFile(strBig, PatternBytes(256 << 20, 5)));

    // Cancel as soon as the first blocks have moved.
    QPushButton* pCancel = m_dlg.findChild<QPushButton*>(kObjCancelTask);
    QTimer clicker;
    clicker.setInterval(5);
    QObject::connect(&clicker, &QTimer::timeout,
                     [&]
                     {
                         if (!pCancel->isHidden() && pCancel->isEnabled() &&
                             Bar(m_dlg)->value() > 0)
                             pCancel->click();
                     });
    clicker.start();
    Select({});
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strBig));
    ASSERT_EQ(RightClick(3), 3);
    ASSERT_TRUE(WaitIdle(120000));
    clicker.stop();

    ASSERT_EQ(m_answers.m_messages.size(), 1u);
    EXPECT_NE(MessageTexts()[0].find(
                  Utf8(QString::fromUtf16(m_dlg.m_iso.GetMessageText(kOpsMsgCancelled)))),
              std::string::npos)
        << MessageTexts()[0];
    EXPECT_EQ(Image(), before);
    EXPECT_TRUE(m_dlg.IsImageWritable());
    EXPECT_FALSE(Record("/HUGE.BIN"));
}

TEST_F(CommandTest, ClosingDuringATaskAsksNoLetsItGoOnYesUndoesItAndCloses)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    m_dlg.show();
    Open(strImage);
    const std::vector<uint8_t> data = PatternBytes(4 << 20, 8);
    const std::string strNew = m_dir.File("new.bin");
    ASSERT_TRUE(WriteWholeFile(strNew, data));
    const std::string strOther = m_dir.File("other.bin");
    ASSERT_TRUE(WriteWholeFile(strOther, PatternBytes((2 << 20) + 3, 9)));

    // The next task's worker waits at its start until the test lets it go.
    std::shared_ptr<std::atomic<bool>> pGo;
    const auto startHeldReplace = [&](const std::string& a_strFile)
    {
        pGo = std::make_shared<std::atomic<bool>>(false);
        m_dlg.m_core.m_beforeRun = [pOpen = pGo](CJobProgress&)
        {
            while (!*pOpen)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        Select({"A.BIN"});
        m_answers.m_fileAnswers.push_back(QString::fromStdString(a_strFile));
        ASSERT_GE(RightClick(5), 0);
        ASSERT_TRUE(m_dlg.IsBusy());
    };
    const QString strAsk = m_dlg.UiText(kUiTextAskStopAndClose);

    // No: the task goes on to its end, and the window stays.
    startHeldReplace(strNew);
    m_answers.m_buttonAnswers.push_back(QMessageBox::No);
    m_dlg.setResult(-1);
    EXPECT_FALSE(m_dlg.close());
    ASSERT_EQ(m_answers.m_messages.size(), 1u);
    EXPECT_EQ(m_answers.m_messages[0].m_strText, strAsk);
    EXPECT_EQ(m_answers.m_messages[0].m_nButtons, QMessageBox::Yes | QMessageBox::No);
    *pGo = true;
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), -1);
    EXPECT_EQ(m_answers.m_messages.size(), 1u);
    EXPECT_EQ(ImageFile("/A.BIN"), data);

    // Yes: Cancel, the window waits for the task's end, the image is as it was, the window
    // closes with no box about the cancellation.
    const std::vector<uint8_t> before = Image();
    startHeldReplace(strOther);
    m_answers.m_buttonAnswers.push_back(QMessageBox::Yes);
    EXPECT_FALSE(m_dlg.close());
    EXPECT_TRUE(m_dlg.isVisible());
    EXPECT_TRUE(m_dlg.m_core.Progress().m_bCancelRequested);
    EXPECT_FALSE(m_dlg.close()); // asked once
    EXPECT_EQ(m_answers.m_messages.size(), 2u);
    *pGo = true;
    ASSERT_TRUE(WaitIdle());
    m_dlg.m_core.m_beforeRun = nullptr;
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
    EXPECT_EQ(m_answers.m_messages.size(), 2u) << MessageTexts().back();
    EXPECT_EQ(Image(), before);
}
