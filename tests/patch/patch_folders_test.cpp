// Patches that add folders ("1.1"): made from A -> A' with two nested folders A lacks,
// applied to A and read back independently; "1.0" patches stay the layout they always were;
// damaged folder records are refused before anything is written.
#include "patch_fixture.h"

#include "iso_standard_check.h"
#include "iso_view.h"
#include "sector_check.h"

#include "operations/ops_messages.h"

#include <filesystem>

namespace patch_test
{
namespace
{

bool StartsWith(const std::string& a_str, const std::string& a_prefix)
{
    return a_str.compare(0, a_prefix.size(), a_prefix) == 0;
}

TreeOptions WithNewFolders()
{
    TreeOptions t;
    t.m_bModified = true;
    t.m_bExtraDir = true;
    return t;
}

class PatchFoldersTest : public PatchTest, public ::testing::WithParamInterface<SectorForm>
{
};

TEST_P(PatchFoldersTest, NestedNewFoldersAreCreatedBeforeTheirFiles)
{
    const SectorForm form = GetParam();
    const std::string strBase = MakeImage("a.iso", {}, form);
    const std::string strMod = MakeImage("b.iso", WithNewFolders(), form);
    const std::string strTarget = MakeImage("t.iso", {}, form);
    const Bytes patch = Make(strMod, strBase, true);

    const ParsedPatch p = ParsePatch(patch);
    EXPECT_EQ(p.m_strVersion, "1.1");
    ASSERT_EQ(p.m_folders.size(), 2u);
    EXPECT_EQ(p.m_folders[0].m_strPath, "/PSP_GAME/NEWDIR");
    EXPECT_EQ(p.m_folders[1].m_strPath, "/PSP_GAME/NEWDIR/SUB");
    EXPECT_TRUE(p.m_folders[0].m_bCrcOk && p.m_folders[1].m_bCrcOk);
    EXPECT_EQ(p.m_folders[0].m_uOffset, kHeadSize);
    ASSERT_FALSE(p.m_blocks.empty());
    EXPECT_EQ(p.m_blocks[0].m_uOffset, kHeadSize + 2 * kFolderSize);
    EXPECT_EQ(p.m_nFileCount, static_cast<int32_t>(p.m_blocks.size()));

    const ApplyResult r = Apply(strTarget, patch);
    ASSERT_EQ(r.m_nResult, 1) << r.m_strError;
    EXPECT_EQ(r.m_nModified, 1);

    auto expected = zuna_test::ReadAllFiles(zuna_test::PlainImageBytes(strMod, form));
    expected["/PSP_GAME/USRDIR/ONLYBASE.BIN"] = zuna_test::PatternBytes(100, 8);
    EXPECT_EQ(expected.at("/PSP_GAME/NEWDIR/SUB/G.BIN"), zuna_test::PatternBytes(3000, 13));
    const Bytes targetPlain = zuna_test::PlainImageBytes(strTarget, form);
    EXPECT_EQ(zuna_test::ReadAllFiles(targetPlain), expected);
    // The new folders' records are in order and the path tables hold them: the checker finds
    // nothing the base image did not have already.
    EXPECT_EQ(zuna_test::CheckStandardImage(targetPlain),
              zuna_test::CheckStandardImage(zuna_test::PlainImageBytes(strBase, form)));
    if (form != SectorForm::Plain)
    {
        EXPECT_EQ(zuna_test::CheckRawImage(zuna_test::ReadWholeFile(strTarget),
                                           form == SectorForm::Mode1 ? 1 : 2),
                  "");
        return;
    }
    // Other readers agree: 7z reads every file, isoinfo lists the new folders.
    if (zuna_test::HaveTool("7z"))
    {
        EXPECT_EQ(zuna_test::ExtractAllWith7z(strTarget, m_tmp.File("x")), expected);
    }
    if (zuna_test::HaveTool("isoinfo"))
    {
        const auto listing = zuna_test::ListImage(strTarget);
        ASSERT_TRUE(listing.count("/PSP_GAME/NEWDIR/SUB"));
        EXPECT_TRUE(listing.at("/PSP_GAME/NEWDIR/SUB").m_bDir);
        EXPECT_EQ(listing.at("/PSP_GAME/NEWDIR/SUB/G.BIN").m_uSize, 3000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PatchFoldersTest,
                         ::testing::Values(SectorForm::Plain, SectorForm::Mode2),
                         [](const auto& a_info)
                         { return a_info.param == SectorForm::Plain ? "Plain" : "Mode2"; });

// A patch without new folders is, byte for byte, what the tests' own writer makes of its
// blocks in the "1.0" layout, followed by the checksum record.
TEST_F(PatchTest, WithoutNewFoldersThePatchIsTheOneZeroLayout)
{
    const std::string strBase = MakeImage("a.iso", {});
    TreeOptions mod;
    mod.m_bModified = true;
    const Bytes patch = Make(MakeImage("b.iso", mod), strBase, true);
    const ParsedPatch p = ParsePatch(patch);
    EXPECT_EQ(p.m_strVersion, "1.0");
    EXPECT_TRUE(p.m_folders.empty());
    std::vector<BlockSpec> blocks;
    for (const ParsedBlock& b : p.m_blocks)
        blocks.push_back({b.m_strDir, b.m_strName, b.m_data, b.m_uOldCrc, b.m_date});
    const Bytes rebuilt = BuildPatch(p.m_vd, blocks, p.m_uFlags);
    ASSERT_EQ(patch.size(), rebuilt.size() + kTrailerSize);
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), patch.begin()));
}

// Folder records that no writer makes, and targets the folders do not fit: refused before the
// first write, the image byte for byte as it was.
TEST_F(PatchTest, FolderRecordsAreCheckedBeforeAnythingIsWritten)
{
    const BlockSpec newFile{"/PSP_GAME/NEWDIR", "F.BIN", zuna_test::PatternBytes(5, 12)};
    const struct
    {
        const char* m_pszName;
        std::vector<std::string> m_folders;
        std::function<void(Bytes&)> m_damage;
        std::string m_strMessage;
    } kCases[] = {
        {"RecordChecksum",
         {"/PSP_GAME/NEWDIR"},
         [](Bytes& b) { b[kHeadSize + 10] ^= 1; },
         OpsText(kOpsMsgPatchFolderRecord, {1})},
        {"NoLeadingSlash", {"PSP_GAME/NEWDIR"}, nullptr, OpsText(kOpsMsgPatchFolderRecord, {1})},
        {"DotDot",
         {"/PSP_GAME/NEWDIR", "/PSP_GAME/.."},
         nullptr,
         OpsText(kOpsMsgPatchFolderRecord, {2})},
        {"TrailingSlash", {"/PSP_GAME/NEWDIR/"}, nullptr, OpsText(kOpsMsgPatchFolderRecord, {1})},
        {"NamedTwice",
         {"/PSP_GAME/NEWDIR", "/psp_game/newdir"},
         nullptr,
         OpsText(kOpsMsgPatchFolderRecord, {2})},
        {"ChildBeforeParent",
         {"/PSP_GAME/NEWDIR/SUB", "/PSP_GAME/NEWDIR"},
         nullptr,
         OpsText(kOpsMsgWritePatch) + OpsText(kOpsMsgBadImagePath, {"/PSP_GAME/NEWDIR"})},
        {"BadName",
         {"/PSP_GAME/NEW DIR"},
         nullptr,
         OpsText(kOpsMsgWritePatch) + OpsText(kOpsMsgBadDirName, {"NEW DIR"})},
        {"FileWhereTheFolderGoes",
         {"/PSP_GAME/PARAM.SFO"},
         nullptr,
         OpsText(kOpsMsgWritePatch) + OpsText(kOpsMsgPatchFolderIsFile, {"/PSP_GAME/PARAM.SFO"})},
        {"UnknownVersion",
         {"/PSP_GAME/NEWDIR"},
         [](Bytes& b)
         {
             b[18] = '2';
             SealHead(b);
         },
         OpsText(kOpsMsgPatchVersion)},
    };
    const Bytes pvd = BasePvd();
    const std::string strTarget = MakeImage("t.iso", {});
    const Bytes before = zuna_test::ReadWholeFile(strTarget);
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.m_pszName);
        Bytes patch = BuildPatch(pvd, {newFile}, 0, c.m_folders);
        if (c.m_damage)
            c.m_damage(patch);
        const ApplyResult r = Apply(strTarget, patch);
        EXPECT_EQ(r.m_nResult, 0);
        EXPECT_EQ(r.m_nModified, 0);
        EXPECT_TRUE(StartsWith(r.m_strError, c.m_strMessage)) << r.m_strError;
        EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), before);
    }
}

