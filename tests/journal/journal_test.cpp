// The journal on its own terms: what an open does with a journal it finds, a journal that
// cannot be made, the --no-journal option, and the write-back checks of the console import,
// extract and mkpatch.
#include "journal_fixture.h"

#include "tests/support/iso_view.h"
#include "tests/support/sector_check.h"

#include "operations/iso_operations.h"
#include "storage/zuna_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
class JournalTest : public ::testing::Test
{
protected:
    TempDir m_dir;
    std::string m_strImage = m_dir.File("game.img");
    Bytes m_base = SmallImage(SectorForm::Mode1);

    void SetUp() override { ASSERT_TRUE(WriteWholeFile(m_strImage, m_base)); }

    std::string NewEboot()
    {
        const std::string strDisk = m_dir.File("new/EBOOT.BIN");
        fs::create_directories(m_dir.File("new"));
        WriteWholeFile(strDisk, PatternBytes(19000, 21));
        return strDisk;
    }
    std::vector<std::string> ReplaceArgs(const std::string& a_strImage)
    {
        return {"import", a_strImage, NewEboot(), "--dir", "PSP_GAME/SYSDIR"};
    }
    // The image as a crash leaves it: the journal holds its first batch (the file's old
    // blocks) and the image is not written yet.
    void CrashAfterFirstBatch(const std::string& a_strImage)
    {
        const FaultRun r = Zuna(ReplaceArgs(a_strImage), "kill:3");
        ASSERT_TRUE(r.m_bKilled) << r.m_strOut;
        ASSERT_TRUE(FileExists(JournalOf(a_strImage)));
    }
};

TEST_F(JournalTest, AnOpenRollsBackWhatACrashLeft)
{
    // Killed at each of the first writes: the journal is being made, or the image is being
    // written. Opening for writing in process, or for reading by zuna-iso ls, undoes it.
    for (int n = 1; n <= 5; ++n)
    {
        ASSERT_TRUE(WriteWholeFile(m_strImage, m_base));
        const FaultRun r = Zuna(ReplaceArgs(m_strImage), "kill:" + std::to_string(n));
        ASSERT_TRUE(r.m_bKilled) << n;
        if (n % 2 == 0)
        {
            EXPECT_EQ(OpenAndClose(m_strImage), "") << n;
        }
        else
        {
            const FaultRun ls = Zuna({"ls", m_strImage});
            EXPECT_EQ(ls.m_nStatus, 0) << n << ls.m_strOut;
        }
        EXPECT_FALSE(FileExists(JournalOf(m_strImage))) << n;
        EXPECT_TRUE(ReadWholeFile(m_strImage) == m_base) << n;
    }
}

TEST_F(JournalTest, AJournalCutShortInItsLastBatchIsIgnored)
{
    CrashAfterFirstBatch(m_strImage);
    // Cut inside the batch, as a crash while it was being written leaves it.
    fs::resize_file(JournalOf(m_strImage), 64 + 16 + 8 + 1000);
    EXPECT_EQ(OpenAndClose(m_strImage), "");
    EXPECT_FALSE(FileExists(JournalOf(m_strImage)));
    EXPECT_TRUE(ReadWholeFile(m_strImage) == m_base);
}

TEST_F(JournalTest, ACrashAfterTheCommitKeepsTheChange)
{
    // Killed as the journal is being removed, after the image and the commit mark were
    // flushed: the next open removes the journal and keeps the new image.
    const std::string strDone = m_dir.File("done.img");
    ASSERT_TRUE(WriteWholeFile(strDone, m_base));
    ASSERT_EQ(Zuna(ReplaceArgs(strDone)).m_nStatus, 0);
    const FaultRun r = Zuna(ReplaceArgs(m_strImage), "unlink:1");
    ASSERT_TRUE(r.m_bKilled) << r.m_strOut;
    ASSERT_TRUE(FileExists(JournalOf(m_strImage)));
    const FaultRun ls = Zuna({"ls", m_strImage});
    EXPECT_EQ(ls.m_nStatus, 0) << ls.m_strOut;
    EXPECT_FALSE(FileExists(JournalOf(m_strImage)));
    EXPECT_TRUE(ImageTree(ReadWholeFile(m_strImage), SectorForm::Mode1) ==
                ImageTree(ReadWholeFile(strDone), SectorForm::Mode1));
    EXPECT_FALSE(ReadWholeFile(m_strImage) == m_base);
}

