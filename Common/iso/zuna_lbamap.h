// The map of used and free logical blocks of an open volume.
//
// Runs cover blocks 0 .. total-1 exactly once, in ascending order. Neighbouring free runs
// are always merged; used runs never are: each used run is exactly the extent of one file,
// directory or path table, or the reserved area at the start of the volume. Allocation is first fit
// in ascending block order. Runs are kept in an ordered tree, with the free runs indexed apart, so
// that building the map for a large tree stays close to linear. The nodes of both trees come from
// a pool kept with the map (a small volume's fit in the map itself), which takes back the nodes of
// runs that merge: building and changing the map seldom allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <utility>
#include <vector>

struct LbaFreeStats
{
    uint32_t m_uLargestFree = 0; // blocks in the largest free run
    uint32_t m_uTotalFree = 0;   // free blocks in all
    uint32_t m_uFreeRuns = 0;    // number of free runs
};

class CZUNA_LbaMap
{
public:
    explicit CZUNA_LbaMap(uint32_t a_uTotal) : m_uTotal(a_uTotal) { ResetMap(); }
    CZUNA_LbaMap(const CZUNA_LbaMap&) = delete;
    CZUNA_LbaMap& operator=(const CZUNA_LbaMap&) = delete;

    // One free run of all blocks.
    void ResetMap();
    // Marks [start, start+count) used; it must lie inside one free run.
    bool MarkUsed(int64_t a_nStart, uint32_t a_uCount);
    // First fit: the first block of a new used run, or -1.
    int64_t AllocateBlocks(uint32_t a_uCount);
    // First fit among the blocks from a_uFrom on: a directory goes after its parent.
    int64_t AllocateBlocksFrom(uint32_t a_uFrom, uint32_t a_uCount);
    // The run must begin exactly at start; a used run becomes free and merges with free neighbours.
    bool ReleaseBlocks(int64_t a_nStart);
    LbaFreeStats GetFreeStats() const;

    uint32_t GetTotal() const { return m_uTotal; }
    size_t GetRunCount() const { return m_runs.size(); }
    // True when the block lies in a used run.
    bool IsUsed(uint32_t a_uBlock) const;
    // The run that begins exactly at start: its length and whether it is used; false when no
    // run begins there.
    bool RunAt(uint32_t a_uStart, uint32_t& a_uCount, bool& a_bUsed) const;
    // The block after the last used run (0 when no block is used).
    uint32_t UsedEnd() const;
    // Every used run (first block, count), in ascending order.
    std::vector<std::pair<uint32_t, uint32_t>> UsedRuns() const;

private:
    struct Run
    {
        uint32_t m_uCount;
        bool m_bUsed;
    };
    void SetFree(uint32_t a_uStart, uint32_t a_uCount);

    uint32_t m_uTotal;
    alignas(std::max_align_t) std::byte m_firstNodes[4096];
    std::pmr::monotonic_buffer_resource m_arena{m_firstNodes, sizeof(m_firstNodes)};
    std::pmr::unsynchronized_pool_resource m_pool{&m_arena};
    std::pmr::map<uint32_t, Run> m_runs{&m_pool};      // start -> run
    std::pmr::map<uint32_t, uint32_t> m_free{&m_pool}; // start -> count, free runs only
};
