// Sector access: classification of the image file, reading and writing 2048-byte blocks,
// and raw 2352-byte framing checked with the independent sector checker.
#include "engine_test_util.h"

#include "raw_frame.h"
#include "sector_check.h"
#include "storage/zuna_memfile.h"

#include <cstring>
#include <filesystem>
#include <ostream>
#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace engine_test;
using zuna_test::PatternBytes;

namespace
{

// Gives the number that Mode() reports for a form and that the sector checker takes: 0 plain, 1
// mode 1, and 2 for whatever else is passed.
int ModeOf(SectorForm a_form)
{
    return a_form == SectorForm::Plain ? 0 : a_form == SectorForm::Mode1 ? 1 : 2;
}

// A 40-block volume in the given sector form.
std::string MakeImage(zuna_test::TempDir& a_dir, SectorForm a_form, IsoBuilder& a_builder)
{
    // With this small content the image is exactly 40 blocks long. The tests rely on that: block
    // 39 is the last one and block 40 the first past the end.
    a_builder.m_nMinTotalBlocks = 40;
    a_builder.AddFile(IsoBuilder::kRoot, "DATA.BIN", PatternBytes(5000, 3));
    const std::string strPath = a_dir.File("image.iso");
    a_builder.WriteTo(strPath, a_form);
    return strPath;
}

// The geometry the engine must report for one sector form. The raw tests take their offsets from
// it too.
struct CFormCase
{
    SectorForm m_form;
    int32_t m_nSectorSize;
    // Where the 2048 user bytes start inside a sector of m_nSectorSize bytes.
    int32_t m_nDataOffset;
};
// GoogleTest finds this by argument-dependent lookup and prints the numbers in a failure, where it
// would otherwise dump the struct's bytes.
void PrintTo(const CFormCase& a_case, std::ostream* a_pOut)
{
    *a_pOut << "sector size " << a_case.m_nSectorSize << ", data offset " << a_case.m_nDataOffset;
}

class RawForms : public ::testing::TestWithParam<CFormCase>
{
};

// Compares the reported geometry with the case, then reads blocks and holds them against the
// builder's own copies. A wrong data offset therefore shows up as shifted bytes even if the
// reported numbers look right.
TEST_P(RawForms, ClassifiesAndReadsUserBytes)
{
    zuna_test::TempDir dir;
    IsoBuilder b;
    const std::string strPath = MakeImage(dir, GetParam().m_form, b);
    CZUNA_ISO_Raw raw;
    ASSERT_TRUE(raw.OpenImageFile(U16(strPath).c_str(), true)) << LastError(raw);
    EXPECT_EQ(raw.Mode(), ModeOf(GetParam().m_form));
    EXPECT_EQ(raw.SectorSize(), GetParam().m_nSectorSize);
    EXPECT_EQ(raw.DataOffset(), GetParam().m_nDataOffset);
    // First and last block, the volume descriptor at 16, and some blocks between them.
    for (int n : {0, 16, 17, 22, 39})
    {
        uint8_t block[2048];
        ASSERT_TRUE(raw.ReadSector(n, block));
        EXPECT_EQ(0, std::memcmp(block, b.Block(n).data(), 2048)) << "block " << n;
    }
    uint8_t block[2048];
    EXPECT_FALSE(raw.ReadSector(40, block)); // past the end
    // A negative number must be refused before it becomes a file offset in front of the image.
    EXPECT_FALSE(raw.ReadSector(-1, block));
}

// Every sector a write produces verifies by EDC residue, zero P/Q syndromes and its address,
// whether it replaces a sector or extends the file; the rest of the image stays sound.
class RawFraming : public ::testing::TestWithParam<CFormCase>
{
};

// Writes through the engine and reads back through it, then closes the image and checks the stored
// bytes with code that shares nothing with the engine's reader. An error made alike in writing and
// reading would pass the first half only.
TEST_P(RawFraming, WrittenSectorsVerifyIndependently)
{
    const int nMode = ModeOf(GetParam().m_form);
    zuna_test::TempDir dir;
    IsoBuilder b;
    const std::string strPath = MakeImage(dir, GetParam().m_form, b);
    CZUNA_ISO_Raw raw;
    ASSERT_TRUE(raw.OpenImageFile(U16(strPath).c_str(), true));
    // Blocks 0 to 39 replace sectors, 40 and 41 each extend the file by one, and 299 lands far
    // past the end, leaving blocks 42 to 298 as a gap that is not checked here.
    const int blocks[] = {0, 5, 16, 23, 39, 40, 41, 299};
    for (int n : blocks)
    {
        // The pattern argument depends on the block number, so data stored in the wrong block does
        // not compare equal.
        const Bytes data = PatternBytes(2048, 100 + n);
        ASSERT_TRUE(raw.WriteSector(data.data(), n)) << "block " << n;
        uint8_t back[2048];
        ASSERT_TRUE(raw.ReadSector(n, back));
        EXPECT_EQ(0, std::memcmp(back, data.data(), 2048)) << "block " << n;
    }
    // Closed first, because the checks below read the file by its path and not through the engine.
    raw.ImageFile().Close();
    const Bytes image = zuna_test::ReadWholeFile(strPath);
    // The highest block written is 299, so the file must end right after it: 300 * 2352 = 705600
    // bytes.
    ASSERT_EQ(image.size(), 300u * 2352);
    for (int n : blocks)
    {
        // The widening to size_t comes before the multiplication, so the offset is not computed in
        // int.
        const std::span<const uint8_t> sector(image.data() + size_t(n) * 2352, 2352);
        EXPECT_EQ(zuna_test::CheckRawSector(sector, nMode, n), "") << "block " << n;
        EXPECT_EQ(0, std::memcmp(sector.data() + GetParam().m_nDataOffset,
                                 PatternBytes(2048, 100 + n).data(), 2048));
    }
    // Everything up to the gap the last write left is a sound raw image.
    EXPECT_EQ(zuna_test::CheckRawImage(std::span(image.data(), 42 * 2352), nMode), "");
}

// Supplies the last part of the test name, as in
// Engine/RawForms.ClassifiesAndReadsUserBytes/Mode1. GoogleTest needs these names to be unique
// within a suite and free of spaces and punctuation.
std::string FormName(const ::testing::TestParamInfo<CFormCase>& a_info)
{
    const SectorForm form = a_info.param.m_form;
    return form == SectorForm::Plain ? "Plain" : form == SectorForm::Mode1 ? "Mode1" : "Mode2";
}
const CFormCase kPlain{SectorForm::Plain, 2048, 0};
// The user bytes follow 12 sync bytes, 3 address bytes and the mode byte: 12 + 3 + 1 = 16.
const CFormCase kMode1{SectorForm::Mode1, 2352, 16};
// Mode 2 puts an 8-byte subheader after the same 16 bytes, so the data starts at 24.
const CFormCase kMode2{SectorForm::Mode2, 2352, 24};
INSTANTIATE_TEST_SUITE_P(Engine, RawForms, ::testing::Values(kPlain, kMode1, kMode2), FormName);
// The plain form is left out, since it has no sync, address or codes to verify.
INSTANTIATE_TEST_SUITE_P(Engine, RawFraming, ::testing::Values(kMode1, kMode2), FormName);

// Builds the expected file from a copy taken before the write and compares whole files, so a stray
// byte anywhere or a changed length fails, not just wrong data in block 30.
TEST(RawSector, PlainWriteTouchesExactlyItsBlock)
{
    zuna_test::TempDir dir;
    IsoBuilder b;
    const std::string strPath = MakeImage(dir, SectorForm::Plain, b);
    const Bytes before = zuna_test::ReadWholeFile(strPath);
    CZUNA_ISO_Raw raw;
    ASSERT_TRUE(raw.OpenImageFile(U16(strPath).c_str(), true));
    const Bytes data = PatternBytes(2048, 9);
    ASSERT_TRUE(raw.WriteSector(data.data(), 30));
    // The refused write is covered by the final comparison as well: it must not have changed the
    // file.
    EXPECT_FALSE(raw.WriteSector(data.data(), -1));
    raw.ImageFile().Close();
    Bytes expected = before;
    // In a plain image block n starts at n * 2048, so block 30 covers bytes 61440 to 63487.
    std::memcpy(expected.data() + 30 * 2048, data.data(), 2048);
    EXPECT_EQ(zuna_test::ReadWholeFile(strPath), expected);
}

// Mode 2: a sound form-1 subheader of the replaced sector is kept; anything else gets the
// standard data subheader.
struct CSubheaderCase
{
    const char* m_pszName;
    // The subheader planted in block 30 before the write: two 4-byte copies, one after the other.
    uint8_t m_before[8];
    // True if the write must leave m_before in place, false if the standard subheader must replace
    // it.
    bool m_bKept;
};
void PrintTo(const CSubheaderCase& a_case, std::ostream* a_pOut)
{
    *a_pOut << a_case.m_pszName;
}

class Mode2Subheader : public ::testing::TestWithParam<CSubheaderCase>
{
};

// Plants a subheader in block 30, overwrites the block and looks at what is stored there. This is
// done twice, once with a single write and once within a longer run, because both ways of writing
// must follow the same rule.
TEST_P(Mode2Subheader, KeptOnlyWhenSoundForm1)
{
    zuna_test::TempDir dir;
    IsoBuilder b;
    b.m_nMinTotalBlocks = 40;
    Bytes image = b.Image(SectorForm::Mode2);
    // The subheader of block 30, behind its sync, address and mode bytes: 30 * 2352 + 16 = 70576.
    const size_t uAt = 30 * 2352 + 16;
    // Only the subheader is patched and the sector's EDC and parity are left as they were. The
    // check after the write passes only if the write computed them anew.
    std::memcpy(image.data() + uAt, GetParam().m_before, 8);
    const std::string strPath = dir.File("image.iso");
    ASSERT_TRUE(zuna_test::WriteWholeFile(strPath, image));

    CZUNA_ISO_Raw raw;
    ASSERT_TRUE(raw.OpenImageFile(U16(strPath).c_str(), true));
    const Bytes data = PatternBytes(2048, 4);
    ASSERT_TRUE(raw.WriteSector(data.data(), 30));
    raw.ImageFile().Close();
    const Bytes after = zuna_test::ReadWholeFile(strPath);
    // Both copies hold 00 00 08 00, the standard data subheader.
    const uint8_t kDefault[8] = {0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00};
    const uint8_t* pExpected = GetParam().m_bKept ? GetParam().m_before : kDefault;
    EXPECT_EQ(0, std::memcmp(after.data() + uAt, pExpected, 8));
    EXPECT_EQ(zuna_test::CheckRawSector(std::span(after.data() + 30 * 2352, 2352), 2, 30), "");

    // The same rule inside a run of blocks written at once, which also runs past the end.
    ASSERT_TRUE(zuna_test::WriteWholeFile(strPath, image));
    // The file has just been put back to the patched image, so the run meets the planted subheader
    // again and not the result of the first write.
    ASSERT_TRUE(raw.OpenImageFile(U16(strPath).c_str(), true));
    const Bytes run = PatternBytes(12 * 2048, 6);
    ASSERT_TRUE(raw.WriteSectors(run.data(), 29, 12)); // blocks 29-40 of a 40-block image
    raw.ImageFile().Close();
    const Bytes afterRun = zuna_test::ReadWholeFile(strPath);
    // Blocks 29 to 39 are replaced and block 40 is added, which makes 41 sectors.
    ASSERT_EQ(afterRun.size(), 41u * 2352);
    EXPECT_EQ(0, std::memcmp(afterRun.data() + uAt, pExpected, 8));
    // Block 40 had no earlier sector to keep anything from, so it gets the standard subheader even
    // in the cases where block 30 keeps its own.
    EXPECT_EQ(0, std::memcmp(afterRun.data() + 40 * 2352 + 16, kDefault, 8));
    for (int n = 29; n <= 40; ++n)
    {
        const std::span<const uint8_t> sector(afterRun.data() + n * 2352, 2352);
        EXPECT_EQ(zuna_test::CheckRawSector(sector, 2, n), "") << n;
        // Block n must hold the run's piece n - 29. Block 31, for example, takes the bytes from
        // 4096 on.
        EXPECT_EQ(0, std::memcmp(sector.data() + 24, run.data() + (n - 29) * 2048, 2048)) << n;
    }
}

// A subheader is kept when its two copies agree and bit 0x20 of the third byte, the form 2 flag,
// is clear. 0x89 has that bit clear and is kept, 0x28 has it set and is replaced, and 0x08 against
// 0x09 fails on the copies. All zeros meet both conditions and stay.
INSTANTIATE_TEST_SUITE_P(
    Engine, Mode2Subheader,
    ::testing::Values(CSubheaderCase{"Form1WithFlags", {1, 2, 0x89, 0, 1, 2, 0x89, 0}, true},
                      CSubheaderCase{"CopiesDiffer", {0, 0, 0x08, 0, 0, 0, 0x09, 0}, false},
                      CSubheaderCase{"Form2", {0, 0, 0x28, 0, 0, 0, 0x28, 0}, false},
                      CSubheaderCase{"Zero", {0, 0, 0, 0, 0, 0, 0, 0}, true}),
    [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

// The single-sector counterpart of the run above: block 40 is the first past the end, so there is
// no replaced sector whose subheader could be kept.
TEST(RawSector, Mode2WritePastTheEndGetsStandardSubheader)
{
    zuna_test::TempDir dir;
    IsoBuilder b;
    const std::string strPath = MakeImage(dir, SectorForm::Mode2, b);
    CZUNA_ISO_Raw raw;
    ASSERT_TRUE(raw.OpenImageFile(U16(strPath).c_str(), true));
    const Bytes data = PatternBytes(2048, 5);
    ASSERT_TRUE(raw.WriteSector(data.data(), 40));
    raw.ImageFile().Close();
    const Bytes after = zuna_test::ReadWholeFile(strPath);
    const uint8_t kDefault[8] = {0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00};
    EXPECT_EQ(0, std::memcmp(after.data() + 40 * 2352 + 16, kDefault, 8));
}

// A grown mode-2 image: every new sector carries the subheader of the image's data sectors,
// taken from the volume descriptor's without its end marks, whether the image grows by expand
// or by a write that needs more room.
struct CGrowthSubheaderCase
{
    const char* m_pszName;
    // Goes into block 16 only, so a case can give the descriptor marks that the other sectors do
    // not have.
    uint8_t m_pvd[8];      // subheader of the volume descriptor (block 16)
    // Also planted in every starting sector except block 16.
    uint8_t m_expected[8]; // what the new sectors must carry
};
class Mode2Growth : public ::testing::TestWithParam<CGrowthSubheaderCase>
{
};

// Grows one image in both ways and then checks each added sector for valid codes, the right
// address and the expected subheader.
TEST_P(Mode2Growth, NewSectorsCarryTheImagesSubheader)
{
    zuna_test::TempDir dir;
    IsoBuilder b;
    b.m_nMinTotalBlocks = 40;
    b.AddFile(IsoBuilder::kRoot, "DATA.BIN", PatternBytes(5000, 3));
    Bytes image = b.Image(SectorForm::Mode2);
    // The block count before growth, which is also the number of the first new block.
    const size_t uBlocks = image.size() / 2352;
    for (size_t n = 0; n < uBlocks; ++n)
    {
        const uint8_t* pSub = n == 16 ? GetParam().m_pvd : GetParam().m_expected;
        std::memcpy(image.data() + n * 2352 + 16, pSub, 8);
        // The EDC and parity of a mode 2 sector cover its subheader, so they are stale after the
        // patch and must be recomputed for the starting image to be sound.
        zuna_test::RefreshSectorCodes(std::span<uint8_t, 2352>(image.data() + n * 2352, 2352), 2);
    }
    const std::string strPath = dir.File("image.iso");
    ASSERT_TRUE(zuna_test::WriteWholeFile(strPath, image));
    {
        // The inner scope ends the image object's life before the file is read back by its path.
        auto pIso = OpenAs<CZUNA_UMD>(strPath);
        ASSERT_TRUE(pIso->ExpandImage(5)) << LastError(*pIso);
        // Larger than the free space left: the image grows again under the file's data.
        ASSERT_TRUE(
            WriteBytes(*pIso, Lookup(*pIso, ""), "BIG.BIN", PatternBytes(60 * 2048, 8), 0, true))
            << LastError(*pIso);
    }
    const Bytes after = zuna_test::ReadWholeFile(strPath);
    // The file data alone takes 60 blocks. Ending more than 60 blocks above the start shows that
    // the image really grew, so the loop below has sectors to check.
    ASSERT_GT(after.size() / 2352, uBlocks + 60);
    for (size_t n = uBlocks; n < after.size() / 2352; ++n)
    {
        const std::span<const uint8_t> sector(after.data() + n * 2352, 2352);
        EXPECT_EQ(zuna_test::CheckRawSector(sector, 2, static_cast<int>(n)), "") << n;
        EXPECT_EQ(0, std::memcmp(sector.data() + 16, GetParam().m_expected, 8)) << n;
    }
}

// End marks are the bits 0x01 and 0x80 of the third byte: 0x09 and 0x89 both become 0x08, while
// the leading 1, 2 stays. An all-zero subheader is passed on as it is. In the last case the two
// copies disagree (0x08 and 0x28), so the standard subheader is used instead.
INSTANTIATE_TEST_SUITE_P(Engine, Mode2Growth,
                         ::testing::Values(CGrowthSubheaderCase{"DataMarkedEndOfRecord",
                                                                {0, 0, 0x09, 0, 0, 0, 0x09, 0},
                                                                {0, 0, 0x08, 0, 0, 0, 0x08, 0}},
                                           CGrowthSubheaderCase{"EndOfFileWithChannel",
                                                                {1, 2, 0x89, 0, 1, 2, 0x89, 0},
                                                                {1, 2, 0x08, 0, 1, 2, 0x08, 0}},
                                           CGrowthSubheaderCase{"Zero",
                                                                {0, 0, 0, 0, 0, 0, 0, 0},
                                                                {0, 0, 0, 0, 0, 0, 0, 0}},
                                           CGrowthSubheaderCase{"UnsoundDescriptor",
                                                                {0, 0, 0x08, 0, 0, 0, 0x28, 0},
                                                                {0, 0, 0x08, 0, 0, 0, 0x08, 0}}),
                         [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

// ---- refusals of the raw layer --------------------------------------------------------------

struct CRefusalCase
{
    const char* m_pszName;
    // The number of the message that must be raised from zuna_iso_raw.cpp.
    uint32_t m_nMessage;
    // Produces the file to open from a built 40-block plain image.
    Bytes (*m_make)(IsoBuilder&);
};
void PrintTo(const CRefusalCase& a_case, std::ostream* a_pOut)
{
    *a_pOut << a_case.m_pszName;
}

class RawRefusal : public ::testing::TestWithParam<CRefusalCase>
{
};

// A refused image must leave the object closed, with the message of the raw layer itself and not
// of a later stage, and the file on disk must stay byte for byte the same.
TEST_P(RawRefusal, FailsClosedWithLocatedMessage)
{
    zuna_test::TempDir dir;
    IsoBuilder b;
    b.m_nMinTotalBlocks = 40;
    const std::string strPath = dir.File("image.iso");
    const Bytes image = GetParam().m_make(b);
    ASSERT_TRUE(zuna_test::WriteWholeFile(strPath, image));
    CZUNA_UMD umd;
    EXPECT_FALSE(umd.Open(U16(strPath).c_str(), true));
    EXPECT_FALSE(umd.IsOpen());
    EXPECT_TRUE(Raised(umd, "zuna_iso_raw.cpp", GetParam().m_nMessage));
    EXPECT_EQ(zuna_test::ReadWholeFile(strPath), image);
}

// Message 50 is expected for files too short to hold what is read from them, message 1 for a raw
// image whose block 16 has a mode byte other than 1 or 2.
INSTANTIATE_TEST_SUITE_P(Engine, RawRefusal,
                         ::testing::Values(CRefusalCase{"ThousandBytes", 50,
                                                        [](IsoBuilder& a_b)
                                                        {
                                                            Bytes image = a_b.Image();
                                                            // Less than a single 2048-byte block.
                                                            image.resize(1000);
                                                            return image;
                                                        }},
                                           CRefusalCase{"RawWithoutBlock16", 50,
                                                        [](IsoBuilder& a_b)
                                                        {
                                                            Bytes raw =
                                                                a_b.Image(SectorForm::Mode1);
                                                            // Sectors 0 to 15 are whole, but block 16 is cut off
                                                            // after 100 bytes.
                                                            raw.resize(16 * 2352 + 100);
                                                            return raw;
                                                        }},
                                           CRefusalCase{"RawModeByteZero", 1,
                                                        [](IsoBuilder& a_b)
                                                        {
                                                            Bytes raw =
                                                                a_b.Image(SectorForm::Mode1);
                                                            // Byte 15 of a raw sector is its mode byte, here
                                                            // that of block 16 at offset 37647.
                                                            raw[16 * 2352 + 15] = 0;
                                                            return raw;
                                                        }},
                                           CRefusalCase{"RawModeByteThree", 1,
                                                        [](IsoBuilder& a_b)
                                                        {
                                                            Bytes raw =
                                                                a_b.Image(SectorForm::Mode2);
                                                            raw[16 * 2352 + 15] = 3;
                                                            return raw;
                                                        }}),
                         [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

// Only the first 12 bytes decide the sector size: a plain image that starts with the sync
// pattern is read as a raw one.
TEST(RawSector, SyncAtStartMeansRaw)
{
    zuna_test::TempDir dir;
    IsoBuilder b;
    b.m_nMinTotalBlocks = 40;
    Bytes image = b.Image();
    const uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(image.data(), kSync, 12);
    // The raw reader looks for the mode at offset 37647, which in this plain image is just a byte
    // in the middle of block 18. Without a 1 there the image would be refused and not classified.
    image[16 * 2352 + 15] = 1;
    const std::string strPath = dir.File("image.iso");
    ASSERT_TRUE(zuna_test::WriteWholeFile(strPath, image));
    CZUNA_ISO_Raw raw;
    ASSERT_TRUE(raw.OpenImageFile(U16(strPath).c_str(), false));
    EXPECT_EQ(raw.SectorSize(), 2352);
    EXPECT_EQ(raw.Mode(), 1);
}

// The message must start with its source location, and some text must follow the line number. The
// text itself is not compared, because it comes from the system and differs between platforms.
TEST(RawSector, MissingFileGivesSystemTextWithRelativeLocation)
{
    zuna_test::TempDir dir;
    CZUNA_ISO_Raw raw;
    EXPECT_FALSE(raw.OpenImageFile(U16(dir.File("missing.iso")).c_str(), true));
    EXPECT_FALSE(raw.IsOpen());
    const std::string strText = LastError(raw);
    // rfind with position 0 can only match at the very start, so this is a "starts with" test.
    EXPECT_EQ(strText.rfind("file: Common/iso/zuna_iso_raw.cpp\r\nline: ", 0), 0u) << strText;
    EXPECT_GT(strText.size(), strText.find("\r\n", strText.find("line: ")) + 2) << strText;
}

// ---- read-only images -----------------------------------------------------------------------

#ifndef _WIN32
// Runs a_fn in a child process under the "nobody" account when this process is root, so that
// file permissions apply. The child's exit code is the function's result (0 = fine).
int RunUnprivileged(int (*a_fn)(const std::string&), const std::string& a_strArg)
{
    // Looked up before the fork, so that a missing account is reported as -2 and the caller can
    // skip the test.
    const passwd* pNobody = getpwnam("nobody");
    if (geteuid() == 0 && pNobody == nullptr)
        return -2;
    const pid_t pid = fork();
    if (pid < 0)
        return -3;
    if (pid == 0)
    {
        // The order matters: groups first, then the group id, then the user id, since a process
        // that has given up root may no longer change its groups. Real, effective and saved ids
        // are all set, so the child cannot return to root.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 ||
                               setresgid(pNobody->pw_gid, pNobody->pw_gid, pNobody->pw_gid) != 0 ||
                               setresuid(pNobody->pw_uid, pNobody->pw_uid, pNobody->pw_uid) != 0))
            _exit(99);
        // _exit ends the child without running exit handlers or flushing stdio buffers copied from
        // the parent, so the test program's own shutdown does not run twice.
        _exit(a_fn(a_strArg));
    }
    int nStatus = 0;
    // Also covers a child killed by a signal, which has no exit code.
    if (waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus))
        return -4;
    // An exit code lies between 0 and 255, so it never collides with the negative results above.
    return WEXITSTATUS(nStatus);
}
#endif

// Returns 0 or the number of the first step that went wrong. It uses no test assertions because on
// POSIX it runs in a child process, where a recorded failure would not reach the parent.
int OpenReadOnlyImage(const std::string& a_strPath)
{
    CZUNA_UMD umd;
    if (!umd.Open(U16(a_strPath).c_str(), true))
        return 1;
    // Falling back to read-only access is not an error, so no message may be left behind.
    if (umd.ImageFile().CanWrite() || !umd.LastError().IsEmpty())
        return 2;
    uint8_t block[2048] = {};
    if (umd.WriteSector(block, 30))
        return 3;
    CZUNA_memFile source;
    source.Write("x", 1);
    // Back to the start, so that the one byte just written is there to be read.
    source.Seek(0);
    if (umd.WriteFile(nullptr, umd.RootDirEnt(), "NEW.BIN", &source, 1, 0, true, false))
        return 4;
    return 0;
}

// Takes write permission away from the file, runs the steps above on it and finally compares the
// file with its earlier contents.
TEST(RawSector, WriteProtectedImageOpensReadOnly)
{
    zuna_test::TempDir dir;
    IsoBuilder b;
    const std::string strPath = MakeImage(dir, SectorForm::Mode1, b);
    const Bytes before = zuna_test::ReadWholeFile(strPath);
#ifdef _WIN32
    // The read-only attribute binds every account.
    if (!zuna_test::SetReadOnly(strPath, true))
    {
        // Cleared even though it had no effect, so no read-only mark stays on the file.
        zuna_test::SetReadOnly(strPath, false);
        GTEST_SKIP() << "the read-only attribute does not bind here (Wine run as root)";
    }
    const int nResult = OpenReadOnlyImage(strPath);
    // Must come before the temporary directory goes away, as Windows refuses to delete a file
    // marked read-only.
    zuna_test::SetReadOnly(strPath, false);
#else
    // The other account needs search permission on the directory to reach the file in it.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(strPath.c_str(), 0444), 0);
    const int nResult = RunUnprivileged(OpenReadOnlyImage, strPath);
    // Only the missing account leads to a skip. The results -3 and -4 go on to the expectation
    // below and fail the test.
    if (nResult == -2)
        GTEST_SKIP() << "running as root and no 'nobody' account to drop to";
#endif
    EXPECT_EQ(nResult, 0) << "1: open failed, 2: opened writable or left a text, "
                             "3/4: a write succeeded, 99: could not drop privileges";
    EXPECT_EQ(zuna_test::ReadWholeFile(strPath), before);
}

} // namespace
