// The same operations by the Linux zuna-iso and by zuna-iso.exe under Wine, on images that
// genisoimage made (plain, and framed as raw mode 2 sectors): the images, extracted files,
// listings and patches must be byte-identical.
#include "image_readback.h"
#include "iso_builder.h"
#include "locale_failures.h"
#include "raw_frame.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
// Runs one zuna-iso command line through the Linux binary and through the Windows program under
// Wine, then compares exit statuses, output and written files. The fixture builds a small PSP tree
// into a plain or raw mode 2 image; its read-only tests give that image to both programs, while
// the writing tests work on copies so that the original stays the common base. The last test needs
// no fixture: it runs a batch of failing commands under each locale and cuts the captured output
// into one piece per run.
CommandResult Linux(std::vector<std::string> a_args)
{
    a_args.insert(a_args.begin(), ZUNA_ISO_BIN);
    return RunCommand(a_args, true);
}

CommandResult Windows(std::vector<std::string> a_args)
{
    a_args.insert(a_args.begin(), ZUNA_ISO_EXE);
    // Inserted last so that it ends up first: {"ls", image} becomes Wine, the exe, "ls", image.
    a_args.insert(a_args.begin(), ZUNA_WINE);
    return RunCommand(a_args, false);
}

// GoogleTest builds a new fixture object for each test and parameter, so every run has its own
// directory and image and no test sees another's changes.
class CrossSystem : public ::testing::TestWithParam<SectorForm>
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so the bodies can
        // rely on both the image and the exe being there.
        if (!HaveTool("genisoimage"))
            GTEST_SKIP() << "needs genisoimage";
        if (!fs::exists(ZUNA_ISO_EXE))
            GTEST_SKIP() << "no Windows build at " << ZUNA_ISO_EXE;
        fs::create_directories(m_strSource + "/PSP_GAME/SYSDIR");
        fs::create_directories(m_strSource + "/PSP_GAME/USRDIR/DATA");
        WriteWholeFile(m_strSource + "/UMD_DATA.BIN", PatternBytes(64, 1));
        WriteWholeFile(m_strSource + "/PSP_GAME/PARAM.SFO", PatternBytes(700, 2));
        WriteWholeFile(m_strSource + "/PSP_GAME/SYSDIR/EBOOT.BIN", PatternBytes(70000, 3));
        WriteWholeFile(m_strSource + "/PSP_GAME/USRDIR/DATA/A.BIN", PatternBytes(5000, 4));
        const std::string strPlain = m_dir.File("plain.iso");
        ASSERT_EQ(RunCommand({"genisoimage", "-quiet", "-XA", "-N", "-V", "PSP GAME", "-o",
                              strPlain, m_strSource})
                      .m_nStatus,
                  0);
        // genisoimage writes only 2048-byte sectors, so the raw form is made from its finished
        // output; either way the tests find the image under m_strImage.
        if (GetParam() == SectorForm::Plain)
            fs::rename(strPlain, m_strImage);
        else
            ASSERT_TRUE(WriteWholeFile(m_strImage, FrameImage(ReadWholeFile(strPlain), 2)));
    }

    // Copies of the image for each side.
    std::pair<std::string, std::string> Copies(const std::string& a_strStem)
    {
        const std::string strLinux = m_dir.File(a_strStem + "_linux.iso");
        const std::string strWindows = m_dir.File(a_strStem + "_windows.iso");
        // Overwriting matters to the import test, which asks for the same stem on each try and
        // must start again from an unmodified image.
        fs::copy_file(m_strImage, strLinux, fs::copy_options::overwrite_existing);
        fs::copy_file(m_strImage, strWindows, fs::copy_options::overwrite_existing);
        return {strLinux, strWindows};
    }

    // Must stay declared before the two paths: members are initialized in declaration order, and
    // both initializers call m_dir.File.
    TempDir m_dir;
    std::string m_strSource = m_dir.File("src");
    std::string m_strImage = m_dir.File("game.iso");
};

TEST_P(CrossSystem, ListingsAndVerifyAgree)
{
    // Both programs get the same image path, so a path repeated in the output cannot make the
    // texts differ.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ls", m_strImage, "-R", "--json"},
          std::vector<std::string>{"info", m_strImage, "--json"},
          std::vector<std::string>{"verify", m_strImage}})
    {
        const CommandResult linux = Linux(args);
        const CommandResult windows = Windows(args);
        EXPECT_EQ(linux.m_nStatus, 0) << args[0] << ": " << linux.m_strOut;
        EXPECT_EQ(windows.m_nStatus, linux.m_nStatus) << args[0];
        EXPECT_EQ(windows.m_strOut, linux.m_strOut) << args[0];
    }
}

