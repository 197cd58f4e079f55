/*
 * Tracks which blocks are used or free as an ordered map of runs keyed by start block, beside a
 * second index holding just the free runs. Marking splits a free run and releasing merges it with
 * free neighbours; both update the two maps together. The allocators search the free index for the
 * lowest fit, then claim it through MarkUsed.
 */
#include "Common/iso/zuna_lbamap.h"

#include <iterator>

void CZUNA_LbaMap::ResetMap()
{
    m_runs.clear();
    m_free.clear();
    if (m_uTotal > 0)
        SetFree(0, m_uTotal);
}

void CZUNA_LbaMap::SetFree(uint32_t a_uStart, uint32_t a_uCount)
{
    m_runs[a_uStart] = Run{a_uCount, false};
    m_free[a_uStart] = a_uCount;
}

// The range must lie wholly inside one free run; otherwise this returns false with both maps
// unchanged. With blocks 0 to 99 free, marking 5 at 10 leaves 0 to 9 free, 10 to 14 used and 15 to
// 99 free.
bool CZUNA_LbaMap::MarkUsed(int64_t a_nStart, uint32_t a_uCount)
{
    if (a_nStart < 0 || a_uCount == 0 || a_nStart >= static_cast<int64_t>(m_uTotal))
        return false;
    const uint32_t uStart = static_cast<uint32_t>(a_nStart);
    auto it = m_runs.upper_bound(uStart);
    if (it == m_runs.begin())
        return false;
    --it;
    const uint32_t uRunStart = it->first;
    const Run run = it->second;
    if (run.m_bUsed)
        return false;
    // The ends are summed in 64 bits, since a start plus a large count could wrap in 32 bits and
    // pass the check below.
    const uint64_t nRunEnd = static_cast<uint64_t>(uRunStart) + run.m_uCount;
    const uint64_t nEnd = static_cast<uint64_t>(uStart) + a_uCount;
    if (nEnd > nRunEnd)
        return false;
    // The free run is split where it lies: its node keeps the free part before the used run (or
    // becomes the used run), and the runs after it go in right behind, found without a search.
    const auto next = std::next(it);
    // If the run is not indexed, this position still serves as the insertion hint.
    auto free = m_free.lower_bound(uRunStart);
    const bool bIndexed = free != m_free.end() && free->first == uRunStart;
    if (uStart > uRunStart)
    {
        it->second.m_uCount = uStart - uRunStart;
        if (bIndexed)
            free->second = uStart - uRunStart;
        else
            free = m_free.emplace_hint(free, uRunStart, uStart - uRunStart);
        // Moves past the part kept in front, so that the rest can be hinted in right behind it.
        ++free;
        m_runs.emplace_hint(next, uStart, Run{a_uCount, true});
    }
    else
    {
        it->second = Run{a_uCount, true};
        if (bIndexed)
            free = m_free.erase(free);
    }
    if (nEnd < nRunEnd)
    {
        const uint32_t uRest = static_cast<uint32_t>(nEnd);
        const uint32_t uRestCount = static_cast<uint32_t>(nRunEnd - nEnd);
        m_runs.emplace_hint(next, uRest, Run{uRestCount, false});
        m_free.emplace_hint(free, uRest, uRestCount);
    }
    return true;
}

// First fit: returns the lowest start, or -1 for a zero count or when no single run is long
// enough, however many blocks are free in total.
int64_t CZUNA_LbaMap::AllocateBlocks(uint32_t a_uCount)
{
    if (a_uCount == 0)
        return -1;
    for (const auto& [uStart, uCount] : m_free)
    {
        if (uCount >= a_uCount)
        {
            const uint32_t uFirst = uStart; // MarkUsed replaces this node
            MarkUsed(uFirst, a_uCount);
            return uFirst;
        }
    }
    return -1;
}

int64_t CZUNA_LbaMap::AllocateBlocksFrom(uint32_t a_uFrom, uint32_t a_uCount)
{
    if (a_uCount == 0)
        return -1;
    auto it = m_free.upper_bound(a_uFrom);
    if (it != m_free.begin())
        --it; // a free run that begins before a_uFrom may reach past it
    for (; it != m_free.end(); ++it)
    {
        // For a run of 30 at 10, asking for 15 from 20 gives 20, as 40 >= 35.
        const uint32_t uFirst = it->first > a_uFrom ? it->first : a_uFrom;
        const uint64_t nEnd = static_cast<uint64_t>(it->first) + it->second;
        if (nEnd >= static_cast<uint64_t>(uFirst) + a_uCount)
        {
            MarkUsed(uFirst, a_uCount);
            return uFirst;
        }
    }
    return -1;
}

// Takes the exact start of a run and frees all of it; a block inside a run gives false, and a run
// already free gives true.
bool CZUNA_LbaMap::ReleaseBlocks(int64_t a_nStart)
{
    if (a_nStart < 0 || a_nStart > 0xFFFFFFFFll)
        return false;
    auto it = m_runs.find(static_cast<uint32_t>(a_nStart));
    if (it == m_runs.end())
        return false;
    if (!it->second.m_bUsed)
        return true;
    uint32_t uStart = it->first;
    uint32_t uCount = it->second.m_uCount;
    auto next = std::next(it);
    if (next != m_runs.end() && !next->second.m_bUsed)
    {
        uCount += next->second.m_uCount;
        m_free.erase(next->first);
        m_runs.erase(next);
    }
    if (it != m_runs.begin())
    {
        auto prev = std::prev(it);
        if (!prev->second.m_bUsed)
        {
            uStart = prev->first;
            uCount += prev->second.m_uCount;
            m_runs.erase(it);
        }
    }
    // After a merge with the previous run this overwrites that run's nodes in both maps, so they
    // needed no erasing.
    SetFree(uStart, uCount);
    return true;
}

LbaFreeStats CZUNA_LbaMap::GetFreeStats() const
{
    LbaFreeStats stats;
    for (const auto& [uStart, uCount] : m_free)
    {
        (void)uStart;
        ++stats.m_uFreeRuns;
        stats.m_uTotalFree += uCount;
        if (uCount > stats.m_uLargestFree)
            stats.m_uLargestFree = uCount;
    }
    return stats;
}

// The last run starting at or before the block is the one that could hold it.
bool CZUNA_LbaMap::IsUsed(uint32_t a_uBlock) const
{
    auto it = m_runs.upper_bound(a_uBlock);
    if (it == m_runs.begin())
        return false;
    --it;
    return it->second.m_bUsed && a_uBlock < static_cast<uint64_t>(it->first) + it->second.m_uCount;
}

bool CZUNA_LbaMap::RunAt(uint32_t a_uStart, uint32_t& a_uCount, bool& a_bUsed) const
{
    const auto it = m_runs.find(a_uStart);
    if (it == m_runs.end())
        return false;
    a_uCount = it->second.m_uCount;
    a_bUsed = it->second.m_bUsed;
    return true;
}

// One past the last used block, or 0 when nothing is used.
uint32_t CZUNA_LbaMap::UsedEnd() const
{
    for (auto it = m_runs.rbegin(); it != m_runs.rend(); ++it)
        if (it->second.m_bUsed)
            return it->first + it->second.m_uCount;
    return 0;
}

// Ascending by start; adjacent used runs stay separate, because each is released by its own start.
std::vector<std::pair<uint32_t, uint32_t>> CZUNA_LbaMap::UsedRuns() const
{
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (const auto& [uStart, run] : m_runs)
        if (run.m_bUsed)
            runs.emplace_back(uStart, run.m_uCount);
    return runs;
}
