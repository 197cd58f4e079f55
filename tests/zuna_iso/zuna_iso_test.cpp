// zuna-iso driven as a process, checked against independent readers.
#include "image_readback.h"
#include "iso_builder.h"
#include "locale_failures.h"
#include "test_files.h"
#include "zuna_run.h"
#include "zuna_version.h"

#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>
#ifdef _WIN32
#include <windows.h>
#endif

using namespace zuna_test;
using zuna_locale_test::HasChinese;
using zuna_locale_test::WriteSmallCdImage;
namespace fs = std::filesystem;

namespace
{
// A small game tree on disk and its image made by genisoimage.
struct GenisoFixture
{
    // Must stay the first member: the two paths below are initialised from it, in the order of
    // declaration.
    TempDir dir;
    std::string strSource = dir.File("src");
    std::string strImage = dir.File("game.iso");

    // Tests check for genisoimage before they make this object, since a missing tool would show
    // here as a failure and not as a skip.
    GenisoFixture()
    {
        fs::create_directories(strSource + "/PSP_GAME/SYSDIR");
        fs::create_directories(strSource + "/PSP_GAME/USRDIR/DATA");
        // Each file with content gets its own pattern number, so contents swapped between files
        // would be noticed. EMPTY.BIN adds the case of a record without data.
        WriteWholeFile(strSource + "/UMD_DATA.BIN", PatternBytes(64, 1));
        WriteWholeFile(strSource + "/PSP_GAME/PARAM.SFO", PatternBytes(700, 2));
        WriteWholeFile(strSource + "/PSP_GAME/SYSDIR/EBOOT.BIN", PatternBytes(70000, 3));
        WriteWholeFile(strSource + "/PSP_GAME/USRDIR/DATA/A.BIN", PatternBytes(5000, 4));
        WriteWholeFile(strSource + "/PSP_GAME/USRDIR/DATA/EMPTY.BIN", Bytes());
        // -XA writes the system use areas without which the program refuses an image (see
        // RecordsWithoutTheXaAreaAreRefusedInPlainWords). -N leaves out the version numbers, so
        // the names in the image equal those on disk.
        const CommandResult r = RunCommand(
            {"genisoimage", "-quiet", "-XA", "-N", "-V", "PSP GAME", "-o", strImage, strSource});
        EXPECT_EQ(r.m_nStatus, 0);
    }
};

using Entry = std::tuple<std::string, std::string, uint32_t, uint32_t>; // dir, name, lba, size

// Entries listed by "isoinfo -l", without "." and "..".
std::set<Entry> IsoinfoEntries(const std::string& a_strImage)
{
    // A set, so that the two listings may come in different orders and still compare equal.
    std::set<Entry> entries;
    for (const zuna_test::ListedRow& row : zuna_test::ListImageRows(a_strImage))
        entries.insert({row.m_strDir, row.m_strName, row.m_uLba, row.m_uSize});
    return entries;
}

// Entries listed by "zuna-iso ls -R --json".
std::set<Entry> ZunaEntries(const std::string& a_strImage)
{
    std::set<Entry> entries;
    const CommandResult r = Zuna({"ls", a_strImage, "-R", "--json"}, false);
    EXPECT_EQ(r.m_nStatus, 0);
    // Relies on the order and spacing of the JSON members. The groups are path, name, dir, lba and
    // size; group 3 is matched but not used.
    const std::regex item("\"path\": \"([^\"]*)\", \"name\": \"([^\"]*)\", \"dir\": (true|false), "
                          "\"lba\": (\\d+), \"size\": (\\d+)");
    // The iterator points into r.m_strOut, so r has to outlive the loop.
    for (std::sregex_iterator it(r.m_strOut.begin(), r.m_strOut.end(), item), end; it != end; ++it)
    {
        const std::string strPath = (*it)[1];
        const std::string strName = (*it)[2];
        // Cuts the name off the end and keeps the slash: "PSP_GAME/PARAM.SFO" has 18 characters,
        // the name 9, which leaves "PSP_GAME/". This is the form of folder that the isoinfo rows
        // are compared in.
        const std::string strDir = strPath.substr(0, strPath.size() - strName.size());
        entries.insert({strDir, strName, std::stoul((*it)[4]), std::stoul((*it)[5])});
    }
    return entries;
}

// Gives the digits of the first numeric field of that name. A missing field, or one whose value is
// not a number, gives an empty string, on which std::stol in the caller throws and so fails the
// test.
std::string InfoField(const std::string& a_strImage, const std::string& a_strField)
{
    const CommandResult r = Zuna({"info", a_strImage, "--json"}, false);
    std::smatch m;
    const std::regex field("\"" + a_strField + "\": (\\d+)");
    return std::regex_search(r.m_strOut, m, field) ? std::string(m[1]) : std::string();
}
} // namespace

