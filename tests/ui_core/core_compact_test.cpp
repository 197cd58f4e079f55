// The window's Compact command: it tells what a cut and moving files would gain, asks before
// moving (with the warning about games that read by sector number), and does what was chosen.
#include "core_fixture.h"

#include "ui/core/ui_texts.h"

using zuna_test::PatternBytes;
using zuna_test::ReadWholeFile;
using zuna_test::WriteWholeFile;

TEST_F(CoreTest, CompactAsksBeforeMovingAndDoesWhatWasChosen)
{
    const std::string strImage = MakeImage();
    ASSERT_TRUE(Open(strImage));
    // A.BIN replaced by a larger file moves to the free space at the end, leaving its old run
    // free before BIG.BIN.
    const std::string strLarger = m_dir.File("larger.bin");
    WriteWholeFile(strLarger, PatternBytes(20000, 9));
    m_query.m_picks.push_back(U16(strLarger));
    m_core.CmdReplace("A.BIN");
    ASSERT_TRUE(WaitIdle());
    m_view.m_messages.clear();
    const std::vector<uint8_t> replaced = ReadWholeFile(strImage);
    IsoEntryInfo big{};
    ASSERT_TRUE(m_core.Iso().GetEntryInfo(big, "", "BIG.BIN"));

    // Cancel changes nothing; the question names both sizes and warns about moving.
    m_query.m_answers.push_back({kCoreAnswerCancel, false});
    m_core.CmdCompact();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(m_query.m_questions.size(), 1u);
    EXPECT_EQ(m_query.m_questions[0].m_uButtons,
              kCoreAnswerYes | kCoreAnswerNo | kCoreAnswerCancel);
    const std::string strAsk = U8(m_query.m_questions[0].m_strText);
    EXPECT_NE(strAsk.find(std::to_string(replaced.size())), std::string::npos) << strAsk;
    EXPECT_TRUE(m_view.m_messages.empty());
    EXPECT_EQ(ReadWholeFile(strImage), replaced);

    // No: only the free blocks at the end go; no file moves.
    m_query.m_answers.push_back({kCoreAnswerNo, false});
    m_core.CmdCompact();
    ASSERT_TRUE(WaitIdle());
    const std::vector<uint8_t> cut = ReadWholeFile(strImage);
    ASSERT_LT(cut.size(), replaced.size());
    EXPECT_TRUE(std::equal(cut.begin() + 17 * 2048, cut.end(), replaced.begin() + 17 * 2048));
    ASSERT_EQ(m_view.m_messages.size(), 1u);
    EXPECT_EQ(m_view.m_messages[0].m_strText,
              m_core.Format(kUiTextCompactDone, {static_cast<long long>(replaced.size()),
                                                 static_cast<long long>(cut.size()), 0}));

    // Yes: BIG.BIN and the files after it move down over the free run, then the cut.
    m_view.m_messages.clear();
    m_query.m_answers.push_back({kCoreAnswerYes, false});
    m_core.CmdCompact();
    ASSERT_TRUE(WaitIdle());
    const std::vector<uint8_t> moved = ReadWholeFile(strImage);
    EXPECT_LT(moved.size(), cut.size());
    IsoEntryInfo now{};
    ASSERT_TRUE(m_core.Iso().GetEntryInfo(now, "", "BIG.BIN"));
    EXPECT_LT(now.m_uLba, big.m_uLba);
    std::vector<uint8_t> data;
    ASSERT_TRUE(m_core.Iso().ReadImageFile("", "BIG.BIN", 10u << 20, data));
    EXPECT_TRUE(data == PatternBytes(9 * 1024 * 1024, 2));
    ASSERT_TRUE(m_core.Iso().ReadImageFile("", "A.BIN", 10u << 20, data));
    EXPECT_TRUE(data == PatternBytes(20000, 9));
    EXPECT_EQ(m_view.m_messages.size(), 1u);

    // Nothing left to gain: said so, and no question.
    m_view.m_messages.clear();
    m_core.CmdCompact();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_query.m_questions.size(), 3u);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{U8(m_core.Text(kUiTextCompactNothing))});
    EXPECT_EQ(ReadWholeFile(strImage), moved);
}
