// Applying patches: the round trip A -> A' onto another copy of A read back independently,
// the base checksum pass, damaged patches, and the ImageModified flag.
#include "patch_fixture.h"

#include "iso_view.h"
#include "sector_check.h"

#include "operations/ops_messages.h"
#include "storage/zuna_buffile.h"
#include "storage/zuna_memfile.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace patch_test
{
namespace
{

// Follows a message in m_strError, so exact comparisons append it while prefix comparisons may
// leave it out.
constexpr char kSeparator[] = "\r\n=============================\r\n";

// compare() clips the range to the length of a_str, so a text shorter than the prefix compares
// unequal instead of throwing.
bool StartsWith(const std::string& a_str, const std::string& a_prefix)
{
    return a_str.compare(0, a_prefix.size(), a_prefix) == 0;
}

// Always eight upper-case digits with leading zeros, so 0x1A becomes "0000001A"; the base checksum
// test looks for a CRC in this form inside the expected message.
std::string Hex8(uint32_t a_u)
{
    char sz[16];
    std::snprintf(sz, sizeof(sz), "%08X", a_u);
    return sz;
}

// Options for A', the modified image; a default TreeOptions (or {}) gives A, so two images built
// from {} have files with equal checksums.
TreeOptions ModifiedTree()
{
    TreeOptions t;
    t.m_bModified = true;
    return t;
}

// ---- round trip ---------------------------------------------------------------------------

struct RoundTripCase
{
    SectorForm m_form;
    // Whether the patch records checksums of the base files, which makes applying compare the
    // target's files with them before writing.
    bool m_bCrc;
};

class PatchRoundTripTest : public PatchTest, public ::testing::WithParamInterface<RoundTripCase>
{
};

// Base and target are separate images built from the same options. The patch is made from the
// first and applied to the second, so the base checksums match although the target was never seen
// while the patch was made.
TEST_P(PatchRoundTripTest, TargetReadsBackAsTheModifiedImage)
{
    const SectorForm form = GetParam().m_form;
    const std::string strBase = MakeImage("a.iso", {}, form);
    const std::string strMod = MakeImage("b.iso", ModifiedTree(), form);
    const std::string strTarget = MakeImage("t.iso", {}, form);
    const Bytes patch = Make(strMod, strBase, GetParam().m_bCrc);

    const ApplyResult r = Apply(strTarget, patch);
    ASSERT_EQ(r.m_nResult, 1) << r.m_strError;
    EXPECT_EQ(r.m_nModified, 1);

    // Every file of A' reads back equal from the target, with A' recording dates; files the
    // patch does not carry (only in A) stay as they were.
    const Bytes modPlain = zuna_test::PlainImageBytes(strMod, form);
    // Both images are reduced to plain bytes first, so one file reader serves the plain and the
    // raw sector forms.
    const Bytes targetPlain = zuna_test::PlainImageBytes(strTarget, form);
    // Expected is all of A' plus the one file that exists only in A: a patch carries no deletions,
    // so that file must survive with its old content.
    auto expected = zuna_test::ReadAllFiles(modPlain);
    expected["/PSP_GAME/USRDIR/ONLYBASE.BIN"] = zuna_test::PatternBytes(100, 8);
    const auto actual = zuna_test::ReadAllFiles(targetPlain);
    // The loop below walks only the expected paths; comparing the counts is what catches an extra
    // file in the target.
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto& [strPath, data] : expected)
    {
        SCOPED_TRACE(strPath);
        // Must be an ASSERT: at() on the next line would throw for a missing path.
        ASSERT_TRUE(actual.count(strPath));
        EXPECT_TRUE(actual.at(strPath) == data)
            << actual.at(strPath).size() << " vs " << data.size();
        // A' has no record for this file, so there is no date to compare it with.
        if (strPath != "/PSP_GAME/USRDIR/ONLYBASE.BIN")
        {
            EXPECT_EQ(RecordDate(targetPlain, strPath), RecordDate(modPlain, strPath));
        }
    }
    // Pins both directions of a size change, independent of what the A' reader returned: DATA.BIN
    // goes from 7000 bytes to empty, and GROW.BIN must end at 20000.
    EXPECT_EQ(actual.at("/PSP_GAME/USRDIR/DATA.BIN").size(), 0u);
    EXPECT_EQ(actual.at("/PSP_GAME/USRDIR/GROW.BIN").size(), 20000u);

    // An outside tool reads the plain form. The skip sits after the comparisons above, so a
    // machine without 7z still runs those.
    if (form == SectorForm::Plain)
    {
        if (!zuna_test::HaveTool("7z"))
            GTEST_SKIP() << "7z is not installed";
        EXPECT_EQ(zuna_test::ExtractAllWith7z(strTarget, m_tmp.File("x")), expected);
    }
    else
    {
        // The file comparison above went through the plain bytes, so the raw sectors themselves
        // are checked here; an empty string means the checker found nothing wrong.
        const Bytes raw = zuna_test::ReadWholeFile(strTarget);
        EXPECT_EQ(zuna_test::CheckRawImage(raw, form == SectorForm::Mode1 ? 1 : 2), "");
    }
}

// Four chosen pairs instead of every combination: the plain form runs with and without base
// checksums, each raw form with one setting.
INSTANTIATE_TEST_SUITE_P(Forms, PatchRoundTripTest,
                         ::testing::Values(RoundTripCase{SectorForm::Plain, true},
                                           RoundTripCase{SectorForm::Plain, false},
                                           RoundTripCase{SectorForm::Mode1, true},
                                           RoundTripCase{SectorForm::Mode2, false}),
                         [](const auto& a_info)
                         {
                             // Test names must be unique and free of punctuation, so they are
                             // built from the two parameters, for example "PlainBaseCrc" or
                             // "Mode2NoBaseCrc".
                             const char* pszForm =
                                 a_info.param.m_form == SectorForm::Plain   ? "Plain"
                                 : a_info.param.m_form == SectorForm::Mode1 ? "Mode1"
                                                                            : "Mode2";
                             return std::string(pszForm) +
                                    (a_info.param.m_bCrc ? "BaseCrc" : "NoBaseCrc");
                         });

// ---- base checksums --------------------------------------------------------------------

TEST_F(PatchTest, ChangedTargetFileFailsTheBaseCrcCheckUntouched)
{
    const std::string strBase = MakeImage("a.iso", {});
    const std::string strMod = MakeImage("b.iso", ModifiedTree());
    // Two patches from the same pair of images that differ only in the base checksums, so the
    // different outcomes below come from that setting alone.
    const Bytes withCrc = Make(strMod, strBase, true);
    const Bytes withoutCrc = Make(strMod, strBase, false);

    // A target whose PARAM.SFO changed since the base: build it with A' content there.
    TreeOptions changed;
    changed.m_uAppUse = 0x5A;
    const std::string strTarget = MakeImage("t.iso", changed);
    {
        // The scope ends ops before the snapshot below is taken, so "before" already holds the
        // imported PARAM.SFO and only the patch could change it afterwards.
        CIsoOperations ops;
        Open(ops, strTarget, true);
        Bytes now = zuna_test::PatternBytes(300, 99);
        zuna_test::WriteWholeFile(m_tmp.File("PARAM.SFO"), now);
        int32_t nFlag = 0;
        ASSERT_TRUE(
            ops.ImportFile(&nFlag, "PSP_GAME", "PARAM.SFO", U16(m_tmp.File("PARAM.SFO")).c_str()))
            << Utf8(ops.m_strError);
    }
    const Bytes before = zuna_test::ReadWholeFile(strTarget);
    const ApplyResult r = Apply(strTarget, withCrc);
    EXPECT_EQ(r.m_nResult, 0);
    EXPECT_EQ(r.m_nModified, 0);
    // Message 10 carries the directory, the name, the checksum found in the target and then the
    // one the patch recorded, in that order.
    const std::string strExpected =
        OpsText(10, {"/PSP_GAME", "PARAM.SFO", RefCrc32(zuna_test::PatternBytes(300, 99)),
                     RefCrc32(ParamContent(false))});
    EXPECT_EQ(r.m_strError, strExpected + kSeparator) << r.m_strError;
    EXPECT_EQ(r.m_failure, IsoPatchFailure::BaseFileChanged);
    // Checks the expected text itself: the recorded checksum has to appear in it as eight hex
    // digits, not as a decimal number.
    EXPECT_NE(strExpected.find(Hex8(RefCrc32(ParamContent(false)))), std::string::npos);
    EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), before);

    // Without base checksums the same target is simply overwritten.
    const ApplyResult r2 = Apply(strTarget, withoutCrc);
    // This reuses the target of the refused attempt, which works because that attempt left it
    // unchanged.
    EXPECT_EQ(r2.m_nResult, 1) << r2.m_strError;
    EXPECT_EQ(r2.m_failure, IsoPatchFailure::None);
    EXPECT_EQ(
        zuna_test::ReadAllFiles(zuna_test::ReadWholeFile(strTarget)).at("/PSP_GAME/PARAM.SFO"),
        ParamContent(true));
}

