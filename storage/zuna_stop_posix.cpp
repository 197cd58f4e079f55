// Stop requests from signals.
#include "storage/zuna_stop.h"

#include <atomic>
#include <signal.h>

namespace
{
std::atomic<bool> g_bStop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int)
{
    g_bStop.store(true, std::memory_order_release);
}
} // namespace

void ZunaInstallStopHandlers()
{
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP})
    {
        struct sigaction old
        {
        };
        if (::sigaction(nSignal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action
        {
        };
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(nSignal, &action, nullptr);
    }
}

bool ZunaStopRequested()
{
    return g_bStop.load(std::memory_order_acquire);
}
