// Arguments and standard streams on POSIX: bytes as they are.
#include "storage/zuna_stdio.h"

#include <cstdio>
#include <unistd.h>

CZunaMainArgs::CZunaMainArgs(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i)
        m_strings.emplace_back(argv[i] != nullptr ? argv[i] : "");
    for (std::string& str : m_strings)
        m_pointers.push_back(str.data());
    m_pointers.push_back(nullptr);
}

void ZunaWriteStdout(std::string_view a_text)
{
    std::fwrite(a_text.data(), 1, a_text.size(), stdout);
}

void ZunaWriteStderr(std::string_view a_text)
{
    std::fflush(stdout);
    std::fwrite(a_text.data(), 1, a_text.size(), stderr);
    std::fflush(stderr);
}

bool ZunaStderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

std::string ZunaSystemLocaleName()
{
    return {};
}
