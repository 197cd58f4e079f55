#include "storage/zuna_parallel.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

unsigned ZunaWorkerCount()
{
    static const unsigned s_uCount = []
    {
        const unsigned u = std::thread::hardware_concurrency();
        return u == 0 ? 1u : u > 64 ? 64u : u;
    }();
    return s_uCount;
}

void ZunaParallelFor(size_t a_uCount, size_t a_uChunk,
                     const std::function<void(unsigned, size_t, size_t)>& a_fn)
{
    if (a_uCount == 0)
        return;
    if (a_uChunk == 0)
        a_uChunk = 1;
    const size_t uPieces = (a_uCount + a_uChunk - 1) / a_uChunk;
    size_t uWorkers = ZunaWorkerCount();
    if (uWorkers > uPieces)
        uWorkers = uPieces;
    std::atomic<size_t> next{0};
    auto loop = [&](unsigned a_uWorker)
    {
        for (;;)
        {
            const size_t uPiece = next.fetch_add(1, std::memory_order_relaxed);
            if (uPiece >= uPieces)
                return;
            const size_t uFirst = uPiece * a_uChunk;
            const size_t uN = a_uCount - uFirst < a_uChunk ? a_uCount - uFirst : a_uChunk;
            a_fn(a_uWorker, uFirst, uN);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned u = 1; u < uWorkers; ++u)
    {
        try
        {
            threads.emplace_back(loop, u);
        }
        catch (const std::system_error&)
        {
            break; // the threads there are do the work
        }
    }
    loop(0);
    for (std::thread& thread : threads)
        thread.join();
}
