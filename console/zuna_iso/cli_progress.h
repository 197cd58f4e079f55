// A progress bar on standard error, drawn only when it is a terminal. It follows the blocks
// an image operation reads and writes (CIsoProgress) from a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class CIsoProgress;

class CliProgress
{
public:
    // a_uTotal: blocks expected (read + written); 0 shows activity without a percentage.
    // a_pCounter outlives this object.
    CliProgress(const std::string& a_strLabel, const CIsoProgress* a_pCounter, uint64_t a_uTotal);
    ~CliProgress();
    CliProgress(const CliProgress&) = delete;
    CliProgress& operator=(const CliProgress&) = delete;

    void SetTotal(uint64_t a_uTotal) { m_uTotal.store(a_uTotal); }
    // Stops drawing: a finished operation leaves its last line, a failed one no bar at all, so
    // that its message stands alone. Called before a failure is printed; the destructor
    // finishes as done when nothing did before.
    void Finish(bool a_bDone);

private:
    void Run();
    void Draw(bool a_bFinal);

    std::string m_strLabel;
    const CIsoProgress* m_pCounter;
    std::atomic<uint64_t> m_uTotal;
    std::atomic<bool> m_bStop{false};
    bool m_bActive;
    bool m_bFinished = false;
    std::thread m_thread;
};
