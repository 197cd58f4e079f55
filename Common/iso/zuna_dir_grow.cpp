// Growing a directory whose records no longer fit: it takes more blocks, in place when the
// blocks after it are free, else in a free run (growing the image if it must), the root as any
// other, and everything that points at it follows: its parent's record (the descriptor's for
// the root), its own "." (and the root's ".."), the ".." of each subdirectory, and the path
// tables (the root's entry among them).
#include "Common/iso/zuna_iso_base.h"
#include "storage/zuna_blocks.h"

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
                                   int64_t a_nFrom, int64_t& a_nNew)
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
    const uint32_t uFrom = static_cast<uint32_t>(a_nFrom > 0 ? a_nFrom : 0);
    a_nNew = m_pLbaMap->AllocateBlocksFrom(uFrom, a_uBlocks);
    if (a_nNew >= 0)
        return true;
    // Growth rebuilds the map from the disc, where the directory still holds its old blocks.
    if (!ExpandImage(static_cast<int32_t>(a_uBlocks)))
    {
        ZUNA_RAISE(kEngMsgGrowImage);
        return false;
    }
    a_nNew = m_pLbaMap->AllocateBlocksFrom(uFrom, a_uBlocks);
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
    DirContents self;
    if (!m_dirs.LoadDirContents(a_DirEnt, self) || self.m_offsets.size() < 2)
        return false;
    PointingRecord pointer;
    if (!bRoot && !FindPointingRecord(self, nOld, pointer))
        return false;
    int64_t nNew = -1;
    // Anywhere after its parent (the root anywhere).
    if (!ClaimGrownRun(nOld, uOldBlocks, a_uBlocks, bRoot ? 0 : pointer.m_nParent, nNew))
        return false;
    const uint32_t uNew = static_cast<uint32_t>(nNew);
    const uint32_t uSize = a_uBlocks * kIsoBlockSize;
    if (!WriteGrownRecords(self, bRoot, uNew, a_uBlocks) ||
        !RepointSubdirectories(self, uNew, uSize) ||
        !(bRoot ? RepointRoot(uNew, uSize) : RepointFromParent(pointer, uNew, uSize)))
        return false;
    DirEntSetExtent(a_DirEnt, uNew);
    DirEntSetSize(a_DirEnt, uSize);
    return nNew == nOld || GiveUpOldPlace(nOld, uNew, uSize);
}

bool CZUNA_ISO_Base::FindPointingRecord(const DirContents& a_self, int64_t a_nExtent,
                                        PointingRecord& a_out)
{
    // In the parent (".."), the directory record of this extent.
    const ISO_DirEnt& dotdot =
        *reinterpret_cast<const ISO_DirEnt*>(a_self.m_data.data() + a_self.m_offsets[1]);
    a_out.m_nParent = DirEntExtent(dotdot);
    if (!m_dirs.LoadDirContents(dotdot, a_out.m_parent))
        return false;
    const DirContents& parent = a_out.m_parent;
    for (size_t i = 2; i < parent.m_offsets.size(); ++i)
    {
        const ISO_DirEnt& rec =
            *reinterpret_cast<const ISO_DirEnt*>(parent.m_data.data() + parent.m_offsets[i]);
        if (DirEntIsDir(rec) && DirEntExtent(rec) == a_nExtent)
        {
            a_out.m_nRecordAt = parent.m_offsets[i];
            return true;
        }
    }
    ZUNA_RAISE(kEngMsgNotDirectory);
    return false;
}

bool CZUNA_ISO_Base::WriteGrownRecords(const DirContents& a_self, bool a_bRoot, uint32_t a_uNew,
                                       uint32_t a_uBlocks)
{
    // The records at the new place, with room after them; "." (and the root's "..") say so.
    const uint32_t uSize = a_uBlocks * kIsoBlockSize;
    std::vector<uint8_t> data = a_self.m_data;
    data.resize(uSize, 0);
    SetPlace(data.data(), a_uNew, uSize);
    if (a_bRoot)
        SetPlace(data.data() + a_self.m_offsets[1], a_uNew, uSize);
    for (uint32_t b = 0; b < a_uBlocks; b += kMaxSectorRun)
    {
        const uint32_t uRun = a_uBlocks - b < kMaxSectorRun ? a_uBlocks - b : kMaxSectorRun;
        if (!WriteSectors(data.data() + static_cast<size_t>(b) * kIsoBlockSize,
                          static_cast<int32_t>(a_uNew + b), static_cast<int32_t>(uRun)))
            return false;
    }
    return true;
}

