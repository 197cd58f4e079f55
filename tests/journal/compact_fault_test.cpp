// zuna-iso compact --move under the fault shim: every write, flush, close and truncation made to
// fail in turn, and the process killed at each write, at the cut and at the journal's removal.
// Whatever happens, the image ends (after the next open where a journal was left) byte for byte
// as before or as wholly compacted, and the run says which.
#include "journal_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zuna_test;

namespace
{
class CompactFaults : public ::testing::TestWithParam<SectorForm>
{
protected:
    void SetUp() override
    {
        // DATA.BIN replaced by a larger file moves to the free space at the end and leaves a
        // hole of 5 blocks: a compact moves UMD_DATA.BIN into it and DATA.BIN down over its
        // own old blocks, then cuts the image.
        ASSERT_TRUE(WriteWholeFile(m_strImage, SmallImage(GetParam())));
        std::filesystem::create_directories(m_dir.File("in"));
        const std::string strData = m_dir.File("in/DATA.BIN");
        ASSERT_TRUE(WriteWholeFile(strData, PatternBytes(30000, 40)));
        const FaultRun grow = Zuna({"import", m_strImage, strData, "--dir", "PSP_GAME/USRDIR"});
        ASSERT_EQ(grow.m_nStatus, 0) << grow.m_strOut;
        m_before = ReadWholeFile(m_strImage);
        const FaultRun clean = Zuna(m_args, "", &m_counts);
        ASSERT_EQ(clean.m_nStatus, 0) << clean.m_strOut;
        ASSERT_NE(clean.m_strOut.find("/PSP_GAME/USRDIR/DATA.BIN "), std::string::npos)
            << clean.m_strOut;
        m_after = ReadWholeFile(m_strImage);
        ASSERT_LT(m_after.size(), m_before.size());
        ASSERT_EQ(ImageTree(m_after, GetParam()), ImageTree(m_before, GetParam()));
        ASSERT_FALSE(FileExists(JournalOf(m_strImage)));
        ASSERT_GT(m_counts.m_nTruncates, 0);
    }

    // Runs the compact with the fault from the image as it was before; the image must end as
    // before or after, and the run must have said which.
    void RunAndCheck(const std::string& a_strFault)
    {
        ASSERT_TRUE(WriteWholeFile(m_strImage, m_before));
        const FaultRun r = Zuna(m_args, a_strFault);
        if (FileExists(JournalOf(m_strImage)))
        {
            EXPECT_EQ(OpenAndClose(m_strImage), "") << a_strFault;
        }
        EXPECT_FALSE(FileExists(JournalOf(m_strImage))) << a_strFault;
        const Bytes now = ReadWholeFile(m_strImage);
        EXPECT_TRUE(now == m_before || now == m_after) << a_strFault << "\n" << r.m_strOut;
        if (!r.m_bKilled)
        {
            EXPECT_EQ(r.m_nStatus == 0, now == m_after) << a_strFault << "\n" << r.m_strOut;
        }
    }

    TempDir m_dir;
    std::string m_strImage = m_dir.File("game.img");
    std::vector<std::string> m_args = {"compact", m_strImage, "--move"};
    Bytes m_before, m_after;
    FaultCounts m_counts;
};

TEST_P(CompactFaults, EveryFailureLeavesTheImageAsBeforeOrWhollyCompacted)
{
    const std::pair<const char*, long> kinds[] = {{"write", m_counts.m_nWrites},
                                                  {"fsync", m_counts.m_nFsyncs},
                                                  {"close", m_counts.m_nCloses},
                                                  {"truncate", m_counts.m_nTruncates}};
    for (const auto& [pszKind, nCount] : kinds)
        for (long n = 1; n <= nCount; ++n)
            RunAndCheck(std::string(pszKind) + ":" + std::to_string(n));
}

TEST_P(CompactFaults, AKillAnywhereIsSettledByTheNextOpen)
{
    // Killed at each write (the journal's and the moves'), instead of the cut, and instead of
    // removing the journal once the cut is made.
    for (long n = 1; n <= m_counts.m_nWrites; ++n)
        RunAndCheck("kill:" + std::to_string(n));
    for (long n = 1; n <= m_counts.m_nTruncates; ++n)
        RunAndCheck("killtruncate:" + std::to_string(n));
    for (long n = 1; n <= 2; ++n)
        RunAndCheck("unlink:" + std::to_string(n));
    // Killed between the cut and the journal's removal: the next open keeps the cut image.
    ASSERT_TRUE(WriteWholeFile(m_strImage, m_before));
    const FaultRun r = Zuna(m_args, "unlink:1");
    ASSERT_TRUE(r.m_bKilled) << r.m_strOut;
    ASSERT_TRUE(FileExists(JournalOf(m_strImage)));
    EXPECT_EQ(OpenAndClose(m_strImage), "");
    EXPECT_FALSE(FileExists(JournalOf(m_strImage)));
    EXPECT_TRUE(ReadWholeFile(m_strImage) == m_after);
}

INSTANTIATE_TEST_SUITE_P(Forms, CompactFaults,
                         ::testing::Values(SectorForm::Plain, SectorForm::Mode2),
                         [](const ::testing::TestParamInfo<SectorForm>& a_info)
                         { return a_info.param == SectorForm::Plain ? "Plain" : "Mode2"; });
} // namespace