TEST_P(CrossSystem, ExtractGivesTheSameFiles)
{
    const std::string strLinux = m_dir.File("out_linux");
    const std::string strWindows = m_dir.File("out_windows");
    ASSERT_EQ(Linux({"extract", m_strImage, "-o", strLinux, "/"}).m_nStatus, 0);
    const CommandResult r = Windows({"extract", m_strImage, "-o", strWindows, "/"});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    const auto tree = ReadDiskTree(strLinux);
    // Compares with the known content first, since two trees that are wrong in the same way would
    // still equal each other; at() throws if the file was not extracted.
    EXPECT_EQ(tree.at("PSP_GAME/SYSDIR/EBOOT.BIN"), PatternBytes(70000, 3));
    EXPECT_EQ(ReadDiskTree(strWindows), tree);
}

TEST_P(CrossSystem, ImportWritesTheSameImage)
{
    // The old 70000 bytes fill 35 blocks of 2048, the new 150000 need 74, so the file cannot stay
    // within its old blocks.
    WriteWholeFile(m_dir.File("EBOOT.BIN"), PatternBytes(150000, 20)); // grows: moves
    WriteWholeFile(m_dir.File("NEW.BIN"), PatternBytes(3000, 21));
    // New records carry the time of the write: both sides write within one second, again
    // when a second ended between them.
    for (int nTry = 0; nTry < 3; ++nTry)
    {
        const auto [strLinux, strWindows] = Copies("import");
        const std::vector<std::string> args = {
            "import",         "", m_dir.File("EBOOT.BIN"), m_dir.File("NEW.BIN"), "--dir",
            "PSP_GAME/SYSDIR"};
        // Element 1 is the empty placeholder in args; each side puts its own image path there, and
        // all other arguments stay equal.
        std::vector<std::string> winArgs = args, linuxArgs = args;
        winArgs[1] = strWindows;
        linuxArgs[1] = strLinux;
        const CommandResult r = Windows(winArgs);
        ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
        ASSERT_EQ(Linux(linuxArgs).m_nStatus, 0);
        // A difference on tries 0 and 1 only leads to another try; on try 2 the block is entered
        // regardless, so a lasting difference fails the expectation instead of ending the loop
        // silently.
        if (ReadWholeFile(strWindows) == ReadWholeFile(strLinux) || nTry == 2)
        {
            EXPECT_EQ(ReadWholeFile(strWindows), ReadWholeFile(strLinux));
            EXPECT_EQ(Windows({"verify", strWindows}).m_nStatus, 0);
            break;
        }
    }
}

TEST_P(CrossSystem, PatchesApplyAcrossSystems)
{
    // The import changes only this copy; m_strImage stays as the base that both patches are made
    // from and later applied to.
    const auto [strModified, strUnused] = Copies("modified");
    WriteWholeFile(m_dir.File("EBOOT.BIN"), PatternBytes(150000, 20));
    WriteWholeFile(m_dir.File("NEW.BIN"), PatternBytes(3000, 21));
    ASSERT_EQ(Linux({"import", strModified, m_dir.File("EBOOT.BIN"), m_dir.File("NEW.BIN"), "--dir",
                     "PSP_GAME/SYSDIR"})
                  .m_nStatus,
              0);
    const std::string strLinuxPatch = m_dir.File("linux.zifp");
    const std::string strWindowsPatch = m_dir.File("windows.zifp");
    // Both sides compare the same two finished files, so the times in the new records are already
    // fixed and no retry is needed as in the import test.
    ASSERT_EQ(Linux({"mkpatch", m_strImage, strModified, strLinuxPatch, "--crc"}).m_nStatus, 0);
    const CommandResult r = Windows({"mkpatch", m_strImage, strModified, strWindowsPatch, "--crc"});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    EXPECT_EQ(ReadWholeFile(strWindowsPatch), ReadWholeFile(strLinuxPatch));

    // The Linux patch under Windows and the Windows patch under Linux.
    const auto [strLinux, strWindows] = Copies("target");
    ASSERT_EQ(Linux({"applypatch", strLinux, strWindowsPatch}).m_nStatus, 0);
    const CommandResult applied = Windows({"applypatch", strWindows, strLinuxPatch});
    ASSERT_EQ(applied.m_nStatus, 0) << applied.m_strOut;
    EXPECT_EQ(ReadWholeFile(strWindows), ReadWholeFile(strLinux));
    // Equal targets alone would also result if neither patch changed anything; this shows that
    // they reached the modified image.
    EXPECT_EQ(ReadWholeFile(strWindows), ReadWholeFile(strModified));
}

