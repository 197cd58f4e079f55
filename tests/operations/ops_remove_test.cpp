// Removing and renaming through the operations layer: images stay standard for the independent
// checker (records in order, none crossing a block end, path tables that match the tree), other
// readers list the new names and not the old ones, freed blocks are free again, and refusals
// leave the image byte for byte as it was.
#include "ops_fixture.h"
#include "iso_standard_check.h"
#include "sector_check.h"

#include "operations/ops_messages.h"

#include <filesystem>

namespace
{
using zuna_test::Bytes;
using zuna_test::IsoBuilder;
using zuna_test::PatternBytes;
using zuna_test::SectorForm;

class OpsRemoveTest : public OpsTest
{
protected:
    // The standard tree and a folder of many files whose records fill several blocks.
    void BuildWithManyFiles(SectorForm a_form)
    {
        m_builder.m_pvd.m_uFileStructureVersion = 1; // as bsdtar wants it
        const IsoBuilder::Id many = m_builder.AddDir(IsoBuilder::kRoot, "MANY");
        for (int i = 0; i < 60; ++i)
            m_builder.AddFile(many, "FILE_WITH_A_LONG_NAME_" + std::to_string(100 + i) + ".BIN",
                              PatternBytes(3000 + i, static_cast<uint8_t>(i)));
        BuildStandard(a_form, 400);
        ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd)) << Error();
    }
    uint32_t FreeBlocks()
    {
        IsoSpaceStats stats;
        EXPECT_TRUE(m_ops.GetSpaceStats(stats));
        return stats.m_uFreeBlocks;
    }
    // The plain blocks of the image, its raw frames checked first.
    Bytes PlainImage(SectorForm a_form)
    {
        const Bytes image = zuna_test::ReadWholeFile(m_strImage);
        if (a_form == SectorForm::Plain)
            return image;
        const int nMode = a_form == SectorForm::Mode1 ? 1 : 2;
        EXPECT_EQ(zuna_test::CheckRawImage(image, nMode), "");
        return zuna_test::StripRawFrames(image, nMode);
    }
};

class OpsRemoveFormTest : public OpsRemoveTest, public ::testing::WithParamInterface<SectorForm>
{
};

