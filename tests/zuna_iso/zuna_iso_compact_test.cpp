// zuna-iso compact: a file replaced three times by larger ones leaves its old runs free; a
// compact with --move brings the image to within 1% of a fresh build of the same files, and
// every reader (isoinfo, 7z, bsdtar, the standard checker) agrees afterwards. Without --move only
// the tail goes; --dry-run writes nothing; images whose records do not add up are refused.
#include "image_readback.h"
#include "iso_builder.h"
#include "iso_standard_check.h"
#include "raw_frame.h"
#include "sector_check.h"
#include "test_files.h"
#include "zuna_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
constexpr size_t kKiB = 1024;

int ModeOf(SectorForm a_form)
{
    return a_form == SectorForm::Plain ? 0 : a_form == SectorForm::Mode1 ? 1 : 2;
}
size_t SectorBytes(SectorForm a_form)
{
    return a_form == SectorForm::Plain ? 2048 : 2352;
}

// Files of a small game, image path -> content; BIG.BIN is the one replaced.
std::map<std::string, Bytes> GameFiles(size_t a_uBig, uint32_t a_uBigSeed)
{
    return {{"/UMD_DATA.BIN", PatternBytes(40, 1)},
            {"/PSP_GAME/PARAM.SFO", PatternBytes(900, 2)},
            {"/PSP_GAME/SYSDIR/EBOOT.BIN", PatternBytes(60000, 3)},
            {"/PSP_GAME/USRDIR/BIG.BIN", PatternBytes(a_uBig, a_uBigSeed)},
            {"/PSP_GAME/USRDIR/SMALL.BIN", PatternBytes(7000, 4)}};
}

// A fresh image of the files, made by genisoimage; empty when it fails.
Bytes BuildFresh(const TempDir& a_dir, const std::string& a_strName,
                 const std::map<std::string, Bytes>& a_files)
{
    const std::string strSource = a_dir.File(a_strName + "_src");
    for (const auto& [strPath, content] : a_files)
    {
        const fs::path path = fs::path(strSource) / strPath.substr(1);
        fs::create_directories(path.parent_path());
        WriteWholeFile(path.string(), content);
    }
    const std::string strImage = a_dir.File(a_strName + ".iso");
    const CommandResult result = RunCommand(
        {"genisoimage", "-quiet", "-XA", "-N", "-V", "PSP GAME", "-o", strImage, strSource}, true);
    return result.m_nStatus == 0 ? ReadWholeFile(strImage) : Bytes();
}

void WriteForm(const std::string& a_strPath, const Bytes& a_plain, SectorForm a_form)
{
    ASSERT_TRUE(WriteWholeFile(
        a_strPath, a_form == SectorForm::Plain ? a_plain : FrameImage(a_plain, ModeOf(a_form))));
}

// The plain image of an image file: raw sectors checked (sync, address, EDC, P/Q) and stripped.
Bytes PlainChecked(const Bytes& a_image, SectorForm a_form)
{
    if (a_form == SectorForm::Plain)
        return a_image;
    EXPECT_EQ(a_image.size() % 2352, 0u);
    EXPECT_EQ(CheckRawImage(a_image, ModeOf(a_form)), "");
    return StripRawFrames(a_image, ModeOf(a_form));
}

// Every reader finds exactly a_files in the plain image, and the checker has nothing to say.
void ExpectReadersAgree(const TempDir& a_dir, const Bytes& a_plain,
                        const std::map<std::string, Bytes>& a_files, const std::string& a_strWhat)
{
    const std::string strImage = a_dir.File(a_strWhat + "_check.iso");
    ASSERT_TRUE(WriteWholeFile(strImage, a_plain));
    EXPECT_EQ(CheckStandardImage(a_plain), std::vector<std::string>()) << a_strWhat;
    const std::map<std::string, ListedEntry> listing = ListImage(strImage);
    EXPECT_EQ(FindOverlap(listing), "") << a_strWhat;
    for (const auto& [strPath, content] : a_files)
    {
        ASSERT_EQ(listing.count(strPath), 1u) << a_strWhat << " " << strPath;
        EXPECT_EQ(listing.at(strPath).m_uSize, content.size()) << a_strWhat << " " << strPath;
        EXPECT_EQ(ExtractFile(strImage, strPath), content) << a_strWhat << " " << strPath;
    }
    if (HaveTool("7z"))
    {
        EXPECT_EQ(ExtractAllWith7z(strImage, a_dir.File(a_strWhat + "_7z")), a_files) << a_strWhat;
    }
    if (HaveTool("bsdtar"))
    {
        EXPECT_EQ(ExtractAllWithBsdtar(strImage, a_dir.File(a_strWhat + "_tar")), a_files)
            << a_strWhat;
    }
}