TEST_F(JournalTest, ADamagedOrForeignJournalIsLeftAloneAndTheOpenRefused)
{
    struct Case
    {
        const char* m_pszName;
        long m_nFlipAt;            // byte of the journal to flip, or -1
        bool m_bOtherFile;         // the journal beside a copy of the image
        const char* m_pszExpected; // in the failure text
    };
    const Case cases[] = {
        {"header", 20, false, "已损坏"},
        {"block data", 64 + 16 + 8 + 100, false, "已损坏"},
        {"block number", 64 + 16 + 1, false, "已损坏"},
        {"batch head", 64 + 5, false, "已损坏"},
        {"another file", -1, true, "不属于此ISO"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WriteWholeFile(m_strImage, m_base));
        CrashAfterFirstBatch(m_strImage);
        std::string strTarget = m_strImage;
        if (c.m_bOtherFile)
        {
            // A copy would be recognised: one byte of its system area differs.
            strTarget = m_dir.File("copy.img");
            Bytes other = ReadWholeFile(m_strImage);
            other[100] ^= 1;
            ASSERT_TRUE(WriteWholeFile(strTarget, other));
            fs::rename(JournalOf(m_strImage), JournalOf(strTarget));
        }
        const std::string strJournal = JournalOf(strTarget);
        Bytes journal = ReadWholeFile(strJournal);
        if (c.m_nFlipAt >= 0)
        {
            journal[c.m_nFlipAt] ^= 0x40;
            ASSERT_TRUE(WriteWholeFile(strJournal, journal));
        }
        const Bytes image = ReadWholeFile(strTarget);
        const std::string strError = OpenAndClose(strTarget);
        EXPECT_NE(strError.find(c.m_pszExpected), std::string::npos) << c.m_pszName << strError;
        EXPECT_NE(strError.find(strJournal), std::string::npos) << c.m_pszName << strError;
        const FaultRun ls = Zuna({"ls", strTarget});
        EXPECT_EQ(ls.m_nStatus, 1) << c.m_pszName;
        EXPECT_TRUE(ReadWholeFile(strJournal) == journal) << c.m_pszName;
        EXPECT_TRUE(ReadWholeFile(strTarget) == image) << c.m_pszName;
        fs::remove(strJournal);
    }
}

TEST_F(JournalTest, AWriteIsRefusedWhenTheJournalCannotBeMade)
{
    CIsoOperations ops;
    ASSERT_TRUE(ops.OpenImage(ZunaUtf8ToU16(m_strImage).c_str(), 1, 2));
    // Something else already holds the journal's name.
    fs::create_directory(JournalOf(m_strImage));
    int32_t nModified = 5;
    EXPECT_EQ(ops.ImportFile(&nModified, "PSP_GAME/SYSDIR", "EBOOT.BIN",
                             ZunaUtf8ToU16(NewEboot()).c_str()),
              0);
    const std::string strError = ZunaU16ToUtf8(ops.m_strError.ToU16());
    EXPECT_NE(strError.find("无法建立回滚日志 " + JournalOf(m_strImage)), std::string::npos)
        << strError;
    EXPECT_NE(strError.find("File exists"), std::string::npos) << strError;
    EXPECT_EQ(nModified, 0);
    EXPECT_TRUE(fs::is_directory(JournalOf(m_strImage)));
    fs::remove(JournalOf(m_strImage));
    EXPECT_TRUE(ReadWholeFile(m_strImage) == m_base);
    // With the name free again the same operation goes through, on the same open image.
    EXPECT_EQ(ops.ImportFile(&nModified, "PSP_GAME/SYSDIR", "EBOOT.BIN",
                             ZunaUtf8ToU16(NewEboot()).c_str()),
              1);
    EXPECT_TRUE(ops.CloseImage());
    EXPECT_FALSE(FileExists(JournalOf(m_strImage)));
    EXPECT_EQ(
        *ReadImageFile(StripRawFrames(ReadWholeFile(m_strImage), 1), "/PSP_GAME/SYSDIR/EBOOT.BIN"),
        PatternBytes(19000, 21));
}

