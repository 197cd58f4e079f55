// Work spread over every core for the compressed-image code: each call starts its threads and
// waits for them, so it suits runs of work worth a few milliseconds or more.
#pragma once

#include <cstddef>
#include <functional>

// Threads ZunaParallelFor uses at most: the cores the machine reports (at least 1).
unsigned ZunaWorkerCount();
// Calls a_fn(worker, first, count) over [0, a_uCount) in pieces of a_uChunk items, on up to
// ZunaWorkerCount() threads (the calling one among them); worker numbers are below that count
// and no two threads share one at a time. Returns once everything is done.
void ZunaParallelFor(size_t a_uCount, size_t a_uChunk,
                     const std::function<void(unsigned, size_t, size_t)>& a_fn);