TEST_F(PatchTest, AFolderRecordAfterABlockIsRefused)
{
    const Bytes pvd = BasePvd();
    // The record placed after the block: a reader meets it where a block header belongs.
    Bytes patch = BuildPatch(pvd, {{"/PSP_GAME", "A.BIN", zuna_test::PatternBytes(10, 1)}}, 0);
    const Bytes folder = BuildPatch(pvd, {}, 0, {"/PSP_GAME/NEWDIR"});
    patch.insert(patch.end(), folder.begin() + kHeadSize, folder.end());
    std::memcpy(patch.data() + 16, "1.1\0", 4);
    PutLe64(patch, 24, patch.size());
    SealHead(patch);
    const std::string strTarget = MakeImage("t.iso", {});
    const Bytes before = zuna_test::ReadWholeFile(strTarget);
    const ApplyResult r = Apply(strTarget, patch);
    EXPECT_EQ(r.m_nResult, 0);
    EXPECT_TRUE(StartsWith(r.m_strError, OpsText(kOpsMsgPatchPastSize, {2LL}))) << r.m_strError;
    EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), before);
}

// A folder the target has already is kept; a file in a new folder that the base image is said
// to have had (a base checksum) cannot be there.
TEST_F(PatchTest, ExistingFoldersAreKeptAndNewFoldersHoldNoBaseFiles)
{
    const Bytes pvd = BasePvd();
    const std::string strTarget = MakeImage("t.iso", {});
    const Bytes kept =
        BuildPatch(pvd,
                   {{"/PSP_GAME/SYSDIR", "NEW.BIN", zuna_test::PatternBytes(10, 1)},
                    {"/PSP_GAME/SYSDIR/SUB", "S.BIN", zuna_test::PatternBytes(20, 2)}},
                   1, {"/PSP_GAME/SYSDIR", "/PSP_GAME/SYSDIR/SUB"});
    const ApplyResult r = Apply(strTarget, kept);
    ASSERT_EQ(r.m_nResult, 1) << r.m_strError;
    const auto files = zuna_test::ReadAllFiles(zuna_test::ReadWholeFile(strTarget));
    EXPECT_EQ(files.at("/PSP_GAME/SYSDIR/BOOT.BIN"), zuna_test::PatternBytes(5000, 4));
    EXPECT_EQ(files.at("/PSP_GAME/SYSDIR/SUB/S.BIN"), zuna_test::PatternBytes(20, 2));

    const std::string strOther = MakeImage("o.iso", {});
    const Bytes before = zuna_test::ReadWholeFile(strOther);
    const Bytes claimsBase =
        BuildPatch(pvd, {{"/PSP_GAME/NEWDIR", "F.BIN", zuna_test::PatternBytes(5, 1), 0x1234}}, 1,
                   {"/PSP_GAME/NEWDIR"});
    const ApplyResult refused = Apply(strOther, claimsBase);
    EXPECT_EQ(refused.m_nResult, 0);
    EXPECT_TRUE(StartsWith(refused.m_strError, "blockInfo.m_uOldFileCrc32 != 0"))
        << refused.m_strError;
    EXPECT_EQ(zuna_test::ReadWholeFile(strOther), before);
}

} // namespace
} // namespace patch_test