TEST_F(JournalTest, ACommittedJournalLeftBehindIsNoObstacle)
{
    // A committed journal whose removal did not happen (here: the process died at it).
    ASSERT_TRUE(Zuna(ReplaceArgs(m_strImage), "unlink:1").m_bKilled);
    const std::string strLeft = m_dir.File("committed-journal");
    fs::rename(JournalOf(m_strImage), strLeft);
    CIsoOperations ops;
    ASSERT_TRUE(ops.OpenImage(ZunaUtf8ToU16(m_strImage).c_str(), 1, 2));
    // Its removal failed while the image stays open: the next write still goes through.
    fs::copy_file(strLeft, JournalOf(m_strImage));
    const std::string strData = m_dir.File("new/DATA.BIN");
    ASSERT_TRUE(WriteWholeFile(strData, PatternBytes(9000, 5)));
    int32_t nModified = 0;
    EXPECT_EQ(
        ops.ImportFile(&nModified, "PSP_GAME/USRDIR", "DATA.BIN", ZunaUtf8ToU16(strData).c_str()),
        1)
        << ZunaU16ToUtf8(ops.m_strError.ToU16());
    EXPECT_TRUE(ops.CloseImage());
    EXPECT_FALSE(FileExists(JournalOf(m_strImage)));
    const Bytes image = StripRawFrames(ReadWholeFile(m_strImage), 1);
    EXPECT_EQ(*ReadImageFile(image, "/PSP_GAME/USRDIR/DATA.BIN"), PatternBytes(9000, 5));
    EXPECT_EQ(*ReadImageFile(image, "/PSP_GAME/SYSDIR/EBOOT.BIN"), PatternBytes(19000, 21));
}

TEST_F(JournalTest, WithoutTheJournalAFailureIsReportedAsNotUndone)
{
    FaultCounts counts;
    std::vector<std::string> args = ReplaceArgs(m_strImage);
    args.insert(args.begin(), "--no-journal");
    const FaultRun clean = Zuna(args, "", &counts);
    ASSERT_EQ(clean.m_nStatus, 0) << clean.m_strOut;
    EXPECT_FALSE(FileExists(JournalOf(m_strImage)));
    EXPECT_EQ(
        *ReadImageFile(StripRawFrames(ReadWholeFile(m_strImage), 1), "/PSP_GAME/SYSDIR/EBOOT.BIN"),
        PatternBytes(19000, 21));
    // The image's writes only: the second one fails after the first went through.
    ASSERT_GE(counts.m_nWrites, 2);
    ASSERT_TRUE(WriteWholeFile(m_strImage, m_base));
    const FaultRun r = Zuna(args, "write:2");
    EXPECT_EQ(r.m_nStatus, 1);
    EXPECT_NE(r.m_strOut.find("No rollback journal was used"), std::string::npos) << r.m_strOut;
    // Nothing claims that a journal will put the image back.
    EXPECT_EQ(r.m_strOut.find("rollback journal\n"), std::string::npos) << r.m_strOut;
    EXPECT_EQ(r.m_strOut.find("restores it"), std::string::npos) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find("Input/output error"), std::string::npos) << r.m_strOut;
    EXPECT_FALSE(FileExists(JournalOf(m_strImage)));
}

