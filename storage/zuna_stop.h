// A request to stop from outside the program: Ctrl+C and the termination signals (SIGINT,
// SIGTERM, SIGHUP; on Windows the console's control events). Once the handlers are installed
// such a request no longer ends the process at once: it is noted here, the image engine stops
// the running operation at its next block and puts the image back, and the command ends with
// kZunaStopExit. One implementation per system (zuna_stop_posix.cpp, zuna_stop_win32.cpp).
#pragma once

// The exit status of a command stopped this way (128 + SIGINT, as shells report it).
constexpr int kZunaStopExit = 130;

// Installs the handlers (a signal the process ignores, as under nohup, stays ignored).
void ZunaInstallStopHandlers();
// Whether a stop was requested; any thread may ask, and a signal handler may have set it.
bool ZunaStopRequested();
