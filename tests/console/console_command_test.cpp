// The console command's options, reports, log and exit status.
#include "console_fixture.h"

#include "console/console_output.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"
#include "zuna_version.h"

#include <filesystem>
#include <regex>

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
// Starts the built program through the fixture and compares its exact output, exit status, log and
// image bytes. SetUp gives each fixture test a new small image and a 3000-byte EBOOT.BIN, so
// imports in one test cannot influence another. The expected statuses are 0 for an import, the
// usage text or the version, 255 when the image cannot be opened or the import fails, and 2 for
// argument errors. The date line test at the end calls FormatLogDateLine directly and starts no
// process.
const char kSeparator[] = "=============================";

class ConsoleCommandTest : public ConsoleTest
{
protected:
    std::string m_strImage;
    Bytes m_imageBefore;

    void SetUp() override
    {
        IsoBuilder b;
        const auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
        b.AddDir(game, "SYSDIR");
        b.m_nMinTotalBlocks = 100;
        m_strImage = m_tmp.File("game.iso");
        b.WriteTo(m_strImage);
        // Read back from the disk after writing and before the first run, as this is what
        // ImageUnchanged compares with.
        m_imageBefore = ReadWholeFile(m_strImage);
        File("EBOOT.BIN", PatternBytes(3000, 7));
    }

    // Compares every byte, so an import that fails halfway but has already touched a directory
    // record would show.
    bool ImageUnchanged() { return ReadWholeFile(m_strImage) == m_imageBefore; }
    std::map<std::string, ListedEntry> Listing() { return ListImage(m_strImage); }
};

// nothing.iso does not exist, so status 0 shows that the later --Iso replaced it. The later import
// folder is written in lower case and still finds /PSP_GAME/SYSDIR, so the folder lookup ignores
// case as well as the option names.
TEST_F(ConsoleCommandTest, OptionsIgnoreCaseAndLaterOnesWin)
{
    auto res = Run({"--ISO=nothing.iso", "--File=./EBOOT.BIN", "--IMPORTDIR=PSP_GAME",
                    "--Iso=game.iso", "--importDir=psp_game/sysdir"});
    EXPECT_EQ(res.m_nStatus, 0) << res.m_strOut;
    EXPECT_EQ(res.m_strOut, "Import ok.\n");
    EXPECT_TRUE(Listing().count("/PSP_GAME/SYSDIR/EBOOT.BIN"));
    EXPECT_FALSE(Listing().count("/PSP_GAME/EBOOT.BIN"));

    // An empty import folder is the root.
    res = Run({"--iso=game.iso", "--file=./EBOOT.BIN", "--importdir="});
    EXPECT_EQ(res.m_nStatus, 0) << res.m_strOut;
    EXPECT_TRUE(Listing().count("/EBOOT.BIN"));
}

TEST_F(ConsoleCommandTest, QuietPrintsNothingButTheLogGetsEverything)
{
    const auto res =
        Run({"--quiet", "--iso=game.iso", "--file=./EBOOT.BIN", "--log", "--importdir=PSP_GAME"});
    EXPECT_EQ(res.m_nStatus, 0);
    EXPECT_EQ(res.m_strOut, "");
    // The log repeats the program path and the arguments joined by single spaces, so this text
    // must keep the order of the list given to Run.
    const std::string strCommand = std::string(ZUNA_UMD_BINARY) +
                                   " --quiet --iso=game.iso --file=./EBOOT.BIN --log "
                                   "--importdir=PSP_GAME";
    // The date line takes groups 1 to 7 (weekday, month, day, year, hour, minute, second), which
    // makes the command group 8. The Chinese names are alternatives and not a bracket set, because
    // std::regex over char sees UTF-8 bytes and a set would match a single byte.
    const std::regex reLog("\n========== (星期(?:日|一|二|三|四|五|六)), "
                           "((?:十一|十二|一|二|三|四|五|六|七|八|九|十)月) "
                           "(\\d\\d), (\\d{4}) \t (\\d\\d):(\\d\\d):(\\d\\d) ==========\n"
                           "ZUNA_UMD Console Command Mode\n"
                           "use '(.*)'\n"
                           "Import ok.\n");
    const std::string strLog = Log();
    std::smatch m;
    // regex_match must cover the whole log, so a stray line before or after fails too. The match
    // refers into strLog, which therefore has to be a named string that outlives it.
    ASSERT_TRUE(std::regex_match(strLog, m, reLog)) << strLog;
    EXPECT_EQ(m[8], strCommand);

    // A second run appends.
    Run({"--quiet", "--iso=game.iso", "--file=./EBOOT.BIN", "--log"});
    // rfind with position 0 can match only at the start, so this is a prefix test: the first run's
    // log must still stand unchanged before the new text.
    EXPECT_EQ(Log().rfind(strLog, 0), 0u);
    EXPECT_GT(Log().size(), strLog.size());
}