TEST_F(JournalTest, TheConsoleImportReportsAFailedFlush)
{
    const std::vector<std::string> args = {ZUNA_UMD_BIN, "--iso=" + m_strImage,
                                           "--file=" + NewEboot(), "--importdir=PSP_GAME/SYSDIR"};
    FaultCounts counts;
    const FaultRun clean = RunWithFault(args, "", &counts);
    ASSERT_EQ(clean.m_nStatus, 0) << clean.m_strOut;
    ASSERT_GT(counts.m_nFsyncs, 0);
    for (const std::string& strFault :
         std::vector<std::string>{"fsync:" + std::to_string(counts.m_nFsyncs), "close:1"})
    {
        ASSERT_TRUE(WriteWholeFile(m_strImage, m_base));
        const FaultRun r = RunWithFault(args, strFault);
        EXPECT_EQ(r.m_nStatus, 255) << strFault;
        EXPECT_NE(r.m_strOut.find("Import error: "), std::string::npos) << r.m_strOut;
        EXPECT_NE(r.m_strOut.find("Input/output error"), std::string::npos) << r.m_strOut;
        EXPECT_TRUE(ReadWholeFile(m_strImage) == m_base) << strFault;
    }
}

TEST_F(JournalTest, ExtractAndMkpatchReportAFileThatDidNotReachTheDisk)
{
    // The last write, flush and close of each command are those of the file it makes.
    const std::string strOut = m_dir.File("out");
    const std::string strPatch = m_dir.File("p.zifp");
    const std::vector<std::string> extract = {"extract", m_strImage, "PSP_GAME/SYSDIR/EBOOT.BIN",
                                              "-o", strOut};
    const std::vector<std::string> mkpatch = {"mkpatch", m_strImage, m_strImage, strPatch};
    for (const std::vector<std::string>& args : {extract, mkpatch})
    {
        fs::create_directory(strOut);
        FaultCounts counts;
        const FaultRun ok = Zuna(args, "", &counts);
        ASSERT_EQ(ok.m_nStatus, 0) << ok.m_strOut;
        fs::remove_all(strOut);
        fs::create_directory(strOut);
        for (const std::string& strFault : {"write:" + std::to_string(counts.m_nWrites),
                                            "fsync:" + std::to_string(counts.m_nFsyncs),
                                            "close:" + std::to_string(counts.m_nCloses)})
        {
            const FaultRun r = Zuna(args, strFault);
            EXPECT_EQ(r.m_nStatus, 1) << args[0] << strFault << r.m_strOut;
            EXPECT_NE(r.m_strOut.find("Input/output error"), std::string::npos) << r.m_strOut;
            if (args == extract)
            {
                EXPECT_TRUE(fs::is_empty(strOut)) << strFault; // no file, no temporary left
            }
        }
    }
}
} // namespace

TEST_F(JournalTest, AnImportOfSeveralPathsIsOneChange)
{
    const std::string strFirst = NewEboot();
    fs::create_directories(m_dir.File("deep/SUB"));
    WriteWholeFile(m_dir.File("deep/SUB/GOOD.BIN"), PatternBytes(3000, 7));
    WriteWholeFile(m_dir.File("deep/SUB/BAD NAME.BIN"), PatternBytes(3000, 8));
    WriteWholeFile(m_dir.File("BAD NAME.BIN"), PatternBytes(3000, 9));
    struct Case
    {
        const char* m_pszName;
        std::vector<std::string> m_paths;
        const char* m_pszNamed; // in the failure text
    } cases[] = {
        // Refused before the first write.
        {"bad name last", {strFirst, m_dir.File("BAD NAME.BIN")}, "BAD NAME.BIN"},
        {"missing last", {strFirst, m_dir.File("MISSING.BIN")}, "MISSING.BIN"},
        // Found only inside a folder, after the first file went in: undone with it.
        {"bad name inside a folder", {strFirst, m_dir.File("deep/SUB")}, "BAD NAME.BIN"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = {"import", m_strImage};
        args.insert(args.end(), c.m_paths.begin(), c.m_paths.end());
        args.insert(args.end(), {"--dir", "PSP_GAME/SYSDIR"});
        const FaultRun r = Zuna(args);
        EXPECT_EQ(r.m_nStatus, 1) << c.m_pszName << r.m_strOut;
        EXPECT_NE(r.m_strOut.find(c.m_pszNamed), std::string::npos) << c.m_pszName << r.m_strOut;
        EXPECT_TRUE(ReadWholeFile(m_strImage) == m_base) << c.m_pszName;
        EXPECT_FALSE(FileExists(JournalOf(m_strImage))) << c.m_pszName;
    }
}

TEST_F(JournalTest, TheConsoleImportWarnsOfACloseThatFailsAfterTheCommit)
{
    const std::vector<std::string> args = {ZUNA_UMD_BIN, "--iso=" + m_strImage,
                                           "--file=" + NewEboot(), "--importdir=PSP_GAME/SYSDIR"};
    FaultCounts counts;
    ASSERT_EQ(RunWithFault(args, "", &counts).m_nStatus, 0);
    ASSERT_TRUE(WriteWholeFile(m_strImage, m_base));
    const FaultRun r = RunWithFault(args, "close:" + std::to_string(counts.m_nCloses));
    EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find("Warning: "), std::string::npos) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find("Import ok."), std::string::npos) << r.m_strOut;
    // The import is kept. (The image is not compared with the first run's: the new record
    // carries the second it was written in.)
    EXPECT_EQ(
        *ReadImageFile(StripRawFrames(ReadWholeFile(m_strImage), 1), "/PSP_GAME/SYSDIR/EBOOT.BIN"),
        PatternBytes(19000, 21));
    EXPECT_FALSE(FileExists(JournalOf(m_strImage)));
}

