// A compressed image (CSO, ZSO) is changed by writing a new file beside it and renaming that
// over it: every failing write, flush and close of a writing zuna-iso command, and a kill at
// any write, leaves the old compressed image byte for byte as it was and no new file behind
// (a killed run's leftover is cleared by the next change).
#include "journal_fixture.h"
#include "tests/support/compressed_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace zuna_test;

namespace
{
struct CompressedCase
{
    const char* m_pszFormat;
    bool m_bGrow; // an import that grows the image, or one replacing a file in place
};

class CompressedFaultTest : public ::testing::TestWithParam<CompressedCase>
{
};

TEST_P(CompressedFaultTest, EveryFailureAndKillLeavesTheOldImage)
{
    if (!HavePythonCodecs())
        GTEST_SKIP() << "python3 with zlib and lz4 (python3-lz4) is needed";
    TempDir dir;
    const std::string strPlain = dir.File("plain.img");
    ASSERT_TRUE(WriteWholeFile(strPlain, SmallImage(SectorForm::Plain)));
    const std::string strImage = dir.File("game.cso");
    ASSERT_EQ(PyCompressImage(strPlain, strImage, GetParam().m_pszFormat), "");
    const Bytes base = ReadWholeFile(strImage);
    const std::string strNew = dir.File("EBOOT.BIN");
    ASSERT_TRUE(WriteWholeFile(strNew, PatternBytes(GetParam().m_bGrow ? 200000 : 19000, 21)));
    const std::vector<std::string> args = {"import", strImage, strNew, "--dir", "PSP_GAME/SYSDIR"};
    const std::string strTemp = strImage + ".zuna-new";

    FaultCounts counts;
    const FaultRun clean = Zuna(args, "", &counts);
    ASSERT_EQ(clean.m_nStatus, 0) << clean.m_strOut;
    ASSERT_NE(ReadWholeFile(strImage), base);
    EXPECT_FALSE(FileExists(strTemp));
    EXPECT_FALSE(FileExists(JournalOf(strImage)));
    ASSERT_GT(counts.m_nWrites, 0);
    ASSERT_GT(counts.m_nFsyncs, 0);
    ASSERT_GT(counts.m_nCloses, 0);

    const std::pair<const char*, long> kinds[] = {
        {"write", counts.m_nWrites}, {"fsync", counts.m_nFsyncs}, {"close", counts.m_nCloses}};
    for (const auto& [pszKind, nCount] : kinds)
        for (long n = 1; n <= nCount; ++n)
        {
            const std::string strFault = std::string(pszKind) + ":" + std::to_string(n);
            ASSERT_TRUE(WriteWholeFile(strImage, base));
            const FaultRun r = Zuna(args, strFault);
            EXPECT_FALSE(FileExists(strTemp)) << strFault;
            if (r.m_nStatus == 0 || (std::string(pszKind) == "close" && n == nCount))
            {
                // A close that comes after the new file took the old one's place (the old
                // file's own, the image's last): the change is whole.
                EXPECT_EQ(std::string(pszKind), "close") << strFault << "\n" << r.m_strOut;
                EXPECT_NE(ReadWholeFile(strImage), base) << strFault;
                EXPECT_EQ(OpenAndClose(strImage), "") << strFault;
                continue;
            }
            EXPECT_EQ(r.m_nStatus, 1) << strFault << "\n" << r.m_strOut;
            EXPECT_NE(r.m_strOut.find("Input/output error"), std::string::npos)
                << strFault << "\n" << r.m_strOut;
            EXPECT_TRUE(ReadWholeFile(strImage) == base) << strFault << "\n" << r.m_strOut;
        }
    for (long n = 1; n <= counts.m_nWrites; ++n)
    {
        ASSERT_TRUE(WriteWholeFile(strImage, base));
        const FaultRun r = Zuna(args, "kill:" + std::to_string(n));
        ASSERT_TRUE(r.m_bKilled) << n << r.m_strOut;
        EXPECT_TRUE(ReadWholeFile(strImage) == base) << "killed at write " << n;
    }
    // The next change clears what a killed run left.
    const FaultRun again = Zuna(args);
    EXPECT_EQ(again.m_nStatus, 0) << again.m_strOut;
    EXPECT_FALSE(FileExists(strTemp));
}

INSTANTIATE_TEST_SUITE_P(Commands, CompressedFaultTest,
                         ::testing::Values(CompressedCase{"cso", false}, CompressedCase{"cso", true},
                                           CompressedCase{"zso", true}),
                         [](const auto& a_info)
                         {
                             return std::string(a_info.param.m_pszFormat) +
                                    (a_info.param.m_bGrow ? "Grows" : "InPlace");
                         });
} // namespace