TEST_F(ConsoleCommandTest, FailuresExitWith255)
{
    // The image cannot be opened.
    auto res = Run({"--iso=missing.iso", "--file=./EBOOT.BIN", "--log"});
    EXPECT_EQ(res.m_nStatus, 255);
    // The line as it always read, then why (here: the system's reason).
    EXPECT_EQ(res.m_strOut.rfind("Open iso file missing.iso error.\nmissing.iso\n打开ISO失败\n", 0),
              0u)
        << res.m_strOut;
    EXPECT_NE(res.m_strOut.find(ZunaU16ToUtf8(ZunaSystemErrorText(kZunaErrNotFound))),
              std::string::npos)
        << res.m_strOut;
    // The log must hold the printed text as one unbroken piece.
    EXPECT_NE(Log().find(res.m_strOut), std::string::npos);

    // The import fails: the operations layer's text with its separator line follows.
    res = Run({"--iso=game.iso", "--file=EBOOT.BIN", "--log"});
    EXPECT_EQ(res.m_nStatus, 255);
    // EBOOT.BIN exists in the current folder, but without "./" the path has no folder part and the
    // import refuses it.
    EXPECT_EQ(res.m_strOut,
              std::string("Import error: EBOOT.BIN\n取文件名失败\n") + kSeparator + "\n\n");
    EXPECT_NE(Log().find(res.m_strOut), std::string::npos);

    // Only the start of this report is compared; what follows "file: Common/iso/" is left open.
    res = Run({"--iso=game.iso", "--file=./EBOOT.BIN", "--importdir=PSP_GAME/NOPE"});
    EXPECT_EQ(res.m_nStatus, 255);
    EXPECT_EQ(res.m_strOut.rfind(std::string("Import error: PSP_GAME/NOPE\n错误的ISO路径\n") +
                                     kSeparator + "\nfile: Common/iso/",
                                 0),
              0u)
        << res.m_strOut;
    EXPECT_TRUE(ImageUnchanged());
}

// Argument errors end with 2 (not 0, which a script would take for a successful import);
// asking for the usage text ends with 0. The texts are those the command always printed.
TEST_F(ConsoleCommandTest, ArgumentErrorsPrintTheUsageAndExitWith2)
{
    // An unknown option ends the parsing: in the first row --file comes after --bogus and is
    // reported missing, while in the second row both required options came before --quietly. A
    // help option also stops there, so the --bogus after --HELPME is not reported. --quiet
    // silences the usage text when it comes earlier.
    const struct
    {
        std::vector<std::string> m_args;
        std::string m_strOut;
        // Rows that leave the status out expect 2.
        int m_nStatus = 2;
    } cases[] = {
        {{"--iso=game.iso", "--bogus", "--file=./EBOOT.BIN"},
         "--bogus: unknow param.\nMissing required argument: --file.\n\n" + kUsage},
        {{"--iso=game.iso", "--file=./EBOOT.BIN", "--quietly"},
         "--quietly: unknow param.\n\n" + kUsage},
        {{"--file=./EBOOT.BIN"}, "Missing required argument: --iso.\n\n" + kUsage},
        {{"--log"},
         "Missing required argument: --iso.\nMissing required argument: --file.\n\n" + kUsage},
        {{"--help"}, kUsage, 0},
        {{"/?"}, kUsage, 0},
        {{"--HELPME", "--bogus"}, kUsage, 0},
        {{"--iso=game.iso", "--file=./EBOOT.BIN", "--help"}, kUsage, 0},
        {{"--iso=game.iso", "--file=./EBOOT.BIN", "--quiet", "--help"}, "", 0},
        {{"--iso=game.iso", "--file=./EBOOT.BIN", "--importdir=a", "--quiet", "--x"}, ""},
    };
    for (const auto& c : cases)
    {
        const auto res = Run(c.m_args);
        EXPECT_EQ(res.m_nStatus, c.m_nStatus) << c.m_args[0];
        EXPECT_EQ(res.m_strOut, c.m_strOut) << c.m_args[0];
    }
    // One check covers all the rows, since nothing restores the image between the runs.
    EXPECT_TRUE(ImageUnchanged());
}