TEST(ZunaIso, LsMatchesIsoinfoAndExtractReproducesTheTree)
{
    if (!HaveTool("genisoimage"))
        GTEST_SKIP() << "needs genisoimage";
    GenisoFixture fx;
    const std::set<Entry> expected = IsoinfoEntries(fx.strImage);
    // The tree has nine entries, five files and four folders. Without a lower bound two empty
    // listings would pass as equal.
    ASSERT_GE(expected.size(), 8u);
    EXPECT_EQ(ZunaEntries(fx.strImage), expected);

    const std::string strOut = fx.dir.File("out");
    const CommandResult r = Zuna({"extract", fx.strImage, "/", "-o", strOut});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    // Extracting "/" puts the content of the root straight into the output folder, with no folder
    // of its own around it, so both trees have the same relative paths.
    EXPECT_EQ(zuna_test::ReadDiskTree(strOut), zuna_test::ReadDiskTree(fx.strSource));

    // Single files and subtrees land under their own names.
    const std::string strPart = fx.dir.File("part");
    // One path has no leading slash and the other has one; both count from the root. EBOOT.BIN
    // lands without its parent folders, while USRDIR keeps what is below it.
    ASSERT_EQ(Zuna({"extract", fx.strImage, "PSP_GAME/SYSDIR/EBOOT.BIN", "/PSP_GAME/USRDIR", "-o",
                    strPart})
                  .m_nStatus,
              0);
    EXPECT_EQ(ReadWholeFile(strPart + "/EBOOT.BIN"), PatternBytes(70000, 3));
    EXPECT_EQ(ReadWholeFile(strPart + "/USRDIR/DATA/A.BIN"), PatternBytes(5000, 4));
}

TEST(ZunaIso, ImportThenExtractRoundTripsInEverySectorForm)
{
    for (SectorForm form : {SectorForm::Plain, SectorForm::Mode1, SectorForm::Mode2})
    {
        TempDir dir;
        IsoBuilder b;
        b.AddFile(b.AddDir(IsoBuilder::kRoot, "PSP_GAME"), "PARAM.SFO", PatternBytes(100, 9));
        // 60 blocks of 2048 bytes hold 122880 bytes, less than the 300000 of DEEP.BIN, which alone
        // takes 147 blocks. The import therefore cannot succeed without enlarging the volume.
        b.m_nMinTotalBlocks = 60;
        b.WriteTo(dir.File("img.iso"), form);

        fs::create_directories(dir.File("mod/SUB"));
        WriteWholeFile(dir.File("mod/NEW.BIN"), PatternBytes(9000, 10));
        WriteWholeFile(dir.File("mod/SUB/DEEP.BIN"), PatternBytes(300000, 11)); // needs growth
        WriteWholeFile(dir.File("PARAM.SFO"), PatternBytes(5000, 12));
        // --dir applies to both inputs: the folder arrives as PSP_GAME/mod with its subfolder, and
        // PARAM.SFO replaces the file of that name, growing from one block to three.
        const CommandResult r = Zuna({"import", dir.File("img.iso"), dir.File("mod"),
                                      dir.File("PARAM.SFO"), "--dir", "PSP_GAME"});
        ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;

        ASSERT_EQ(
            Zuna({"extract", dir.File("img.iso"), "PSP_GAME", "-o", dir.File("out")}).m_nStatus, 0);
        EXPECT_EQ(ReadWholeFile(dir.File("out/PSP_GAME/mod/NEW.BIN")), PatternBytes(9000, 10));
        EXPECT_EQ(ReadWholeFile(dir.File("out/PSP_GAME/mod/SUB/DEEP.BIN")),
                  PatternBytes(300000, 11));
        EXPECT_EQ(ReadWholeFile(dir.File("out/PSP_GAME/PARAM.SFO")), PatternBytes(5000, 12));
        // Raw sectors carry checksums over their data, which have to be made anew for each sector
        // written. Extraction compares just the contents, so verify is run to catch stale
        // checksums; plain sectors have none.
        if (form != SectorForm::Plain)
        {
            const CommandResult v = Zuna({"verify", dir.File("img.iso")});
            EXPECT_EQ(v.m_nStatus, 0) << v.m_strOut;
        }
    }
}

