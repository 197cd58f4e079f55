// End to end: the ZUNA_UMD binary imports into images made by genisoimage and by the test
// builder (plain and raw), and independent readers check the result.
#include "console_fixture.h"

#include "sector_check.h"

#include <filesystem>
#include <map>

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
// Imports with the real program into four kinds of image holding the same file tree, then checks
// the outcome with readers that are not part of that program. MakeImage has to run first, as it
// sets the image path the other helpers use. The test lists the image, runs four imports in a row
// on it, and reads it again only after the last one, so damage done by a later import to an
// earlier one is found. Raw images are turned into plain copies before they are listed or
// extracted.
enum class ImageSource
{
    Genisoimage,
    BuilderPlain,
    BuilderMode1,
    BuilderMode2
};

// Genisoimage shares the default with BuilderPlain, because its output has no raw sector frames
// either.
SectorForm FormOf(ImageSource a_source)
{
    switch (a_source)
    {
    case ImageSource::BuilderMode1:
        return SectorForm::Mode1;
    case ImageSource::BuilderMode2:
        return SectorForm::Mode2;
    default:
        return SectorForm::Plain;
    }
}

class ConsoleE2eTest : public ConsoleTest, public ::testing::WithParamInterface<ImageSource>
{
protected:
    // The image's tree as disk files, relative to the image root.
    const std::map<std::string, Bytes> m_source = {
        {"UMD_DATA.BIN", PatternBytes(16, 1)},
        {"PSP_GAME/PARAM.SFO", PatternBytes(300, 2)},
        {"PSP_GAME/SYSDIR/EBOOT.BIN", PatternBytes(5000, 3)},
        {"PSP_GAME/SYSDIR/BOOT.BIN", PatternBytes(10000, 4)},
        {"PSP_GAME/USRDIR/DATA.BIN", PatternBytes(20000, 5)},
    };
    std::string m_strImage;

    // Returns void because ASSERT_EQ leaves the function with a bare return.
    void MakeImage()
    {
        m_strImage = m_tmp.File("game.iso");
        if (GetParam() == ImageSource::Genisoimage)
        {
            for (const auto& [strRel, data] : m_source)
            {
                fs::create_directories(fs::path(m_tmp.File("src/" + strRel)).parent_path());
                File("src/" + strRel, data);
            }
            // -N leaves the version numbers off the file names, so the paths looked up later have
            // no ";1"; -XA adds the XA attributes to the directory records.
            const auto res = RunCommand({"genisoimage", "-quiet", "-XA", "-N", "-V", "PSP GAME",
                                         "-o", m_strImage, m_tmp.File("src")});
            ASSERT_EQ(res.m_nStatus, 0) << res.m_strOut;
            return;
        }
        IsoBuilder b;
        // Folder path to builder id. The root is entered under the empty path, so the parent of a
        // top-level entry is found like any other.
        std::map<std::string, IsoBuilder::Id> dirs = {{"", IsoBuilder::kRoot}};
        for (const auto& [strRel, data] : m_source)
        {
            const fs::path rel(strRel);
            std::string strParent;
            // Goes from the outermost folder inwards, so a parent has its id before its child
            // needs it: PSP_GAME/SYSDIR/EBOOT.BIN gives "PSP_GAME", then "PSP_GAME/SYSDIR". For
            // UMD_DATA.BIN the loop does not run and the file goes into the root.
            for (const auto& part : rel.parent_path())
            {
                const std::string strDir =
                    strParent.empty() ? part.string() : strParent + "/" + part.string();
                // Several files share a folder, which must be added only once.
                if (!dirs.count(strDir))
                    dirs[strDir] = b.AddDir(dirs[strParent], part.string());
                strParent = strDir;
            }
            b.AddFile(dirs[strParent], rel.filename().string(), data);
        }
        b.WriteTo(m_strImage, FormOf(GetParam())); // no free space: every new block grows it
    }

    // The image as isoinfo sees it (raw images lose their frames after their sectors pass
    // the EDC and ECC checks).
    std::string PlainCopy()
    {
        // Each call uses the same file name, so a listing needed later must be taken before the
        // next call.
        const std::string strPlain = m_tmp.File("plain.iso");
        std::string strProblem;
        EXPECT_TRUE(MakePlainCopy(m_strImage, FormOf(GetParam()), strPlain, strProblem));
        EXPECT_EQ(strProblem, "") << "raw sector codes";
        return strPlain;
    }

    void ExpectImportOk(const std::vector<std::string>& a_args)
    {
        const auto res = Run(a_args);
        EXPECT_EQ(res.m_nStatus, 0) << res.m_strOut;
        EXPECT_EQ(res.m_strOut, "Import ok.\n");
    }
};