TEST_P(OpsRemoveFormTest, RemovedAndRenamedEntriesReadBackStandardWithTheirBlocksFreed)
{
    BuildWithManyFiles(GetParam());
    const uint32_t uFreeBefore = FreeBlocks();
    int32_t nModified = -1;
    // A file in the first block of a folder of several: the records after it move up.
    ASSERT_EQ(m_ops.Remove(&nModified, "/MANY/FILE_WITH_A_LONG_NAME_101.BIN", false), 1) << Error();
    EXPECT_EQ(nModified, 1);
    EXPECT_EQ(FreeBlocks(), uFreeBefore + 2); // 3001 bytes
    // A file renamed from the start of the folder to its end.
    std::string strMade;
    ASSERT_EQ(
        m_ops.Rename(&nModified, "MANY/FILE_WITH_A_LONG_NAME_100.BIN", "zz_last.bin", &strMade), 1)
        << Error();
    EXPECT_EQ(strMade, "ZZ_LAST.BIN");
    // A folder with everything in it, and a folder renamed so that it sorts elsewhere.
    ASSERT_EQ(m_ops.Remove(&nModified, "PSP_GAME/SYSDIR", true), 1) << Error();
    EXPECT_EQ(FreeBlocks(), uFreeBefore + 2 + 1 + 3); // SYSDIR's block, EBOOT.BIN's 5000 bytes
    ASSERT_EQ(m_ops.Rename(&nModified, "PSP_GAME", "a_game"), 1) << Error();
    // The freed blocks take a new file: the image does not grow.
    IsoSpaceStats before;
    ASSERT_TRUE(m_ops.GetSpaceStats(before));
    const std::string strDisk = DiskFile("new.bin", PatternBytes(5000, 77));
    ASSERT_EQ(m_ops.ImportFile(&nModified, "A_GAME", "NEW.BIN", U16(strDisk).c_str()), 1)
        << Error();
    IsoSpaceStats after;
    ASSERT_TRUE(m_ops.GetSpaceStats(after));
    EXPECT_EQ(after.m_uTotalBlocks, before.m_uTotalBlocks);
    ASSERT_TRUE(m_ops.CloseImage()) << Error();

    const Bytes plain = PlainImage(GetParam());
    EXPECT_EQ(zuna_test::CheckStandardImage(plain), std::vector<std::string>());
    const std::string strPlain = m_tmp.File("plain.iso");
    ASSERT_TRUE(zuna_test::WriteWholeFile(strPlain, plain));
    const auto listing = zuna_test::ListImage(strPlain);
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(listing.count("/MANY/FILE_WITH_A_LONG_NAME_101.BIN"), 0u);
    EXPECT_EQ(listing.count("/MANY/FILE_WITH_A_LONG_NAME_100.BIN"), 0u);
    EXPECT_EQ(listing.count("/PSP_GAME"), 0u);
    EXPECT_EQ(listing.count("/A_GAME/SYSDIR"), 0u);
    EXPECT_EQ(listing.count("/MANY/ZZ_LAST.BIN"), 1u);
    EXPECT_EQ(listing.count("/A_GAME/NEW.BIN"), 1u);
    EXPECT_EQ(zuna_test::FindOverlap(listing), "");
    // 7z and bsdtar are not there everywhere (Windows): the listing above stands alone then.
    if (!zuna_test::HaveTool("7z"))
        return;
    const auto files = zuna_test::ExtractAllWith7z(strPlain, m_tmp.File("7z"));
    ASSERT_TRUE(files.count("/MANY/ZZ_LAST.BIN"));
    EXPECT_EQ(files.at("/MANY/ZZ_LAST.BIN"), PatternBytes(3000, 0));
    EXPECT_EQ(files.at("/MANY/FILE_WITH_A_LONG_NAME_159.BIN"), PatternBytes(3059, 59));
    EXPECT_EQ(files.at("/A_GAME/PARAM.SFO"), m_param);
    EXPECT_EQ(files.at("/A_GAME/NEW.BIN"), PatternBytes(5000, 77));
    EXPECT_EQ(files.size(), 1u + 1u + 1u + 59u); // UMD_DATA.BIN, PARAM.SFO, NEW.BIN, MANY/*
    if (zuna_test::HaveTool("bsdtar"))
    {
        std::string strSaid;
        const auto tarFiles =
            zuna_test::ExtractAllWithBsdtar(strPlain, m_tmp.File("tar"), &strSaid);
        EXPECT_TRUE(tarFiles == files) << tarFiles.size() << " files from bsdtar\n" << strSaid;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, OpsRemoveFormTest,
                         ::testing::Values(SectorForm::Plain, SectorForm::Mode2));

TEST_F(OpsRemoveTest, RockRidgeNamesFollowARenameAndLeaveWithARemoval)
{
    if (!zuna_test::HaveTool("genisoimage") || !zuna_test::HaveTool("bsdtar"))
        GTEST_SKIP() << "genisoimage or bsdtar is not available";
    const std::string strTree = m_tmp.File("tree");
    std::filesystem::create_directories(strTree + "/PSP_GAME/SYSDIR");
    std::filesystem::create_directories(strTree + "/PSP_GAME/USRDIR/SUB");
    DiskFile("tree/UMD_DATA.BIN", m_umdData);
    DiskFile("tree/PSP_GAME/SYSDIR/EBOOT.BIN", m_eboot);
    DiskFile("tree/PSP_GAME/USRDIR/SUB/DEEP.BIN", PatternBytes(7000, 5));
    DiskFile("tree/PSP_GAME/USRDIR/OLD.BIN", PatternBytes(100, 6));
    m_strImage = m_tmp.File("rr.iso");
    const zuna_test::CommandResult made = zuna_test::RunCommand(
        {"genisoimage", "-quiet", "-R", "-XA", "-V", "PSP GAME", "-o", m_strImage, strTree}, true);
    ASSERT_EQ(made.m_nStatus, 0) << made.m_strOut;
    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd)) << Error();
    int32_t nModified = -1;
    ASSERT_EQ(m_ops.Rename(&nModified, "PSP_GAME/SYSDIR/EBOOT.BIN", "boot.bin"), 1) << Error();
    ASSERT_EQ(m_ops.Rename(&nModified, "PSP_GAME/USRDIR/SUB", "renamed_dir"), 1) << Error();
    ASSERT_EQ(m_ops.Remove(&nModified, "PSP_GAME/USRDIR/OLD.BIN", false), 1) << Error();
    ASSERT_TRUE(m_ops.CloseImage()) << Error();

    EXPECT_EQ(zuna_test::CheckStandardImage(zuna_test::ReadWholeFile(m_strImage)),
              std::vector<std::string>());
    // bsdtar shows the Rock Ridge names: the new ones, and none of the old.
    std::string strSaid;
    const auto files = zuna_test::ExtractAllWithBsdtar(m_strImage, m_tmp.File("tar"), &strSaid);
    std::vector<std::string> names;
    for (const auto& [strPath, data] : files)
        names.push_back(strPath);
    EXPECT_EQ(names,
              (std::vector<std::string>{"/PSP_GAME/SYSDIR/BOOT.BIN",
                                        "/PSP_GAME/USRDIR/RENAMED_DIR/DEEP.BIN", "/UMD_DATA.BIN"}))
        << strSaid;
    ASSERT_TRUE(files.count("/PSP_GAME/SYSDIR/BOOT.BIN"));
    EXPECT_EQ(files.at("/PSP_GAME/SYSDIR/BOOT.BIN"), m_eboot);
    // isoinfo's Rock Ridge listing agrees.
    const zuna_test::CommandResult rr =
        zuna_test::RunCommand({"isoinfo", "-R", "-l", "-i", m_strImage}, true);
    ASSERT_EQ(rr.m_nStatus, 0);
    EXPECT_NE(rr.m_strOut.find("BOOT.BIN"), std::string::npos) << rr.m_strOut;
    EXPECT_EQ(rr.m_strOut.find("EBOOT.BIN"), std::string::npos) << rr.m_strOut;
    EXPECT_EQ(rr.m_strOut.find("OLD.BIN"), std::string::npos) << rr.m_strOut;
    EXPECT_EQ(rr.m_strOut.find(" SUB"), std::string::npos) << rr.m_strOut;
}