TEST(ZunaIso, ExpandAddsFreeBlocks)
{
    if (!HaveTool("genisoimage"))
        GTEST_SKIP() << "needs genisoimage";
    GenisoFixture fx;
    // Both counts are read before the image changes. The added blocks hold no file, so free and
    // total must rise by the same 100.
    const long nFree = std::stol(InfoField(fx.strImage, "free_blocks"));
    const long nTotal = std::stol(InfoField(fx.strImage, "total_blocks"));
    ASSERT_EQ(Zuna({"expand", fx.strImage, "100"}).m_nStatus, 0);
    EXPECT_EQ(std::stol(InfoField(fx.strImage, "free_blocks")), nFree + 100);
    EXPECT_EQ(std::stol(InfoField(fx.strImage, "total_blocks")), nTotal + 100);
    // An independent reader sees the new volume size.
    const CommandResult r = RunCommand({"isoinfo", "-d", "-i", fx.strImage});
    EXPECT_NE(r.m_strOut.find("Volume size is: " + std::to_string(nTotal + 100)),
              std::string::npos);
}

TEST(ZunaIso, VerifyNamesADamagedSector)
{
    // Plain sectors are left out because they carry no EDC that could mismatch.
    for (SectorForm form : {SectorForm::Mode1, SectorForm::Mode2})
    {
        TempDir dir;
        IsoBuilder b;
        b.AddFile(IsoBuilder::kRoot, "A.BIN", PatternBytes(20000, 5));
        const std::string strImage = dir.File("raw.iso");
        b.WriteTo(strImage, form);
        CommandResult r = Zuna({"verify", strImage});
        // The image must pass before it is damaged, so that the failure below can be put down to
        // the flipped bit.
        ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;

        Bytes bytes = ReadWholeFile(strImage);
        // Offset 25 * 2352 + 1000 = 59800. The 2048 data bytes start at byte 16 of a Mode 1 sector
        // and at byte 24 of a Mode 2 one with a subheader, so byte 1000 is data in both forms.
        bytes[25 * 2352 + 1000] ^= 0x01; // a data byte of sector 25
        WriteWholeFile(strImage, bytes);
        r = Zuna({"verify", strImage});
        EXPECT_EQ(r.m_nStatus, 1);
        EXPECT_NE(r.m_strOut.find("sector 25: EDC mismatch"), std::string::npos) << r.m_strOut;
    }
}

