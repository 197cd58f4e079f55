// Compacting the volume: files that lie after free runs move down into them, lowest first,
// their records follow, and the image is cut after its last used block. The moves are planned
// on a copy of the block map, so that a plan shown first is the plan carried out.
#include "Common/iso/zuna_iso_base.h"

#include "Common/iso/iso_names.h"

#include "storage/zuna_blocks.h"

#include <algorithm>
#include <cstring>

// One file record of the tree, where it lies and where it is written.
struct CZUNA_ISO_Base::CompactFile
{
    std::string m_strPath;
    uint32_t m_uExtent = 0;
    uint32_t m_uBlocks = 0;
    int64_t m_nDir = -1;
    int32_t m_nRecordAt = -1;
    // Plain data: no extended attribute record before it, not interleaved. Other files stay.
    bool m_bMovable = true;
};

bool CZUNA_ISO_Base::CollectCompactFiles(std::vector<CompactFile>& a_files)
{
    // Depth first without recursion, as the walk that builds the block map (which has made sure
    // that no directory is reached twice).
    struct Level
    {
        ISO_DirEnt m_dir;
        int32_t m_nOffset;
        std::string m_strPath;
    };
    const ISO_DirEnt& root = RootDirEnt();
    const int32_t nRootParent = ParentEntryOffset(root);
    if (nRootParent < 0)
        return false;
    std::vector<Level> stack;
    stack.push_back(Level{root, nRootParent, std::string()});
    char szName[256];
    while (!stack.empty())
    {
        ISO_DirEnt rec;
        Level& level = stack.back();
        const int32_t nOffset = ReadDirEntry(level.m_dir, level.m_nOffset, true, rec, szName);
        if (nOffset < 0)
            return false;
        if (rec.m_uLength == 0)
        {
            stack.pop_back();
            continue;
        }
        level.m_nOffset = nOffset;
        std::string strPath = level.m_strPath + "/" + std::string(IsoPlainName(szName));
        if (DirEntIsDir(rec))
        {
            const int32_t nParentAt = ParentEntryOffset(rec);
            if (nParentAt < 0)
                return false;
            stack.push_back(Level{rec, nParentAt, std::move(strPath)});
            continue;
        }
        CompactFile file;
        file.m_strPath = std::move(strPath);
        file.m_uExtent = static_cast<uint32_t>(DirEntExtent(rec));
        file.m_uBlocks = static_cast<uint32_t>(BlocksFor(static_cast<int64_t>(DirEntSizeU(rec))));
        file.m_nDir = DirEntExtent(level.m_dir);
        file.m_nRecordAt = nOffset;
        file.m_bMovable =
            rec.m_uExtAttrLength == 0 && rec.m_uFileUnitSize == 0 && rec.m_uInterleaveGap == 0;
        a_files.push_back(std::move(file));
    }
    return true;
}

bool CZUNA_ISO_Base::PlanCompact(CompactPlan& a_plan)
{
    a_plan = CompactPlan();
    if (!EnsureLbaMap())
        return false;
    std::vector<CompactFile> files;
    if (!CollectCompactFiles(files))
        return false;
    const uint32_t uTotal = m_pLbaMap->GetTotal();
    a_plan.m_nSectorsNow = std::max<int64_t>(GetSectorCount(), uTotal);
    a_plan.m_uCutEnd = m_pLbaMap->UsedEnd();

    // The moves, tried on a copy of the map: each file, lowest first, gives up its run and takes
    // the first free run that holds it. That run starts at its own place or lower; it may reach
    // into the file's old run (a file slides down over the free blocks before it).
    CZUNA_LbaMap sim(uTotal);
    for (const auto& [uFirst, uCount] : m_pLbaMap->UsedRuns())
        if (!sim.MarkUsed(uFirst, uCount))
        {
            ZUNA_RAISE(kEngMsgClaimBlocks);
            return false;
        }
    std::stable_sort(files.begin(), files.end(),
                     [](const CompactFile& a_l, const CompactFile& a_r)
                     { return a_l.m_uExtent < a_r.m_uExtent; });
    for (const CompactFile& file : files)
    {
        const CompactMove where{file.m_strPath, file.m_uExtent, file.m_uExtent,
                                file.m_uBlocks, file.m_nDir,    file.m_nRecordAt};
        if (file.m_uBlocks == 0)
        {
            a_plan.m_empty.push_back(where);
            continue;
        }
        uint32_t uRun = 0;
        bool bUsed = false;
        if (!file.m_bMovable || !sim.RunAt(file.m_uExtent, uRun, bUsed) || !bUsed ||
            uRun != file.m_uBlocks || !sim.ReleaseBlocks(file.m_uExtent))
            continue;
        const int64_t nNew = sim.AllocateBlocks(file.m_uBlocks);
        if (nNew < 0 || nNew > static_cast<int64_t>(file.m_uExtent))
        {
            ZUNA_RAISE(kEngMsgClaimBlocks); // its own run holds it: the map is not sound
            return false;
        }
        if (nNew == static_cast<int64_t>(file.m_uExtent))
            continue;
        CompactMove move = where;
        move.m_uNew = static_cast<uint32_t>(nNew);
        a_plan.m_moves.push_back(std::move(move));
    }
    a_plan.m_uMovedEnd = sim.UsedEnd();
    return true;
}