// A file missing from the target fails when the patch recorded a non-zero checksum for it. A
// missing file with recorded checksum 0 is accepted, as BRAND_NEW.BIN shows in the next test.
TEST_F(PatchTest, TargetLackingABaseFileFails)
{
    const std::string strBase = MakeImage("a.iso", {});
    const std::string strMod = MakeImage("b.iso", ModifiedTree());
    const Bytes patch = Make(strMod, strBase, true);
    TreeOptions lacking;
    lacking.m_bWithParam = false;
    const std::string strTarget = MakeImage("t.iso", lacking);
    const Bytes before = zuna_test::ReadWholeFile(strTarget);
    const ApplyResult r = Apply(strTarget, patch);
    EXPECT_EQ(r.m_nResult, 0);
    EXPECT_EQ(r.m_nModified, 0);
    // This refusal has a fixed text of its own instead of message 10, but reports the same failure
    // kind as a changed file.
    EXPECT_TRUE(
        StartsWith(r.m_strError, std::string("blockInfo.m_uOldFileCrc32 != 0") + kSeparator))
        << r.m_strError;
    EXPECT_EQ(r.m_failure, IsoPatchFailure::BaseFileChanged);
    EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), before);
}

TEST_F(PatchTest, NewFileBlockAgainstAnExistingTargetFile)
{
    // A block for a file the base lacked (old CRC 0) matches only an empty target file.
    struct Case
    {
        // The CRC-32 of no bytes is 0, so EMPTY.BIN matches the recorded 0 just as an absent file
        // does; the 7000 bytes of DATA.BIN do not.
        const char* m_pszName;
        bool m_bOk;
    } cases[] = {{"EMPTY.BIN", true}, {"DATA.BIN", false}, {"BRAND_NEW.BIN", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        // Built again for each case, since an accepted patch changes the image and would alter
        // what the next case starts from.
        const std::string strTarget = MakeImage("t.iso", {});
        // The last argument 1 turns the base check on; without it DATA.BIN would simply be
        // overwritten. The 0 inside the block is the recorded old checksum.
        const Bytes patch =
            BuildPatch(BasePvd(), {{"/PSP_GAME/USRDIR", c.m_pszName, {1, 2, 3}, 0}}, 1);
        const ApplyResult r = Apply(strTarget, patch);
        EXPECT_EQ(r.m_nResult, c.m_bOk ? 1 : 0) << r.m_strError;
        if (!c.m_bOk)
        {
            EXPECT_TRUE(StartsWith(r.m_strError,
                                   OpsText(10, {"/PSP_GAME/USRDIR", c.m_pszName,
                                                RefCrc32(zuna_test::PatternBytes(7000, 5)), 0u})))
                << r.m_strError;
        }
        else
        {
            EXPECT_EQ(zuna_test::ReadAllFiles(zuna_test::ReadWholeFile(strTarget))
                          .at(std::string("/PSP_GAME/USRDIR/") + c.m_pszName),
                      Bytes({1, 2, 3}));
        }
    }
}

// ---- damaged patches ---------------------------------------------------------------------

TEST_F(PatchTest, DamagedPatchesFailBeforeWriting)
{
    const std::string strBase = MakeImage("a.iso", {});
    const Bytes good = Make(MakeImage("b.iso", ModifiedTree()), strBase, true);
    const ParsedPatch parsed = ParsePatch(good);
    // The cases below damage the first and the second block, so both have to exist.
    ASSERT_GE(parsed.m_blocks.size(), 2u);
    const size_t uFirst = parsed.m_blocks[0].m_uOffset;
    const size_t uSecond = parsed.m_blocks[1].m_uOffset;
    const Bytes pvd = BasePvd();

    // A one-block patch whose data is cut short: only the window onto it can tell.
    Bytes cut = BuildPatch(pvd, {{"/PSP_GAME/USRDIR", "CUT.BIN", Bytes(1000, 7), 0}}, 0);
    // The block header still promises 1000 bytes but only 500 follow. The declared size is lowered
    // to the real length and the header sealed, so neither the size check nor the header checksum
    // stops the patch earlier.
    cut.resize(kHeadSize + kBlockSize + 500);
    PutLe64(cut, 24, cut.size());
    SealHead(cut);

    struct Case
    {
        const char* m_pszWhat;
        // Changes the patch in place; the loop hands it a new copy, so damages do not add up.
        std::function<void(Bytes&)> m_damage;
        std::string m_strMessage;
    };
    const std::vector<Case> cases = {
        {"short header", [](Bytes& p) { p.resize(2087); }, OpsText(21)},
        {"magic", [](Bytes& p) { p[5] = 'i'; }, OpsText(20, {"ZUNA-IsoFilePack"})},
        {"version",
         [](Bytes& p)
         {
             p[18] = '2'; // "1.2": neither "1.0" nor "1.1"
             SealHead(p);
         },
         OpsText(19)},
        {"header crc", [](Bytes& p) { p[40] ^= 1; }, OpsText(18)},
        {"header crc field", [](Bytes& p) { p[2084] ^= 1; }, OpsText(18)},
        {"size below header",
         [](Bytes& p)
         {
             // The header takes 2088 bytes (its checksum field starts at 2084), so 2087 is the
             // largest size that is still too small.
             PutLe64(p, 24, 2087);
             SealHead(p);
         },
         OpsText(17)},
        {"negative size",
         [](Bytes& p)
         {
             // As a signed 64-bit number this is -1, so it is reported as below the header (17)
             // and not as past the end of the file (16).
             PutLe64(p, 24, ~0ull);
             SealHead(p);
         },
         OpsText(17)},
        {"size past file",
         [](Bytes& p)
         {
             // One byte more than the file holds, the smallest excess; p.size() also counts the
             // checksum record behind the declared size.
             PutLe64(p, 24, p.size() + 1);
             SealHead(p);
         },
         OpsText(16)},
        {"truncated file", [&](Bytes& p) { p.resize(static_cast<size_t>(parsed.m_nSize) - 1); },
         OpsText(16)},
        {"other game",
         [](Bytes& p)
         {
             // The image's volume descriptor is stored from byte 36 of the patch; byte 883 of an
             // ISO 9660 descriptor is the first of its application use area.
             p[36 + 883] ^= 1;
             SealHead(p);
         },
         OpsText(15)},
        {"other system id",
         [](Bytes& p)
         {
             // Byte 8 of the descriptor is where the system identifier starts, so the comparison
             // covers more than the application use area.
             p[36 + 8] = 'X';
             SealHead(p);
         },
         OpsText(15)},
        {"block header cut",
         [&](Bytes& p)
         {
             // Ends the patch 100 bytes into the second block's header. The message argument 2 is
             // the block's number, counted from 1.
             p.resize(uSecond + 100);
             PutLe64(p, 24, p.size());
             SealHead(p);
         },
         OpsText(kOpsMsgPatchPastSize, {2})},
        {"block size",
         [&](Bytes& p)
         {
             // Alters the block's own size field, its first bytes. Without SealBlock the stale
             // checksum could be reported (13) in place of the wrong size (14).
             p[uSecond] = 0x14;
             SealBlock(p, uSecond);
         },
         OpsText(14)},
        {"block crc", [&](Bytes& p) { p[uSecond + 300] ^= 0x20; }, OpsText(13)},
        {"block data size", [&](Bytes& p) { p[uFirst + 518] ^= 1; }, OpsText(13)},
        {"name without terminator",
         [&](Bytes& p)
         {
             // Fills the whole 256-byte name field, leaving no zero byte to end the string. The
             // block is sealed, so the refusal comes from the content and not from the checksum,
             // though both use message 13.
             std::memset(&p[uSecond + 262], 'A', 256);
             SealBlock(p, uSecond);
         },
         OpsText(13)},
        {"dir without terminator",
         [&](Bytes& p)
         {
             // The directory field is 256 bytes from offset 6 of the block, directly before the
             // name at 262.
             std::memset(&p[uFirst + 6], 'A', 256);
             SealBlock(p, uFirst);
         },
         OpsText(13)},
        {"name \"..\"",
         [&](Bytes& p)
         {
             // Cleared first so that no tail of the old name remains behind the two dots.
             std::memset(&p[uSecond + 262], 0, 256);
             std::memcpy(&p[uSecond + 262], "..", 2);
             SealBlock(p, uSecond);
         },
         OpsText(13)},
        {"empty name",
         [&](Bytes& p)
         {
             // An empty directory is valid and means the root, as other tests use it; an empty
             // name is not.
             std::memset(&p[uSecond + 262], 0, 256);
             SealBlock(p, uSecond);
         },
         OpsText(13)},
        {"count",
         [](Bytes& p)
         {
             // Announces one block more than the declared size has room for.
             p[20] += 1;
             SealHead(p);
         },
         OpsText(12)},
        {"count negative",
         [](Bytes& p)
         {
             // As a signed 32-bit count this is -1.
             PutLe32(p, 20, 0xFFFFFFFF);
             SealHead(p);
         },
         OpsText(12)},
        {"data cut short", [&](Bytes& p) { p = cut; }, OpsText(kOpsMsgPatchPastSize, {1})},
    };
    // One target serves all cases, because none of them may change it.
    const std::string strTarget = MakeImage("t.iso", {});
    const Bytes before = zuna_test::ReadWholeFile(strTarget);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszWhat);
        Bytes patch = good;
        c.m_damage(patch);
        const ApplyResult r = Apply(strTarget, patch);
        EXPECT_EQ(r.m_nResult, 0);
        EXPECT_EQ(r.m_nModified, 0);
        EXPECT_EQ(r.m_strError, c.m_strMessage + kSeparator) << r.m_strError;
        // The expected kind follows from the expected text: the message for a patch of another
        // image means NotSameGame, every other one PatchDamaged.
        EXPECT_EQ(r.m_failure, c.m_strMessage == OpsText(kOpsMsgPatchNotForImage)
                                   ? IsoPatchFailure::NotSameGame
                                   : IsoPatchFailure::PatchDamaged);
        // Reports the change and puts the image back, so one failing case does not make all later
        // ones fail too.
        if (zuna_test::ReadWholeFile(strTarget) != before)
        {
            ADD_FAILURE() << "image changed";
            zuna_test::WriteWholeFile(strTarget, before);
        }
    }
}

