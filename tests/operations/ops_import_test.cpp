// Importing disk files and folders: failure texts, the ImageModified flag, folder trees,
// and folders that cannot be listed or that link back to themselves.
#include "ops_fixture.h"

#include "operations/ops_messages.h"

#include <filesystem>
#include <map>
#include <set>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
// The engine's detail opens with this text. Tests that expect a detail compare its start, so what
// follows it can change without breaking them.
const std::string kEngineDetailStart = "file: Common/iso/";

// Adds a fresh listing of the image to the shared fixture. The image is listed anew at each call,
// so a result taken before an import does not show what that import wrote.
class OpsImportTest : public OpsTest
{
protected:
    // The image as an independent reader sees it now (plain images only).
    std::map<std::string, ListedEntry> Listing() { return ListImage(m_strImage); }
};

TEST_F(OpsImportTest, ImportFileCreatesAndReplaces)
{
    OpenStandard();
    // The extent is noted before the import, to show afterwards that the file was replaced in
    // place. With 2048-byte blocks, 5000 and 4500 bytes both take three blocks, so the old extent
    // still fits and the record must keep its block number.
    const uint32_t uEbootLba = static_cast<uint32_t>(m_builder.Where(m_idEboot).m_nExtent);
    const Bytes replacement = PatternBytes(4500, 9); // same block count as 5000 bytes
    const std::string strDisk = DiskFile("EBOOT.BIN", replacement);
    int32_t nFlag = 0;
    ASSERT_EQ(m_ops.Import(&nFlag, U16(strDisk).c_str(), "PSP_GAME/SYSDIR"), 1) << Error();
    EXPECT_EQ(nFlag, 1);
    const Bytes added = PatternBytes(7000, 10);
    const std::string strNew = DiskFile("NEW_FILE.DAT", added);
    // The folder may be written with or without slashes around it: "/PSP_GAME/" works here just as
    // "PSP_GAME/SYSDIR" did above.
    ASSERT_EQ(m_ops.Import(&nFlag, U16(strNew).c_str(), "/PSP_GAME/"), 1) << Error();

    auto listing = Listing();
    EXPECT_EQ(listing["/PSP_GAME/SYSDIR/EBOOT.BIN"].m_uLba, uEbootLba);
    EXPECT_EQ(ExtractFile(m_strImage, "/PSP_GAME/SYSDIR/EBOOT.BIN"), replacement);
    EXPECT_EQ(ExtractFile(m_strImage, "/PSP_GAME/NEW_FILE.DAT"), added);
    // A neighbour that was not imported must keep its contents, which shows that the new file took
    // blocks nobody else used.
    EXPECT_EQ(ExtractFile(m_strImage, "/PSP_GAME/PARAM.SFO"), m_param);

    // The record carries the local time of the import.
    IsoEntryInfo info;
    ASSERT_EQ(m_ops.GetEntryInfo(info, "PSP_GAME", "NEW_FILE.DAT"), 1);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Both the record and std::tm count years from 1900, but the record's month starts at 1 and
    // tm_mon at 0. An import in March 2024 gives 124 and 3, where tm_mon is 2.
    EXPECT_EQ(info.m_Date[0], local.tm_year);
    EXPECT_EQ(info.m_Date[1], local.tm_mon + 1);
}