TEST(ZunaIso, PatchMadeFromTwoImagesRebuildsTheModifiedOne)
{
    if (!HaveTool("genisoimage"))
        GTEST_SKIP() << "needs genisoimage";
    GenisoFixture fx;
    const std::string strModified = fx.dir.File("modified.iso");
    const std::string strTarget = fx.dir.File("target.iso");
    fs::copy_file(fx.strImage, strModified);
    // The patch is applied to a third copy, which leaves the base image as it was for mkpatch to
    // compare.
    fs::copy_file(fx.strImage, strTarget);
    // From 70000 bytes to 150000 the file goes from 35 blocks to 74.
    WriteWholeFile(fx.dir.File("EBOOT.BIN"), PatternBytes(150000, 20)); // grows, must move
    WriteWholeFile(fx.dir.File("NEW.BIN"), PatternBytes(3000, 21));
    WriteWholeFile(fx.dir.File("A.BIN"), Bytes()); // becomes empty
    // The changes lie in two folders, so they take two imports, each with its own --dir.
    ASSERT_EQ(Zuna({"import", strModified, fx.dir.File("EBOOT.BIN"), fx.dir.File("NEW.BIN"),
                    "--dir", "PSP_GAME/SYSDIR"})
                  .m_nStatus,
              0);
    ASSERT_EQ(Zuna({"import", strModified, fx.dir.File("A.BIN"), "--dir", "PSP_GAME/USRDIR/DATA"})
                  .m_nStatus,
              0);

    const std::string strPatch = fx.dir.File("p.zifp");
    CommandResult r = Zuna({"mkpatch", fx.strImage, strModified, strPatch, "--crc"});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    r = Zuna({"applypatch", strTarget, strPatch});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;

    TempDir out;
    // 7z reads both images, so the result does not rest on the program's own reader. Trees are
    // compared and not image bytes: the patched image may keep its files at other blocks than the
    // modified one.
    ASSERT_EQ(RunCommand({"7z", "x", "-y", "-o" + out.Path() + "/t", strTarget}).m_nStatus, 0);
    ASSERT_EQ(RunCommand({"7z", "x", "-y", "-o" + out.Path() + "/m", strModified}).m_nStatus, 0);
    const auto target = zuna_test::ReadDiskTree(out.Path() + "/t");
    EXPECT_EQ(target, zuna_test::ReadDiskTree(out.Path() + "/m"));
    // Equal trees would also result if the imports had changed nothing; this shows that the new
    // file really came through the patch.
    EXPECT_EQ(target.at("PSP_GAME/SYSDIR/NEW.BIN"), PatternBytes(3000, 21));

    // A damaged patch is refused and the image stays as it was.
    Bytes patch = ReadWholeFile(strPatch);
    patch[100] ^= 0xFF; // inside the header: its CRC no longer matches
    WriteWholeFile(strPatch, patch);
    // Taken after the successful patch, so this is the rebuilt image and not the base. The header
    // has to be refused before anything is written.
    const Bytes before = ReadWholeFile(strTarget);
    r = Zuna({"applypatch", strTarget, strPatch});
    EXPECT_EQ(r.m_nStatus, 1);
    EXPECT_NE(r.m_strOut.find("Header check error (m_uCrc32)"), std::string::npos) << r.m_strOut;
    EXPECT_EQ(ReadWholeFile(strTarget), before);
}

// Images whose records carry no CD-XA system use area (as other producers make them) are
// refused in a plain sentence that says so and how to go on, for either kind of image: no hint
// that --generic would open them.
TEST(ZunaIso, RecordsWithoutTheXaAreaAreRefusedInPlainWords)
{
    if (!HaveTool("xorriso"))
        GTEST_SKIP() << "xorriso is not installed";
    TempDir dir;
    std::filesystem::create_directories(dir.File("tree/PSP_GAME/SYSDIR"));
    WriteWholeFile(dir.File("tree/PSP_GAME/SYSDIR/EBOOT.BIN"), PatternBytes(100, 1));
    const std::string strImage = dir.File("plain.iso");
    // Made without any option for CD-XA, unlike the image of GenisoFixture; the volume identifier
    // is the same.
    const CommandResult made = RunCommand(
        {"xorriso", "-as", "mkisofs", "-quiet", "-V", "PSP GAME", "-o", strImage, dir.File("tree")},
        true);
    ASSERT_EQ(made.m_nStatus, 0) << made.m_strOut;
    const Bytes before = ReadWholeFile(strImage);
    const struct
    {
        // The expected text depends on the locale, so each case names its own. The commands cover
        // an image opened as a game, one opened with --generic, and one that would write.
        std::string strLocale;
        std::vector<std::string> args;
        std::string strExpected;
    } cases[] = {
        {"en_US.UTF-8", {"info", strImage}, "directory records carry no CD-XA system use area"},
        {"en_US.UTF-8", {"ls", strImage, "--generic"}, "genisoimage -XA"},
        {"zh_CN.UTF-8", {"mkdir", strImage, "/", "NEW"}, "没有CD-XA系统使用区"},
    };
    for (const auto& c : cases)
    {
        const CommandResult r = ZunaInLocale(c.strLocale, c.args);
        EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
        EXPECT_NE(r.m_strOut.find(c.strExpected), std::string::npos) << r.m_strOut;
        EXPECT_EQ(r.m_strOut.find("--generic opens it"), std::string::npos) << r.m_strOut;
    }
    // mkdir is the case that would change the image; it has to be refused before its first write.
    EXPECT_EQ(ReadWholeFile(strImage), before);
}