namespace
{
// Names in the folder other than a_known.
std::vector<std::string> OtherFiles(const std::string& a_strFolder,
                                    const std::vector<std::string>& a_known)
{
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(a_strFolder))
    {
        const std::string strName = entry.path().filename().string();
        if (std::find(a_known.begin(), a_known.end(), strName) == a_known.end())
            others.push_back(strName);
    }
    return others;
}

// compress and decompress write their output under a temporary name: a failing write, flush
// or close leaves neither that nor the output (and an output file that was there before as it
// was), a kill never leaves a partial output under its name, and the image is only read.
TEST(CompressedFault, ConversionsLeaveNoPartialOutput)
{
    if (!HavePythonCodecs())
        GTEST_SKIP() << "python3 with zlib and lz4 (python3-lz4) is needed";
    TempDir dir;
    const std::string strPlain = dir.File("plain.iso");
    ASSERT_TRUE(WriteWholeFile(strPlain, SmallImage(SectorForm::Plain)));
    const Bytes plain = ReadWholeFile(strPlain);
    const std::string strCso = dir.File("game.cso");
    ASSERT_EQ(PyCompressImage(strPlain, strCso, "cso"), "");
    const Bytes cso = ReadWholeFile(strCso);
    const std::string strOld = dir.File("old.out");
    const Bytes old = PatternBytes(999, 4);

    struct Conversion
    {
        std::vector<std::string> m_args;
        const Bytes* m_pWant; // what the output decompresses to / is
    };
    const Conversion conversions[] = {
        {{"compress", strPlain, dir.File("new.out"), "--format", "zso"}, &plain},
        {{"compress", strCso, strOld, "--block", "8192"}, &plain},
        {{"decompress", strCso, dir.File("new.out")}, &plain},
        {{"decompress", strCso, strOld}, &plain},
    };
    for (const Conversion& c : conversions)
    {
        const std::string strOut = c.m_args[2];
        const bool bCompress = c.m_args[0] == "compress";
        auto reset = [&]
        {
            std::filesystem::remove(dir.File("new.out"));
            ASSERT_TRUE(WriteWholeFile(strOld, old));
            for (const std::string& strName : OtherFiles(dir.Path(), {"plain.iso", "game.cso", "old.out"}))
                std::filesystem::remove(dir.File(strName));
        };
        auto unchanged = [&](const std::string& a_strWhat)
        {
            EXPECT_TRUE(ReadWholeFile(strPlain) == plain) << a_strWhat;
            EXPECT_TRUE(ReadWholeFile(strCso) == cso) << a_strWhat;
            EXPECT_TRUE(ReadWholeFile(strOld) == old) << a_strWhat;
            EXPECT_EQ(FileExists(dir.File("new.out")), false) << a_strWhat;
        };
        reset();
        FaultCounts counts;
        const FaultRun clean = Zuna(c.m_args, "", &counts);
        ASSERT_EQ(clean.m_nStatus, 0) << clean.m_strOut;
        if (bCompress)
        {
            ASSERT_EQ(PyDecompressImage(strOut, dir.File("check.iso")), "");
            EXPECT_TRUE(ReadWholeFile(dir.File("check.iso")) == *c.m_pWant);
            std::filesystem::remove(dir.File("check.iso"));
        }
        else
            EXPECT_TRUE(ReadWholeFile(strOut) == *c.m_pWant);
        ASSERT_GT(counts.m_nWrites, 0);
        ASSERT_GT(counts.m_nFsyncs, 0);
        const std::pair<const char*, long> kinds[] = {
            {"write", counts.m_nWrites}, {"fsync", counts.m_nFsyncs}, {"close", counts.m_nCloses}};
        for (const auto& [pszKind, nCount] : kinds)
            for (long n = 1; n <= nCount; ++n)
            {
                const std::string strFault = std::string(pszKind) + ":" + std::to_string(n);
                reset();
                const FaultRun r = Zuna(c.m_args, strFault);
                if (r.m_nStatus == 0)
                {
                    // Only a close of a file that was only read may fail without harm.
                    EXPECT_EQ(std::string(pszKind), "close") << strFault << "\n" << r.m_strOut;
                    continue;
                }
                EXPECT_EQ(r.m_nStatus, 1) << strFault << "\n" << r.m_strOut;
                EXPECT_NE(r.m_strOut.find("Input/output error"), std::string::npos)
                    << strFault << "\n" << r.m_strOut;
                unchanged(c.m_args[0] + " " + strOut + " " + strFault);
                EXPECT_EQ(OtherFiles(dir.Path(), {"plain.iso", "game.cso", "old.out"}),
                          std::vector<std::string>())
                    << strFault;
            }
        for (long n = 1; n <= counts.m_nWrites; ++n)
        {
            reset();
            const FaultRun r = Zuna(c.m_args, "kill:" + std::to_string(n));
            ASSERT_TRUE(r.m_bKilled) << n << r.m_strOut;
            unchanged(c.m_args[0] + " " + strOut + " killed at write " + std::to_string(n));
        }
    }
}
} // namespace