TEST_F(OpsImportTest, FailureTextsAndFlag)
{
    OpenStandard();
    const std::string strGood = DiskFile("GOOD.BIN", PatternBytes(100, 1));
    const std::string strSpace = DiskFile("A B.BIN", PatternBytes(10, 1));
    const std::string strHyphen = DiskFile("a-b.bin", PatternBytes(10, 1));
    const std::string strChinese = DiskFile("中文.BIN", PatternBytes(10, 1));
    const std::string strMissing = m_tmp.File("missing.bin");
    const std::string strSep = kSeparatorLine;
    // Each row fails at a different point. The first three files exist, so only their names can be
    // at fault. "EBOOT.BIN" and "/EBOOT.BIN" have no folder part to cut the name from. The missing
    // file has a valid name and so gets as far as the search on disk. The good file fails only
    // because of its target folder.
    const struct
    {
        std::string m_strDisk;
        const char* m_pszDir;
        std::string m_strPrefix; // the text up to and including the separator
        // True for the folder that does not exist, where the engine's own lookup fails. PARAM.SFO
        // does exist but is a file, and that refusal comes without a detail.
        bool m_bEngineDetail;    // the engine's detail follows the separator
    } cases[] = {
        {strSpace, "", "A B.BIN\r\n文件名只能用 字母 数字 点 下划线" + strSep, false},
        {strHyphen, "", "a-b.bin\r\n文件名只能用 字母 数字 点 下划线" + strSep, false},
        {strChinese, "", "中文.BIN\r\n文件名只能用 字母 数字 点 下划线" + strSep, false},
        {"EBOOT.BIN", "", "EBOOT.BIN\r\n取文件名失败" + strSep, false},
        {"/EBOOT.BIN", "", "/EBOOT.BIN\r\n取文件名失败" + strSep, false},
        {strMissing, "", strMissing + "\r\n找不到输入文件" + strSep, false},
        {strGood, "PSP_GAME/NOPE", "PSP_GAME/NOPE\r\n错误的ISO路径" + strSep, true},
        {strGood, "PSP_GAME/PARAM.SFO", "PSP_GAME/PARAM.SFO\r\n错误的ISO路径" + strSep, false},
    };
    for (const auto& c : cases)
    {
        // Starts at a value that is neither 0 nor 1, so the check below proves that a failed
        // import writes 0 itself.
        int32_t nFlag = 5;
        EXPECT_EQ(m_ops.Import(&nFlag, U16(c.m_strDisk).c_str(), c.m_pszDir), 0) << c.m_strDisk;
        EXPECT_EQ(nFlag, 0) << c.m_strDisk;
        const std::string strText = Error();
        // rfind with position 0 can match only at the very start, so this asks whether the text
        // begins with the prefix. The other tests use the same form.
        EXPECT_EQ(strText.rfind(c.m_strPrefix, 0), 0u) << strText;
        if (c.m_bEngineDetail)
        {
            EXPECT_EQ(strText.substr(c.m_strPrefix.size(), kEngineDetailStart.size()),
                      kEngineDetailStart);
        }
        else
        {
            // Without a detail nothing may follow the separator, so the whole text is compared.
            EXPECT_EQ(strText, c.m_strPrefix);
        }
    }

    // The engine refuses to write a file over a directory. Nothing was written, so the flag
    // it had set is back at 0.
    fs::create_directory(m_tmp.File("d"));
    // The file needs a folder of its own on disk so that it can be called exactly SYSDIR. Imported
    // into PSP_GAME it then meets the directory of that name.
    const std::string strOverDir = DiskFile("d/SYSDIR", PatternBytes(10, 1));
    int32_t nFlag = 0;
    EXPECT_EQ(m_ops.Import(&nFlag, U16(strOverDir).c_str(), "PSP_GAME"), 0);
    EXPECT_EQ(nFlag, 0);
    // A failed write quotes the full disk path, whereas a bad name is quoted without its folder.
    EXPECT_EQ(Error().rfind(strOverDir + "\r\n写文件到ISO出错" + strSep + kEngineDetailStart, 0),
              0u)
        << Error();
    EXPECT_NE(Error().find("不能写目录"), std::string::npos);
}

TEST_F(OpsImportTest, SourceOf2GiBIsRefusedBeforeWriting)
{
    OpenStandard();
    const std::string strBig = m_tmp.File("BIG.BIN");
    ASSERT_TRUE(WriteWholeFile(strBig, std::string()));
    std::error_code ec;
    // 2147483648 is one more than the largest signed 32-bit value, 2147483647.
    fs::resize_file(DiskPath(strBig), 2147483648ULL, ec); // sparse: no data on disk
    ASSERT_FALSE(ec) << ec.message();
    const auto before = ReadWholeFile(m_strImage);
    int32_t nFlag = 3;
    EXPECT_EQ(m_ops.Import(&nFlag, U16(strBig).c_str(), ""), 0);
    EXPECT_EQ(nFlag, 0);
    EXPECT_EQ(Error(), strBig + "\r\n文件大小错误" + kSeparatorLine);
    // The whole image is compared, so a stray change to a directory record or to the space
    // bookkeeping would show as well.
    EXPECT_EQ(ReadWholeFile(m_strImage), before);
}

