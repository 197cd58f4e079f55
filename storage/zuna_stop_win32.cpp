// Stop requests from the console's control events.
#include "storage/zuna_stop.h"

#include <windows.h>

#include <atomic>

namespace
{
std::atomic<bool> g_bStop{false};

BOOL WINAPI OnControlEvent(DWORD a_uEvent)
{
    switch (a_uEvent)
    {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        g_bStop.store(true, std::memory_order_release);
        // For a closing console the system ends the process when this returns: give the
        // operation time to put the image back first (the system allows a few seconds).
        if (a_uEvent == CTRL_CLOSE_EVENT || a_uEvent == CTRL_LOGOFF_EVENT ||
            a_uEvent == CTRL_SHUTDOWN_EVENT)
            ::Sleep(5000);
        return TRUE;
    default:
        return FALSE;
    }
}
} // namespace

void ZunaInstallStopHandlers()
{
    ::SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

bool ZunaStopRequested()
{
    return g_bStop.load(std::memory_order_acquire);
}