TEST_F(PatchTest, SoundPatchWithoutAnOpenImage)
{
    // The header checks come first; then the missing descriptor is message 1.
    const Bytes patch = BuildPatch(BasePvd(), {{"", "A.BIN", {1}, 0}}, 0);
    CZUNA_bufFile in(patch.data(), static_cast<uint32_t>(patch.size()));
    // Starts at -1 so that the 0 checked below proves the flag is written on failure as well.
    int32_t nModified = -1;
    // No image was ever opened here, while notOpen below has a failed OpenImage behind it; both
    // must give message 1 instead of crashing.
    CIsoOperations noEngine;
    EXPECT_EQ(noEngine.ApplyPatch(&in, &nModified), 0);
    EXPECT_EQ(Utf8(noEngine.m_strError), OpsText(1));
    EXPECT_EQ(nModified, 0);
    CIsoOperations notOpen;
    EXPECT_EQ(notOpen.OpenImage(U16(m_tmp.File("missing.iso")).c_str(), 1, 2), 0);
    // The patch is not rewound after the first call. Message 1 instead of a header error shows
    // that ApplyPatch reads the header from the start wherever the position was left.
    EXPECT_EQ(notOpen.ApplyPatch(&in, &nModified), 0);
    EXPECT_TRUE(StartsWith(Utf8(notOpen.m_strError), OpsText(1) + kSeparator));
    // A null patch counts as one too short for its header, message 21, and a null flag pointer is
    // accepted.
    EXPECT_EQ(notOpen.ApplyPatch(nullptr, nullptr), 0);
    EXPECT_TRUE(StartsWith(Utf8(notOpen.m_strError), OpsText(21)));
}