bool CZUNA_ISO_Base::RepointSubdirectories(const DirContents& a_self, uint32_t a_uNew,
                                           uint32_t a_uSize)
{
    // The ".." of every subdirectory.
    for (size_t i = 2; i < a_self.m_offsets.size(); ++i)
    {
        const ISO_DirEnt& rec =
            *reinterpret_cast<const ISO_DirEnt*>(a_self.m_data.data() + a_self.m_offsets[i]);
        if (!DirEntIsDir(rec))
            continue;
        uint8_t block[kIsoBlockSize];
        if (!ReadSector(DirEntExtent(rec), block))
        {
            ZUNA_RAISE(kEngMsgReadDirectory);
            return false;
        }
        SetPlace(block + ((block[0] + 1) & ~1), a_uNew, a_uSize); // "..", after "."
        if (!WriteSector(block, DirEntExtent(rec)))
            return false;
    }
    return true;
}

bool CZUNA_ISO_Base::RepointRoot(uint32_t a_uNew, uint32_t a_uSize)
{
    // The root's record is the volume descriptor's.
    uint8_t pvd[kIsoBlockSize];
    std::memcpy(pvd, m_pvd, sizeof(pvd));
    ISO_DirEnt& root = PvdView(pvd).m_Root;
    DirEntSetExtent(root, a_uNew);
    DirEntSetSize(root, a_uSize);
    if (!WriteSector(pvd, 16))
        return false;
    std::memcpy(m_pvd, pvd, sizeof(pvd));
    return true;
}

bool CZUNA_ISO_Base::RepointFromParent(PointingRecord& a_pointer, uint32_t a_uNew, uint32_t a_uSize)
{
    const int32_t nBlock = a_pointer.m_nRecordAt / kIsoBlockSize;
    uint8_t* pData = a_pointer.m_parent.m_data.data();
    SetPlace(pData + a_pointer.m_nRecordAt, a_uNew, a_uSize);
    return WriteSector(pData + static_cast<size_t>(nBlock) * kIsoBlockSize,
                       static_cast<int32_t>(a_pointer.m_nParent + nBlock));
}

bool CZUNA_ISO_Base::GiveUpOldPlace(int64_t a_nOld, uint32_t a_uNew, uint32_t a_uSize)
{
    // The old place is cleared, so that a stale copy of the record no longer passes for the
    // directory, and given up (the root's, at the start of the free space, to the reserved
    // area, as a reopen finds it); the path tables follow.
    const uint8_t zero[kIsoBlockSize] = {};
    if (!WriteSector(zero, static_cast<int32_t>(a_nOld)))
        return false;
    m_pLbaMap->ReleaseBlocks(a_nOld);
    SettleReservedArea();
    for (PathDir& dir : m_pathDirs)
        if (dir.m_uExtent == static_cast<uint32_t>(a_nOld))
            dir.m_uExtent = a_uNew;
    return MoveSubdirectoriesAfter(a_uNew, a_uSize) && WritePathTables();
}

bool CZUNA_ISO_Base::MoveSubdirectoriesAfter(uint32_t a_uDir, uint32_t a_uSize)
{
    // Directories that moved, whose subdirectories are still to be looked at.
    std::vector<std::pair<uint32_t, uint32_t>> pending = {{a_uDir, a_uSize}};
    while (!pending.empty())
    {
        const auto [uDir, uSize] = pending.back();
        pending.pop_back();
        // The directory's own entry (".") is a record of it as its parent's is.
        uint8_t first[kIsoBlockSize];
        if (!ReadSector(static_cast<int32_t>(uDir), first))
        {
            ZUNA_RAISE(kEngMsgReadDirectory);
            return false;
        }
        ISO_DirEnt dirRec;
        std::memcpy(&dirRec, first, sizeof(dirRec));
        if (static_cast<uint32_t>(DirEntExtent(dirRec)) != uDir || DirEntSizeU(dirRec) != uSize)
        {
            ZUNA_RAISE(kEngMsgNotDirectory);
            return false;
        }
        DirContents dir;
        if (!m_dirs.LoadDirContents(dirRec, dir))
            return false;
        for (size_t i = 2; i < dir.m_offsets.size(); ++i)
        {
            const ISO_DirEnt& rec =
                *reinterpret_cast<const ISO_DirEnt*>(dir.m_data.data() + dir.m_offsets[i]);
            if (!DirEntIsDir(rec) || static_cast<uint32_t>(DirEntExtent(rec)) > uDir)
                continue;
            const uint32_t uSubSize = DirEntSizeU(rec);
            uint32_t uNew = 0;
            if (!MoveDirectoryAfterParent(dir, uDir, uSize, dir.m_offsets[i], uNew))
                return false;
            pending.emplace_back(uNew, uSubSize);
        }
    }
    SettleReservedArea();
    return true;
}