TEST_P(ConsoleE2eTest, ImportsFilesAndFoldersInPlace)
{
    // Must come before MakeImage, which would report a missing tool as a failure.
    if (GetParam() == ImageSource::Genisoimage && !HaveTool("genisoimage"))
        GTEST_SKIP() << "needs genisoimage";
    MakeImage();
    const auto before = ListImage(PlainCopy());
    ASSERT_FALSE(before.empty());

    // The same block count keeps the file's blocks.
    const Bytes eboot = PatternBytes(4500, 13);
    // 4500 bytes need three blocks of 2048, as the 5000 bytes in the image do, so the start block
    // must not change.
    File("EBOOT.BIN", eboot);
    ExpectImportOk(
        {"--iso=game.iso", "--file=./EBOOT.BIN", "--importdir=PSP_GAME/SYSDIR", "--log"});

    // A new file.
    const Bytes added = PatternBytes(7000, 14);
    // This run uses absolute disk paths and an import folder with slashes at both ends; the other
    // runs use relative ones.
    File("NEW.BIN", added);
    ExpectImportOk(
        {"--iso=" + m_strImage, "--file=" + m_tmp.File("NEW.BIN"), "--importdir=/PSP_GAME/"});

    // A folder with subfolders.
    const std::map<std::string, Bytes> mod = {
        {"MOD/Z.BIN", PatternBytes(100, 20)},
        {"MOD/A/X.BIN", PatternBytes(4096, 21)},
        {"MOD/A/B/Y.BIN", PatternBytes(3000, 22)},
        {"MOD/C/W.BIN", PatternBytes(1, 23)},
    };
    for (const auto& [strRel, data] : mod)
    {
        fs::create_directories(fs::path(m_tmp.File(strRel)).parent_path());
        File(strRel, data);
    }
    // The folder itself is imported, not just its contents, so the files end up below USRDIR/MOD.
    ExpectImportOk({"--iso=game.iso", "--file=./MOD", "--importdir=PSP_GAME/USRDIR"});

    // A larger file moves or grows.
    const Bytes boot = PatternBytes(30000, 15);
    // 30000 bytes need 15 blocks where the old 10000 took 5, so the file cannot stay within its
    // old blocks.
    File("BOOT.BIN", boot);
    ExpectImportOk({"--iso=game.iso", "--file=./BOOT.BIN", "--importdir=PSP_GAME/SYSDIR"});

    const std::string strPlain = PlainCopy();
    const auto after = ListImage(strPlain);
    EXPECT_EQ(after.at("/PSP_GAME/SYSDIR/EBOOT.BIN").m_uLba,
              before.at("/PSP_GAME/SYSDIR/EBOOT.BIN").m_uLba);
    EXPECT_EQ(ExtractFile(strPlain, "/PSP_GAME/SYSDIR/EBOOT.BIN"), eboot);
    EXPECT_EQ(ExtractFile(strPlain, "/PSP_GAME/NEW.BIN"), added);
    EXPECT_EQ(ExtractFile(strPlain, "/PSP_GAME/SYSDIR/BOOT.BIN"), boot);
    EXPECT_EQ(after.at("/PSP_GAME/SYSDIR/BOOT.BIN").m_uSize, 30000u);
    for (const auto& [strRel, data] : mod)
        EXPECT_EQ(ExtractFile(strPlain, "/PSP_GAME/USRDIR/" + strRel), data) << strRel;
    // Both checks return a description of the problem, and an empty text when there is none.
    EXPECT_EQ(CheckSubtreesContiguous(after, "/PSP_GAME/USRDIR/MOD"), "") << "not depth first";
    EXPECT_EQ(FindOverlap(after), "");

    // Everything that was not imported reads back as it was.
    for (const auto& [strRel, data] : m_source)
    {
        const bool bImported =
            strRel == "PSP_GAME/SYSDIR/EBOOT.BIN" || strRel == "PSP_GAME/SYSDIR/BOOT.BIN";
        if (!bImported)
        {
            EXPECT_EQ(ExtractFile(strPlain, "/" + strRel), data) << strRel;
        }
    }
    // The folders are MOD, A, A/B and C. EBOOT.BIN and BOOT.BIN replace existing entries and add
    // nothing to the count.
    EXPECT_EQ(after.size(), before.size() + 1 + 8) << "NEW.BIN, and MOD: 4 folders, 4 files";
}

// The last argument names each test after its image source; GoogleTest would otherwise number
// them. Every branch returns std::string because a lambda with a deduced return type needs the
// same type throughout.
INSTANTIATE_TEST_SUITE_P(Sources, ConsoleE2eTest,
                         ::testing::Values(ImageSource::Genisoimage, ImageSource::BuilderPlain,
                                           ImageSource::BuilderMode1, ImageSource::BuilderMode2),
                         [](const auto& a_info)
                         {
                             switch (a_info.param)
                             {
                             case ImageSource::Genisoimage:
                                 return std::string("Genisoimage");
                             case ImageSource::BuilderPlain:
                                 return std::string("BuilderPlain");
                             case ImageSource::BuilderMode1:
                                 return std::string("BuilderMode1");
                             default:
                                 return std::string("BuilderMode2");
                             }
                         });
} // namespace