TEST_F(PatchTest, ChangedDataIsNotDetectedAndExtraBytesAreIgnored)
{
    const std::string strBase = MakeImage("a.iso", {});
    Bytes patch = BuildPatch(
        BasePvd(), {{"/PSP_GAME/USRDIR", "ONE.BIN", {1, 2, 3}, 0}, {"", "LAST.BIN", {}, 0}}, 0);
    // The first data byte lies right behind the patch header and one block header, so ONE.BIN's 1
    // becomes 9. BuildPatch appends no checksum record, so nothing can notice.
    patch[kHeadSize + kBlockSize] = 9; // data byte: the format carries no data checksum
    // These bytes lie past the declared size and do not form a checksum record, so they are
    // ignored.
    patch.insert(patch.end(), {0xAA, 0xBB, 0xCC});
    const ApplyResult r = Apply(strBase, patch);
    ASSERT_EQ(r.m_nResult, 1) << r.m_strError;
    const auto files = zuna_test::ReadAllFiles(zuna_test::ReadWholeFile(strBase));
    EXPECT_EQ(files.at("/PSP_GAME/USRDIR/ONE.BIN"), Bytes({9, 2, 3}));
    EXPECT_EQ(files.at("/LAST.BIN"), Bytes());
}

// mkpatch appends the checksum of the blocks after the declared size, in the layout the README
// gives (checked here byte by byte with the test's own CRC). With it, a flipped byte of file
// data is refused before anything is written; a damaged checksum record is refused; without
// it (an older writer's patch) the patch applies as before.
TEST_F(PatchTest, TheChecksumAfterTheDeclaredSizeGuardsTheData)
{
    const std::string strBase = MakeImage("a.iso", {});
    const Bytes good = Make(MakeImage("b.iso", ModifiedTree()), strBase, true);
    const ParsedPatch parsed = ParsePatch(good);
    ASSERT_GE(parsed.m_blocks.size(), 2u);
    // The declared size counts the header and the blocks but not the checksum record, which
    // therefore starts at this offset.
    const size_t uEnd = static_cast<size_t>(parsed.m_nSize);
    ASSERT_EQ(good.size(), uEnd + kTrailerSize);
    EXPECT_EQ(std::string(good.begin() + uEnd, good.begin() + uEnd + 16), "ZUNA-PackChecksm");
    uint64_t uSize = 0;
    // Little-endian, so the highest byte is taken first: bytes 28 08 (hex) followed by six zeros
    // give 0x0828, which is 2088.
    for (int i = 7; i >= 0; --i)
        uSize = uSize << 8 | good[uEnd + 16 + i];
    EXPECT_EQ(uSize, uEnd);
    // The top byte is widened to unsigned before its shift; as a promoted int, a value of 0x80 or
    // more shifted by 24 would not fit.
    auto le32 = [&](size_t a_uAt)
    {
        return uint32_t(good[a_uAt]) | good[a_uAt + 1] << 8 | good[a_uAt + 2] << 16 |
               uint32_t(good[a_uAt + 3]) << 24;
    };
    // The range starts behind the patch header, which has a checksum of its own.
    EXPECT_EQ(le32(uEnd + 24), RefCrc32(good.data() + kHeadSize, uEnd - kHeadSize));
    Bytes trailer(good.begin() + uEnd, good.end());
    // The record's own checksum is computed with its field set to zero, so the field is cleared
    // before comparing.
    std::fill(trailer.begin() + 28, trailer.end(), 0);
    EXPECT_EQ(le32(uEnd + 28), RefCrc32(trailer));

    // This is a data byte only if the second block is not empty, which the next line makes sure
    // of; otherwise the flip would land in whatever follows that block.
    const size_t uData = parsed.m_blocks[1].m_uOffset + kBlockSize; // a byte of file data
    ASSERT_GT(parsed.m_blocks[1].m_uDataSize, 0u);
    struct Case
    {
        const char* m_pszWhat;
        std::function<void(Bytes&)> m_damage;
        std::string m_strMessage; // empty: the patch applies
    };
    const std::vector<Case> cases = {
        {"flipped checksum", [&](Bytes& p) { p[uEnd + 24] ^= 0x80; }, OpsText(kOpsMsgPatchTrailer)},
        {"checksum of another size",
         [&](Bytes& p)
         {
             // Makes the record name another size, then seals it again: its checksum field is
             // zeroed, the checksum computed over the record and stored. Only the disagreement
             // with the header's declared size is left to find.
             p[uEnd + 16] ^= 0x01;
             PutLe32(p, uEnd + 28, 0);
             Bytes t(p.begin() + uEnd, p.end());
             PutLe32(p, uEnd + 28, RefCrc32(t));
         },
         OpsText(kOpsMsgPatchTrailer)},
        {"no checksum: an older writer's patch, data changed",
         [&](Bytes& p)
         {
             // With the record cut off, the changed data byte goes unnoticed and the patch
             // applies. The next two cases keep the data intact: a record with a wrong first
             // letter or one byte short is treated as absent, not as damaged.
             p.resize(uEnd);
             p[uData] ^= 0x01;
         },
         ""},
        {"other bytes after the declared size", [&](Bytes& p) { p[uEnd] = 'X'; }, ""},
        {"checksum cut short", [&](Bytes& p) { p.resize(p.size() - 1); }, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszWhat);
        // Built for each case because the accepted patches write to it.
        const std::string strTarget = MakeImage("t.iso", {});
        const Bytes before = zuna_test::ReadWholeFile(strTarget);
        Bytes patch = good;
        c.m_damage(patch);
        const ApplyResult r = Apply(strTarget, patch);
        if (c.m_strMessage.empty())
        {
            EXPECT_EQ(r.m_nResult, 1) << r.m_strError;
            continue;
        }
        EXPECT_EQ(r.m_nResult, 0);
        EXPECT_EQ(r.m_nModified, 0);
        EXPECT_NE(r.m_strError.find(c.m_strMessage), std::string::npos) << r.m_strError;
        EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), before);
    }
    // A flipped byte of file data: refused, naming both checksums, the image unchanged.
    Bytes flipped = good;
    flipped[uData] ^= 0x01;
    const std::string strTarget = MakeImage("t.iso", {});
    const Bytes before = zuna_test::ReadWholeFile(strTarget);
    const ApplyResult r = Apply(strTarget, flipped);
    EXPECT_EQ(r.m_nResult, 0);
    EXPECT_EQ(r.m_nModified, 0);
    // The checksum computed from the patch comes first, the recorded one second.
    EXPECT_EQ(r.m_strError,
              OpsText(kOpsMsgPatchContentCrc,
                      {RefCrc32(flipped.data() + kHeadSize, uEnd - kHeadSize), le32(uEnd + 24)}) +
                  kSeparator);
    EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), before);
}

