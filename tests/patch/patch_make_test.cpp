// Making patches: the header and blocks written, checked by byte offsets and a separate
// CRC-32, and the refusals that come before anything is written.
#include "patch_fixture.h"

#include "iso_view.h"

#include "operations/ops_messages.h"
#include "storage/zuna_buffile.h"
#include "storage/zuna_memfile.h"

namespace patch_test
{
namespace
{

bool StartsWith(const std::string& a_str, const std::string& a_prefix)
{
    return a_str.compare(0, a_prefix.size(), a_prefix) == 0;
}

TEST_F(PatchTest, IdenticalImagesGiveAHeaderOnly)
{
    const std::string strBase = MakeImage("a.iso", {});
    const std::string strCopy = MakeImage("a2.iso", {});
    const Bytes patch = Make(strCopy, strBase, true);
    ASSERT_EQ(patch.size(), kHeadSize + kTrailerSize);
    const ParsedPatch p = ParsePatch(patch);
    EXPECT_TRUE(p.m_bMagicOk);
    EXPECT_TRUE(p.m_bVersionOk);
    EXPECT_TRUE(p.m_bCrcOk);
    EXPECT_EQ(p.m_nFileCount, 0);
    EXPECT_EQ(p.m_nSize, 2088);
    EXPECT_EQ(p.m_uFlags, 1u);
    EXPECT_EQ(p.m_vd, BasePvd());
    EXPECT_TRUE(p.m_blocks.empty());

    // Applying it succeeds and leaves the image as it was.
    const std::string strTarget = MakeImage("t.iso", {});
    const Bytes before = zuna_test::ReadWholeFile(strTarget);
    const ApplyResult r = Apply(strTarget, patch);
    EXPECT_EQ(r.m_nResult, 1) << r.m_strError;
    EXPECT_EQ(r.m_nModified, 0);
    EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), before);
}

class PatchBlocksTest : public PatchTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PatchBlocksTest, BlocksHoldEveryNewOrChangedFileInWalkOrder)
{
    const bool bCrc = GetParam();
    const std::string strBase = MakeImage("a.iso", {});
    TreeOptions mod;
    mod.m_bModified = true;
    const std::string strMod = MakeImage("b.iso", mod);
    const Bytes patch = Make(strMod, strBase, bCrc);
    const ParsedPatch p = ParsePatch(patch);
    EXPECT_TRUE(p.m_bCrcOk);
    EXPECT_EQ(p.m_uFlags, bCrc ? 1u : 0u);
    EXPECT_EQ(p.m_nSize + static_cast<int64_t>(kTrailerSize), static_cast<int64_t>(patch.size()));

    const auto baseFiles = zuna_test::ReadAllFiles(zuna_test::ReadWholeFile(strBase));
    const Bytes modImage = zuna_test::ReadWholeFile(strMod);
    const auto modFiles = zuna_test::ReadAllFiles(modImage);
    // Subdirectories before the directory's own files; files by lower-cased name ("_" sorts
    // before letters only once they are lower case); the root's files last.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/PSP_GAME/SYSDIR", "EBOOT.BIN"}, {"/PSP_GAME/USRDIR", "_X.BIN"},
        {"/PSP_GAME/USRDIR", "DATA.BIN"},  {"/PSP_GAME/USRDIR", "EMPTY.BIN"},
        {"/PSP_GAME/USRDIR", "GROW.BIN"},  {"/PSP_GAME/USRDIR", "NEW.BIN"},
        {"/PSP_GAME", "PARAM.SFO"},        {"", "ZNEW.TXT"}};
    ASSERT_EQ(p.m_blocks.size(), expected.size());
    EXPECT_EQ(p.m_nFileCount, static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const ParsedBlock& b = p.m_blocks[i];
        const std::string strPath = expected[i].first + "/" + expected[i].second;
        SCOPED_TRACE(strPath);
        EXPECT_EQ(b.m_strDir, expected[i].first);
        EXPECT_EQ(b.m_strName, expected[i].second);
        EXPECT_EQ(b.m_uSize, 533);
        EXPECT_TRUE(b.m_bCrcOk);
        EXPECT_EQ(b.m_data, modFiles.at(strPath));
        EXPECT_EQ(b.m_uDataSize, modFiles.at(strPath).size());
        EXPECT_EQ(b.m_date, RecordDate(modImage, strPath));
        // The base file's CRC-32 when asked for and the base has the file; the CRC of no
        // bytes (0) for a base file that was empty.
        const auto itBase = baseFiles.find(strPath);
        const uint32_t uOld = bCrc && itBase != baseFiles.end() ? RefCrc32(itBase->second) : 0;
        EXPECT_EQ(b.m_uOldCrc, uOld);
    }
    EXPECT_EQ(p.m_blocks[3].m_uOldCrc, 0u); // EMPTY.BIN was empty in the base
}

INSTANTIATE_TEST_SUITE_P(BaseCrc, PatchBlocksTest, ::testing::Bool());

