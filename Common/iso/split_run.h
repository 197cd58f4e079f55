// Shares a run of independent work items between the calling thread and one long-lived helper
// thread, for the sector codec: starting a thread per run of 64 sectors would cost more than
// it saves.
#pragma once

#include <cstddef>

// Calls a_pFn(a_pContext, first, count) over [0, a_uCount): the upper half on the helper when
// the machine has a second core, the run has at least a_uMinimum items and the helper is free;
// everything on the calling thread otherwise. Returns when all items are done.
void SplitRun(size_t a_uCount, size_t a_uMinimum, void (*a_pFn)(void*, size_t, size_t),
              void* a_pContext);

// The same for any callable taking (first, count).
template <typename Fn> void SplitRun(size_t a_uCount, size_t a_uMinimum, Fn& a_fn)
{
    SplitRun(
        a_uCount, a_uMinimum,
        [](void* a_p, size_t a_uFirst, size_t a_uN) { (*static_cast<Fn*>(a_p))(a_uFirst, a_uN); },
        &a_fn);
}