bool CZUNA_ISO_Base::MoveDirectoryAfterParent(DirContents& a_parent, uint32_t a_uParent,
                                              uint32_t a_uParentSize, int32_t a_nRecordAt,
                                              uint32_t& a_uNew)
{
    ISO_DirEnt rec;
    std::memcpy(&rec, a_parent.m_data.data() + a_nRecordAt, sizeof(rec));
    const int64_t nOld = DirEntExtent(rec);
    const uint32_t uSize = DirEntSizeU(rec);
    const uint32_t uBlocks = BlocksFor(uSize);
    DirContents self;
    if (uBlocks == 0 || !m_dirs.LoadDirContents(rec, self) || self.m_offsets.size() < 2)
        return false;
    int64_t nNew = m_pLbaMap->AllocateBlocksFrom(a_uParent, uBlocks);
    if (nNew < 0)
    {
        // Growth rebuilds the map from the disc, which is whole between two moves.
        if (!ExpandImage(static_cast<int32_t>(uBlocks)))
        {
            ZUNA_RAISE(kEngMsgGrowImage);
            return false;
        }
        nNew = m_pLbaMap->AllocateBlocksFrom(a_uParent, uBlocks);
        if (nNew < 0)
        {
            ZUNA_RAISE(kEngMsgAllocateAfterGrowth);
            return false;
        }
    }
    a_uNew = static_cast<uint32_t>(nNew);

    // Its records at the new place: "." says where, ".." where the parent is now.
    std::vector<uint8_t> data = self.m_data;
    data.resize(static_cast<size_t>(uBlocks) * kIsoBlockSize, 0);
    SetPlace(data.data(), a_uNew, uSize);
    SetPlace(data.data() + self.m_offsets[1], a_uParent, a_uParentSize);
    for (uint32_t b = 0; b < uBlocks; b += kMaxSectorRun)
    {
        const uint32_t uRun = uBlocks - b < kMaxSectorRun ? uBlocks - b : kMaxSectorRun;
        if (!WriteSectors(data.data() + static_cast<size_t>(b) * kIsoBlockSize,
                          static_cast<int32_t>(nNew + b), static_cast<int32_t>(uRun)))
            return false;
    }
    // The ".." of each of its subdirectories.
    for (size_t i = 2; i < self.m_offsets.size(); ++i)
    {
        const ISO_DirEnt& sub =
            *reinterpret_cast<const ISO_DirEnt*>(self.m_data.data() + self.m_offsets[i]);
        if (!DirEntIsDir(sub))
            continue;
        uint8_t block[kIsoBlockSize];
        if (!ReadSector(DirEntExtent(sub), block))
        {
            ZUNA_RAISE(kEngMsgReadDirectory);
            return false;
        }
        SetPlace(block + ((block[0] + 1) & ~1), a_uNew, uSize); // "..", after "."
        if (!WriteSector(block, DirEntExtent(sub)))
            return false;
    }
    // Its record in the parent.
    const int32_t nBlock = a_nRecordAt / kIsoBlockSize;
    SetPlace(a_parent.m_data.data() + a_nRecordAt, a_uNew, uSize);
    if (!WriteSector(a_parent.m_data.data() + static_cast<size_t>(nBlock) * kIsoBlockSize,
                     static_cast<int32_t>(a_uParent + nBlock)))
        return false;
    // The old place is cleared and given up, as when a directory grows away.
    const uint8_t zero[kIsoBlockSize] = {};
    if (!WriteSector(zero, static_cast<int32_t>(nOld)))
        return false;
    m_pLbaMap->ReleaseBlocks(nOld);
    for (PathDir& dir : m_pathDirs)
        if (dir.m_uExtent == static_cast<uint32_t>(nOld))
            dir.m_uExtent = a_uNew;
    return true;
}