TEST_F(PatchTest, RefusalsBeforeAnythingIsWritten)
{
    const std::string strBase = MakeImage("a.iso", {});
    TreeOptions mod;
    mod.m_bModified = true;
    const std::string strMod = MakeImage("b.iso", mod);
    TreeOptions other = mod;
    other.m_uAppUse = 0x77;
    const std::string strOther = MakeImage("c.iso", other);
    TreeOptions generic;
    generic.m_uFsVersion = 1; // opens as either kind
    const std::string strGeneric = MakeImage("d.iso", generic);

    struct Case
    {
        const char* m_pszWhat;
        const char* m_pszMod;  // null: object without an image
        const char* m_pszBase; // null: object without an image
        int32_t m_nBaseKind;
        uint32_t m_nMessage;
        IsoPatchFailure m_failure;
    };
    const Case cases[] = {
        {"base not open", "b", nullptr, 2, 6, IsoPatchFailure::ImageNotOpen},
        {"modified not open", nullptr, "a", 2, 5, IsoPatchFailure::ImageNotOpen},
        {"kinds differ", "b", "d", 1, 4, IsoPatchFailure::NotSameGame},
        {"different games", "c", "a", 2, 3, IsoPatchFailure::NotSameGame},
    };
    auto path = [&](const char* a_psz)
    {
        switch (*a_psz)
        {
        case 'a':
            return strBase;
        case 'b':
            return strMod;
        case 'c':
            return strOther;
        default:
            return strGeneric;
        }
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszWhat);
        CIsoOperations modOps, baseOps;
        if (c.m_pszMod != nullptr)
            Open(modOps, path(c.m_pszMod), false);
        if (c.m_pszBase != nullptr)
            Open(baseOps, path(c.m_pszBase), false, c.m_nBaseKind);
        CZUNA_memFile out;
        EXPECT_EQ(modOps.MakePatch(&baseOps, &out, 1), 0);
        EXPECT_TRUE(StartsWith(Utf8(modOps.m_strError), OpsText(c.m_nMessage)))
            << Utf8(modOps.m_strError);
        EXPECT_EQ(modOps.m_patchFailure, c.m_failure);
        EXPECT_EQ(out.GetSize(), 0);
    }
    // A base image that failed to open counts as not open.
    CIsoOperations modOps, baseOps;
    Open(modOps, strMod, false);
    EXPECT_EQ(baseOps.OpenImage(U16(m_tmp.File("missing.iso")).c_str(), 0, 2), 0);
    CZUNA_memFile out;
    EXPECT_EQ(modOps.MakePatch(&baseOps, &out, 1), 0);
    EXPECT_TRUE(StartsWith(Utf8(modOps.m_strError), OpsText(6)));
    EXPECT_EQ(modOps.MakePatch(nullptr, &out, 1), 0);
    EXPECT_EQ(out.GetSize(), 0);
}

TEST_F(PatchTest, AFolderWhereTheBaseHasAFileFailsBeforeWriting)
{
    const std::string strBase = MakeImage("a.iso", {});
    TreeOptions mod;
    mod.m_bModified = true;
    mod.m_bWithParam = false;
    mod.m_bExtraDir = true;
    mod.m_strExtraDir = "PARAM.SFO"; // a folder in A' where A has the file
    const std::string strMod = MakeImage("b.iso", mod);
    CIsoOperations modOps, baseOps;
    Open(modOps, strMod, false);
    Open(baseOps, strBase, false);
    CZUNA_memFile out;
    EXPECT_EQ(modOps.MakePatch(&baseOps, &out, 1), 0);
    EXPECT_TRUE(StartsWith(Utf8(modOps.m_strError),
                           OpsText(kOpsMsgPatchFolderIsFile, {"/PSP_GAME/PARAM.SFO"})))
        << Utf8(modOps.m_strError);
    EXPECT_EQ(out.GetSize(), 0);
    EXPECT_EQ(modOps.m_patchFailure, IsoPatchFailure::Refused);
    // A success clears the kind.
    const std::string strSame = MakeImage("c.iso", {});
    CIsoOperations sameOps;
    Open(sameOps, strSame, false);
    CZUNA_memFile out2;
    EXPECT_EQ(sameOps.MakePatch(nullptr, &out2, 1), 0);
    EXPECT_EQ(sameOps.m_patchFailure, IsoPatchFailure::ImageNotOpen);
    EXPECT_EQ(sameOps.MakePatch(&baseOps, &out2, 1), 1) << Utf8(sameOps.m_strError);
    EXPECT_EQ(sameOps.m_patchFailure, IsoPatchFailure::None);
}

TEST_F(PatchTest, FailedWritesToThePatchStreamFail)
{
    const std::string strBase = MakeImage("a.iso", {});
    TreeOptions mod;
    mod.m_bModified = true;
    const std::string strMod = MakeImage("b.iso", mod);
    CIsoOperations modOps, baseOps;
    Open(modOps, strMod, false);
    Open(baseOps, strBase, false);

    Bytes small(1000);
    CZUNA_bufFile tooSmallForHeader(small.data(), 1000, true);
    EXPECT_EQ(modOps.MakePatch(&baseOps, &tooSmallForHeader, 1), 0);
    EXPECT_TRUE(StartsWith(Utf8(modOps.m_strError), OpsText(2))) << Utf8(modOps.m_strError);

    // Room for the header and part of the first block: the block write fails and the
    // placeholder header stays all zero, which no reader accepts.
    Bytes room(5000, 0xEE);
    CZUNA_bufFile tooSmallForBlocks(room.data(), 5000, true);
    EXPECT_EQ(modOps.MakePatch(&baseOps, &tooSmallForBlocks, 1), 0);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + kHeadSize), Bytes(kHeadSize, 0));

    // A stream that cannot go back to rewrite the header.
    class CNoSeekBack : public CZUNA_memFile
    {
    public:
        bool Seek(int64_t a_nOffset) override { return a_nOffset == Tell(); }
    } noSeekBack;
    EXPECT_EQ(modOps.MakePatch(&baseOps, &noSeekBack, 1), 0);
    EXPECT_TRUE(StartsWith(Utf8(modOps.m_strError), OpsText(36))) << Utf8(modOps.m_strError);
}

} // namespace
} // namespace patch_test
