// Counts of blocks a long operation moved, for progress displays, and the request to stop it.
#pragma once

#include <atomic>
#include <cstdint>

// Another thread may read the counts, or set the request, at any time.
struct ZunaSectorCounter
{
    std::atomic<uint64_t> m_uRead{0};
    std::atomic<uint64_t> m_uWritten{0};
    // Set by any thread: the engine stops at the next block it would read or write.
    std::atomic<bool> m_bCancel{false};
};