// The first pass refuses what a sound writer never makes, before anything is written: flag
// bits this version does not know, two blocks of one file (also in other letter case), and a
// block that runs past the declared size (whose data would be read from what follows).
TEST_F(PatchTest, TheFirstPassRefusesWhatNoWriterMakes)
{
    const Bytes pvd = BasePvd();
    const BlockSpec one{"/PSP_GAME/USRDIR", "ONE.BIN", {1, 2, 3}, 0};
    struct Case
    {
        const char* m_pszWhat;
        Bytes m_patch;
        std::string m_strMessage;
    };
    // The flags are four bytes at offset 32 of the header, covered by its checksum. Bit 0 is the
    // known flag; the message reports the whole word, so 0x80000001 appears complete and not just
    // its unknown bit.
    auto withFlags = [&](uint32_t a_uFlags)
    {
        Bytes p = BuildPatch(pvd, {one}, 0);
        PutLe32(p, 32, a_uFlags);
        SealHead(p);
        return p;
    };
    Bytes shortened = BuildPatch(pvd, {one, {"", "TWO.BIN", Bytes(100, 4), 0}}, 0);
    // The declared size ends inside the second block's data; the file goes on.
    PutLe64(shortened, 24, shortened.size() - 50);
    SealHead(shortened);
    const std::vector<Case> cases = {
        {"unknown flag", withFlags(0x2), OpsText(kOpsMsgPatchFlags, {0x2u})},
        {"unknown flag beside the known one", withFlags(0x80000001u),
         OpsText(kOpsMsgPatchFlags, {0x80000001u})},
        {"one file twice", BuildPatch(pvd, {one, one}, 0),
         OpsText(kOpsMsgPatchTwice, {"/PSP_GAME/USRDIR", "ONE.BIN"})},
        {"one file twice in other letter case",
         BuildPatch(pvd, {one, {"/psp_game/usrdir", "one.bin", {4}, 0}}, 0),
         OpsText(kOpsMsgPatchTwice, {"/psp_game/usrdir", "one.bin"})},
        {"block past the declared size", shortened, OpsText(kOpsMsgPatchPastSize, {2})},
    };
    const std::string strTarget = MakeImage("t.iso", {});
    const Bytes before = zuna_test::ReadWholeFile(strTarget);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszWhat);
        const ApplyResult r = Apply(strTarget, c.m_patch);
        EXPECT_EQ(r.m_nResult, 0);
        EXPECT_EQ(r.m_nModified, 0);
        // For two blocks of one file the text has the spelling of the second one, as the
        // lower-case case shows.
        EXPECT_EQ(r.m_strError, c.m_strMessage + kSeparator) << r.m_strError;
        EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), before);
    }
}