TEST_F(JournalTest, AJournalOfTheFormerVersionIsStillRolledBack)
{
    // What an older build leaves: version 2, the image named by device and inode, no
    // fingerprint.
    const std::string strDone = m_dir.File("done.img");
    ASSERT_TRUE(WriteWholeFile(strDone, m_base));
    FaultCounts counts;
    ASSERT_EQ(Zuna(ReplaceArgs(strDone), "", &counts).m_nStatus, 0);
    const FaultRun r =
        Zuna(ReplaceArgs(m_strImage), "kill:" + std::to_string(counts.m_nWrites - 1));
    ASSERT_TRUE(r.m_bKilled) << r.m_strOut;
    const Bytes half = ReadWholeFile(m_strImage);
    ASSERT_FALSE(half == m_base);
    Bytes journal = ReadWholeFile(JournalOf(m_strImage));
    ASSERT_GE(journal.size(), 64u);
    struct stat st;
    ASSERT_EQ(::stat(m_strImage.c_str(), &st), 0);
    const auto Put = [&](size_t a_nAt, uint64_t a_u, int a_nBytes)
    {
        for (int i = 0; i < a_nBytes; ++i)
            journal[a_nAt + i] = static_cast<uint8_t>(a_u >> (8 * i));
    };
    Put(16, 2, 4);
    Put(24, st.st_dev, 8);
    Put(32, st.st_ino, 8);
    Put(52, 0, 8);
    uint32_t uCrc = 0xFFFFFFFFu;
    for (size_t i = 0; i < 60; ++i)
    {
        uCrc ^= journal[i];
        for (int k = 0; k < 8; ++k)
            uCrc = (uCrc >> 1) ^ (0xEDB88320u & (0u - (uCrc & 1)));
    }
    Put(60, uCrc ^ 0xFFFFFFFFu, 4);
    ASSERT_TRUE(WriteWholeFile(JournalOf(m_strImage), journal));
    // Beside a copy (another inode) it is not applied ...
    const std::string strCopy = m_dir.File("copy.img");
    ASSERT_TRUE(WriteWholeFile(strCopy, half));
    ASSERT_TRUE(WriteWholeFile(JournalOf(strCopy), journal));
    EXPECT_NE(OpenAndClose(strCopy).find("不属于此ISO"), std::string::npos);
    EXPECT_TRUE(ReadWholeFile(strCopy) == half);
    // ... beside its own image it is.
    EXPECT_EQ(OpenAndClose(m_strImage), "");
    EXPECT_TRUE(ReadWholeFile(m_strImage) == m_base);
    EXPECT_FALSE(FileExists(JournalOf(m_strImage)));
}
