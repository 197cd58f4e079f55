/*
 * Redraws one line on standard error, each time from its start with "\r", from a background thread
 * that wakes every 100 ms. Finish stops and joins that thread before it writes the last line, so
 * two threads do not draw at once.
 */
#include "console/zuna_iso/cli_progress.h"

#include "operations/iso_progress.h"
#include "storage/zuna_stdio.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace
{
constexpr size_t kLineWidth = 60; // the widest line Draw writes
}

CliProgress::CliProgress(const std::string& a_strLabel, const CIsoProgress* a_pCounter,
                         uint64_t a_uTotal)
    : m_strLabel(a_strLabel), m_pCounter(a_pCounter), m_uTotal(a_uTotal),
      m_bActive(ZunaStderrIsTerminal())
{
    // Started in the constructor's body, when the members that Run reads are all set.
    if (m_bActive)
        m_thread = std::thread([this] { Run(); });
}

CliProgress::~CliProgress()
{
    Finish(true);
}

void CliProgress::Finish(bool a_bDone)
{
    // Lets the destructor call Finish again after an explicit call without a second join.
    if (!m_bActive || m_bFinished)
        return;
    m_bFinished = true;
    m_bStop.store(true);
    m_thread.join();
    if (a_bDone)
        Draw(true);
    else
        ZunaWriteStderr("\r" + std::string(kLineWidth, ' ') + "\r");
}

void CliProgress::Run()
{
    while (!m_bStop.load())
    {
        Draw(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void CliProgress::Draw(bool a_bFinal)
{
    const uint64_t uDone = m_pCounter != nullptr ? m_pCounter->Done() : 0;
    const uint64_t uTotal = m_uTotal.load();
    char line[160];
    const double dMiB = static_cast<double>(uDone) * 2048.0 / (1024.0 * 1024.0);
    if (uTotal > 0)
    {
        // Capped so that extra blocks cannot push the bar past its end. With 300 of 400 blocks,
        // nPercent is 75 and nBar 22.
        const uint64_t uShown = uDone < uTotal ? uDone : uTotal;
        const int nPercent = static_cast<int>(uShown * 100 / uTotal);
        const int nBar = static_cast<int>(uShown * 30 / uTotal);
        std::snprintf(line, sizeof(line), "\r%-10.10s [%-30.*s] %3d%% %9.1f MiB",
                      m_strLabel.c_str(), nBar, "##############################", nPercent, dMiB);
    }
    else
    {
        std::snprintf(line, sizeof(line), "\r%-10.10s %9.1f MiB", m_strLabel.c_str(), dMiB);
    }
    ZunaWriteStderr(a_bFinal ? std::string(line) + "\n" : std::string(line));
}
