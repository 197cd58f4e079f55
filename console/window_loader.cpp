// The start without arguments in a build with the window: loads the window module (built from
// ui/main) and runs it. The module is looked for beside the program (the build folder) and then
// in its installed folder, both found from the program's own path, never from the environment.
#include "console/zuna_umd_app.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr const char* kWindowModuleName = "zuna_umd_window.so";
constexpr const char* kWindowModuleEntry = "ZunaWindowModuleMain";

// The folder that holds the running program, with a trailing '/', or "" when unknown.
std::string ProgramFolder()
{
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    std::string str(buf.data(), static_cast<size_t>(n));
    const size_t nSlash = str.rfind('/');
    return nSlash == std::string::npos ? std::string() : str.substr(0, nSlash + 1);
}
} // namespace

bool ZunaWindowBuilt()
{
    return true;
}

int RunZunaWindow(int argc, char** argv)
{
    using WindowEntry = int (*)(int, char**);
    const std::string strFolder = ProgramFolder();
    std::string strReason;
    void* pModule = nullptr;
    const std::string paths[] = {strFolder + kWindowModuleName,
                                 strFolder + ZUNA_WINDOW_MODULE_RELDIR + "/" + kWindowModuleName};
    for (const std::string& strPath : paths)
    {
        if (strFolder.empty() || ::access(strPath.c_str(), F_OK) != 0)
            continue;
        pModule = ::dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (pModule != nullptr)
            break;
        const char* pszError = ::dlerror();
        strReason = pszError != nullptr ? pszError : strPath + " cannot be loaded";
    }
    WindowEntry pEntry = nullptr;
    if (pModule != nullptr)
    {
        pEntry = reinterpret_cast<WindowEntry>(::dlsym(pModule, kWindowModuleEntry));
        if (pEntry == nullptr)
            strReason = paths[0] + " has no window entry";
    }
    else if (strFolder.empty())
    {
        strReason = "the program's own folder is unknown";
    }
    else if (strReason.empty())
    {
        strReason = "no window module at " + paths[0] + " or " + paths[1];
    }
    if (pEntry == nullptr)
    {
        std::fprintf(stderr, "ZUNA_UMD: the window cannot be started: %s\n", strReason.c_str());
        return 1;
    }
    // The module stays loaded until the process ends: Qt's exit handlers live in it.
    return pEntry(argc, argv);
}