class CompactThreeReplacements : public ::testing::TestWithParam<SectorForm>
{
protected:
    void SetUp() override
    {
        if (!HaveTool("genisoimage") || !HaveTool("isoinfo"))
            GTEST_SKIP() << "genisoimage and isoinfo are needed";
        const Bytes base = BuildFresh(m_dir, "base", GameFiles(800 * kKiB, 10));
        ASSERT_FALSE(base.empty());
        WriteForm(m_strImage, base, GetParam());
        // Three replacements, each larger than the last: each leaves the old run free.
        const size_t sizes[] = {900 * kKiB, 950 * kKiB, 1000 * kKiB};
        for (size_t i = 0; i < std::size(sizes); ++i)
        {
            const std::string strDisk = m_dir.File("r" + std::to_string(i) + "/BIG.BIN");
            fs::create_directories(fs::path(strDisk).parent_path());
            ASSERT_TRUE(
                WriteWholeFile(strDisk, PatternBytes(sizes[i], 11 + static_cast<uint32_t>(i))));
            const CommandResult r =
                Zuna({"import", m_strImage, strDisk, "--dir", "PSP_GAME/USRDIR"});
            ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
        }
        m_files = GameFiles(1000 * kKiB, 13);
        m_fresh = BuildFresh(m_dir, "fresh", m_files);
        ASSERT_FALSE(m_fresh.empty());
        m_replaced = ReadWholeFile(m_strImage);
        // The replacements left old runs free: the image is far larger than a fresh one.
        ASSERT_GT(m_replaced.size() / SectorBytes(GetParam()) * 2048, m_fresh.size() + 600 * kKiB);
    }

    TempDir m_dir;
    std::string m_strImage = m_dir.File("game.img");
    std::map<std::string, Bytes> m_files;
    Bytes m_fresh;
    Bytes m_replaced;
};

TEST_P(CompactThreeReplacements, MoveEndsWithinOnePercentOfAFreshImageAndReadersAgree)
{
    const SectorForm form = GetParam();
    const CommandResult r = Zuna({"compact", m_strImage, "--move"});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    // The replaced file is listed with its old and new block.
    EXPECT_NE(r.m_strOut.find("/PSP_GAME/USRDIR/BIG.BIN "), std::string::npos) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find(" -> "), std::string::npos) << r.m_strOut;
    const Bytes after = ReadWholeFile(m_strImage);
    const Bytes plain = PlainChecked(after, form);
    EXPECT_LE(plain.size(), m_fresh.size() + m_fresh.size() / 100)
        << "fresh " << m_fresh.size() << ", replaced " << m_replaced.size();
    ExpectReadersAgree(m_dir, plain, m_files, "moved");
    // A second compact finds nothing left to gain.
    const CommandResult again = Zuna({"compact", m_strImage, "--move"});
    ASSERT_EQ(again.m_nStatus, 0) << again.m_strOut;
    EXPECT_EQ(again.m_strOut.find(" -> "), std::string::npos) << again.m_strOut;
    EXPECT_EQ(ReadWholeFile(m_strImage), after);
}

TEST_P(CompactThreeReplacements, WithoutMoveOnlyTheTailIsCutAndDryRunWritesNothing)
{
    const SectorForm form = GetParam();
    const size_t uSector = SectorBytes(form);
    for (const char* pszMove : {"", "--move"})
    {
        std::vector<std::string> args = {"compact", m_strImage, "--dry-run", "--json"};
        if (*pszMove != 0)
            args.push_back(pszMove);
        const CommandResult dry = Zuna(args, false);
        ASSERT_EQ(dry.m_nStatus, 0) << dry.m_strOut;
        EXPECT_NE(dry.m_strOut.find("\"dry_run\": true"), std::string::npos) << dry.m_strOut;
        EXPECT_EQ(ReadWholeFile(m_strImage), m_replaced) << pszMove;
        EXPECT_FALSE(fs::exists(m_strImage + ".zuna-journal"));
    }

    const CommandResult r = Zuna({"compact", m_strImage, "--json"}, false);
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    const Bytes after = ReadWholeFile(m_strImage);
    ASSERT_LT(after.size(), m_replaced.size());
    ASSERT_EQ(after.size() % uSector, 0u);
    EXPECT_NE(r.m_strOut.find("\"bytes_after\": " + std::to_string(after.size())),
              std::string::npos)
        << r.m_strOut;
    // Every block before the cut is as it was, but the descriptor's volume size (both orders),
    // and the volume ends where the file does.
    const Bytes plainBefore = PlainChecked(m_replaced, form);
    Bytes plain = PlainChecked(after, form);
    const uint32_t uBlocks = static_cast<uint32_t>(plain.size() / 2048);
    uint8_t* pPvd = plain.data() + 16 * 2048;
    EXPECT_EQ(pPvd[80] | pPvd[81] << 8 | pPvd[82] << 16 | static_cast<uint32_t>(pPvd[83]) << 24,
              uBlocks);
    EXPECT_EQ(pPvd[84 + 3] | pPvd[84 + 2] << 8 | pPvd[84 + 1] << 16 |
                  static_cast<uint32_t>(pPvd[84]) << 24,
              uBlocks);
    ExpectReadersAgree(m_dir, plain, m_files, "cut");
    std::copy(plainBefore.begin() + 16 * 2048 + 80, plainBefore.begin() + 16 * 2048 + 88,
              pPvd + 80);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), plainBefore.begin()));
    // The moves the dry run promised still reach the size it told.
    const size_t nAt = r.m_strOut.find("\"bytes_after_move\": ");
    ASSERT_NE(nAt, std::string::npos);
    const long long nPromised = std::stoll(r.m_strOut.substr(nAt + 20));
    const CommandResult moved = Zuna({"compact", m_strImage, "--move"});
    ASSERT_EQ(moved.m_nStatus, 0) << moved.m_strOut;
    EXPECT_EQ(static_cast<long long>(ReadWholeFile(m_strImage).size()), nPromised);
}

