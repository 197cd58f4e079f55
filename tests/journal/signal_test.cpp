// Ctrl+C and the termination signals in the middle of a long write: the command stops at its
// next block, puts the image back, says so and exits with 130, leaving no journal behind.
#include "journal_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zuna_test;

extern char** environ;

namespace
{
struct SignalRun
{
    bool m_bSignalled = false; // the signal went out while the journal was being filled
    int m_nStatus = -1;        // exit status, -1 when ended by a signal
    std::string m_strOut;
};

int64_t FileSize(const std::string& a_strPath)
{
    struct stat st;
    return ::stat(a_strPath.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Runs the command and sends the signal once the journal holds a_nJournalBytes.
SignalRun RunAndSignal(const std::vector<std::string>& a_argv, const std::string& a_strJournal,
                       int a_nSignal, int64_t a_nJournalBytes, const TempDir& a_dir)
{
    SignalRun result;
    const std::string strOut = a_dir.File("signal-out.txt");
    std::vector<char*> argv;
    for (const std::string& str : a_argv)
        argv.push_back(const_cast<char*>(str.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The test runner may ignore some of these signals; the child must start with defaults.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int n : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, n);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int nSpawn = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (nSpawn != 0)
        return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int nStatus = 0;
    for (;;)
    {
        const pid_t done = ::waitpid(pid, &nStatus, WNOHANG);
        if (done == pid)
            break; // ended before the journal was that far
        if (FileSize(a_strJournal) >= a_nJournalBytes ||
            std::chrono::steady_clock::now() > deadline)
        {
            result.m_bSignalled = ::kill(pid, a_nSignal) == 0;
            ::waitpid(pid, &nStatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (WIFEXITED(nStatus))
        result.m_nStatus = WEXITSTATUS(nStatus);
    const Bytes out = ReadWholeFile(strOut);
    result.m_strOut.assign(out.begin(), out.end());
    return result;
}

class SignalTest : public ::testing::Test
{
protected:
    static constexpr size_t kBig = 48u << 20;
    TempDir m_dir;
    std::string m_strImage = m_dir.File("game.iso");
    std::string m_strNew = m_dir.File("new/BIG.BIN");
    Bytes m_base;

    void SetUp() override
    {
        IsoBuilder b;
        const auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
        b.AddFile(game, "BIG.BIN", PatternBytes(kBig, 41));
        m_base = b.Image(SectorForm::Mode1);
        std::filesystem::create_directories(m_dir.File("new"));
        ASSERT_TRUE(WriteWholeFile(m_strNew, PatternBytes(kBig, 42)));
    }
};

TEST_F(SignalTest, ASignalInTheMiddleOfAWriteUndoesItAndExitsWith130)
{
    struct Case
    {
        const char* m_pszName;
        int m_nSignal;
        bool m_bConsole;
        const char* m_pszSays;
    } cases[] = {
        {"zuna-iso SIGINT", SIGINT, false, "stopped on request"},
        {"zuna-iso SIGTERM", SIGTERM, false, "stopped on request"},
        {"zuna-iso SIGHUP", SIGHUP, false, "stopped on request"},
        {"console SIGINT", SIGINT, true, "Stopped on request."},
        {"console SIGTERM", SIGTERM, true, "Stopped on request."},
    };
    // zuna-iso speaks the locale's language (English here); the console command the built-in
    // texts.
    const std::string strCancelledEnglish = "Cancelled; the image was left as it was.";
    const std::string strCancelledBuiltIn = "已取消，镜像保持原样。";
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WriteWholeFile(m_strImage, m_base));
        const std::vector<std::string> argv =
            c.m_bConsole ? std::vector<std::string>{ZUNA_UMD_BIN, "--iso=" + m_strImage,
                                                    "--file=" + m_strNew, "--importdir=PSP_GAME"}
                         : std::vector<std::string>{ZUNA_ISO_BIN, "import", m_strImage,
                                                    m_strNew,     "--dir",  "PSP_GAME"};
        // A quarter of the old blocks journaled: the image is being written.
        const SignalRun r = RunAndSignal(argv, JournalOf(m_strImage), c.m_nSignal,
                                         static_cast<int64_t>(kBig / 4), m_dir);
        ASSERT_TRUE(r.m_bSignalled) << c.m_pszName << " ended first:\n" << r.m_strOut;
        EXPECT_EQ(r.m_nStatus, 130) << c.m_pszName << "\n" << r.m_strOut;
        EXPECT_NE(r.m_strOut.find(c.m_pszSays), std::string::npos) << c.m_pszName << r.m_strOut;
        EXPECT_NE(r.m_strOut.find(c.m_bConsole ? strCancelledBuiltIn : strCancelledEnglish),
                  std::string::npos)
            << c.m_pszName << r.m_strOut;
        EXPECT_FALSE(FileExists(JournalOf(m_strImage))) << c.m_pszName;
        EXPECT_TRUE(ReadWholeFile(m_strImage) == m_base) << c.m_pszName;
    }
}
} // namespace
