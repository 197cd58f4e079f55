// The start without arguments in a build without the window: a notice and the usage text.
#include "console/console_command.h"
#include "console/zuna_umd_app.h"

#include <cstdio>

int RunZunaWindow(int, char**)
{
    std::fputs("ZUNA_UMD: the window is not available in this build; use the console command.\n\n",
               stdout);
    return PrintConsoleUsage();
}
