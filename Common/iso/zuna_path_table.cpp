// The L and M path tables (and their optional copies), kept describing the directory tree.
#include "Common/iso/zuna_iso_base.h"
#include "Common/iso/iso_path_record.h"
#include "storage/zuna_blocks.h"

#include <algorithm>
#include <cstring>

namespace
{
// The four tables in the descriptor: type L, optional type L, type M, optional type M.
uint8_t* SlotField(ISO_PrimaryDescriptor& a_pvd, int a_nSlot)
{
    switch (a_nSlot)
    {
    case 0:
        return a_pvd.m_PathTableL;
    case 1:
        return a_pvd.m_PathTableLCopy;
    case 2:
        return a_pvd.m_PathTableM;
    default:
        return a_pvd.m_PathTableMCopy;
    }
}
bool SlotBigEndian(int a_nSlot)
{
    return a_nSlot >= 2;
}
bool SlotOptional(int a_nSlot)
{
    return a_nSlot == 1 || a_nSlot == 3;
}
uint32_t TableBlock(const ISO_PrimaryDescriptor& a_pvd, int a_nSlot)
{
    const uint8_t* p = SlotField(const_cast<ISO_PrimaryDescriptor&>(a_pvd), a_nSlot);
    return SlotBigEndian(a_nSlot) ? IsoGetBe32(p) : IsoGetLe32(p);
}
void PutTableBlock(ISO_PrimaryDescriptor& a_pvd, int a_nSlot, uint32_t a_uBlock)
{
    uint8_t* p = SlotField(a_pvd, a_nSlot);
    if (SlotBigEndian(a_nSlot))
        IsoPutBe32(p, a_uBlock);
    else
        IsoPutLe32(p, a_uBlock);
}

// The first block after the primary descriptor and the terminator.
constexpr uint32_t kFirstTableBlock = 18;

} // namespace

void CZUNA_ISO_Base::NoteDirectory(uint32_t a_uParentExtent, std::string_view a_id,
                                   uint32_t a_uExtent)
{
    int32_t nParent = 0;
    for (size_t i = 0; i < m_pathDirs.size(); ++i)
        if (m_pathDirs[i].m_uExtent == a_uParentExtent)
        {
            nParent = static_cast<int32_t>(i);
            break;
        }
    m_pathDirs.push_back(PathDir{std::string(a_id), a_uExtent, nParent});
}

bool CZUNA_ISO_Base::WritePathTables()
{
    std::vector<uint8_t> little, big;
    BuildPathTables(little, big);
    const uint32_t uSize = static_cast<uint32_t>(little.size());
    const uint32_t uOldBlocks = BlocksFor(IsoGetLe32(Pvd().m_PathTableSizeLe));
    const uint32_t uBlocks = BlocksFor(uSize);
    uint32_t places[4];
    for (int i = 0; i < 4; ++i)
        places[i] = TableBlock(Pvd(), i);

    // Tables that outgrow their blocks move to free ones; the old ones are given up afterwards.
    // A table the descriptor places nowhere sound (an image without tables) gets blocks too.
    // So does a table past the reserved area that the map could not claim for it: its blocks
    // belong to a directory or a file as well (a damaged image), which writing it in place
    // would ruin.
    bool bMove = uBlocks > uOldBlocks;
    for (int i = 0; i < 4; ++i)
        if (!(places[i] == 0 && SlotOptional(i)) &&
            (places[i] < kFirstTableBlock || places[i] + uBlocks > m_pLbaMap->GetTotal() ||
             (places[i] >= m_uReservedEnd &&
              std::find(m_tableRuns.begin(), m_tableRuns.end(), places[i]) == m_tableRuns.end())))
            bMove = true;
    std::vector<uint32_t> oldBlocks;
    if (bMove && !PlacePathTables(uBlocks, places, oldBlocks))
        return false;
    little.resize(static_cast<size_t>(uBlocks) * kIsoBlockSize, 0);
    big.resize(little.size(), 0);
    uint8_t pvd[kIsoBlockSize];
    std::memcpy(pvd, m_pvd, sizeof(pvd)); // after any growth, which changed the descriptor
    IsoPutLe32(PvdView(pvd).m_PathTableSizeLe, uSize);
    IsoPutBe32(PvdView(pvd).m_PathTableSizeBe, uSize);
    for (int i = 0; i < 4; ++i)
    {
        if (places[i] == 0 && SlotOptional(i))
            continue;
        PutTableBlock(PvdView(pvd), i, places[i]);
        const std::vector<uint8_t>& table = SlotBigEndian(i) ? big : little;
        for (uint32_t b = 0; b < uBlocks; b += kMaxSectorRun)
        {
            const uint32_t uRun = uBlocks - b < kMaxSectorRun ? uBlocks - b : kMaxSectorRun;
            if (!WriteSectors(table.data() + static_cast<size_t>(b) * kIsoBlockSize,
                              static_cast<int32_t>(places[i] + b), static_cast<int32_t>(uRun)))
                return false;
        }
    }
    if (!WriteSector(pvd, 16))
        return false;
    std::memcpy(m_pvd, pvd, sizeof(pvd));
    // Old tables in the reserved area stay part of it; the runs claimed for later ones are
    // freed, and the new places are the runs the tables hold now.
    if (bMove)
    {
        for (const uint32_t uOld : oldBlocks)
            if (std::find(m_tableRuns.begin(), m_tableRuns.end(), uOld) != m_tableRuns.end())
                m_pLbaMap->ReleaseBlocks(uOld);
        m_tableRuns.clear();
        for (int i = 0; i < 4; ++i)
            if (!(places[i] == 0 && SlotOptional(i)))
                m_tableRuns.push_back(places[i]);
        SettleReservedArea();
    }
    return true;
}

