// A new folder made through the operations layer: stored in upper case, read back by isoinfo
// and 7z, standard for the independent checker; names that break the rule or are taken are
// refused before anything is written, leaving the image byte for byte as it was.
#include "ops_fixture.h"
#include "iso_standard_check.h"

#include "operations/ops_messages.h"

#include <filesystem>

namespace
{
using zuna_test::Bytes;

TEST_F(OpsTest, NewFolderIsStoredInUpperCaseAndReadByOtherReaders)
{
    // An image of an independent producer, whose records are in ISO 9660 order.
    if (!zuna_test::HaveTool("genisoimage"))
        GTEST_SKIP() << "genisoimage is not available";
    const std::string strTree = m_tmp.File("tree");
    std::filesystem::create_directories(strTree + "/PSP_GAME/SYSDIR");
    DiskFile("tree/UMD_DATA.BIN", m_umdData);
    DiskFile("tree/PSP_GAME/SYSDIR/EBOOT.BIN", m_eboot);
    m_strImage = m_tmp.File("made.iso");
    const zuna_test::CommandResult made = zuna_test::RunCommand(
        {"genisoimage", "-quiet", "-XA", "-N", "-V", "PSP GAME", "-o", m_strImage, strTree}, true);
    ASSERT_EQ(made.m_nStatus, 0) << made.m_strOut;
    ASSERT_EQ(zuna_test::CheckStandardImage(zuna_test::ReadWholeFile(m_strImage)),
              std::vector<std::string>());
    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd)) << Error();
    int32_t nModified = -1;
    std::string strMade;
    ASSERT_EQ(m_ops.NewFolder(&nModified, "PSP_GAME", "new_dir.1", false, &strMade), 1) << Error();
    EXPECT_EQ(strMade, "NEW_DIR.1");
    EXPECT_EQ(nModified, 1);
    // A file goes into it by either case of its name.
    const std::string strDisk = DiskFile("in.bin", zuna_test::PatternBytes(3000, 9));
    ASSERT_EQ(m_ops.ImportFile(&nModified, "/psp_game/new_dir.1", "IN.BIN", U16(strDisk).c_str()),
              1)
        << Error();
    ASSERT_EQ(m_ops.NewFolder(&nModified, "", "top"), 1) << Error();
    ASSERT_TRUE(m_ops.CloseImage());

    const Bytes image = zuna_test::ReadWholeFile(m_strImage);
    EXPECT_EQ(zuna_test::CheckStandardImage(image), std::vector<std::string>());
    const auto listing = zuna_test::ListImage(m_strImage);
    ASSERT_TRUE(listing.count("/PSP_GAME/NEW_DIR.1")) << "isoinfo lists no new folder";
    EXPECT_TRUE(listing.at("/PSP_GAME/NEW_DIR.1").m_bDir);
    ASSERT_TRUE(listing.count("/TOP"));
    EXPECT_TRUE(listing.at("/TOP").m_bDir);
    EXPECT_EQ(listing.count("/PSP_GAME/new_dir.1"), 0u);
    const auto files = zuna_test::ExtractAllWith7z(m_strImage, m_tmp.File("7z"));
    ASSERT_TRUE(files.count("/PSP_GAME/NEW_DIR.1/IN.BIN"));
    EXPECT_EQ(files.at("/PSP_GAME/NEW_DIR.1/IN.BIN"), zuna_test::PatternBytes(3000, 9));
}

TEST_F(OpsTest, NewFolderRefusesBadAndTakenNamesAndChangesNothing)
{
    OpenStandard();
    const Bytes before = zuna_test::ReadWholeFile(m_strImage);
    struct Case
    {
        const char* m_pszDir;
        const char* m_pszName;
        uint32_t m_nMessage;
        const char* m_pszQuoted; // what the message quotes
    } cases[] = {
        {"", "psp_game", kOpsMsgNameExists, "PSP_GAME"},           // a folder, in another case
        {"PSP_GAME", "param.sfo", kOpsMsgNameExists, "PARAM.SFO"}, // a file
        {"PSP_GAME/SYSDIR", "EBOOT.BIN", kOpsMsgNameExists, "EBOOT.BIN"},
        {"", "A b", kOpsMsgBadDirName, "A B"},
        {"", "中文", kOpsMsgBadDirName, "中文"},
        {"", "", kOpsMsgBadDirName, ""},
        {"", ".", kOpsMsgBadDirName, "."},
        {"", "..", kOpsMsgBadDirName, ".."},
        {"NOPE", "NEW", kOpsMsgBadImagePath, "NOPE"},
        {"UMD_DATA.BIN", "NEW", kOpsMsgBadImagePath, "UMD_DATA.BIN"},
    };
    for (const Case& c : cases)
    {
        int32_t nModified = -1;
        EXPECT_EQ(m_ops.NewFolder(&nModified, c.m_pszDir, c.m_pszName), 0) << c.m_pszName;
        EXPECT_EQ(nModified, 0) << c.m_pszName;
        const std::string strMessage =
            ZunaU16ToUtf8(ZunaFormat(m_ops.GetMessageText(c.m_nMessage), {c.m_pszQuoted}));
        EXPECT_EQ(Error().rfind(strMessage + kSeparatorLine, 0), 0u)
            << c.m_pszDir << " " << c.m_pszName << ": " << Error();
        m_ops.m_strError.Clear();
    }
    // Kept when asked for: an existing folder is success, a file of the name still fails.
    int32_t nModified = -1;
    EXPECT_EQ(m_ops.NewFolder(&nModified, "", "psp_game", true), 1) << Error();
    EXPECT_EQ(m_ops.NewFolder(&nModified, "PSP_GAME", "PARAM.SFO", true), 0);
    EXPECT_EQ(nModified, 0);
    ASSERT_TRUE(m_ops.CloseImage());
    EXPECT_TRUE(zuna_test::ReadWholeFile(m_strImage) == before);

    // An image open for reading takes no folder.
    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 0, kImageKindUmd)) << Error();
    EXPECT_EQ(m_ops.NewFolder(&nModified, "", "NEW"), 0);
    EXPECT_EQ(nModified, 0);
    ASSERT_TRUE(m_ops.CloseImage());
    EXPECT_TRUE(zuna_test::ReadWholeFile(m_strImage) == before);
}
} // namespace
