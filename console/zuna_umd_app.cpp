#include "console/zuna_umd_app.h"

#include "console/console_command.h"
#include "console/image_argument.h"
#include "console/parent_console.h"

int CZUNA_UMDApp::Run(int argc, char** argv)
{
    // One existing image file: the window with that image, where the build has a window.
    if (ZunaWindowBuilt() && IsWindowImageArgument(argc, argv))
        return RunZunaWindow(argc, argv);
    if (argc > 1)
    {
        // No window system: the console command needs no display.
        AttachParentConsole();
        m_bConsoleMode = true;
        m_nConsoleExitCode = RunConsoleCommand(argc, argv);
        return m_nConsoleExitCode;
    }
    return RunZunaWindow(argc, argv);
}
