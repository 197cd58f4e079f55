// Every write, flush and close of a writing zuna-iso command made to fail in turn: each run
// must report the failure and leave the image byte for byte as it was.
#include "journal_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace zuna_test;

namespace
{
// One command to sweep. The test calls m_args once, with the image already written; it may put
// input files in the work folder but must leave the image as it is, which the test asserts before
// the first run.
struct Scenario
{
    const char* m_pszName;
    // The command's arguments after "zuna-iso", given the image path and the work folder.
    std::function<std::vector<std::string>(const std::string&, const TempDir&)> m_args;
    bool m_bFullRoot = false; // the image's root is full, the block after it taken
};

// Returns the full path so that a call can stand inside an argument list. The folder part is made
// first, since opening a file for writing does not create folders; a path without a folder, such
// as part.bin, only names the work folder again, which mkdir -p accepts.
std::string Disk(const TempDir& a_dir, const std::string& a_strPath, const Bytes& a_data)
{
    const std::string strPath = a_dir.File(a_strPath);
    const size_t nSlash = strPath.rfind('/');
    RunCommand({"mkdir", "-p", strPath.substr(0, nSlash)});
    WriteWholeFile(strPath, a_data);
    return strPath;
}

// A row's index is the test parameter and its name becomes part of the test's name, so names must
// be unique and hold only letters, digits and underscores.
const Scenario kScenarios[] = {
    {"SameSizeReplace",
     [](const std::string& a_strImage, const TempDir& a_dir)
     {
         return std::vector<std::string>{"import", a_strImage,
                                         Disk(a_dir, "same/EBOOT.BIN", PatternBytes(19000, 11)),
                                         "--dir", "PSP_GAME/SYSDIR"};
     }},
    {"ReplaceThatMoves",
     [](const std::string& a_strImage, const TempDir& a_dir)
     {
         // 30000 bytes need 15 blocks of 2048 bytes, more than the old DATA.BIN occupies, so the
         // data cannot stay where it is.
         return std::vector<std::string>{"import", a_strImage,
                                         Disk(a_dir, "move/DATA.BIN", PatternBytes(30000, 12)),
                                         "--dir", "PSP_GAME/USRDIR"};
     }},
    {"ImportThatGrows",
     [](const std::string& a_strImage, const TempDir& a_dir)
     {
         return std::vector<std::string>{"import", a_strImage,
                                         Disk(a_dir, "grow/BIG.BIN", PatternBytes(200000, 13)),
                                         "--dir", "PSP_GAME"};
     }},
    {"AddToFullDirectory",
     [](const std::string& a_strImage, const TempDir& a_dir)
     {
         return std::vector<std::string>{"import", a_strImage,
                                         Disk(a_dir, "full/NEW.BIN", PatternBytes(3000, 18)),
                                         "--dir", "PSP_GAME/USRDIR"};
     }},
    {"AddToFullRoot",
     [](const std::string& a_strImage, const TempDir& a_dir)
     {
         // Without --dir the file goes to the root. The flag below has SmallImage fill the root
         // and take the block after it, so the root cannot simply be extended where it stands.
         return std::vector<std::string>{"import", a_strImage,
                                         Disk(a_dir, "root/NEW.BIN", PatternBytes(3000, 19))};
     },
     true},
    {"ImportSeveralPaths",
     [](const std::string& a_strImage, const TempDir& a_dir)
     {
         // One change: a replacement, a new file and a new folder with a file in it.
         Disk(a_dir, "several/SUB/INNER.BIN", PatternBytes(5000, 20));
         // SUB is passed as a folder, so the file inside it had to be on disk before this list is
         // built.
         return std::vector<std::string>{"import",
                                         a_strImage,
                                         Disk(a_dir, "several/EBOOT.BIN", PatternBytes(19000, 21)),
                                         Disk(a_dir, "several/NEW.BIN", PatternBytes(30000, 22)),
                                         a_dir.File("several/SUB"),
                                         "--dir",
                                         "PSP_GAME/SYSDIR"};
     }},
    {"NewDirectory",
     [](const std::string& a_strImage, const TempDir&) {
         return std::vector<std::string>{"mkdir", a_strImage, "PSP_GAME/new_dir"};
     }},
    {"RemoveFolder",
     [](const std::string& a_strImage, const TempDir&) {
         return std::vector<std::string>{"rm", a_strImage, "PSP_GAME/USRDIR", "-r"};
     }},
    {"RenameFolder",
     [](const std::string& a_strImage, const TempDir&) {
         // ZSYS sorts after USRDIR while SYSDIR sorts before it, so keeping the parent in ISO 9660
         // name order means moving the record as well as changing its name.
         return std::vector<std::string>{"mv", a_strImage, "PSP_GAME/SYSDIR", "ZSYS"};
     }},
    {"RenameInFullDirectory",
     [](const std::string& a_strImage, const TempDir&)
     {
         // A name 80 bytes longer than the old one, more than the full folder has room
         // for: it grows and moves first.
         return std::vector<std::string>{"mv", a_strImage, "PSP_GAME/USRDIR/DATA.BIN",
                                         std::string(86, 'A') + ".BIN"};
     }},
    {"OffsetWrite",
     [](const std::string& a_strImage, const TempDir& a_dir)
     {
         // The write covers bytes 3000 to 7999 of the file. It begins inside the second 2048-byte
         // block and ends inside the fourth, so both end blocks keep some of their old bytes.
         return std::vector<std::string>{"write-at", a_strImage, "PSP_GAME/SYSDIR/EBOOT.BIN",
                                         "3000", Disk(a_dir, "part.bin", PatternBytes(5000, 14))};
     }},
    {"Expand",
     [](const std::string& a_strImage, const TempDir&) {
         return std::vector<std::string>{"expand", a_strImage, "30"};
     }},
    {"ApplyPatch",
     [](const std::string& a_strImage, const TempDir& a_dir)
     {
         // The patch: the base with EBOOT.BIN changed in place, DATA.BIN moved and a new file.
         const std::string strPatch = a_dir.File("p.zifp");
         if (!FileExists(strPatch))
         {
             // The changes are made to a copy, because the image itself must still equal the base
             // when the arguments are returned.
             const std::string strModified = a_dir.File("modified.img");
             WriteWholeFile(strModified, ReadWholeFile(a_strImage));
             // 20000 bytes fit the same ten blocks as 19000, so EBOOT.BIN can stay in place, while
             // the 40000 bytes of DATA.BIN below need twenty.
             Zuna({"import", strModified, Disk(a_dir, "pa/EBOOT.BIN", PatternBytes(20000, 15)),
                   Disk(a_dir, "pa/NEW.BIN", PatternBytes(7000, 16)), "--dir", "PSP_GAME/SYSDIR"});
             Zuna({"import", strModified, Disk(a_dir, "pb/DATA.BIN", PatternBytes(40000, 17)),
                   "--dir", "PSP_GAME/USRDIR"});
             const std::string strBase = a_dir.File("base.img");
             WriteWholeFile(strBase, ReadWholeFile(a_strImage));
             const FaultRun r = Zuna({"mkpatch", strBase, strModified, strPatch});
             // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
             // lambda has to return one.
             EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;
         }
         return std::vector<std::string>{"applypatch", a_strImage, strPatch};
     }},
};

using SweepParam = std::tuple<int, SectorForm>;

class FaultSweepTest : public ::testing::TestWithParam<SweepParam>
{
};

// A run without a fault counts the writes, flushes and closes; then each of them is made to fail
// in a run of its own, starting from the base image again. This relies on the command making the
// same calls in the same order each time, up to the one that fails.
TEST_P(FaultSweepTest, EveryFailureIsReportedAndUndone)
{
    const Scenario& scenario = kScenarios[std::get<0>(GetParam())];
    TempDir dir;
    const std::string strImage = dir.File("game.img");
    const Bytes base = SmallImage(std::get<1>(GetParam()), scenario.m_bFullRoot);
    ASSERT_TRUE(WriteWholeFile(strImage, base));
    const std::vector<std::string> args = scenario.m_args(strImage, dir);
    ASSERT_EQ(ReadWholeFile(strImage), base);

    FaultCounts counts;
    const FaultRun clean = Zuna(args, "", &counts);
    ASSERT_EQ(clean.m_nStatus, 0) << clean.m_strOut;
    const Bytes after = ReadWholeFile(strImage);
    ASSERT_NE(after, base);
    EXPECT_FALSE(FileExists(JournalOf(strImage)));
    // A count of zero would leave its loop below empty, and the sweep would pass without having
    // tried that kind of call.
    ASSERT_GT(counts.m_nWrites, 0);
    ASSERT_GT(counts.m_nFsyncs, 0);
    ASSERT_GT(counts.m_nCloses, 0);

    const std::pair<const char*, long> kinds[] = {
        {"write", counts.m_nWrites}, {"fsync", counts.m_nFsyncs}, {"close", counts.m_nCloses}};
    for (const auto& [pszKind, nCount] : kinds)
    {
        for (long n = 1; n <= nCount; ++n)
        {
            const std::string strFault = std::string(pszKind) + ":" + std::to_string(n);
            ASSERT_TRUE(WriteWholeFile(strImage, base));
            const FaultRun r = Zuna(args, strFault);
            // With five closes, close:1 to close:4 must fail the command and leave the base, while
            // close:5 must succeed with a warning.
            const bool bAfterCommit = std::string(pszKind) == "close" && n == nCount;
            EXPECT_EQ(r.m_nStatus, bAfterCommit ? 0 : 1) << strFault << "\n" << r.m_strOut;
            // This is the system's text for EIO. It is expected in both outcomes, as the warning
            // after a commit gives the cause too.
            EXPECT_NE(r.m_strOut.find("Input/output error"), std::string::npos) << strFault << "\n"
                                                                                << r.m_strOut;
            // The failing run undoes its change itself; a journal left behind would be the
            // next open's to roll back.
            EXPECT_FALSE(FileExists(JournalOf(strImage))) << strFault;
            // The expectation above has already failed if this is entered; settling the journal
            // here lets the comparison below still judge the image.
            if (FileExists(JournalOf(strImage)))
            {
                EXPECT_EQ(OpenAndClose(strImage), "") << strFault;
            }
            const Bytes now = ReadWholeFile(strImage);
            if (bAfterCommit)
            {
                // The last close is the image's own, after the change was flushed and
                // committed: a warning, with success, and the image holds the whole change.
                EXPECT_NE(r.m_strOut.find("warning: closing " + strImage + " failed"),
                          std::string::npos)
                    << r.m_strOut;
                // Compared as trees and not byte for byte, so a difference that ImageTree does not
                // take in is allowed between the two runs.
                EXPECT_EQ(ImageTree(now, std::get<1>(GetParam())),
                          ImageTree(after, std::get<1>(GetParam())))
                    << strFault;
                continue;
            }
            EXPECT_TRUE(now == base) << strFault << "\n" << r.m_strOut;
        }
    }
}

// Joins the row's name and the sector form: index 0 with Mode2 gives SameSizeReplaceMode2.
std::string SweepName(const ::testing::TestParamInfo<SweepParam>& a_info)
{
    const SectorForm form = std::get<1>(a_info.param);
    return std::string(kScenarios[std::get<0>(a_info.param)].m_pszName) +
           (form == SectorForm::Plain   ? "Plain"
            : form == SectorForm::Mode1 ? "Mode1"
                                        : "Mode2");
}

// Pairs each scenario with both forms. Range leaves out its end, so the table's size is the right
// limit and a new row joins the sweep without a change here.
INSTANTIATE_TEST_SUITE_P(
    Commands, FaultSweepTest,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kScenarios))),
                       ::testing::Values(SectorForm::Plain, SectorForm::Mode2)),
    SweepName);
} // namespace

