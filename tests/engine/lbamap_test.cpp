// The block map: its operations, how an open builds it from the tree, and image growth.
#include "engine_test_util.h"

#include "sector_check.h"

#include <algorithm>
#include <cstring>

using namespace engine_test;
using zuna_test::PatternBytes;

namespace
{

// The map as a list of (start, count, used) runs, read back through IsUsed: a new run starts
// where the used state changes. (Neighbouring used runs are not told apart here.)
struct CRun
{
    uint32_t m_uStart, m_uCount;
    bool m_bUsed;
    bool operator==(const CRun&) const = default;
};
std::vector<CRun> Runs(const CZUNA_LbaMap& a_map)
{
    std::vector<CRun> runs;
    for (uint32_t u = 0; u < a_map.GetTotal(); ++u)
    {
        const bool bUsed = a_map.IsUsed(u);
        if (runs.empty() || runs.back().m_bUsed != bUsed)
            runs.push_back(CRun{u, 0, bUsed});
        ++runs.back().m_uCount;
    }
    return runs;
}

LbaFreeStats Stats(uint32_t a_uLargest, uint32_t a_uTotal, uint32_t a_uRuns)
{
    LbaFreeStats s;
    s.m_uLargestFree = a_uLargest;
    s.m_uTotalFree = a_uTotal;
    s.m_uFreeRuns = a_uRuns;
    return s;
}

void ExpectStats(const LbaFreeStats& a_got, const LbaFreeStats& a_want)
{
    EXPECT_EQ(a_got.m_uLargestFree, a_want.m_uLargestFree);
    EXPECT_EQ(a_got.m_uTotalFree, a_want.m_uTotalFree);
    EXPECT_EQ(a_got.m_uFreeRuns, a_want.m_uFreeRuns);
}

TEST(LbaMap, FreshMapWithRootAt22)
{
    CZUNA_LbaMap map(1000);
    EXPECT_EQ(map.AllocateBlocks(22), 0);
    EXPECT_TRUE(map.MarkUsed(22, 1));
    EXPECT_EQ(map.GetRunCount(), 3u);
    EXPECT_EQ(map.AllocateBlocks(10), 23);
    EXPECT_EQ(Runs(map), (std::vector<CRun>{{0, 33, true}, {33, 967, false}}));
    EXPECT_EQ(map.GetRunCount(), 4u); // used runs stay apart: reserved, root, the new one
    EXPECT_EQ(map.AllocateBlocks(0), -1);
    EXPECT_EQ(map.AllocateBlocks(968), -1);
    map.ResetMap();
    EXPECT_EQ(map.GetRunCount(), 1u);
    ExpectStats(map.GetFreeStats(), Stats(1000, 1000, 1));
}

TEST(LbaMap, FirstFitNotBestFit)
{
    CZUNA_LbaMap map(300);
    ASSERT_EQ(map.AllocateBlocks(100), 0);
    ASSERT_TRUE(map.MarkUsed(105, 95)); // free: 100-104 and 200-299
    ExpectStats(map.GetFreeStats(), Stats(100, 105, 2));
    EXPECT_EQ(map.AllocateBlocks(6), 200);
    EXPECT_EQ(map.AllocateBlocks(5), 100);
    EXPECT_EQ(map.AllocateBlocks(1), 206);
}

TEST(LbaMap, ReleaseMergesAndChecksRunStarts)
{
    CZUNA_LbaMap map(100);
    ASSERT_TRUE(map.MarkUsed(10, 10));
    ASSERT_TRUE(map.MarkUsed(20, 10));
    ASSERT_TRUE(map.MarkUsed(40, 10));
    const size_t uRuns = map.GetRunCount();
    EXPECT_FALSE(map.ReleaseBlocks(15)); // inside a run
    EXPECT_TRUE(map.ReleaseBlocks(30));  // start of a free run: nothing changes
    EXPECT_EQ(map.GetRunCount(), uRuns);
    EXPECT_FALSE(map.ReleaseBlocks(-1));
    EXPECT_FALSE(map.ReleaseBlocks(100));

    // 40-49 lies between the free runs 30-39 and 50-99: one free run of all three.
    EXPECT_TRUE(map.ReleaseBlocks(40));
    EXPECT_EQ(Runs(map), (std::vector<CRun>{{0, 10, false}, {10, 20, true}, {30, 70, false}}));
    // Neighbouring used runs are not merged: releasing 10 leaves 20-29 used.
    EXPECT_TRUE(map.ReleaseBlocks(10));
    EXPECT_EQ(Runs(map), (std::vector<CRun>{{0, 20, false}, {20, 10, true}, {30, 70, false}}));
    EXPECT_TRUE(map.ReleaseBlocks(20));
    EXPECT_EQ(map.GetRunCount(), 1u);
    ExpectStats(map.GetFreeStats(), Stats(100, 100, 1));
}

TEST(LbaMap, MarkUsedMustLieInOneFreeRun)
{
    CZUNA_LbaMap map(100);
    ASSERT_TRUE(map.MarkUsed(50, 10));
    EXPECT_FALSE(map.MarkUsed(45, 6));  // reaches into the used run
    EXPECT_FALSE(map.MarkUsed(55, 1));  // inside the used run
    EXPECT_FALSE(map.MarkUsed(60, 41)); // past the end
    EXPECT_FALSE(map.MarkUsed(10, 0));
    EXPECT_FALSE(map.MarkUsed(-1, 1));
    EXPECT_FALSE(map.MarkUsed(100, 1));
    EXPECT_TRUE(map.MarkUsed(45, 5));
    EXPECT_TRUE(map.MarkUsed(60, 40));
    EXPECT_EQ(Runs(map), (std::vector<CRun>{{0, 45, false}, {45, 55, true}}));
}

// ---- the map an open builds ------------------------------------------------------------------

// A reading open walks no tree: listing leaves the map unbuilt, and the first free-space
// figure builds the map a writing open builds.
TEST(LbaMapBuild, ReadingOpenBuildsTheMapWhenFirstNeeded)
{
    zuna_test::TempDir dir;
    IsoBuilder b;
    b.m_nMinTotalBlocks = 100;
    const auto game = b.AddDir(IsoBuilder::kRoot, "GAME", 40);
    b.AddFile(game, "A.BIN", PatternBytes(4097, 1), 50);
    b.AddFile(IsoBuilder::kRoot, "B.BIN", PatternBytes(10, 2), 60);
    const std::string strPath = dir.File("image.iso");
    b.WriteTo(strPath);

    LbaFreeStats written;
    {
        auto pWriter = OpenAs<CZUNA_UMD>(strPath, true);
        ASSERT_NE(pWriter->BuiltLbaMap(), nullptr);
        written = pWriter->BuiltLbaMap()->GetFreeStats();
    }
    auto pReader = OpenAs<CZUNA_UMD>(strPath, false);
    EXPECT_EQ(pReader->BuiltLbaMap(), nullptr);
    ISO_DirEnt rec;
    int32_t nOffset = pReader->ParentEntryOffset(pReader->RootDirEnt());
    int nRecords = 0;
    while ((nOffset = pReader->ReadDirEntry(pReader->RootDirEnt(), nOffset, true, rec)) > 0 &&
           rec.m_uLength != 0)
        ++nRecords;
    EXPECT_EQ(nRecords, 2);
    EXPECT_EQ(pReader->BuiltLbaMap(), nullptr);
    LbaFreeStats read;
    ASSERT_TRUE(pReader->GetFreeStats(read)) << LastError(*pReader);
    EXPECT_NE(pReader->BuiltLbaMap(), nullptr);
    ExpectStats(read, written);
}

TEST(LbaMapBuild, ClaimsEveryExtentAndNothingForEmptyFiles)
{
    zuna_test::TempDir dir;
    IsoBuilder b;
    b.m_nMinTotalBlocks = 100;
    const auto game = b.AddDir(IsoBuilder::kRoot, "GAME", 40);
    b.AddFile(game, "A.BIN", PatternBytes(4097, 1), 50); // 3 blocks
    b.AddFile(game, "B.BIN", PatternBytes(2048, 2), 60); // 1 block
    const auto empty = b.AddFile(IsoBuilder::kRoot, "EMPTY.BIN", {}, 0);
    b.Build();
    // A zero-length file may point anywhere, even past the volume.
    Bytes image = b.Image();
    uint8_t* pRec = image.data() + size_t(b.Where(empty).m_nRecordBlock) * 2048 +
                    b.Where(empty).m_nRecordOffset;
    for (int i = 0; i < 4; ++i)
        pRec[2 + i] = pRec[9 - i] = static_cast<uint8_t>(0x7FFFFFF0u >> (8 * i));
    const std::string strPath = dir.File("image.iso");
    ASSERT_TRUE(zuna_test::WriteWholeFile(strPath, image));

    auto pUmd = OpenAs<CZUNA_UMD>(strPath);
    ASSERT_NE(pUmd->BuiltLbaMap(), nullptr);
    EXPECT_EQ(Runs(*pUmd->BuiltLbaMap()), (std::vector<CRun>{{0, 23, true},
                                                             {23, 17, false},
                                                             {40, 1, true},
                                                             {41, 9, false},
                                                             {50, 3, true},
                                                             {53, 7, false},
                                                             {60, 1, true},
                                                             {61, 39, false}}));
    LbaFreeStats stats;
    ASSERT_TRUE(pUmd->GetFreeStats(stats));
    ExpectStats(stats, Stats(39, 17 + 9 + 7 + 39, 4));
}

// ---- growth ------------------------------------------------------------------------------------

class Expand : public ::testing::TestWithParam<SectorForm>
{
};

TEST_P(Expand, ZeroChangesNothingAndHundredAddsZeroBlocks)
{
    const int nMode = GetParam() == SectorForm::Plain ? 0 : GetParam() == SectorForm::Mode1 ? 1 : 2;
    const size_t uSector = nMode == 0 ? 2048 : 2352;
    zuna_test::TempDir dir;
    IsoBuilder b;
    b.m_nMinTotalBlocks = 1000;
    b.AddFile(IsoBuilder::kRoot, "A.BIN", PatternBytes(5000, 1));
    b.Build();
    b.Block(999)[7] = 0x55; // something at the end, to see it stays
    const std::string strPath = dir.File("image.iso");
    b.WriteTo(strPath, GetParam());
    const Bytes before = zuna_test::ReadWholeFile(strPath);

    auto pUmd = OpenAs<CZUNA_UMD>(strPath);
    LbaFreeStats s0;
    ASSERT_TRUE(pUmd->GetFreeStats(s0));
    EXPECT_TRUE(pUmd->ExpandImage(0));
    EXPECT_FALSE(pUmd->ExpandImage(-1));
    EXPECT_EQ(zuna_test::ReadWholeFile(strPath), before);

    ASSERT_TRUE(pUmd->ExpandImage(100)) << LastError(*pUmd);
    EXPECT_EQ(pUmd->BuiltLbaMap()->GetTotal(), 1100u);
    EXPECT_EQ(pUmd->GetVolumeSpaceSize(), 1100u);
    LbaFreeStats s1;
    ASSERT_TRUE(pUmd->GetFreeStats(s1));
    EXPECT_GE(s1.m_uLargestFree, 100u);
    EXPECT_EQ(s1.m_uTotalFree, s0.m_uTotalFree + 100);
    EXPECT_TRUE(MapMatchesDisc(*pUmd, strPath));
    pUmd.reset();

    const Bytes after = zuna_test::ReadWholeFile(strPath);
    ASSERT_EQ(after.size(), 1100 * uSector);
    const Bytes user = nMode == 0 ? after : zuna_test::StripRawFrames(after, nMode);
    const Bytes userBefore = nMode == 0 ? before : zuna_test::StripRawFrames(before, nMode);
    EXPECT_TRUE(
        std::all_of(user.begin() + 1000 * 2048, user.end(), [](uint8_t c) { return c == 0; }));
    // Block 16 changed only in the volume space size (both copies).
    Bytes pvd(userBefore.begin() + 16 * 2048, userBefore.begin() + 17 * 2048);
    const uint8_t kSize1100[8] = {0x4C, 0x04, 0, 0, 0, 0, 0x04, 0x4C};
    std::memcpy(pvd.data() + 80, kSize1100, 8);
    EXPECT_EQ(Bytes(user.begin() + 16 * 2048, user.begin() + 17 * 2048), pvd);
    // Every other block is as it was.
    EXPECT_EQ(0, std::memcmp(user.data(), userBefore.data(), 16 * 2048));
    EXPECT_EQ(0, std::memcmp(user.data() + 17 * 2048, userBefore.data() + 17 * 2048, 983 * 2048));
    if (nMode != 0)
    {
        EXPECT_EQ(zuna_test::CheckRawImage(after, nMode), "");
    }

    auto pAgain = OpenAs<CZUNA_UMD>(strPath, false);
    EXPECT_EQ(pAgain->GetLbaMap()->GetTotal(), 1100u);
}

INSTANTIATE_TEST_SUITE_P(Engine, Expand,
                         ::testing::Values(SectorForm::Plain, SectorForm::Mode1, SectorForm::Mode2),
                         [](const auto& a_info)
                         {
                             return std::string(a_info.param == SectorForm::Plain   ? "Plain"
                                                : a_info.param == SectorForm::Mode1 ? "Mode1"
                                                                                    : "Mode2");
                         });

TEST(Expand, ClosedEngineCannotGrow)
{
    CZUNA_UMD umd;
    EXPECT_FALSE(umd.ExpandImage(10));
    EXPECT_TRUE(umd.ExpandImage(0));
}

} // namespace
