// Growing a directory whose records no longer fit: it takes more blocks, in place when the
// blocks after it are free, else in a free run (growing the image if it must), the root as any
// other, and everything that points at it follows: its parent's record (the descriptor's for
// the root), its own "." (and the root's ".."), the ".." of each subdirectory, and the path
// tables (the root's entry among them).
#include "Common/iso/zuna_iso_base.h"

#include <cstring>
#include <vector>

namespace
{
void SetPlace(uint8_t* a_pRecord, uint32_t a_uExtent, uint32_t a_uSize)
{
    ISO_DirEnt& rec = *reinterpret_cast<ISO_DirEnt*>(a_pRecord);
    DirEntSetExtent(rec, a_uExtent);
    DirEntSetSize(rec, a_uSize);
}
} // namespace

bool CZUNA_ISO_Base::ClaimGrownRun(int64_t a_nOld, uint32_t a_uOldBlocks, uint32_t a_uBlocks,
                                   int64_t& a_nNew)
{
    // In place when the blocks after it are free.
    bool bFree = a_nOld + a_uBlocks <= static_cast<int64_t>(m_pLbaMap->GetTotal());
    for (int64_t nLba = a_nOld + a_uOldBlocks; bFree && nLba < a_nOld + a_uBlocks; ++nLba)
        bFree = !m_pLbaMap->IsUsed(static_cast<uint32_t>(nLba));
    if (bFree && m_pLbaMap->ReleaseBlocks(a_nOld))
    {
        if (m_pLbaMap->MarkUsed(a_nOld, a_uBlocks))
        {
            a_nNew = a_nOld;
            return true;
        }
        m_pLbaMap->MarkUsed(a_nOld, a_uOldBlocks);
    }
    a_nNew = m_pLbaMap->AllocateBlocks(a_uBlocks);
    if (a_nNew >= 0)
        return true;
    // Growth rebuilds the map from the disc, where the directory still holds its old blocks.
    if (!ExpandImage(static_cast<int32_t>(a_uBlocks)))
    {
        ZUNA_RAISE(kEngMsgGrowImage);
        return false;
    }
    a_nNew = m_pLbaMap->AllocateBlocks(a_uBlocks);
    if (a_nNew < 0)
    {
        ZUNA_RAISE(kEngMsgAllocateAfterGrowth);
        return false;
    }
    return true;
}

bool CZUNA_ISO_Base::GrowDirectory(ISO_DirEnt& a_DirEnt, uint32_t a_uBlocks)
{
    const int64_t nOld = DirEntExtent(a_DirEnt);
    const uint32_t uOldBlocks = DirEntSizeU(a_DirEnt) / kIsoBlockSize;
    const bool bRoot = nOld == DirEntExtent(RootDirEnt());
    const uint32_t uSize = a_uBlocks * kIsoBlockSize;
    DirContents self;
    if (!LoadDirContents(a_DirEnt, self) || self.m_offsets.size() < 2)
        return false;
    // Where the record that points at it is: in the parent ("..") at some offset.
    DirContents parent;
    int64_t nParent = -1;
    int32_t nRecordAt = -1;
    if (!bRoot)
    {
        const ISO_DirEnt& dotdot =
            *reinterpret_cast<const ISO_DirEnt*>(self.m_data.data() + self.m_offsets[1]);
        nParent = DirEntExtent(dotdot);
        if (!LoadDirContents(dotdot, parent))
            return false;
        for (size_t i = 2; i < parent.m_offsets.size() && nRecordAt < 0; ++i)
        {
            const ISO_DirEnt& rec =
                *reinterpret_cast<const ISO_DirEnt*>(parent.m_data.data() + parent.m_offsets[i]);
            if (DirEntIsDir(rec) && DirEntExtent(rec) == nOld)
                nRecordAt = parent.m_offsets[i];
        }
        if (nRecordAt < 0)
        {
            ZUNA_RAISE(kEngMsgNotDirectory);
            return false;
        }
    }
    int64_t nNew = -1;
    if (!ClaimGrownRun(nOld, uOldBlocks, a_uBlocks, nNew))
        return false;
    const uint32_t uNew = static_cast<uint32_t>(nNew);

    // The records at the new place, with room after them; "." (and the root's "..") say so.
    std::vector<uint8_t> data = self.m_data;
    data.resize(uSize, 0);
    SetPlace(data.data(), uNew, uSize);
    if (bRoot)
        SetPlace(data.data() + self.m_offsets[1], uNew, uSize);
    for (uint32_t b = 0; b < a_uBlocks; b += kMaxSectorRun)
    {
        const uint32_t uRun = a_uBlocks - b < kMaxSectorRun ? a_uBlocks - b : kMaxSectorRun;
        if (!WriteSectors(data.data() + static_cast<size_t>(b) * kIsoBlockSize,
                          static_cast<int32_t>(nNew + b), static_cast<int32_t>(uRun)))
            return false;
    }
    // The ".." of every subdirectory.
    for (size_t i = 2; i < self.m_offsets.size(); ++i)
    {
        const ISO_DirEnt& rec =
            *reinterpret_cast<const ISO_DirEnt*>(self.m_data.data() + self.m_offsets[i]);
        if (!DirEntIsDir(rec))
            continue;
        uint8_t block[kIsoBlockSize];
        if (!ReadSector(DirEntExtent(rec), block))
        {
            ZUNA_RAISE(kEngMsgReadDirectory);
            return false;
        }
        SetPlace(block + ((block[0] + 1) & ~1), uNew, uSize); // "..", after "."
        if (!WriteSector(block, DirEntExtent(rec)))
            return false;
    }
    // The record that points at it: the parent's, or for the root the volume descriptor's.
    if (bRoot)
    {
        uint8_t pvd[kIsoBlockSize];
        std::memcpy(pvd, m_pvd, sizeof(pvd));
        ISO_DirEnt& root = PvdView(pvd).m_Root;
        DirEntSetExtent(root, uNew);
        DirEntSetSize(root, uSize);
        if (!WriteSector(pvd, 16))
            return false;
        std::memcpy(m_pvd, pvd, sizeof(pvd));
    }
    else
    {
        const int32_t nBlock = nRecordAt / kIsoBlockSize;
        SetPlace(parent.m_data.data() + nRecordAt, uNew, uSize);
        if (!WriteSector(parent.m_data.data() + static_cast<size_t>(nBlock) * kIsoBlockSize,
                         static_cast<int32_t>(nParent + nBlock)))
            return false;
    }
    DirEntSetExtent(a_DirEnt, uNew);
    DirEntSetSize(a_DirEnt, uSize);
    if (nNew == nOld)
        return true;

    // Moved: the old place is cleared, so that a stale copy of the record no longer passes for
    // the directory, and given up (the root's, at the start of the free space, to the reserved
    // area, as a reopen finds it); the path tables follow.
    const uint8_t zero[kIsoBlockSize] = {};
    if (!WriteSector(zero, static_cast<int32_t>(nOld)))
        return false;
    m_pLbaMap->ReleaseBlocks(nOld);
    SettleReservedArea();
    for (PathDir& dir : m_pathDirs)
        if (dir.m_uExtent == static_cast<uint32_t>(nOld))
            dir.m_uExtent = uNew;
    return WritePathTables();
}
