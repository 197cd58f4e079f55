/*
 * Spawns a program with the fault shim preloaded, waits for it to end and gathers what it left.
 * The child gets a copy of the caller's environment with the preload, sanitizer and fault settings
 * replaced, and these variables carry the fault and the path of the counts file. Its output and
 * the counts land in files of a temporary folder, which are read once waitpid has reported the
 * end.
 */
#include "fault_run.h"

#include "tests/support/test_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

FaultRun RunWithFault(const std::vector<std::string>& a_argv, const std::string& a_strFault,
                      FaultCounts* a_pCounts)
{
    FaultRun result;
    zuna_test::TempDir tmp;
    const std::string strOut = tmp.File("out.txt");
    const std::string strCounts = tmp.File("counts.txt");

    std::vector<std::string> env;
    // AddressSanitizer stops a program when its runtime is not first among the loaded libraries,
    // as happens with a preloaded shim, so that check is turned off. A caller's detect_leaks=0 is
    // kept, giving verify_asan_link_order=0:detect_leaks=0.
    std::string strAsan = "verify_asan_link_order=0";
    for (char** p = environ; *p != nullptr; ++p)
    {
        const std::string strVar = *p;
        if (strVar.rfind("ZUNA_FAULT", 0) == 0 || strVar.rfind("LD_PRELOAD=", 0) == 0)
            continue;
        if (strVar.rfind("ASAN_OPTIONS=", 0) == 0)
        {
            strAsan += ":" + strVar.substr(13);
            continue;
        }
        env.push_back(strVar);
    }
    env.push_back("ASAN_OPTIONS=" + strAsan);
    env.push_back(std::string("LD_PRELOAD=") + ZUNA_FAULT_SHIM);
    if (!a_strFault.empty())
        env.push_back("ZUNA_FAULT=" + a_strFault);
    if (a_pCounts != nullptr)
        env.push_back("ZUNA_FAULT_COUNT=" + strCounts);

    // These pointers borrow from a_argv and env, so neither may change before the spawn.
    std::vector<char*> argv;
    for (const std::string& str : a_argv)
        argv.push_back(const_cast<char*>(str.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& str : env)
        envp.push_back(const_cast<char*>(str.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int nSpawn = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (nSpawn != 0)
        return result;
    int nStatus = 0;
    while (waitpid(pid, &nStatus, 0) < 0)
        if (errno != EINTR)
            return result;
    if (WIFEXITED(nStatus))
        result.m_nStatus = WEXITSTATUS(nStatus);
    // A run ended by another signal, such as SIGSEGV, keeps status -1 but does not count as
    // killed.
    result.m_bKilled = WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGKILL;
    const std::vector<uint8_t> out = zuna_test::ReadWholeFile(strOut);
    result.m_strOut.assign(out.begin(), out.end());
    if (a_pCounts != nullptr)
    {
        std::ifstream in(strCounts);
        in >> a_pCounts->m_nWrites >> a_pCounts->m_nFsyncs >> a_pCounts->m_nCloses >>
            a_pCounts->m_nTruncates;
    }
    return result;
}