TEST_F(OpsImportTest, FolderTreeIsImportedDepthFirstWithDotFiles)
{
    OpenStandard();
    // The sizes cover an empty file, one that fills a block exactly (2048) and some that end
    // inside a block. The name starting with a dot must not be skipped along with "." and "..".
    const std::map<std::string, Bytes> tree = {
        {"GAME/A.BIN", PatternBytes(3000, 1)},
        {"GAME/.HIDDEN", PatternBytes(10, 2)},
        {"GAME/SUB1/B.BIN", PatternBytes(5000, 3)},
        {"GAME/SUB1/SUB2/C.BIN", PatternBytes(0, 4)},
        {"GAME/SUB1/SUB2/D.BIN", PatternBytes(2048, 5)},
        {"GAME/SUB3/E.BIN", PatternBytes(100, 6)},
    };
    for (const auto& [strRel, data] : tree)
    {
        fs::create_directories(fs::path(m_tmp.File(strRel)).parent_path());
        DiskFile(strRel, data);
    }
    // An empty folder leaves no file to extract, so only the listing further down can show that it
    // was imported.
    fs::create_directories(m_tmp.File("GAME/EMPTY"));
    int32_t nFlag = 0;
    // The last part of the disk path becomes a folder in the target: GAME/A.BIN ends up as
    // /PSP_GAME/GAME/A.BIN.
    ASSERT_EQ(m_ops.Import(&nFlag, U16(m_tmp.File("GAME")).c_str(), "PSP_GAME"), 1) << Error();

    const auto listing = Listing();
    for (const auto& [strRel, data] : tree)
    {
        const std::string strPath = "/PSP_GAME/" + strRel;
        EXPECT_EQ(ExtractFile(m_strImage, strPath), data) << strPath;
    }
    // This has to be an ASSERT, because at() below throws when the key is missing.
    ASSERT_TRUE(listing.count("/PSP_GAME/GAME/EMPTY"));
    EXPECT_TRUE(listing.at("/PSP_GAME/GAME/EMPTY").m_bDir);
    // Both checks return a description of the first trouble they meet, and an empty text means
    // there was none.
    EXPECT_EQ(CheckSubtreesContiguous(listing, "/PSP_GAME/GAME"), "") << "not depth first";
    EXPECT_EQ(FindOverlap(listing), "");
}

TEST_F(OpsImportTest, FolderReusesDirectoryAndOverwritesFilesWhateverTheirCase)
{
    OpenStandard();
    fs::create_directories(m_tmp.File("x/psp_game"));
    const Bytes param = PatternBytes(900, 12);
    DiskFile("x/psp_game/param.sfo", param);
    int32_t nFlag = 0;
    // The target is the root, so the folder's own name, psp_game, is what has to match the
    // existing PSP_GAME.
    ASSERT_EQ(m_ops.Import(&nFlag, U16(m_tmp.File("x/psp_game")).c_str(), ""), 1) << Error();
    const auto listing = Listing();
    // No second entry may appear beside the old one in the other case; the names already in the
    // image keep their spelling.
    EXPECT_EQ(listing.count("/psp_game"), 0u);
    EXPECT_EQ(listing.count("/PSP_GAME/param.sfo"), 0u);
    EXPECT_EQ(ExtractFile(m_strImage, "/PSP_GAME/PARAM.SFO"), param);
}

TEST_F(OpsImportTest, FolderPathEndingInSeparatorGivesEmptyName)
{
    OpenStandard();
    fs::create_directories(m_tmp.File("GAME"));
    int32_t nFlag = 0;
    // The folder's name is what follows the last separator, here nothing, so the engine is asked
    // to create a directory without a name.
    EXPECT_EQ(m_ops.Import(&nFlag, U16(m_tmp.File("GAME") + "/").c_str(), ""), 0);
    EXPECT_EQ(nFlag, 0); // the engine refused before writing anything
    // The text starts with the line break because the name quoted before it is empty.
    EXPECT_EQ(
        Error().rfind(std::string("\r\n创建ISO目录失败") + kSeparatorLine + kEngineDetailStart, 0),
        0u)
        << Error();
}

TEST_F(OpsImportTest, BadNameStopsFolderImportAndUndoesIt)
{
    OpenStandard();
    const std::vector<uint8_t> before = ReadWholeFile(m_strImage);
    fs::create_directories(m_tmp.File("GAME"));
    DiskFile("GAME/BAD NAME.BIN", PatternBytes(10, 1));
    int32_t nFlag = 0;
    EXPECT_EQ(m_ops.Import(&nFlag, U16(m_tmp.File("GAME")).c_str(), ""), 0);
    EXPECT_EQ(Error(),
              std::string("BAD NAME.BIN\r\n文件名只能用 字母 数字 点 下划线") + kSeparatorLine);
    EXPECT_EQ(nFlag, 0);
    // The import is one change: the folder it had created is gone again.
    EXPECT_EQ(Listing().count("/GAME"), 0u);
    // Stricter than the listing: any byte the undone import left behind would fail here.
    EXPECT_EQ(ReadWholeFile(m_strImage), before);
}

