#include "Common/iso/split_run.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
// The helper thread waits for one job at a time. The object lives until the process ends
// (the thread is detached and never told to stop), so nothing is torn down under it.
class CHelper
{
public:
    // Hands the job over, or returns false when another caller has the helper.
    bool Post(void (*a_pFn)(void*, size_t, size_t), void* a_pContext, size_t a_uFirst, size_t a_uN)
    {
        if (m_bInUse.exchange(true, std::memory_order_acquire))
            return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pFn = a_pFn;
            m_pContext = a_pContext;
            m_uFirst = a_uFirst;
            m_uCount = a_uN;
            m_bDone = false;
        }
        m_wake.notify_one();
        return true;
    }

    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [this] { return m_bDone; });
        lock.unlock();
        m_bInUse.store(false, std::memory_order_release);
    }

    void Loop()
    {
        for (;;)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_pFn != nullptr; });
            void (*pFn)(void*, size_t, size_t) = m_pFn;
            m_pFn = nullptr;
            lock.unlock();
            pFn(m_pContext, m_uFirst, m_uCount);
            lock.lock();
            m_bDone = true;
            lock.unlock();
            m_finished.notify_one();
        }
    }

private:
    std::atomic<bool> m_bInUse{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    void (*m_pFn)(void*, size_t, size_t) = nullptr;
    void* m_pContext = nullptr;
    size_t m_uFirst = 0;
    size_t m_uCount = 0;
    bool m_bDone = false;
};

// The helper of this process, started on first use; null when there is no second core or no
// thread to be had. A child process made by fork() has no helper thread and works alone.
CHelper* Helper()
{
    static const pid_t s_pid = getpid();
    static CHelper* const s_pHelper = []() -> CHelper*
    {
        if (std::thread::hardware_concurrency() < 2)
            return nullptr;
        CHelper* pHelper = new CHelper; // lives as long as the process
        try
        {
            std::thread(&CHelper::Loop, pHelper).detach();
        }
        catch (const std::system_error&)
        {
            delete pHelper;
            return nullptr;
        }
        return pHelper;
    }();
    return getpid() == s_pid ? s_pHelper : nullptr;
}
} // namespace

void SplitRun(size_t a_uCount, size_t a_uMinimum, void (*a_pFn)(void*, size_t, size_t),
              void* a_pContext)
{
    CHelper* pHelper = a_uCount >= a_uMinimum && a_uCount >= 2 ? Helper() : nullptr;
    const size_t uHalf = a_uCount / 2;
    if (pHelper == nullptr || !pHelper->Post(a_pFn, a_pContext, uHalf, a_uCount - uHalf))
    {
        a_pFn(a_pContext, 0, a_uCount);
        return;
    }
    a_pFn(a_pContext, 0, uHalf);
    pHelper->Wait();
}
