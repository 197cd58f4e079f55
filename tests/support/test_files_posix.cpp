// The POSIX side of the test helpers: temporary folders and running programs.
#include "test_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zuna_test
{

std::filesystem::path DiskPath(const std::string& a_strPath)
{
    return std::filesystem::path(a_strPath);
}

TempDir::TempDir()
{
    const char* pszBase = std::getenv("TMPDIR");
    std::string strTemplate =
        std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/zuna_test_XXXXXX";
    if (mkdtemp(strTemplate.data()) == nullptr)
        throw std::runtime_error("TempDir: mkdtemp failed");
    m_strPath = strTemplate;
}

namespace
{
// This process's environment with a_overrides put in place of the variables they name.
std::vector<std::string> Environment(const std::vector<std::string>& a_overrides)
{
    std::vector<std::string> env = a_overrides;
    for (char** ppsz = environ; *ppsz != nullptr; ++ppsz)
    {
        const std::string strVar = *ppsz;
        const std::string strName = strVar.substr(0, strVar.find('=') + 1);
        bool bOverridden = false;
        for (const std::string& strOverride : a_overrides)
            bOverridden = bOverridden || strOverride.rfind(strName, 0) == 0;
        if (!bOverridden)
            env.push_back(strVar);
    }
    return env;
}
} // namespace

CommandResult RunCommand(const std::vector<std::string>& a_argv, bool a_bMergeStderr,
                         const CommandPlace& a_place)
{
    CommandResult result;
    if (a_argv.empty())
        return result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (a_bMergeStderr)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    if (!a_place.m_strFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, a_place.m_strFolder.c_str());

    std::vector<char*> argv;
    for (const std::string& str : a_argv)
        argv.push_back(const_cast<char*>(str.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> env = Environment(a_place.m_env);
    std::vector<char*> envp;
    for (const std::string& str : env)
        envp.push_back(const_cast<char*>(str.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int nSpawn = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (nSpawn != 0)
    {
        close(pipeFds[0]);
        return result;
    }
    char buffer[65536];
    for (;;)
    {
        const ssize_t nRead = read(pipeFds[0], buffer, sizeof buffer);
        if (nRead > 0)
            result.m_strOut.append(buffer, static_cast<size_t>(nRead));
        else if (nRead == 0 || errno != EINTR)
            break;
    }
    close(pipeFds[0]);
    int nWait = 0;
    while (waitpid(pid, &nWait, 0) < 0)
        if (errno != EINTR)
            return result;
    if (WIFEXITED(nWait))
        result.m_nStatus = WEXITSTATUS(nWait);
    return result;
}

bool HaveTool(const std::string& a_strName)
{
    if (a_strName.empty() || a_strName.find('/') != std::string::npos)
        return false;
    const char* pszPath = std::getenv("PATH");
    std::string strPath = pszPath ? pszPath : "/usr/bin:/bin";
    size_t uStart = 0;
    while (uStart <= strPath.size())
    {
        size_t uEnd = strPath.find(':', uStart);
        if (uEnd == std::string::npos)
            uEnd = strPath.size();
        std::string strDir = strPath.substr(uStart, uEnd - uStart);
        if (strDir.empty())
            strDir.assign(1, '.');
        std::string strCandidate = strDir;
        strCandidate += '/';
        strCandidate += a_strName;
        struct stat st;
        if (stat(strCandidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(strCandidate.c_str(), X_OK) == 0)
            return true;
        uStart = uEnd + 1;
    }
    return false;
}

} // namespace zuna_test