INSTANTIATE_TEST_SUITE_P(Forms, CrossSystem,
                         ::testing::Values(SectorForm::Plain, SectorForm::Mode2),
                         [](const auto& a_info)
                         { return a_info.param == SectorForm::Plain ? "Plain" : "RawMode2"; });
} // namespace

// zuna-iso.exe's failures in the user's language as Windows keeps it: Wine takes its locale
// from LANG and LC_ALL, and a batch file clears those from the program's environment, as a
// Windows machine has none, so that the program asks the system. Every line of every failure
// is checked as on Linux (locale_failures.h).
TEST(WineLocale, FailuresSpeakTheSystemsLanguage)
{
    using namespace zuna_locale_test;
    if (!fs::exists(ZUNA_ISO_EXE))
        GTEST_SKIP() << "no Windows build at " << ZUNA_ISO_EXE;
    TempDir dir;
    const std::vector<Failure> failures = MakeFailures(dir);
    // Wine maps drive Z: to the root of the Unix file system, so /a/b.exe becomes Z:\a\b.exe once
    // the slashes are turned for cmd.
    std::string strExe = std::string("Z:") + ZUNA_ISO_EXE;
    for (char& c : strExe)
        if (c == '/')
            c = '\\';
    // One run of cmd for each locale: the failures one after another, each followed by a line
    // with its exit status.
    std::ostringstream bat;
    // "set NAME=" with nothing after it removes the variable in cmd, and "@echo off" keeps the
    // command lines themselves out of the output that is checked below.
    bat << "@echo off\r\nset LANG=\r\nset LC_ALL=\r\nset LC_MESSAGES=\r\n";
    for (const Failure& failure : failures)
        for (const bool bVerbose : {false, true})
        {
            bat << '"' << strExe << '"' << (bVerbose ? " --verbose" : "");
            for (const std::string& strArg : failure.args)
                bat << " \"" << strArg << '"';
            // The echo needs its own line: cmd expands %ERRORLEVEL% when it reads a line, so on
            // the program's line it would give the status from before the run.
            bat << " 2>&1\r\necho ##status %ERRORLEVEL%\r\n";
        }
    ASSERT_TRUE(WriteWholeFile(dir.File("failures.bat"), bat.str()));
    const std::string strMarker = "##status ";
    // The inputs and the batch file are made once and serve every locale; only the environment
    // given to Wine changes.
    for (const Locale& locale : TableLocales())
    {
        const CommandResult r = RunCommand(
            {ZUNA_WINE, "cmd", "/c", "failures.bat"}, true,
            {dir.Path(), {"LANG=" + locale.strName, "LC_ALL=" + locale.strName, "LC_MESSAGES="}});
        size_t nStart = 0;
        size_t nRuns = 0;
        // Must nest in the same order as the loops that wrote the batch file, because the output
        // pieces are matched to failures by position alone.
        for (const Failure& failure : failures)
            for (const bool bVerbose : {false, true})
            {
                const size_t nMarker = r.m_strOut.find(strMarker, nStart);
                // Stops the test, since without a marker the later offsets mean nothing; nRuns
                // tells how many runs were found before the output broke off.
                ASSERT_NE(nMarker, std::string::npos)
                    << locale.strName << ": " << nRuns << " runs\n"
                    << r.m_strOut;
                const size_t nEnd = r.m_strOut.find('\n', nMarker);
                // atoi stops at the first character that is no digit, so "1\r\n" after the marker
                // gives 1.
                const int nStatus = std::atoi(r.m_strOut.c_str() + nMarker + strMarker.size());
                CheckFailureOutput(locale, failure, bVerbose, nStatus,
                                   r.m_strOut.substr(nStart, nMarker - nStart));
                // The next piece starts after the marker's line; if that line has no newline,
                // nStart becomes the output's size and a further search fails cleanly with npos.
                nStart = nEnd == std::string::npos ? r.m_strOut.size() : nEnd + 1;
                ++nRuns;
            }
    }
}