// --version takes effect when the parser reaches it: a --bogus after it goes unnoticed, a --bogus
// before it wins with status 2, and a complete import request before it is not carried out.
TEST_F(ConsoleCommandTest, VersionEndsTheCommandWhereItStands)
{
    const std::string strVersion = "ZUNA_UMD " ZUNA_VERSION "\n";
    // The expected line is built from the same macro, so the comparisons below would not reveal an
    // empty version.
    EXPECT_NE(std::string(ZUNA_VERSION), "");
    const struct
    {
        std::vector<std::string> m_args;
        std::string m_strOut;
        int m_nStatus = 0;
    } cases[] = {
        {{"--version"}, strVersion},
        {{"--VERSION", "--bogus"}, strVersion},
        {{"--iso=game.iso", "--file=./EBOOT.BIN", "--version"}, strVersion},
        {{"--quiet", "--version"}, ""},
        {{"--bogus", "--version"},
         "--bogus: unknow param.\nMissing required argument: --iso.\n"
         "Missing required argument: --file.\n\n" +
             kUsage,
         2},
    };
    for (const auto& c : cases)
    {
        const auto res = Run(c.m_args);
        EXPECT_EQ(res.m_nStatus, c.m_nStatus) << c.m_args[0];
        EXPECT_EQ(res.m_strOut, c.m_strOut) << c.m_args[0];
    }
    EXPECT_TRUE(ImageUnchanged());
}

// --log comes before --bogus and is already in force when the parsing stops; --iso comes after it
// and is reported missing although it was given.
TEST_F(ConsoleCommandTest, LogGetsTheBannerAndTheErrorReport)
{
    const auto res = Run({"--log", "--bogus", "--iso=game.iso"});
    EXPECT_EQ(res.m_nStatus, 2);
    const std::string strLog = Log();
    const std::string strReport = "--bogus: unknow param.\nMissing required argument: --iso.\n"
                                  "Missing required argument: --file.\n\n";
    EXPECT_EQ(res.m_strOut, strReport + kUsage);
    // Banner, report, the banner again for the usage text, the usage text.
    const size_t nReport = strLog.find(strReport);
    ASSERT_NE(nReport, std::string::npos) << strLog;
    // Twelve characters: the line break, ten equals signs and a space.
    EXPECT_EQ(strLog.substr(0, 12), "\n========== ");
    EXPECT_NE(strLog.find("use '"), std::string::npos);
    EXPECT_EQ(strLog.substr(strLog.size() - kUsage.size()), kUsage);
    // The search starts at the report, otherwise it would find the first banner again.
    EXPECT_NE(strLog.find("\n========== ", nReport), std::string::npos);
}

TEST_F(ConsoleCommandTest, LogThatCannotBeOpened)
{
    // A folder that has the log's name keeps the program from opening it as a file. That ends the
    // parsing at --log, so the options after it count as missing.
    fs::create_directory(m_tmp.File("zuna_umd_log.txt"));
    const auto res = Run({"--log", "--iso=game.iso", "--file=./EBOOT.BIN"});
    EXPECT_EQ(res.m_nStatus, 2);
    EXPECT_EQ(res.m_strOut, "Open log file error.\nMissing required argument: --iso.\n"
                            "Missing required argument: --file.\n\n" +
                                kUsage);
    EXPECT_TRUE(ImageUnchanged());
}

TEST_F(ConsoleCommandTest, WithoutArgumentsANoteAndTheUsage)
{
#ifndef ZUNA_UMD_WITHOUT_WINDOW
    // The skip leaves the test before Run, so no window is opened during a test run.
    GTEST_SKIP() << "this build opens the window when started without arguments";
#endif
    const auto res = Run({});
    EXPECT_EQ(res.m_nStatus, 0);
    // The wording of the note is not fixed here, only that some text precedes the usage text.
    EXPECT_GT(res.m_strOut.size(), kUsage.size());
    EXPECT_EQ(res.m_strOut.substr(res.m_strOut.size() - kUsage.size()), kUsage);
}

TEST(ConsoleDateLine, ChineseWeekdayAndMonthNames)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 124 is 2024 and 11 is December; weekday
    // 0 is Sunday.
    t.tm_year = 124; // 2024-12-04, a Wednesday
    t.tm_mon = 11;
    t.tm_mday = 4;
    t.tm_wday = 3;
    t.tm_hour = 13;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(FormatLogDateLine(t),
              "\n========== 星期三, 十二月 04, 2024 \t 13:05:09 ==========\n");
    // The lowest index of both name tables. 4 January 2024 was not a Sunday, so this also shows
    // that the weekday is taken from the field and not worked out from the date.
    t.tm_wday = 0;
    t.tm_mon = 0;
    EXPECT_EQ(FormatLogDateLine(t), "\n========== 星期日, 一月 04, 2024 \t 13:05:09 ==========\n");
}
} // namespace