TEST(ZunaIso, BadInputGivesClearMessagesAndLeavesTheImageUnchanged)
{
    TempDir dir;
    const std::string strImage = dir.File("cd.iso");
    WriteSmallCdImage(strImage);
    const Bytes before = ReadWholeFile(strImage);

    // Status 2 is for a command line that cannot be understood, 1 for a command that was
    // understood but failed, 0 for success, which includes help and version. The offset -5 is
    // refused as bad usage although the input file "x" was never made. --generic is taken before
    // the command as well as after it, and --version wins over the command that follows it.
    struct Case
    {
        std::vector<std::string> args;
        int nStatus;
        std::string strExpected;
    } cases[] = {
        {{"info", dir.File("missing.iso")},
         1,
         ZunaU16ToUtf8(ZunaSystemErrorText(kZunaErrNotFound))},
        {{"info", strImage}, 1, "This ISO is not a UMD image"},
        {{"info", strImage}, 1, "is a generic CD image, not a UMD game image; --generic opens it"},
        {{"--generic", "info", strImage}, 0, "generic CD image"},
        {{"mkdir", strImage, "/", "BAD-NAME", "--generic"},
         1,
         "Directory names may only use letters, digits, dot and underscore"},
        {{"import", strImage, dir.File("missing.bin"), "--generic"}, 1, "Input file not found"},
        {{"write-at", strImage, "A.BIN", "-5", dir.File("x")}, 2, "OFFSET"},
        {{"ls"}, 2, "missing arguments"},
        {{"ls", strImage, "--bogus"}, 2, "unknown option --bogus"},
        {{"frobnicate"}, 2, "no such command"},
        {{"help", "extract"}, 0, "extract IMAGE PATH... -o FOLDER"},
        {{"--version", "info", strImage}, 0, "zuna-iso " ZUNA_VERSION "\n"},
    };
    for (const Case& c : cases)
    {
        // The cases share one image, and mkdir, import and write-at among them could write to it;
        // one comparison after the loop covers them together.
        const CommandResult r = Zuna(c.args);
        EXPECT_EQ(r.m_nStatus, c.nStatus) << c.args[0] << "\n" << r.m_strOut;
        EXPECT_NE(r.m_strOut.find(c.strExpected), std::string::npos) << r.m_strOut;
    }
    EXPECT_EQ(ReadWholeFile(strImage), before);
}