INSTANTIATE_TEST_SUITE_P(Forms, CompactThreeReplacements,
                         ::testing::Values(SectorForm::Plain, SectorForm::Mode1, SectorForm::Mode2),
                         [](const ::testing::TestParamInfo<SectorForm>& a_info)
                         {
                             return a_info.param == SectorForm::Plain   ? "Plain"
                                    : a_info.param == SectorForm::Mode1 ? "Mode1"
                                                                        : "Mode2";
                         });

// Records that point past the end of the volume or share blocks: compact refuses with a
// sentence, also as a dry run, and the image is not touched.
TEST(CompactHostile, RecordsPastTheEndOrSharingBlocksAreRefused)
{
    struct Case
    {
        const char* m_pszName;
        int m_nSecondExtent; // of B.BIN; A.BIN lies at 40
        std::optional<uint32_t> m_uLength;
    };
    const Case cases[] = {{"past the end", 400, std::nullopt},
                          {"overlapping", 41, std::nullopt},
                          {"length past the end", 45, 20u * 2048u * 100u}};
    for (const Case& c : cases)
    {
        TempDir dir;
        IsoBuilder b;
        const auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
        const auto a = b.AddFile(game, "A.BIN", PatternBytes(5000, 1));
        const auto second = b.AddFile(game, "B.BIN", PatternBytes(5000, 2));
        b.At(a).m_nExtent = 40;
        b.At(second).m_nExtent = c.m_nSecondExtent;
        b.At(second).m_uDataLength = c.m_uLength;
        b.m_nMinTotalBlocks = 60;
        b.m_pvd.m_uSpaceLe = b.m_pvd.m_uSpaceBe = 60u;
        Bytes image = b.Image(SectorForm::Plain);
        image.resize(60 * 2048); // a record past the end points past the end of the file too
        const std::string strImage = dir.File("game.iso");
        ASSERT_TRUE(WriteWholeFile(strImage, image));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"compact", strImage, "--move"},
              std::vector<std::string>{"compact", strImage, "--dry-run"}})
        {
            const CommandResult r = ZunaInLocale("en_US.UTF-8", args);
            EXPECT_EQ(r.m_nStatus, 1) << c.m_pszName << "\n" << r.m_strOut;
            EXPECT_EQ(ReadWholeFile(strImage), image) << c.m_pszName;
            EXPECT_FALSE(fs::exists(strImage + ".zuna-journal")) << c.m_pszName;
            if (args.back() == "--dry-run")
            {
                EXPECT_NE(r.m_strOut.find("cannot be compacted"), std::string::npos)
                    << c.m_pszName << "\n"
                    << r.m_strOut;
            }
        }
    }
}

// A compressed image is written anew, shorter: it decompresses to what the same compact makes
// of the plain image.
TEST(CompactCompressed, ACsoImageEndsAsThePlainImageDoes)
{
    if (!HaveTool("genisoimage"))
        GTEST_SKIP() << "genisoimage is needed";
    TempDir dir;
    const Bytes base = BuildFresh(dir, "base", GameFiles(300 * kKiB, 10));
    ASSERT_FALSE(base.empty());
    const std::string strPlain = dir.File("game.iso");
    ASSERT_TRUE(WriteWholeFile(strPlain, base));
    const std::string strDisk = dir.File("new/BIG.BIN");
    fs::create_directories(dir.File("new"));
    ASSERT_TRUE(WriteWholeFile(strDisk, PatternBytes(400 * kKiB, 20)));
    ASSERT_EQ(Zuna({"import", strPlain, strDisk, "--dir", "PSP_GAME/USRDIR"}).m_nStatus, 0);
    const std::string strCso = dir.File("game.cso");
    ASSERT_EQ(Zuna({"compress", strPlain, strCso}).m_nStatus, 0);

    for (const std::string& strImage : {strPlain, strCso})
    {
        const CommandResult r = Zuna({"compact", strImage, "--move"});
        ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    }
    const std::string strBack = dir.File("back.iso");
    ASSERT_EQ(Zuna({"decompress", strCso, strBack}).m_nStatus, 0);
    const Bytes plain = ReadWholeFile(strPlain);
    EXPECT_LT(plain.size(), base.size() + 400 * kKiB);
    EXPECT_TRUE(ReadWholeFile(strBack) == plain);
}

} // namespace
