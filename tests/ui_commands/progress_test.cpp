// Progress of the writing tasks: the bar shows the blocks moved as a share of those the task
// moves, with a Cancel button while the operation can be stopped; expand runs as a task.
#include "commands_fixture.h"

#include "operations/ops_messages.h"
#include "ui/main/ui_texts.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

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