// The engine's and the operations' texts follow the language file that the message locale
// takes: its own, one of its language, else English; a Chinese locale without a file gets the
// built-in texts. Every line of every failure is checked (locale_failures.h).
TEST(ZunaIso, FailuresSpeakTheLanguageOfTheLocale)
{
    using namespace zuna_locale_test;
    TempDir dir;
    const std::string strImage = dir.File("cd.iso");
    const std::vector<Failure> failures = MakeFailures(dir);
    std::vector<Locale> locales = TableLocales();
    locales.push_back({"POSIX", false});
    // An unusual spelling of an English locale: upper and lower case exchanged, the codeset
    // without its hyphen, and a modifier at the end.
    locales.push_back({"EN_us.utf8@euro", false});
    for (const Locale& locale : locales)
        for (const Failure& failure : failures)
            for (const bool bVerbose : {false, true})
            {
                // Works on a copy, because the same failure is run again for the other locales. A
                // failure has to leave its images as they are, or the later runs would meet a
                // different state.
                std::vector<std::string> args = failure.args;
                // Goes in front of the command, where an option for the whole program may stand.
                if (bVerbose)
                    args.insert(args.begin(), "--verbose");
                const CommandResult r = ZunaInLocale(locale.strName, args);
                CheckFailureOutput(locale, failure, bVerbose, r.m_nStatus, r.m_strOut);
            }
    // --lang chooses over the environment.
    const CommandResult r = ZunaInLocale("de_DE.UTF-8", {"--lang=zh-CN", "info", strImage});
    // Checked in both directions: Chinese chosen under a German environment, then English under a
    // Chinese one.
    EXPECT_NE(r.m_strOut.find("此ISO不是UMD"), std::string::npos) << r.m_strOut;
    const CommandResult c = ZunaInLocale("zh_CN.UTF-8", {"--lang", "C", "info", strImage});
    EXPECT_NE(c.m_strOut.find("This ISO is not a UMD image"), std::string::npos) << c.m_strOut;
}

#ifdef _WIN32
// An environment that names no locale leaves the choice to the user's language in the system.
TEST(ZunaIso, WithoutALocaleInTheEnvironmentTheSystemsLanguageSpeaks)
{
    wchar_t szName[LOCALE_NAME_MAX_LENGTH] = {};
    ::GetUserDefaultLocaleName(szName, LOCALE_NAME_MAX_LENGTH);
    // The text expected below is English, so the test has a meaning just for a user whose system
    // language is en-US.
    if (std::wstring(szName) != L"en-US")
        GTEST_SKIP() << "the language files hold no text for the user's language here";
    TempDir dir;
    const std::string strImage = dir.File("cd.iso");
    WriteSmallCdImage(strImage);
    // An empty variable counts as unset. The three that can choose the message language are
    // emptied, so that none is inherited from the environment the tests run in.
    const CommandResult r = RunCommand({ZUNA_ISO_BIN, "info", strImage}, true,
                                       {"", {"LC_ALL=", "LC_MESSAGES=", "LANG="}});
    EXPECT_EQ(r.m_nStatus, 1);
    EXPECT_NE(r.m_strOut.find("This ISO is not a UMD image"), std::string::npos) << r.m_strOut;
}
#endif

// Paths outside ASCII and with spaces reach the program whole (on Windows through the UTF-16
// command line, where the ANSI code page would lose them), and its texts name them in UTF-8.
TEST(ZunaIso, ChinesePathsOnTheCommandLine)
{
    TempDir dir;
    // DiskPath makes the UTF-8 name a native path; a plain narrow string would be taken in the
    // ANSI code page on Windows and name another folder.
    ASSERT_TRUE(fs::create_directory(DiskPath(dir.File("资料"))));
    const std::string strImage = dir.File("资料/游戏 镜像.iso");
    IsoBuilder b;
    b.AddFile(IsoBuilder::kRoot, "A.BIN", PatternBytes(100, 1));
    ASSERT_TRUE(WriteWholeFile(strImage, b.Image(SectorForm::Plain)));
    const std::string strDisk = dir.File("资料/NEW.BIN");
    ASSERT_TRUE(WriteWholeFile(strDisk, PatternBytes(3000, 7)));

    CommandResult r = Zuna({"import", strImage, strDisk});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    // The output folder does not exist yet: extract has to create it, under its Chinese name.
    r = Zuna({"extract", strImage, "NEW.BIN", "-o", dir.File("导出")});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    EXPECT_EQ(ReadWholeFile(dir.File("导出/NEW.BIN")), PatternBytes(3000, 7));

    const std::string strMissing = dir.File("资料/缺少的 镜像.iso");
    r = Zuna({"info", strMissing});
    EXPECT_EQ(r.m_nStatus, 1);
    // The whole path must appear byte for byte as it was given, including the space.
    EXPECT_NE(r.m_strOut.find(strMissing), std::string::npos) << r.m_strOut;
}

