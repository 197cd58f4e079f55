// A 32 MiB file replaced in place, the process killed at several of its writes (journal and
// image): after the next open the image is, byte for byte, the old one or the new one.
#include "journal_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace zuna_test;

TEST(KillTest, ALargeReplacementIsWholeOldOrWholeNewAfterTheNextOpen)
{
    constexpr size_t kBig = 32u << 20;
    TempDir dir;
    IsoBuilder b;
    const auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    b.AddFile(game, "BIG.BIN", PatternBytes(kBig, 31));
    b.AddFile(game, "OTHER.BIN", PatternBytes(100000, 32));
    const Bytes base = b.Image(SectorForm::Plain);
    const std::string strImage = dir.File("game.img");
    std::filesystem::create_directories(dir.File("new"));
    const std::string strNew = dir.File("new/BIG.BIN");
    ASSERT_TRUE(WriteWholeFile(strNew, PatternBytes(kBig, 33)));
    const std::vector<std::string> args = {"import", strImage, strNew, "--dir", "PSP_GAME"};

    ASSERT_TRUE(WriteWholeFile(strImage, base));
    FaultCounts counts;
    const FaultRun clean = Zuna(args, "", &counts);
    ASSERT_EQ(clean.m_nStatus, 0) << clean.m_strOut;
    const Bytes after = ReadWholeFile(strImage);
    ASSERT_EQ(after.size(), base.size()); // replaced in place
    ASSERT_GT(counts.m_nWrites, 20);

    // The journal's header and batches come first, then the image's runs, then its record.
    const long w = counts.m_nWrites;
    const std::set<long> points = {1, 2, 3, 6, 10, w / 2, w - 1, w};
    for (const long n : points)
    {
        ASSERT_TRUE(WriteWholeFile(strImage, base));
        const FaultRun r = Zuna(args, "kill:" + std::to_string(n));
        ASSERT_TRUE(r.m_bKilled) << n << r.m_strOut;
        EXPECT_EQ(OpenAndClose(strImage), "") << n;
        EXPECT_FALSE(FileExists(JournalOf(strImage))) << n;
        const Bytes now = ReadWholeFile(strImage);
        EXPECT_TRUE(now == base || now == after) << "killed at write " << n;
    }
}
