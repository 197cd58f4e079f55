// Changing PARAM.SFO and applying a patch that adds folders, with every write, flush and close
// made to fail in turn: each run reports the failure and leaves the image byte for byte as it
// was.
#include "journal_fixture.h"

#include "tests/support/sfo_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace zuna_test;

namespace
{
// A small game image: PSP_GAME/PARAM.SFO (a table of the tests' own writer),
// PSP_GAME/SYSDIR/EBOOT.BIN, UMD_DATA.BIN and free blocks at the end.
Bytes GameImage(SectorForm a_form)
{
    IsoBuilder b;
    const auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    b.AddFile(game, "PARAM.SFO", BuildSfo(GameSfoItems()));
    b.AddFile(b.AddDir(game, "SYSDIR"), "EBOOT.BIN", PatternBytes(20000, 1));
    b.AddFile(IsoBuilder::kRoot, "UMD_DATA.BIN", PatternBytes(64, 3));
    // The free blocks give changes room without lengthening the image: the files added by the
    // patch scenario take 3 blocks (5000 bytes) and 5 blocks (9000 bytes) of 2048, besides their
    // folders.
    b.m_nMinTotalBlocks = 80;
    return b.Image(a_form);
}

// One command to sweep. m_args may create helper files in the folder, but must leave the image as
// it found it. The test calls it once and reuses the arguments for each run, so those files have
// to stay valid throughout.
struct Scenario
{
    // Becomes part of the gtest case name, so it must be unique and hold only letters and digits.
    const char* m_pszName;
    std::function<std::vector<std::string>(const std::string&, const TempDir&)> m_args;
};

const Scenario kScenarios[] = {
    {"SfoSetInPlace",
     [](const std::string& a_strImage, const TempDir&) {
         return std::vector<std::string>{"sfo", a_strImage, "--set", "TITLE=Short", "REGION=1"};
     }},
    {"SfoSetThatGrows",
     [](const std::string& a_strImage, const TempDir&)
     {
         // The title alone is longer than one 2048-byte block, so the new table needs at least
         // two.
         return std::vector<std::string>{"sfo", a_strImage, "--set",
                                         "TITLE=" + std::string(3000, 'T')};
     }},
    {"ApplyPatchAddingFolders",
     [](const std::string& a_strImage, const TempDir& a_dir)
     {
         const std::string strPatch = a_dir.File("p.zifp");
         if (!FileExists(strPatch))
         {
             // The import goes into a copy, because the test requires a_strImage to stay
             // untouched; the patch is then the difference between a second, unmodified copy and
             // this one.
             const std::string strModified = a_dir.File("modified.img");
             WriteWholeFile(strModified, ReadWholeFile(a_strImage));
             RunCommand({"mkdir", "-p", a_dir.File("in/NEWDIR/SUB")});
             WriteWholeFile(a_dir.File("in/NEWDIR/F.BIN"), PatternBytes(5000, 4));
             WriteWholeFile(a_dir.File("in/NEWDIR/SUB/G.BIN"), PatternBytes(9000, 5));
             // EXPECT rather than ASSERT: a failed ASSERT returns without a value, which does not
             // compile in a lambda that returns one.
             EXPECT_EQ(Zuna({"import", strModified, a_dir.File("in/NEWDIR"), "--dir", "PSP_GAME"})
                           .m_nStatus,
                       0);
             const std::string strBase = a_dir.File("base.img");
             WriteWholeFile(strBase, ReadWholeFile(a_strImage));
             const FaultRun r = Zuna({"mkpatch", strBase, strModified, strPatch});
             EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;
         }
         return std::vector<std::string>{"applypatch", a_strImage, strPatch};
     }},
};

using SweepParam = std::tuple<int, SectorForm>;

class GameFaultTest : public ::testing::TestWithParam<SweepParam>
{
};

TEST_P(GameFaultTest, EveryFailureIsReportedAndUndone)
{
    const Scenario& scenario = kScenarios[std::get<0>(GetParam())];
    const SectorForm form = std::get<1>(GetParam());
    TempDir dir;
    const std::string strImage = dir.File("game.img");
    const Bytes base = GameImage(form);
    ASSERT_TRUE(WriteWholeFile(strImage, base));
    const std::vector<std::string> args = scenario.m_args(strImage, dir);
    // Every undo check below compares with base, so preparing the arguments must not have altered
    // the image.
    ASSERT_EQ(ReadWholeFile(strImage), base);

    FaultCounts counts;
    // The run without a fault gives both the expected result and the number of calls of each kind,
    // which bounds the sweep.
    const FaultRun clean = Zuna(args, "", &counts);
    ASSERT_EQ(clean.m_nStatus, 0) << clean.m_strOut;
    const Bytes after = ReadWholeFile(strImage);
    // A command that changes nothing would pass the undo checks without proving anything.
    ASSERT_NE(after, base);
    ASSERT_GT(counts.m_nWrites, 0);

    const std::pair<const char*, long> kinds[] = {
        {"write", counts.m_nWrites}, {"fsync", counts.m_nFsyncs}, {"close", counts.m_nCloses}};
    for (const auto& [pszKind, nCount] : kinds)
        for (long n = 1; n <= nCount; ++n)
        {
            const std::string strFault = std::string(pszKind) + ":" + std::to_string(n);
            // The clean run left the changed image here, and a failed undo must not spoil the next
            // round.
            ASSERT_TRUE(WriteWholeFile(strImage, base));
            const FaultRun r = Zuna(args, strFault);
            EXPECT_FALSE(FileExists(JournalOf(strImage))) << strFault;
            const Bytes now = ReadWholeFile(strImage);
            // With 4 closes, for example, close:1 to close:3 must be undone, while close:4 must
            // succeed.
            if (std::string(pszKind) == "close" && n == nCount)
            {
                // The image's own close after the change was committed: the change stands.
                EXPECT_EQ(r.m_nStatus, 0) << strFault << "\n" << r.m_strOut;
                // Contents are compared, not bytes, since recording dates can differ between two
                // runs.
                EXPECT_EQ(ImageTree(now, form), ImageTree(after, form)) << strFault;
                continue;
            }
            EXPECT_EQ(r.m_nStatus, 1) << strFault << "\n" << r.m_strOut;
            // A plain comparison keeps gtest from printing both images when they differ.
            EXPECT_TRUE(now == base) << strFault << "\n" << r.m_strOut;
        }
}

// Three scenarios in two sector forms make six tests; a new table entry is picked up through
// std::size.
INSTANTIATE_TEST_SUITE_P(
    Commands, GameFaultTest,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kScenarios))),
                       ::testing::Values(SectorForm::Plain, SectorForm::Mode2)),
    [](const ::testing::TestParamInfo<SweepParam>& a_info)
    {
        return std::string(kScenarios[std::get<0>(a_info.param)].m_pszName) +
               (std::get<1>(a_info.param) == SectorForm::Plain ? "Plain" : "Mode2");
    });
} // namespace
