#include "console/zuna_umd_app.h"

#include "console/console_command.h"

int CZUNA_UMDApp::Run(int argc, char** argv)
{
    if (argc > 1)
    {
        // No window system: the console command needs no display.
        m_bConsoleMode = true;
        m_nConsoleExitCode = RunConsoleCommand(argc, argv);
        return m_nConsoleExitCode;
    }
    return RunZunaWindow(argc, argv);
}