// The boundary case of the checks on block ends: the block's data starts and ends at the very end
// of the patch, and a comparison off by one would refuse it.
TEST_F(PatchTest, EmptyLastBlockEndsExactlyAtTheEndOfThePatch)
{
    const std::string strBase = MakeImage("a.iso", {});
    const Bytes patch = BuildPatch(BasePvd(), {{"/PSP_GAME", "EMPTY_END.BIN", {}, 0}}, 0);
    ASSERT_EQ(patch.size(), kHeadSize + kBlockSize);
    const ApplyResult r = Apply(strBase, patch);
    ASSERT_EQ(r.m_nResult, 1) << r.m_strError;
    EXPECT_EQ(
        zuna_test::ReadAllFiles(zuna_test::ReadWholeFile(strBase)).at("/PSP_GAME/EMPTY_END.BIN"),
        Bytes());
}

// ---- failures while writing -------------------------------------------------------------

// A patch whose bytes from some point on cannot be read (a failing disc): its checks pass,
// the reads of the data after that point fail.
class CPatchReadFailsFrom : public CZUNA_memFile
{
public:
    // Loads the whole patch into memory and rewinds, so the size and the readable part look like
    // those of an ordinary file.
    CPatchReadFailsFrom(const Bytes& a_patch, int64_t a_nFailFrom) : m_nFailFrom(a_nFailFrom)
    {
        Write(a_patch.data(), static_cast<uint32_t>(a_patch.size()));
        Seek(0);
    }
    uint32_t Read(void* a_pBuffer, uint32_t a_uCount) override
    {
        const int64_t nAt = Tell();
        // Cuts the read at the limit and returns the short count, which is how the failure shows.
        // With a limit of 5000, reading 100 bytes at 4950 gives 50, and at 5000 or later gives 0.
        if (nAt + a_uCount > m_nFailFrom)
            a_uCount = nAt < m_nFailFrom ? static_cast<uint32_t>(m_nFailFrom - nAt) : 0;
        // The explicit base class name is needed, since a plain Read would call this override
        // again.
        return CZUNA_memFile::Read(a_pBuffer, a_uCount);
    }

private:
    // Offset in the patch of the first byte that cannot be read.
    int64_t m_nFailFrom;
};

