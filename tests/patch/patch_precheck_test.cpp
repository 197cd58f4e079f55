// Patches that writing would refuse part-way are refused before their first block is
// written, and making a patch refuses a file that applying it would refuse.
#include "patch_fixture.h"

#include "operations/ops_messages.h"
#include "storage/zuna_memfile.h"
#include "storage/zuna_text.h"

#include <cstring>
#include <functional>

namespace patch_test
{
namespace
{

constexpr char kSeparator[] = "\r\n=============================\r\n";

std::string FixedText(const char16_t* a_pszFormat, std::initializer_list<ZunaFmtArg> a_args)
{
    return ZunaU16ToUtf8(ZunaFormat(a_pszFormat, a_args));
}

// Every case is a patch whose first block is sound and whose second block cannot be written;
// the image must come out byte-identical with the flag 0, whether or not the patch carries
// base checksums (with them, a second pass reads the target before anything is written).
TEST_F(PatchTest, BlocksThatCannotBeWrittenAreRefusedBeforeTheFirstWrite)
{
    const std::string strLong(121, 'L');
    struct Case
    {
        const char* m_pszWhat;
        BlockSpec m_bad;
        std::function<void(Bytes&)> m_damage; // applied to the built patch, or empty
        std::string m_strMessage;
    };
    const BlockSpec good{"/PSP_GAME", "GOOD.BIN", {1, 2, 3}, 0};
    const std::vector<Case> cases = {
        {"\"..\" at the start of the name",
         {"/PSP_GAME", "../ESCAPE.BIN", {4}, 0},
         {},
         OpsText(7) + OpsText(32, {"../ESCAPE.BIN"})},
        {"\"/\" at the start of the name",
         {"/PSP_GAME", "/ROOT.BIN", {4}, 0},
         {},
         OpsText(7) + OpsText(32, {"/ROOT.BIN"})},
        {"name outside the name rule",
         {"/PSP_GAME", "Z-Z.BIN", {4}, 0},
         {},
         OpsText(7) + OpsText(32, {"Z-Z.BIN"})},
        {"name longer than the engine writes",
         {"/PSP_GAME", strLong, {4}, 0},
         {},
         OpsText(7) + FixedText(kOpsTextNameTooLong, {strLong})},
        {"name of an existing directory",
         {"/PSP_GAME", "sysdir", {4}, 0},
         {},
         OpsText(7) + FixedText(kOpsTextNameIsDirectory, {u"/PSP_GAME/sysdir"})},
        {"directory missing",
         {"/PSP_GAME/NODIR", "F.BIN", {4}, 0},
         {},
         OpsText(7) + OpsText(24, {"/PSP_GAME/NODIR"})},
        {"file where a directory is expected",
         {"/UMD_DATA.BIN", "F.BIN", {4}, 0},
         {},
         OpsText(7) + OpsText(24, {"/UMD_DATA.BIN"})},
        {"data size past the declared size",
         {"/PSP_GAME", "LAST.BIN", {4, 5, 6}, 0},
         [](Bytes& p)
         {
             const size_t uSecond = kHeadSize + kBlockSize + 3;
             PutLe32(p, uSecond + 518, 4);
             SealBlock(p, uSecond);
         },
         OpsText(kOpsMsgPatchPastSize, {2})},
    };
    const std::string strTarget = MakeImage("t.iso", {});
    const Bytes before = zuna_test::ReadWholeFile(strTarget);
    for (const uint32_t uFlags : {0u, 1u})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.m_pszWhat) + (uFlags ? ", base checksums" : ""));
            Bytes patch = BuildPatch(BasePvd(), {good, c.m_bad}, uFlags);
            if (c.m_damage)
                c.m_damage(patch);
            const ApplyResult r = Apply(strTarget, patch);
            EXPECT_EQ(r.m_nResult, 0);
            EXPECT_EQ(r.m_nModified, 0);
            // A failed directory lookup carries the engine's detail after the separator.
            const std::string strExpected = c.m_strMessage + kSeparator;
            EXPECT_EQ(r.m_strError.substr(0, strExpected.size()), strExpected) << r.m_strError;
            if (zuna_test::ReadWholeFile(strTarget) != before)
            {
                ADD_FAILURE() << "image changed";
                zuna_test::WriteWholeFile(strTarget, before);
            }
        }
    }
}

// A modified image holding a file that applying a patch would refuse: making the patch
// fails and names the file.
TEST_F(PatchTest, MakingAPatchRefusesANameApplyingWouldRefuse)
{
    const std::string strLong(121, 'L');
    struct Case
    {
        std::string m_strName;
        std::string m_strMessage;
    };
    const std::vector<Case> cases = {
        {"Z-Z.BIN", OpsText(32, {"/PSP_GAME/Z-Z.BIN"})},
        {strLong, FixedText(kOpsTextNameTooLong, {"/PSP_GAME/" + strLong})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_strName);
        auto build = [&](const std::string& a_strFile, bool a_bWithName)
        {
            zuna_test::IsoBuilder b;
            const auto game = b.AddDir(zuna_test::IsoBuilder::kRoot, "PSP_GAME");
            b.AddFile(game, "PARAM.SFO", zuna_test::PatternBytes(100, 1));
            if (a_bWithName)
                b.AddFile(game, c.m_strName, zuna_test::PatternBytes(10, 2));
            const std::string strPath = m_tmp.File(a_strFile);
            b.WriteTo(strPath);
            return strPath;
        };
        const std::string strBase = build("base.iso", false);
        const std::string strMod = build("mod.iso", true);
        CIsoOperations mod, base;
        Open(mod, strMod, false);
        Open(base, strBase, false);
        CZUNA_memFile out(2048);
        EXPECT_EQ(mod.MakePatch(&base, &out, 1), 0);
        EXPECT_EQ(Utf8(mod.m_strError), c.m_strMessage + kSeparator);
    }
}

} // namespace
} // namespace patch_test