// A link back to the folder itself or to one of its ancestors ends the import with a text.
TEST_F(OpsImportTest, FolderLinkLoopsEndWithAnError)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    OpenStandard();
    // A target is resolved from the folder that holds the link. For L3/A/B/TOP that folder is
    // L3/A/B, so "../.." leads to L3, the folder being imported.
    const struct
    {
        const char* m_pszLink;
        const char* m_pszTarget;
    } cases[] = {{"L1/SELF", "."}, {"L2/SUB/UP", ".."}, {"L3/A/B/TOP", "../.."}};
    for (const auto& c : cases)
    {
        const fs::path link = m_tmp.File(c.m_pszLink);
        fs::create_directories(link.parent_path());
        DiskFile(fs::path(c.m_pszLink).parent_path().string() + "/F.BIN", PatternBytes(10, 1));
        fs::create_directory_symlink(c.m_pszTarget, link);
        // The first part of the relative path, such as L3, is the folder to import, so the walk
        // meets the link while its target is still being imported.
        const std::string strTop = m_tmp.File(fs::path(c.m_pszLink).begin()->string());
        int32_t nFlag = 0;
        EXPECT_EQ(m_ops.Import(&nFlag, U16(strTop).c_str(), ""), 0) << c.m_pszLink;
        EXPECT_NE(Error().find("目录链接指向自身或正在导入的上级目录"), std::string::npos)
            << Error();
        // The link is quoted by its own disk path, not by the folder it leads to.
        EXPECT_EQ(Error().rfind(link.string() + "\r\n", 0), 0u) << Error();
    }
    // A link to a folder outside the tree is followed like a folder.
    fs::create_directories(m_tmp.File("OUTSIDE"));
    DiskFile("OUTSIDE/O.BIN", PatternBytes(10, 2));
    fs::create_directories(m_tmp.File("L4"));
    // Resolved from L4, so it names the OUTSIDE folder beside it. In the image the folder carries
    // the link's name, LINKED.
    fs::create_directory_symlink("../OUTSIDE", m_tmp.File("L4/LINKED"));
    int32_t nFlag = 0;
    EXPECT_EQ(m_ops.Import(&nFlag, U16(m_tmp.File("L4")).c_str(), ""), 1) << Error();
    EXPECT_EQ(ExtractFile(m_strImage, "/L4/LINKED/O.BIN"), PatternBytes(10, 2));
}

TEST_F(OpsImportTest, FolderThatCannotBeListedFails)
{
    OpenStandard();
    int32_t nFlag = 0;
    const std::string strMissing = m_tmp.File("VANISHED");
    // Called directly, because Import answers a missing path earlier with another text and would
    // never try to list it.
    EXPECT_EQ(m_ops.ImportFolderContents(&nFlag, "", U16(strMissing).c_str()), 0);
    // What follows the colon is the system's reason, which differs between platforms and is not
    // compared.
    EXPECT_EQ(Error().rfind(strMissing + "/\r\n读取目录失败: ", 0), 0u) << Error();

#ifndef _WIN32
    // A pipe is no file to copy; opening it would wait for a writer forever.
    fs::create_directories(m_tmp.File("P"));
    ASSERT_EQ(::mkfifo(m_tmp.File("P/PIPE").c_str(), 0644), 0);
    EXPECT_EQ(m_ops.Import(&nFlag, U16(m_tmp.File("P")).c_str(), ""), 0);
    EXPECT_EQ(Error(), m_tmp.File("P/PIPE") + "\r\n打开文件失败\r\n" +
                           ZunaU16ToUtf8(OpsMessageTable()[kOpsMsgNotRegular]) + kSeparatorLine);
#endif
}

// A folder without read permission: checked as an unprivileged user (root reads everything).
TEST_F(OpsImportTest, FolderWithoutPermissionFails)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs fork and setuid";
#else
    OpenStandard();
    const std::string strLocked = m_tmp.File("LOCKED");
    fs::create_directories(strLocked);
    DiskFile("LOCKED/F.BIN", PatternBytes(10, 1));
    // The file inside has to be written first, since afterwards an ordinary user can no longer
    // enter the folder.
    ASSERT_EQ(::chmod(strLocked.c_str(), 0), 0);
    // Lets the other user pass through the temporary folder, so that the refusal comes from LOCKED
    // and not from its parent.
    ASSERT_EQ(::chmod(m_tmp.Path().c_str(), 0755), 0);

    // The image stays open through the inherited descriptor; only the folder is unreadable.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit on every path. A normal return would run the fixture's
    // cleanup and the remaining tests a second time, in a copy of the process.
    if (pid == 0)
    {
        // The group is changed first, because a process that has given up root may no longer
        // change it. A run that is not root needs no switch.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        int32_t nFlag = 0;
        const int32_t nResult = m_ops.ImportFolderContents(&nFlag, "", U16(strLocked).c_str());
        const bool bText = Error().find("读取目录失败: Permission denied") != std::string::npos;
        ::_exit(nResult == 0 && bText ? 0 : 1);
    }
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ::chmod(strLocked.c_str(), 0755);
    // The permissions are restored before these checks: a failing ASSERT leaves the test at once,
    // and the folder must be readable again to be deleted.
    ASSERT_TRUE(WIFEXITED(nStatus));
    // Code 3 means that the check never ran, which must not be mistaken for a wrong result, code
    // 1.
    ASSERT_NE(WEXITSTATUS(nStatus), 3) << "could not switch to an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "an unreadable folder must fail with its text";
#endif
}
} // namespace