bool CZUNA_ISO_Base::PlacePathTables(uint32_t a_uBlocks, uint32_t* a_pPlaces,
                                     std::vector<uint32_t>& a_oldBlocks)
{
    std::vector<int> slots;
    for (int i = 0; i < 4; ++i)
        if (!(SlotOptional(i) && a_pPlaces[i] == 0))
            slots.push_back(i);
    std::vector<int64_t> placed;
    for (int nTry = 0; nTry < 2 && placed.size() < slots.size(); ++nTry)
    {
        for (const int64_t nBlock : placed)
            m_pLbaMap->ReleaseBlocks(nBlock);
        placed.clear();
        // Growth rebuilds the map from the disc, where the old tables are still in use.
        if (nTry == 1 && !ExpandImage(static_cast<int32_t>(a_uBlocks * slots.size())))
        {
            ZUNA_RAISE(kEngMsgGrowImage);
            return false;
        }
        for (size_t i = 0; i < slots.size(); ++i)
        {
            const int64_t nBlock = m_pLbaMap->AllocateBlocks(a_uBlocks);
            if (nBlock < 0)
                break;
            placed.push_back(nBlock);
        }
    }
    if (placed.size() < slots.size())
    {
        for (const int64_t nBlock : placed)
            m_pLbaMap->ReleaseBlocks(nBlock);
        ZUNA_RAISE(kEngMsgAllocateAfterGrowth);
        return false;
    }
    for (size_t i = 0; i < slots.size(); ++i)
    {
        const int nSlot = slots[i];
        if (a_pPlaces[nSlot] >= m_uReservedEnd && a_pPlaces[nSlot] < m_pLbaMap->GetTotal())
            a_oldBlocks.push_back(a_pPlaces[nSlot]);
        a_pPlaces[nSlot] = static_cast<uint32_t>(placed[i]);
    }
    return true;
}

void CZUNA_ISO_Base::ClaimPathTables()
{
    // Tables past the reserved area belong to no directory record: they are claimed, or new
    // files would be put over them. Tables before it lie in the reserved area already.
    const uint32_t uBlocks = BlocksFor(IsoGetLe32(Pvd().m_PathTableSizeLe));
    m_tableRuns.clear();
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t uBlock = TableBlock(Pvd(), i);
        if (uBlock >= m_uReservedEnd && uBlocks > 0 && uBlock < m_pLbaMap->GetTotal() &&
            !m_pLbaMap->IsUsed(uBlock) && m_pLbaMap->MarkUsed(uBlock, uBlocks))
            m_tableRuns.push_back(uBlock);
    }
}