TEST_F(PatchTest, FailureAfterTheFirstBlockUndoesTheWholePatch)
{
    // New files, the last one's data unreadable: the engine finds that while writing, after
    // the first blocks went in.
    const std::string strTarget = MakeImage("t.iso", {});
    std::vector<BlockSpec> blocks;
    for (int i = 0; i < 10; ++i)
    {
        char szName[32];
        std::snprintf(szName, sizeof(szName), "F%02d.BIN", i);
        // Each file has its own pattern seed, and 3000 bytes make it span two 2048-byte blocks.
        blocks.push_back({"", szName, zuna_test::PatternBytes(3000, static_cast<uint32_t>(i)), 0});
    }
    const Bytes patch = BuildPatch(BasePvd(), blocks, 0);
    const Bytes before = zuna_test::ReadWholeFile(strTarget);
    CIsoOperations ops;
    Open(ops, strTarget, true);
    // The patch ends with the data of F09.BIN, so its last 1000 of 3000 bytes are unreadable while
    // F00 to F08 read in full.
    CPatchReadFailsFrom in(patch, static_cast<int64_t>(patch.size()) - 1000);
    int32_t nModified = -1;
    EXPECT_EQ(ops.ApplyPatch(&in, &nModified), 0);
    EXPECT_EQ(nModified, 0);
    EXPECT_TRUE(StartsWith(Utf8(ops.m_strError), OpsText(7))) << Utf8(ops.m_strError);
    // The message has to name the file that failed, not merely say that writing failed.
    EXPECT_NE(Utf8(ops.m_strError).find("F09.BIN"), std::string::npos) << Utf8(ops.m_strError);
    // Closed before the file is compared, so the comparison sees the final state on disk.
    ASSERT_TRUE(ops.CloseImage());
    // The files written before the failure are undone with the rest.
    EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), before);
}