// When nothing reaches the disk (every flush fails), with the journal or without it, the
// report never says both that the image was not changed (or that the change was undone) and
// that the change could not be undone.
TEST(FaultReport, NoTwoSentencesContradictEachOther)
{
    for (const bool bJournal : {true, false})
        for (const SectorForm form : {SectorForm::Plain, SectorForm::Mode2})
        {
            TempDir dir;
            const std::string strImage = dir.File("game.img");
            ASSERT_TRUE(WriteWholeFile(strImage, SmallImage(form, false)));
            std::vector<std::string> args = {"import", strImage,
                                             Disk(dir, "in/EBOOT.BIN", PatternBytes(19000, 11)),
                                             "--dir", "PSP_GAME/SYSDIR"};
            if (!bJournal)
                args.insert(args.begin(), "--no-journal");
            // The checks below search for English sentences, so the language is fixed. Both
            // options are inserted at the front, giving --lang=en-US --no-journal import and so
            // on, ahead of the command's name.
            args.insert(args.begin(), "--lang=en-US");
            const FaultRun r = Zuna(args, "fsync:all");
            // The mode goes into the failure text, because both modes run inside one test and its
            // name does not tell them apart.
            const std::string strWhat = (bJournal ? "journal\n" : "no journal\n") + r.m_strOut;
            EXPECT_EQ(r.m_nStatus, 1) << strWhat;
            const bool bUnchanged = r.m_strOut.find("not changed") != std::string::npos ||
                                    r.m_strOut.find("was undone") != std::string::npos;
            const bool bNotUndone = r.m_strOut.find("could not be undone") != std::string::npos ||
                                    r.m_strOut.find("cannot be undone") != std::string::npos;
            // The two expectations together ask for exactly one of the claims: this one refuses a
            // report that makes both, the next one a report that makes neither and leaves the user
            // without word on the image's state.
            EXPECT_FALSE(bUnchanged && bNotUndone) << strWhat;
            EXPECT_TRUE(bUnchanged || bNotUndone) << strWhat;
        }
}
