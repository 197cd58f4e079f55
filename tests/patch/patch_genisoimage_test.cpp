// A patch between two images made by genisoimage (CD-XA records, no version suffixes) from
// folders on disk, applied to a copy of the base and read back with iso-read.
#include "patch_fixture.h"

#include <filesystem>

namespace patch_test
{
namespace
{
namespace fs = std::filesystem;

// Both trees go through the same options, so the two images get the same system and volume names.
bool MakeIso(const std::string& a_strTree, const std::string& a_strImage)
{
    return zuna_test::RunCommand({"genisoimage", "-quiet", "-XA", "-N", "-sysid", "PSP GAME", "-V",
                                  "PSP GAME", "-o", a_strImage, a_strTree})
               .m_nStatus == 0;
}

TEST_F(PatchTest, GenisoimageImagesRoundTrip)
{
    if (!zuna_test::HaveTool("genisoimage") || !zuna_test::HaveTool("iso-read"))
        GTEST_SKIP() << "genisoimage or iso-read is not installed";
    const std::map<std::string, Bytes> base = {
        {"/UMD_DATA.BIN", zuna_test::PatternBytes(16, 1)},
        {"/PSP_GAME/SYSDIR/EBOOT.BIN", zuna_test::PatternBytes(70000, 2)},
        {"/PSP_GAME/USRDIR/DATA.BIN", zuna_test::PatternBytes(5000, 3)},
        {"/PSP_GAME/USRDIR/KEEP.BIN", zuna_test::PatternBytes(3000, 4)},
    };
    std::map<std::string, Bytes> modified = base;
    // Flips one bit in the last byte of 70000, so the size gives no hint of the change.
    modified["/PSP_GAME/SYSDIR/EBOOT.BIN"][69999] ^= 1;
    // Grows from 3 blocks of 2048 bytes to 25, more than the old place holds.
    modified["/PSP_GAME/USRDIR/DATA.BIN"] = zuna_test::PatternBytes(50000, 5);
    modified["/PSP_GAME/USRDIR/NEW.BIN"] = zuna_test::PatternBytes(10, 6);
    for (const auto& [strTree, files] : {std::pair{"A", base}, std::pair{"B", modified}})
        for (const auto& [strPath, data] : files)
        {
            // Joined as text because strPath begins with a slash; the path operator / would drop
            // the temporary folder.
            const fs::path p = m_tmp.File(strTree) + strPath;
            fs::create_directories(p.parent_path());
            ASSERT_TRUE(zuna_test::WriteWholeFile(p.string(), data));
        }
    const std::string strBase = m_tmp.File("a.iso");
    const std::string strMod = m_tmp.File("b.iso");
    const std::string strTarget = m_tmp.File("t.iso");
    ASSERT_TRUE(MakeIso(m_tmp.File("A"), strBase));
    ASSERT_TRUE(MakeIso(m_tmp.File("B"), strMod));
    // The patch goes to a copy, which is sure to match the base byte for byte.
    fs::copy_file(strBase, strTarget);

    const Bytes patch = Make(strMod, strBase, true);
    // EBOOT.BIN, DATA.BIN and NEW.BIN; the two unchanged files get no block.
    EXPECT_EQ(ParsePatch(patch).m_blocks.size(), 3u);
    const ApplyResult r = Apply(strTarget, patch);
    ASSERT_EQ(r.m_nResult, 1) << r.m_strError;
    // Goes through the unchanged files as well, to show that applying the patch left them intact.
    for (const auto& [strPath, data] : modified)
    {
        SCOPED_TRACE(strPath);
        const std::string strOut = m_tmp.File("out.bin");
        // Removes the previous file's output, so that it cannot pass for this one.
        fs::remove(strOut);
        ASSERT_EQ(zuna_test::RunCommand({"iso-read", "-i", strTarget, "-e", strPath, "-o", strOut})
                      .m_nStatus,
                  0);
        EXPECT_EQ(zuna_test::ReadWholeFile(strOut), data);
    }
}

} // namespace
} // namespace patch_test
