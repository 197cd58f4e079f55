// The start without arguments in a build without the window: a notice and the usage text.
#include "console/console_command.h"
#include "console/zuna_umd_app.h"
#include "storage/zuna_stdio.h"

bool ZunaWindowBuilt()
{
    return false;
}

int RunZunaWindow(int, char**)
{
    ZunaWriteStdout("ZUNA_UMD: the window is not available in this build; use the console "
                    "command.\n\n");
    return PrintConsoleUsage();
}