// These names pass the block checks, unlike a bare "..", which counts as a damaged patch. They are
// turned down as file names later, so the text is message 7 and the kind is Refused.
TEST_F(PatchTest, BadNameInTheFirstBlockLeavesTheFlagZero)
{
    const std::string strTarget = MakeImage("t.iso", {});
    const Bytes before = zuna_test::ReadWholeFile(strTarget);
    // A path leading upwards, a hyphen, and a character outside ASCII written as its three UTF-8
    // bytes.
    for (const char* pszName : {"../ESCAPE", "A-B.BIN", "\xE6\x96\x87.BIN"})
    {
        SCOPED_TRACE(pszName);
        const ApplyResult r =
            Apply(strTarget, BuildPatch(BasePvd(), {{"/PSP_GAME", pszName, {1}, 0}}, 0));
        EXPECT_EQ(r.m_nResult, 0);
        EXPECT_EQ(r.m_nModified, 0) << r.m_strError;
        EXPECT_TRUE(StartsWith(r.m_strError, OpsText(7))) << r.m_strError;
        EXPECT_EQ(r.m_failure, IsoPatchFailure::Refused);
        EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), before);
    }
}

TEST_F(PatchTest, MissingDirectoryFailsBeforeWriting)
{
    // With and without the base check: the missing directory must give the same message either
    // way, not a base file error when the check is on.
    for (const uint32_t uFlags : {1u, 0u})
    {
        SCOPED_TRACE(uFlags);
        const std::string strTarget = MakeImage("t.iso", {});
        const Bytes before = zuna_test::ReadWholeFile(strTarget);
        const ApplyResult r =
            Apply(strTarget, BuildPatch(BasePvd(), {{"/NODIR", "F.BIN", {1}, 0}}, uFlags));
        EXPECT_EQ(r.m_nResult, 0);
        EXPECT_EQ(r.m_nModified, 0);
        // The general message 7 is followed directly by the detail, message 24 with the
        // directory's name.
        EXPECT_TRUE(StartsWith(r.m_strError, OpsText(7) + OpsText(24, {"/NODIR"}))) << r.m_strError;
        EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), before);
    }
}

} // namespace
} // namespace patch_test
