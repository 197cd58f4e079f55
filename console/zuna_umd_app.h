// CZUNA_UMDApp: the application object and the one start-up path of ZUNA_UMD. With arguments
// the program is the console import command and never touches the window system; without
// arguments it runs the window (RunZunaWindow).
#pragma once

class CZUNA_UMDApp
{
public:
    // Runs the program for the process arguments and gives its exit code.
    int Run(int argc, char** argv);

    bool m_bConsoleMode = false; // the console command ran
    int m_nConsoleExitCode = 0;  // its result: kConsoleExitOk, or kConsoleExitFailed (255)
};

// Whether this build has the window (window_loader.cpp) or not (no_window.cpp).
bool ZunaWindowBuilt();

// The program without arguments, or with one image file: runs the main window until it closes and
// gives the exit code. A build with the window has it from console/window_loader.cpp, which loads
// the window module (ui/main/zuna_umd_window.cpp); a build without the window from
// console/no_window.cpp, which prints a notice and the usage text instead.
int RunZunaWindow(int argc, char** argv);