TEST_F(OpsRemoveTest, RefusalsSayWhyAndChangeNothing)
{
    OpenStandard();
    int32_t nModified = -1;
    ASSERT_EQ(m_ops.NewFolder(&nModified, "", "EMPTY"), 1) << Error();
    ASSERT_TRUE(m_ops.CloseImage());
    const Bytes before = zuna_test::ReadWholeFile(m_strImage);
    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd)) << Error();
    const std::string strLong(121, 'A');
    struct Case
    {
        const char* m_pszWhat;
        const char* m_pszPath;
        const char* m_pszNewName; // null: a removal
        uint32_t m_nMessage;
        std::string m_strQuoted;
    } cases[] = {
        {"the root", "/", nullptr, kOpsMsgNotAnEntry, "/"},
        {"the root, empty", "", "NEW", kOpsMsgNotAnEntry, "/"},
        {"a dot", "PSP_GAME/.", nullptr, kOpsMsgNotAnEntry, "PSP_GAME/."},
        {"dot dot", "PSP_GAME/..", "X", kOpsMsgNotAnEntry, "PSP_GAME/.."},
        {"no such file", "PSP_GAME/NOPE.BIN", nullptr, kOpsMsgEntryNotFound, "PSP_GAME/NOPE.BIN"},
        {"no such folder", "NOPE/A.BIN", "B.BIN", kOpsMsgBadImagePath, "NOPE"},
        {"a folder not empty", "PSP_GAME", nullptr, kOpsMsgFolderNotEmpty, "PSP_GAME"},
        {"a taken name", "UMD_DATA.BIN", "psp_game", kOpsMsgNameExists, "PSP_GAME"},
        {"a taken file name", "PSP_GAME/SYSDIR", "param.sfo", kOpsMsgNameExists, "PARAM.SFO"},
        {"to a dot", "EMPTY", ".", kOpsMsgBadDirName, "."},
        {"to dots", "UMD_DATA.BIN", "..", kOpsMsgBadFileName, ".."},
        {"to a bad name", "UMD_DATA.BIN", "A-B", kOpsMsgBadFileName, "A-B"},
        {"to a name with a slash", "EMPTY", "A/B", kOpsMsgBadDirName, "A/B"},
        {"to an empty name", "EMPTY", "", kOpsMsgBadDirName, ""},
        {"to a name too long", "UMD_DATA.BIN", strLong.c_str(), kOpsMsgNameTooLong, strLong},
    };
    for (const Case& c : cases)
    {
        nModified = -1;
        const int32_t nOk = c.m_pszNewName == nullptr
                                ? m_ops.Remove(&nModified, c.m_pszPath, false)
                                : m_ops.Rename(&nModified, c.m_pszPath, c.m_pszNewName);
        EXPECT_EQ(nOk, 0) << c.m_pszWhat;
        EXPECT_EQ(nModified, 0) << c.m_pszWhat;
        const std::string strMessage =
            ZunaU16ToUtf8(ZunaFormat(m_ops.GetMessageText(c.m_nMessage), {c.m_strQuoted}));
        EXPECT_EQ(Error().rfind(strMessage, 0), 0u) << c.m_pszWhat << ": " << Error();
        m_ops.m_strError.Clear();
    }
    // An empty folder goes without asking for its contents; renaming to the own name in
    // another case is no clash.
    ASSERT_TRUE(m_ops.CloseImage());
    EXPECT_TRUE(zuna_test::ReadWholeFile(m_strImage) == before);

    // An image open for reading changes nothing either.
    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 0, kImageKindUmd)) << Error();
    EXPECT_EQ(m_ops.Remove(&nModified, "UMD_DATA.BIN", false), 0);
    EXPECT_EQ(m_ops.Rename(&nModified, "UMD_DATA.BIN", "X.BIN"), 0);
    EXPECT_EQ(nModified, 0);
    EXPECT_EQ(Error().rfind(ZunaU16ToUtf8(ZunaFormat(m_ops.GetMessageText(kOpsMsgRenameFailed),
                                                     {"UMD_DATA.BIN"})),
                            0),
              0u)
        << Error();
    ASSERT_TRUE(m_ops.CloseImage());
    EXPECT_TRUE(zuna_test::ReadWholeFile(m_strImage) == before);

    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd)) << Error();
    EXPECT_EQ(m_ops.Remove(&nModified, "EMPTY", false), 1) << Error();
    EXPECT_EQ(m_ops.Rename(&nModified, "psp_game/sysdir/eboot.bin", "eboot.bin"), 1) << Error();
    ASSERT_TRUE(m_ops.CloseImage());
    const auto listing = zuna_test::ListImage(m_strImage);
    EXPECT_EQ(listing.count("/EMPTY"), 0u);
    EXPECT_EQ(listing.count("/PSP_GAME/SYSDIR/EBOOT.BIN"), 1u);
}
} // namespace
