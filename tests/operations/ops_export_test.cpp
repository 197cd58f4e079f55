// Exporting files and directory trees onto disk.
#include "ops_fixture.h"

#include "storage/zuna_fs.h"

#include <filesystem>
#include <set>
#include <vector>

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
// Exports files and trees from the standard image and checks both the error text and exactly what
// lies on disk afterwards. AllPathsUnder lists folders as well as files, relative to the start and
// with forward slashes, so stray temporary files and escaped names show up in a plain set
// comparison. Failures are provoked by shortening the image after it was opened, by blocking the
// target folder, or by names that point outside it. The open has to come before the shortening, so
// that the failure arises in the export itself.
std::set<std::string> AllPathsUnder(const std::string& a_strFolder)
{
    std::set<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(a_strFolder))
        paths.insert(fs::relative(e.path(), a_strFolder).generic_string());
    return paths;
}

// Adds the sector form as a parameter, so that the same tree has to come out of each raw layout as
// it does out of the plain one.
class OpsExportTreeTest : public OpsTest, public ::testing::WithParamInterface<SectorForm>
{
};

TEST_P(OpsExportTreeTest, ExportReproducesTheTree)
{
    OpenStandard(GetParam());
    const std::string strOut = m_tmp.File("out");
    // The target already has this folder and an older file in it: the export must reuse the one
    // and replace the other.
    fs::create_directories(strOut + "/PSP_GAME");
    WriteWholeFile(strOut + "/PSP_GAME/PARAM.SFO", std::string("old content to be replaced"));
    ASSERT_EQ(m_ops.ExportDir(U16(strOut).c_str(), ""), 1) << Error();
    EXPECT_EQ(Error(), std::string("OK") + kSeparatorLine);
    const std::map<std::string, Bytes> expected = {
        {"UMD_DATA.BIN", m_umdData},
        {"PSP_GAME/PARAM.SFO", m_param},
        {"PSP_GAME/SYSDIR/EBOOT.BIN", m_eboot},
    };
    EXPECT_EQ(ReadDiskTree(strOut), expected);

    // A subdirectory alone, into a folder that does not exist yet.
    const std::string strSub = m_tmp.File("sub");
    // Slashes around the image path are accepted, and the directory's own name is not repeated on
    // disk: its entries land directly in the new folder.
    ASSERT_EQ(m_ops.ExportDir(U16(strSub).c_str(), "/PSP_GAME/"), 1) << Error();
    EXPECT_EQ(AllPathsUnder(strSub),
              (std::set<std::string>{"PARAM.SFO", "SYSDIR", "SYSDIR/EBOOT.BIN"}));
    // Every find handle opened while walking the tree must have been closed again.
    EXPECT_TRUE(m_ops.m_findHandles.empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, OpsExportTreeTest,
                         ::testing::Values(SectorForm::Plain, SectorForm::Mode1,
                                           SectorForm::Mode2));

// A failed export leaves a disk file that was there before as it was.
TEST_F(OpsTest, ExportFileReplacesOnlyOnSuccess)
{
    OpenStandard();
    const std::string strDisk = m_tmp.File("keep.bin");
    WriteWholeFile(strDisk, std::string("OLD"));

    EXPECT_EQ(m_ops.ExportFile(U16(strDisk).c_str(), "PSP_GAME/SYSDIR/", "NOPE.BIN"), 0);
    EXPECT_EQ(ReadWholeFile(strDisk), Bytes({'O', 'L', 'D'})) << "missing entry";

#ifdef _WIN32
    GTEST_SKIP() << "the open image keeps other writers out: nothing can shorten it";
#endif
    // The engine cannot copy the data: the image lost the file's blocks after it was opened.
    std::error_code ec;
    // Cuts the image 100 bytes into the file's first sector; with an extent of 30 the new size
    // would be 30 * 2048 + 100 = 61540. The directories can still be read, so the entry is found
    // and only the copy fails. The cast comes before the multiplication to keep the product in 64
    // bits.
    fs::resize_file(DiskPath(m_strImage),
                    static_cast<uintmax_t>(m_builder.Where(m_idEboot).m_nExtent) * 2048 + 100, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(m_ops.ExportFile(U16(strDisk).c_str(), "PSP_GAME/SYSDIR/", "EBOOT.BIN"), 0);
    EXPECT_EQ(Error().rfind(strDisk + "\r\n导出文件失败" + kSeparatorLine + "file: Common/iso/", 0),
              0u)
        << Error();
    EXPECT_EQ(ReadWholeFile(strDisk), Bytes({'O', 'L', 'D'})) << "failed copy";
    // Apart from the image only the old file may be there, so a partly written copy must have been
    // removed.
    EXPECT_EQ(AllPathsUnder(m_tmp.Path()), (std::set<std::string>{"keep.bin", "umd.iso"}))
        << "no temporary file is left behind";

    // What still can be copied replaces the old file.
    ASSERT_EQ(m_ops.ExportFile(U16(strDisk).c_str(), "PSP_GAME", "PARAM.SFO"), 1) << Error();
    EXPECT_EQ(ReadWholeFile(strDisk), m_param);
}

TEST_F(OpsTest, ExportDirFailsWhenADirectoryCannotBeRead)
{
#ifdef _WIN32
    GTEST_SKIP() << "the open image keeps other writers out: nothing can shorten it";
#endif
    OpenStandard();
    std::error_code ec;
    // The image now ends exactly where this directory's own sectors began. Its record in the
    // parent is still readable, so the path walk succeeds and the failure comes from listing the
    // contents.
    fs::resize_file(DiskPath(m_strImage),
                    static_cast<uintmax_t>(m_builder.Where(m_idSysDir).m_nExtent) * 2048, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(m_ops.ExportDir(U16(m_tmp.File("out")).c_str(), "PSP_GAME/SYSDIR"), 0);
    EXPECT_EQ(Error().rfind(std::string("PSP_GAME/SYSDIR/\r\n读取ISO目录失败") + kSeparatorLine +
                                "file: Common/iso/",
                            0),
              0u)
        << Error();
}

TEST_F(OpsTest, ExportDirRefusesFoldersItCannotMake)
{
    OpenStandard();
    WriteWholeFile(m_tmp.File("file"), std::string("x"));
    // The target is an ordinary file, so no folder can be made there. The text quotes it with a
    // trailing slash, followed by the system's "exists" message.
    EXPECT_EQ(m_ops.ExportDir(U16(m_tmp.File("file")).c_str(), "PSP_GAME"), 0);
    const std::string strTaken = "\r\n" + ZunaU16ToUtf8(ZunaSystemErrorText(kZunaErrExists));
    EXPECT_EQ(Error(), m_tmp.File("file") + "/\r\n创建目录失败" + strTaken + kSeparatorLine);

#ifdef _WIN32
    // The check above has already run by here; the skip leaves out only the part with the link.
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    // A link where a folder for an image directory goes is not followed.
    const std::string strOut = m_tmp.File("out");
    fs::create_directories(strOut);
    fs::create_directories(m_tmp.File("elsewhere"));
    fs::create_directory_symlink(m_tmp.File("elsewhere"), strOut + "/PSP_GAME");
    EXPECT_EQ(m_ops.ExportDir(U16(strOut).c_str(), ""), 0);
    EXPECT_EQ(Error(), strOut + "/PSP_GAME/\r\n创建目录失败" + strTaken + kSeparatorLine);
    // The refusal must come before anything is written through the link.
    EXPECT_TRUE(fs::is_empty(m_tmp.File("elsewhere")));
}

// Names inside an image never lead an export out of the chosen folder.
TEST(OpsExportNames, NamesThatWouldLeaveTheFolderAreRefused)
{
    struct Case
    {
        const char* m_pszCase;
        std::string m_strName;
        bool m_bDir;
    };
    // The zero-byte name has length 1 but ends at once when read as a C string. "A/../.." first
    // enters A and then climbs two levels, which is one above the export folder.
    std::vector<Case> cases = {
        {"dotdot file", "..", false},         {"dot file", ".", false},
        {"slash file", "../EVIL.BIN", false}, {"empty name", std::string(1, '\0'), false},
        {"dotdot directory", "..", true},     {"slash directory", "A/../..", true},
    };
#ifdef _WIN32
    // "\" separates folders there as well.
    cases.push_back({"backslash file", "..\\EVIL.BIN", false});
    cases.push_back({"backslash directory", "A\\..\\..", true});
#endif
    for (const auto& c : cases)
    {
        TempDir tmp;
        IsoBuilder b;
        // Added first in each image, it shows that an ordinary entry is still exported although
        // the call as a whole fails.
        b.AddFile(IsoBuilder::kRoot, "GOOD.BIN", PatternBytes(10, 1));
        if (c.m_bDir)
        {
            const auto dir = b.AddDir(IsoBuilder::kRoot, c.m_strName);
            b.AddFile(dir, "EVIL.BIN", PatternBytes(10, 2));
        }
        else
            b.AddFile(IsoBuilder::kRoot, c.m_strName, PatternBytes(10, 2));
        const std::string strImage = tmp.File("img.iso");
        b.WriteTo(strImage);
        // The export folder is nested in box, so that "../EVIL.BIN" would land in box itself,
        // where the listing below would find it.
        fs::create_directories(tmp.File("box/out"));

        CIsoOperations ops;
        ASSERT_EQ(ops.OpenImage(U16(strImage).c_str(), 0, 2), 1) << c.m_pszCase;
        EXPECT_EQ(ops.ExportDir(U16(tmp.File("box/out")).c_str(), ""), 0) << c.m_pszCase;
        const std::string strText = Utf8(ops.m_strError);
        EXPECT_NE(strText.find("此文件名不能用作磁盘文件名"), std::string::npos)
            << c.m_pszCase << ": " << strText;
        EXPECT_EQ(AllPathsUnder(tmp.File("box")), (std::set<std::string>{"out", "out/GOOD.BIN"}))
            << c.m_pszCase;

        // The caller chooses the harmless disk name x here, yet the call has to fail for the entry
        // named and leave no file behind.
        EXPECT_EQ(ops.ExportFile(U16(tmp.File("box/x")).c_str(), "", c.m_strName.c_str()), 0)
            << c.m_pszCase;
        EXPECT_FALSE(fs::exists(tmp.File("box/x"))) << c.m_pszCase;
    }
}
} // namespace