// Inside an image "\" separates folders as "/" does (what Windows users type), in every
// command, on every system; "/?" asks for the help.
TEST(ZunaIso, BackslashesSeparateFoldersInsideTheImage)
{
    TempDir dir;
    const std::string strImage = dir.File("game.iso");
    IsoBuilder b;
    const auto psp = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    const auto sys = b.AddDir(psp, "SYSDIR");
    b.AddFile(sys, "EBOOT.BIN", PatternBytes(5000, 1));
    ASSERT_TRUE(WriteWholeFile(strImage, b.Image(SectorForm::Plain)));
    const std::string strDisk = dir.File("NEW.BIN");
    ASSERT_TRUE(WriteWholeFile(strDisk, PatternBytes(3000, 7)));

    // The C++ source doubles each backslash; the program receives PSP_GAME\SYSDIR.
    CommandResult r = Zuna({"ls", strImage, "PSP_GAME\\SYSDIR"});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find("EBOOT.BIN"), std::string::npos) << r.m_strOut;
    // Leading and trailing backslashes must be as harmless as the same slashes would be.
    r = Zuna({"import", strImage, strDisk, "--dir", "\\PSP_GAME\\SYSDIR\\"});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    r = Zuna({"extract", strImage, "PSP_GAME\\SYSDIR\\NEW.BIN", "-o", dir.File("out")});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    // The file lands under its last name alone. Had the backslashes been taken as part of the
    // name, there would be no out/NEW.BIN.
    EXPECT_EQ(ReadWholeFile(dir.File("out/NEW.BIN")), PatternBytes(3000, 7));
    // The 3000 bytes written from offset 0 stay inside the 5000 of EBOOT.BIN, so the file need not
    // grow.
    r = Zuna({"write-at", strImage, "PSP_GAME\\SYSDIR\\EBOOT.BIN", "0", strDisk});
    EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;

    // "/?" is tried alone, where a command name would stand, and after a command, where it could
    // be mistaken for a path.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/?"}, std::vector<std::string>{"ls", "/?"}})
    {
        r = Zuna(args, false);
        EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;
        // rfind with position 0 can match just at the start, so the help must be the first thing
        // printed.
        EXPECT_EQ(r.m_strOut.rfind("usage: zuna-iso", 0), 0u) << r.m_strOut;
    }
}

#ifndef _WIN32
// With standard error on a terminal, the progress bar of a command that fails is taken away
// before the failure is told, and nothing is drawn after it.
TEST(ZunaIso, NoProgressIsDrawnAfterAFailure)
{
    if (!HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    const std::string strImage = dir.File("cd.iso");
    WriteSmallCdImage(strImage);
    const std::string strBad = dir.File("BAD-NAME.BIN");
    WriteWholeFile(strBad, PatternBytes(100000, 9));
    // The command runs on a terminal of its own, whose output is copied to ours.
    const CommandResult r =
        RunCommand({"python3", "-c",
                    "import os, pty, sys\n"
                    "sys.exit(os.waitstatus_to_exitcode(pty.spawn(sys.argv[1:])))",
                    ZUNA_ISO_BIN, "--generic", "import", strImage, strBad},
                   true, {"", {"LC_ALL=C"}});
    EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
    // The searches below start from this position, so a bar drawn before the failure is allowed.
    // "MiB" and "[" are what a bar drawn later would leave; "[" also finds the terminal's control
    // sequences that begin with escape and a bracket.
    const size_t uFailure = r.m_strOut.find("cannot import");
    ASSERT_NE(uFailure, std::string::npos) << r.m_strOut;
    EXPECT_EQ(r.m_strOut.find("MiB", uFailure), std::string::npos) << r.m_strOut;
    EXPECT_EQ(r.m_strOut.find('[', uFailure), std::string::npos) << r.m_strOut;
}
#endif