bool CZUNA_ISO_Base::MoveFileBlocks(const CompactMove& a_move)
{
    // The old content of every block the file moves into, and of the block its record is in,
    // goes to the journal in one batch. The new run starts lower than the old one, so copying
    // upwards run by run reads every block before a write can reach it.
    const int64_t nRecordLba = a_move.m_nDir + a_move.m_nRecordAt / kIsoBlockSize;
    if (!ProtectBlocks(a_move.m_uNew, a_move.m_uBlocks, nRecordLba))
        return false;
    for (uint32_t b = 0; b < a_move.m_uBlocks;)
    {
        const int32_t nRun =
            static_cast<int32_t>(std::min<uint32_t>(kMaxSectorRun, a_move.m_uBlocks - b));
        uint8_t* pRun = ScratchBlocks(nRun);
        if (!ReadSectors(static_cast<int32_t>(a_move.m_uOld + b), nRun, pRun))
        {
            if (!Cancelled())
                ZUNA_RAISE(kEngMsgReadData);
            return false;
        }
        if (!WriteSectors(pRun, static_cast<int32_t>(a_move.m_uNew + b), nRun))
            return false;
        b += static_cast<uint32_t>(nRun);
    }
    return true;
}

bool CZUNA_ISO_Base::RepointFileRecord(int64_t a_nDir, int32_t a_nRecordAt, uint32_t a_uOld,
                                       uint32_t a_uNew)
{
    const int64_t nLba = a_nDir + a_nRecordAt / kIsoBlockSize;
    const size_t nAt = static_cast<size_t>(a_nRecordAt % kIsoBlockSize);
    uint8_t block[kIsoBlockSize];
    if (nLba > kIsoMax32 || nAt + sizeof(ISO_DirEnt) > sizeof(block) ||
        !ReadSector(static_cast<int32_t>(nLba), block))
    {
        ZUNA_RAISE(kEngMsgReadImage);
        return false;
    }
    ISO_DirEnt& rec = *reinterpret_cast<ISO_DirEnt*>(block + nAt);
    if (static_cast<uint32_t>(DirEntExtent(rec)) != a_uOld)
    {
        ZUNA_RAISE(kEngMsgBadRecord);
        return false;
    }
    DirEntSetExtent(rec, a_uNew);
    return WriteSector(block, static_cast<int32_t>(nLba));
}

bool CZUNA_ISO_Base::SetVolumeSpace(uint32_t a_uBlocks)
{
    uint8_t pvd[kIsoBlockSize];
    std::memcpy(pvd, m_pvd, sizeof(pvd));
    IsoPutLe32(PvdView(pvd).m_VolumeSpaceLe, a_uBlocks);
    IsoPutBe32(PvdView(pvd).m_VolumeSpaceBe, a_uBlocks);
    if (!WriteSector(pvd, 16))
        return false;
    std::memcpy(m_pvd, pvd, sizeof(pvd));
    return true;
}

bool CZUNA_ISO_Base::CompactVolume(bool a_bMove, CompactPlan& a_plan)
{
    if (!PlanCompact(a_plan))
        return false;
    // Without a_bMove the planned moves stay in the plan, as what moving would do.
    const uint32_t uEnd = a_bMove ? a_plan.m_uMovedEnd : a_plan.m_uCutEnd;
    for (const CompactMove& move : a_plan.m_moves)
        if (a_bMove && (!MoveFileBlocks(move) || !RepointFileRecord(move.m_nDir, move.m_nRecordAt,
                                                                    move.m_uOld, move.m_uNew)))
            return false;
    // An empty file holds no block, but a reader may still refuse a record that points past
    // the end of the volume.
    std::erase_if(a_plan.m_empty, [&](const CompactMove& a_empty)
                  { return a_empty.m_uOld < uEnd || a_empty.m_uOld == 0; });
    for (CompactMove& empty : a_plan.m_empty)
    {
        if (!RepointFileRecord(empty.m_nDir, empty.m_nRecordAt, empty.m_uOld, 0))
            return false;
        empty.m_uNew = 0;
    }
    if (uEnd != m_pLbaMap->GetTotal() && !SetVolumeSpace(uEnd))
        return false;
    const int64_t nBytes = static_cast<int64_t>(uEnd) * m_nSectorSize;
    const int64_t nFileBytes = m_file.GetSize();
    if (nFileBytes < 0)
        return false;
    if (nBytes < nFileBytes)
        CutOnCommit(nBytes);
    return BuildLbaMap(uEnd);
}
