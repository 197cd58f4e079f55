/*
 * Tests the image checker from both sides: images made by genisoimage and xorriso must come out
 * without a fault, and damaged copies of one such image must be reported with the expected message
 * first. Both tests pack the tree from MakeTree, and the damage cases rely on its file names and
 * sizes. The places to damage are found with LookupPath and ReadDirectory in the sound image and
 * then used as offsets in each copy. The order of identifiers and the stripping of versions are
 * tested directly, without an image.
 */
#include "iso_standard_check.h"
#include "iso_view.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace zuna_test
{
namespace
{

using Bytes = std::vector<uint8_t>;

// A small tree with nested folders, names that share a prefix (so that padding matters) and a
// folder with more records than one block holds.
std::string MakeTree(const TempDir& a_dir)
{
    const std::string strTree = a_dir.File("tree");
    for (const char* pszDir : {"PSP_GAME/SYSDIR", "PSP_GAME/USRDIR/MANY", "A", "A_B", "AB"})
        std::filesystem::create_directories(strTree + "/" + pszDir);
    for (const char* pszFile : {"PSP_GAME/SYSDIR/EBOOT.BIN", "PSP_GAME/PARAM.SFO", "A/X", "A/X.B",
                                "A/XA", "UMD_DATA.BIN"})
        WriteWholeFile(strTree + "/" + pszFile, std::string(pszFile));
    // FILE_0.DAT is empty and FILE_1.DAT has one byte, which the damage cases count on. Even
    // without extra fields 80 records of about 44 bytes come to some 3500, more than one block of
    // 2048.
    for (int i = 0; i < 80; ++i)
        WriteWholeFile(strTree + "/PSP_GAME/USRDIR/MANY/FILE_" + std::to_string(i) + ".DAT",
                       std::string(i, 'x'));
    return strTree;
}

struct Producer
{
    const char* m_pszName;
    // The first element is also the program that HaveTool looks for.
    std::vector<std::string> m_argv; // "-o image" and the tree are appended
};

class StandardCheckOnProducers : public testing::TestWithParam<Producer>
{
};

TEST_P(StandardCheckOnProducers, FindsNoFaultInImagesOfIndependentWriters)
{
    const Producer& p = GetParam();
    if (!HaveTool(p.m_argv[0]))
        GTEST_SKIP() << p.m_argv[0] << " not installed";
    TempDir dir;
    const std::string strTree = MakeTree(dir);
    std::vector<std::string> argv = p.m_argv;
    argv.insert(argv.end(), {"-o", dir.File("i.iso"), strTree});
    const CommandResult r = RunCommand(argv, true);
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    const Bytes image = ReadWholeFile(dir.File("i.iso"));
    EXPECT_EQ(CheckStandardImage(image), std::vector<std::string>{});
    // An empty list of faults does not prove that the files are there, so one from the large
    // folder is looked up as well.
    EXPECT_TRUE(LookupPath(image, "/PSP_GAME/USRDIR/MANY/FILE_79.DAT").has_value());
}

// With -N genisoimage leaves out the version numbers, so names with and without ";1" both reach
// the checker.
INSTANTIATE_TEST_SUITE_P(
    Producers, StandardCheckOnProducers,
    testing::Values(Producer{"GenisoimageXa", {"genisoimage", "-quiet", "-XA"}},
                    Producer{"GenisoimageXaN", {"genisoimage", "-quiet", "-XA", "-N"}},
                    Producer{"Xorriso", {"xorriso", "-as", "mkisofs", "-quiet", "-no-pad"}}),
    [](const testing::TestParamInfo<Producer>& a_info) { return a_info.param.m_pszName; });

// Each damage of a sound genisoimage image is found.
TEST(StandardCheck, FindsEachKindOfDamage)
{
    if (!HaveTool("genisoimage"))
        GTEST_SKIP() << "genisoimage not installed";
    TempDir dir;
    const std::string strTree = MakeTree(dir);
    const CommandResult r =
        RunCommand({"genisoimage", "-quiet", "-XA", "-o", dir.File("i.iso"), strTree}, true);
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    const Bytes sound = ReadWholeFile(dir.File("i.iso"));
    // The cases below mean something only if the starting image has no fault of its own.
    ASSERT_EQ(CheckStandardImage(sound), std::vector<std::string>{});
    const uint8_t* pPvd = sound.data() + 16 * 2048;
    // Offset 140 of the descriptor holds the block of the little-endian path table. The root's
    // entry there takes 8 + 1 + 1 = 10 bytes, so the case that changes byte 10 + 2 hits the extent
    // of the second entry.
    const uint32_t uLTable = GetLe32(pPvd + 140);
    const auto many = LookupPath(sound, "/PSP_GAME/USRDIR/MANY");
    ASSERT_TRUE(many.has_value());
    // The dot records come first, so index 1 is "..", 2 is FILE_0.DAT and 3 is FILE_1.DAT.
    const auto records = ReadDirectory(sound, many->m_uExtent, many->m_uDataLength);

    const struct
    {
        const char* m_pszWhat;
        std::function<void(Bytes&)> m_damage;
        const char* m_pszExpected;
    } cases[] = {
        {"image longer than its volume", [](Bytes& a) { a.resize(a.size() + 2048); },
         "the volume holds"},
        {"records swapped",
         [&](Bytes& a)
         {
             // FILE_0.DAT and FILE_1.DAT have records of the same length: swap them
             uint8_t* p = a.data() + many->m_uExtent * 2048;
             // The records are neighbours of equal length, so swapping them leaves every other
             // record in place and breaks nothing but the order.
             std::swap_ranges(p + records[2].m_nPos,
                              p + records[2].m_nPos + records[2].m_raw.size(),
                              p + records[3].m_nPos);
         },
         "out of ISO 9660 order"},
        {"path table entry points elsewhere", [&](Bytes& a) { a[uLTable * 2048 + 10 + 2] ^= 1; },
         "the L path table does not describe"},
        {"stray byte after the last record",
         [&](Bytes& a) { a[many->m_uExtent * 2048 + 2047] = 1; }, "stray bytes"},
        {"file placed on the L path table",
         [&](Bytes& a)
         {
             // FILE_0.DAT would not do here: it is empty and so has no block to share.
             uint8_t* p =
                 a.data() + many->m_uExtent * 2048 + records[3].m_nPos; // FILE_1.DAT, one byte
             for (int i = 0; i < 4; ++i)
             {
                 // The extent is stored twice, little-endian in bytes 2 to 5 and big-endian in 6
                 // to 9. Both are written alike, so that the overlap is the fault and not a
                 // mismatch between the copies.
                 p[2 + i] = static_cast<uint8_t>(uLTable >> (8 * i));
                 p[9 - i] = static_cast<uint8_t>(uLTable >> (8 * i));
             }
         },
         "shares blocks with"},
        {"\"..\" pointing at itself",
         [&](Bytes& a)
         {
             uint8_t* p = a.data() + many->m_uExtent * 2048 + records[1].m_nPos;
             // Going back by m_nPos reaches the start of the folder, where "." stands. Its bytes 2
             // to 9, the extent in both orders, replace those of "..".
             std::copy(p - records[1].m_nPos + 2, p - records[1].m_nPos + 10, p + 2);
         },
         "\"..\" does not describe its parent"},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a fresh copy, so the damage of one does not show in the next.
        Bytes damaged = sound;
        c.m_damage(damaged);
        const std::vector<std::string> faults = CheckStandardImage(damaged);
        ASSERT_FALSE(faults.empty()) << c.m_pszWhat;
        // Only the first fault is compared; one kind of damage may lead to further ones.
        EXPECT_NE(faults[0].find(c.m_pszExpected), std::string::npos)
            << c.m_pszWhat << ": " << faults[0];
    }
}

TEST(StandardCheck, IdentifierOrder)
{
    // The names 0 and 1 are built with a count, because a literal starting with a zero byte would
    // become an empty string.
    const struct
    {
        std::string m_strA;
        std::string m_strB;
    } ordered[] = {
        {"A", "AB"},                  // padding with spaces puts the shorter name first
        {"A", "A_B"},                 //
        {"X.B;1", "XA;1"},            // the name is compared before the extension
        {"X;1", "X.B;1"},             // an empty extension first
        {"FILE.BIN;2", "FILE.BIN;1"}, // versions descending
        {std::string(1, '\0'), std::string(1, '\1')}, // "." before ".."
    };
    for (const auto& o : ordered)
    {
        EXPECT_TRUE(IdentifierBefore(o.m_strA, o.m_strB)) << o.m_strA << " < " << o.m_strB;
        // The reverse must be false as well, or a function that is true for everything would pass.
        EXPECT_FALSE(IdentifierBefore(o.m_strB, o.m_strA)) << o.m_strB << " > " << o.m_strA;
    }
    EXPECT_EQ(PlainName("EBOOT.BIN;1"), "EBOOT.BIN");
    // Without an extension the dot before the version goes too.
    EXPECT_EQ(PlainName("README.;1"), "README");
    EXPECT_EQ(PlainName("SYSDIR"), "SYSDIR");
}

} // namespace
} // namespace zuna_test
