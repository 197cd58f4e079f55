#include "Common/iso/zuna_iso_base.h"

#include "Common/iso/iso_names.h"

#include "storage/zuna_ifile.h"
#include "storage/zuna_text.h"
#include "storage/zuna_blocks.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace
{
uint32_t Blocks32(int64_t a_nBytes)
{
    return static_cast<uint32_t>(BlocksFor(a_nBytes));
}

void NowAsRecordingDate(uint8_t* a_pDate)
{
    const std::time_t now = std::time(nullptr);
    std::tm tmNow{};
    localtime_r(&now, &tmNow);
    a_pDate[0] = static_cast<uint8_t>(tmNow.tm_year);
    a_pDate[1] = static_cast<uint8_t>(tmNow.tm_mon + 1);
    a_pDate[2] = static_cast<uint8_t>(tmNow.tm_mday);
    a_pDate[3] = static_cast<uint8_t>(tmNow.tm_hour);
    a_pDate[4] = static_cast<uint8_t>(tmNow.tm_min);
    a_pDate[5] = static_cast<uint8_t>(tmNow.tm_sec);
    a_pDate[6] = 0;
}
} // namespace

CZUNA_ISO_Base::CZUNA_ISO_Base() = default;

CZUNA_ISO_Base::~CZUNA_ISO_Base()
{
    CloseVolume();
}

void CZUNA_ISO_Base::ReleaseMap()
{
    delete m_pLbaMap;
    m_pLbaMap = nullptr;
}

void CZUNA_ISO_Base::CloseVolume()
{
    RollbackTransaction(); // an operation left open is undone, never left half done
    ReleaseMap();
    DropSectorCache();
    m_file.Close();
}

uint8_t* CZUNA_ISO_Base::ScratchBlocks(int32_t a_nBlocks)
{
    const size_t nBytes = static_cast<size_t>(a_nBlocks) * kIsoBlockSize;
    if (nBytes > m_nScratchBytes)
    {
        m_pScratch = std::make_unique_for_overwrite<uint8_t[]>(nBytes);
        m_nScratchBytes = nBytes;
    }
    return m_pScratch.get();
}

bool CZUNA_ISO_Base::ReloadAfterRollback()
{
    DropSectorCache();
    if (m_pLbaMap == nullptr)
        return true;
    if (!ReadSector(16, m_pvd))
    {
        ZUNA_RAISE(kEngMsgReadImage);
        return false;
    }
    return BuildLbaMap(GetVolumeSpaceSize());
}

bool CZUNA_ISO_Base::GetFreeStats(LbaFreeStats& a_stats)
{
    if (!EnsureLbaMap())
        return false;
    a_stats = m_pLbaMap->GetFreeStats();
    return true;
}

// ---------------------------------------------------------------------------------------
// Opening and validating the volume
// ---------------------------------------------------------------------------------------

bool CZUNA_ISO_Base::OpenVolume(const char16_t* a_pszPath, bool a_bWantWrite)
{
    ReleaseMap();
    if (OpenImageFile(a_pszPath, a_bWantWrite))
    {
        uint8_t next[kIsoBlockSize];
        const ISO_PrimaryDescriptor& pvd = Pvd();
        const uint8_t& uNextType = PvdView(next).m_uType;
        const uint8_t& uNextVersion = PvdView(next).m_uVersion;
        if (!ReadSector(16, m_pvd))
            ZUNA_RAISE(kEngMsgReadImage);
        else if (std::memcmp(pvd.m_StandardId, "CD001", sizeof(pvd.m_StandardId)) != 0)
            ZUNA_RAISE(kEngMsgNotCd001);
        else if (pvd.m_uType != 1 || pvd.m_uVersion != 1)
            ZUNA_RAISE(kEngMsgDescriptorVersion, static_cast<int>(pvd.m_uType),
                       static_cast<int>(pvd.m_uVersion));
        else if (IsoGetLe16(pvd.m_BlockSizeLe) != IsoGetBe16(pvd.m_BlockSizeBe))
            ZUNA_RAISE(kEngMsgBlockSizeCopies);
        else if (IsoGetLe16(pvd.m_BlockSizeLe) != kIsoBlockSize)
            ZUNA_RAISE(kEngMsgBlockSize,
                       static_cast<int>(static_cast<int16_t>(IsoGetLe16(pvd.m_BlockSizeLe))));
        else if (pvd.m_Root.m_uLength != 34)
            ZUNA_RAISE(kEngMsgRootRecordLength);
        else if (IsoGetLe32(pvd.m_VolumeSpaceLe) != IsoGetBe32(pvd.m_VolumeSpaceBe))
            ZUNA_RAISE(kEngMsgVolumeSpaceCopies);
        else if (IsoGetLe32(pvd.m_PathTableSizeLe) != IsoGetBe32(pvd.m_PathTableSizeBe))
            ZUNA_RAISE(kEngMsgPathTableSizeCopies);
        // The volume set size and sequence number, read together as one both-endian number.
        else if (IsoGetLe32(pvd.m_VolumeSetSize) != IsoGetBe32(pvd.m_VolumeSequence))
            ZUNA_RAISE(kEngMsgVolumeSetCopies);
        else if (!DirEntCheck(pvd.m_Root))
            ZUNA_RAISE(kEngMsgRootRecord);
        else if (!ReadSector(17, next))
            ZUNA_RAISE(kEngMsgReadImage);
        else if (uNextType != 255)
        {
            if (uNextType == 1)
                ZUNA_RAISE(kEngMsgSecondPrimary);
            // Version 2 of a supplementary descriptor is the enhanced one of ISO 9660:1999.
            else if (uNextType == 2 && uNextVersion == 2)
                ZUNA_RAISE(kEngMsgEnhancedDescriptor);
            else if (uNextType == 2)
                ZUNA_RAISE(kEngMsgSupplementary);
            else
                ZUNA_RAISE(kEngMsgUnknownDescriptor);
        }
        // A reading open checks the root alone; the block map, and with it the walk of the
        // whole tree, waits for the first write or free-space figure.
        else if (a_bWantWrite ? BuildLbaMap(GetVolumeSpaceSize()) : CheckRoot(GetVolumeSpaceSize()))
            return true;
    }
    CloseVolume();
    return false;
}

bool CZUNA_ISO_Base::EnsureLbaMap()
{
    if (m_pLbaMap != nullptr)
        return true;
    if (!m_file.IsOpen())
        return false;
    if (BuildLbaMap(GetVolumeSpaceSize()))
        return true;
    ReleaseMap(); // a map the tree did not let finish is no map
    return false;
}

CZUNA_LbaMap* CZUNA_ISO_Base::GetLbaMap()
{
    return EnsureLbaMap() ? m_pLbaMap : nullptr;
}

bool CZUNA_ISO_Base::CheckRoot(uint32_t a_uTotal)
{
    // The reserved area must at least hold the volume descriptors (blocks 16 and 17): a root
    // directory before them would leave them free for new files to overwrite.
    const ISO_DirEnt& root = RootDirEnt();
    const int64_t nRoot = DirEntExtent(root);
    if (nRoot < kFirstBlockAfterDescriptors || nRoot > static_cast<int64_t>(a_uTotal))
    {
        ZUNA_RAISE(kEngMsgMapReserved);
        return false;
    }
    const uint32_t uRootSize = DirEntSizeU(root);
    if (uRootSize < kIsoBlockSize || uRootSize % kIsoBlockSize != 0 ||
        nRoot + uRootSize / kIsoBlockSize > static_cast<int64_t>(a_uTotal))
    {
        ZUNA_RAISE(kEngMsgMapRoot);
        return false;
    }
    m_uReservedEnd = kFirstBlockAfterDescriptors;
    if (!CheckDirectory(root))
        return false;
    // Rock Ridge: every record carries POSIX attributes, the root's own entry first.
    IsoSystemUseEntry entry;
    const std::span<const uint8_t> rootUse = SystemUseAt(root, 0);
    m_bRockRidge = IsoFindSystemUseEntry(rootUse, "PX", entry);
    m_bRrEntries = m_bRockRidge && IsoFindSystemUseEntry(rootUse, "RR", entry);
    return true;
}

// ---------------------------------------------------------------------------------------
// Directories
// ---------------------------------------------------------------------------------------

int32_t CZUNA_ISO_Base::ReadDirEntry(const ISO_DirEnt& a_ParentDirEnt, int32_t a_nOffset,
                                     bool a_bAdvance, ISO_DirEnt& a_OutDirEnt, char* a_pszName)
{
    return m_dirs.ReadDirEntry(a_ParentDirEnt, a_nOffset, a_bAdvance, a_OutDirEnt, a_pszName);
}

bool CZUNA_ISO_Base::CheckDirectory(const ISO_DirEnt& a_DirEnt)
{
    return m_dirs.CheckDirectory(a_DirEnt);
}

int32_t CZUNA_ISO_Base::ParentEntryOffset(const ISO_DirEnt& a_DirEnt)
{
    return m_dirs.ParentEntryOffset(a_DirEnt);
}

int32_t CZUNA_ISO_Base::FindEntry(const ISO_DirEnt& a_DirEnt, const char* a_pszName,
                                  ISO_DirEnt& a_OutDirEnt)
{
    return m_dirs.FindEntry(a_DirEnt, a_pszName, a_OutDirEnt);
}
std::span<const uint8_t> CZUNA_ISO_Base::SystemUseAt(const ISO_DirEnt& a_DirEnt, int32_t a_nOffset)
{
    if (a_nOffset < 0)
        return {};
    const int64_t nLba = static_cast<int64_t>(DirEntExtent(a_DirEnt)) + a_nOffset / kIsoBlockSize;
    const uint8_t* pBlock = nLba > kIsoMax32 ? nullptr : PeekSector(static_cast<int32_t>(nLba));
    const int32_t nAt = a_nOffset % kIsoBlockSize;
    IsoRecordView view;
    if (pBlock == nullptr ||
        !DecodeDirRecord(
            std::span<const uint8_t>(pBlock + nAt, static_cast<size_t>(kIsoBlockSize - nAt)), view))
        return {};
    return view.m_systemUse;
}

bool CZUNA_ISO_Base::ReadFileData(const ISO_DirEnt& a_FileDirEnt, int32_t a_nCount,
                                  int32_t a_nStart, CZUNA_IFile* a_pOutput)
{
    if (!DirEntCheck(a_FileDirEnt) || a_nCount < 0 || a_nStart < 0 ||
        static_cast<int64_t>(a_nCount) + a_nStart > kIsoMax32 || a_pOutput == nullptr)
    {
        ZUNA_RAISE(kEngMsgBadArgument);
        return false;
    }
    if (static_cast<int64_t>(DirEntSize(a_FileDirEnt)) - a_nStart < a_nCount)
    {
        ZUNA_RAISE(kEngMsgFileTooShort);
        return false;
    }
    int64_t nLba = static_cast<int64_t>(DirEntExtent(a_FileDirEnt)) + a_nStart / kIsoBlockSize;
    int32_t i = a_nStart % kIsoBlockSize;
    int32_t nLeft = a_nCount;
    // Runs of blocks move in one read each; a run is cut where the data ends.
    while (nLeft > 0)
    {
        const int64_t nNeeded = BlocksFor(static_cast<int64_t>(i) + nLeft);
        const int32_t nBlocks =
            static_cast<int32_t>(nNeeded < kMaxSectorRun ? nNeeded : kMaxSectorRun);
        if (nLba + nBlocks - 1 > kIsoMax32 ||
            !ReadSectors(static_cast<int32_t>(nLba), nBlocks, ScratchBlocks(nBlocks)))
        {
            ZUNA_RAISE(kEngMsgReadData);
            return false;
        }
        const int32_t nAvail = nBlocks * kIsoBlockSize - i;
        const int32_t k = nAvail < nLeft ? nAvail : nLeft;
        if (a_pOutput->Write(m_pScratch.get() + i, static_cast<uint32_t>(k)) !=
            static_cast<uint32_t>(k))
        {
            ZUNA_RAISE(kEngMsgWriteOutput);
            return false;
        }
        nLba += nBlocks;
        nLeft -= k;
        i = 0;
    }
    return true;
}

bool CZUNA_ISO_Base::ReadFileByName(const ISO_DirEnt& a_DirEnt, const char* a_pszName,
                                    CZUNA_IFile* a_pOutput, int32_t a_nCount)
{
    if (!CheckDirectory(a_DirEnt) || a_nCount < 0 || a_pszName == nullptr ||
        std::strlen(a_pszName) > 120)
    {
        ZUNA_RAISE(kEngMsgBadArgument);
        return false;
    }
    const int32_t nNameLen = static_cast<int32_t>(std::strlen(a_pszName));
    if (IsoXaRecordLength(nNameLen) > kIsoMaxRecordLength)
    {
        ZUNA_RAISE(kEngMsgReadNameTooLong);
        return false;
    }
    ISO_DirEnt rec;
    const int32_t nFound = FindEntry(a_DirEnt, a_pszName, rec);
    if (nFound < 0)
        return false;
    if (!CarriesXaRecord(a_DirEnt, nFound))
    {
        ZUNA_RAISE(kEngMsgReadRecordLength);
        return false;
    }
    return ReadNamedFile(rec, a_pOutput, a_nCount);
}

bool CZUNA_ISO_Base::ReadNamedFile(const ISO_DirEnt& a_rec, CZUNA_IFile* a_pOutput,
                                   int32_t a_nCount)
{
    // Room for the CD-XA record at least; other system use entries may follow it.
    if (a_rec.m_uLength < IsoXaRecordLength(a_rec.m_uNameLength))
    {
        ZUNA_RAISE(kEngMsgReadRecordLength);
        return false;
    }
    return ReadFileData(a_rec, a_nCount, 0, a_pOutput);
}

// ---------------------------------------------------------------------------------------
// Block map and growth
// ---------------------------------------------------------------------------------------

// What the walk of the tree for the block map gathers besides the map: the lowest block a
// directory or file holds, and the continuation areas of system use entries, which belong to
// no record and are claimed once the reserved area is known.
struct CZUNA_ISO_Base::MapWalk
{
    uint32_t m_uLowest;
    std::vector<std::pair<uint32_t, uint32_t>> m_continuations;
};

bool CZUNA_ISO_Base::BuildLbaMap(uint32_t a_uTotal)
{
    ReleaseMap();
    m_pLbaMap = new (std::nothrow) CZUNA_LbaMap(a_uTotal);
    if (m_pLbaMap == nullptr)
    {
        ZUNA_RAISE(kEngMsgMapCreate);
        return false;
    }
    const ISO_DirEnt& root = RootDirEnt();
    if (!CheckRoot(a_uTotal))
        return false;
    const int64_t nRoot = DirEntExtent(root);
    if (!m_pLbaMap->MarkUsed(nRoot, DirEntSizeU(root) / kIsoBlockSize))
    {
        ZUNA_RAISE(kEngMsgMapRoot);
        return false;
    }
    // The reserved area ends where the lowest directory or file begins: the root, unless it
    // moved when it grew.
    MapWalk walk{static_cast<uint32_t>(nRoot), {}};
    if (!WalkTreeIntoMap(walk))
        return false;
    // Nothing is claimed below the lowest block, so the area before it is one free run.
    if (!m_pLbaMap->MarkUsed(0, walk.m_uLowest))
    {
        ZUNA_RAISE(kEngMsgMapReserved);
        return false;
    }
    m_uReservedEnd = walk.m_uLowest;
    ClaimPathTables();
    ClaimContinuations(walk.m_continuations);
    return true;
}

bool CZUNA_ISO_Base::WalkTreeIntoMap(MapWalk& a_walk)
{
    // Depth first, in directory order, without recursion: a deep tree must not exhaust
    // the stack. A directory can be reached only once, because its blocks are claimed
    // before it is walked, so the walk always ends.
    struct Level
    {
        ISO_DirEnt m_dir;
        int32_t m_nOffset;
        int32_t m_nIndex;     // in m_pathDirs
        bool m_bRead = false; // m_nOffset is a record a read of m_dir returned
    };
    const ISO_DirEnt& root = RootDirEnt();
    std::vector<Level> stack;
    m_pathDirs.clear();
    m_pathDirs.push_back(
        PathDir{std::string(1, '\0'), static_cast<uint32_t>(DirEntExtent(root)), 0});
    m_nVersionedNames = -1;
    m_continuationRuns.clear();
    CollectContinuations(root, 0, a_walk.m_continuations);
    const int32_t nRootParent = ParentEntryOffset(root);
    if (nRootParent < 0)
        return false;
    stack.push_back(Level{root, nRootParent, 0});
    char szName[256];
    while (!stack.empty())
    {
        ISO_DirEnt rec;
        Level& level = stack.back();
        const int32_t nOffset = level.m_bRead
                                    ? m_dirs.NextDirEntry(level.m_dir, level.m_nOffset, rec, szName)
                                    : ReadDirEntry(level.m_dir, level.m_nOffset, true, rec, szName);
        if (nOffset < 0)
            return false;
        level.m_bRead = true;
        if (rec.m_uLength == 0)
        {
            stack.pop_back();
            continue;
        }
        level.m_nOffset = nOffset;
        CollectContinuations(level.m_dir, nOffset, a_walk.m_continuations);
        if (!ClaimRecord(rec, szName, a_walk))
            return false;
        if (DirEntIsDir(rec))
        {
            if (!CheckDirectory(rec))
                return false;
            CollectContinuations(rec, 0, a_walk.m_continuations);
            const int32_t nParentAt = ParentEntryOffset(rec);
            if (nParentAt < 0)
                return false;
            const int32_t nParent = level.m_nIndex;
            m_pathDirs.push_back(
                PathDir{szName, static_cast<uint32_t>(DirEntExtent(rec)), nParent});
            stack.push_back(Level{rec, nParentAt, static_cast<int32_t>(m_pathDirs.size() - 1)});
        }
    }
    return true;
}

bool CZUNA_ISO_Base::ClaimRecord(const ISO_DirEnt& a_rec, const char* a_pszName, MapWalk& a_walk)
{
    const uint32_t uBlocks = Blocks32(DirEntSizeU(a_rec));
    const int64_t nExtent = DirEntExtent(a_rec);
    if (uBlocks > 0 &&
        (nExtent < kFirstBlockAfterDescriptors || !m_pLbaMap->MarkUsed(nExtent, uBlocks)))
    {
        ZUNA_RAISE(kEngMsgClaimBlocks);
        return false;
    }
    if (uBlocks > 0 && nExtent < a_walk.m_uLowest)
        a_walk.m_uLowest = static_cast<uint32_t>(nExtent);
    if (!DirEntIsDir(a_rec) && m_nVersionedNames < 0)
        m_nVersionedNames = IsoHasVersion(a_pszName) ? 1 : 0;
    return true;
}

void CZUNA_ISO_Base::CollectContinuations(const ISO_DirEnt& a_DirEnt, int32_t a_nOffset,
                                          std::vector<std::pair<uint32_t, uint32_t>>& a_runs)
{
    // An area may name a further one; a damaged chain is followed only so far.
    constexpr int kMaxAreas = 16;
    std::vector<IsoContinuation> pending = IsoContinuationsOf(SystemUseAt(a_DirEnt, a_nOffset));
    for (int nAreas = 0; !pending.empty() && nAreas < kMaxAreas; ++nAreas)
    {
        const IsoContinuation area = pending.back();
        pending.pop_back();
        if (area.m_uOffset >= kIsoBlockSize || area.m_uLength == 0 ||
            area.m_uBlock > static_cast<uint32_t>(kIsoMax32))
            continue;
        const uint64_t uEnd = static_cast<uint64_t>(area.m_uOffset) + area.m_uLength;
        const uint32_t uBlocks =
            static_cast<uint32_t>(std::min<uint64_t>(BlocksFor(uEnd), kMaxAreas));
        a_runs.emplace_back(area.m_uBlock, uBlocks);
        const uint8_t* pBlock = PeekSector(static_cast<int32_t>(area.m_uBlock));
        if (pBlock == nullptr)
            continue;
        const size_t uInBlock = std::min<uint64_t>(uEnd, kIsoBlockSize) - area.m_uOffset;
        for (const IsoContinuation& next :
             IsoContinuationsOf(std::span<const uint8_t>(pBlock + area.m_uOffset, uInBlock)))
            pending.push_back(next);
    }
}

void CZUNA_ISO_Base::ClaimContinuations(const std::vector<std::pair<uint32_t, uint32_t>>& a_runs)
{
    // Areas in the reserved area lie in it already; those that share a block with another
    // area, or lie in a record's extent (a damaged image), are not claimed twice.
    for (const auto& [uFirst, uCount] : a_runs)
        for (uint64_t b = uFirst; b < static_cast<uint64_t>(uFirst) + uCount; ++b)
            if (b >= m_uReservedEnd && b < m_pLbaMap->GetTotal() &&
                !m_pLbaMap->IsUsed(static_cast<uint32_t>(b)) &&
                m_pLbaMap->MarkUsed(static_cast<int64_t>(b), 1))
                m_continuationRuns.push_back(static_cast<uint32_t>(b));
}

void CZUNA_ISO_Base::SettleReservedArea()
{
    if (m_pLbaMap == nullptr)
        return;
    uint32_t uEnd = m_uReservedEnd;
    std::vector<uint32_t> tables;
    std::vector<uint32_t> continuations;
    for (;;)
    {
        uint32_t uCount = 0;
        bool bUsed = false;
        if (!m_pLbaMap->RunAt(uEnd, uCount, bUsed))
            break;
        const bool bTable =
            bUsed && std::find(m_tableRuns.begin(), m_tableRuns.end(), uEnd) != m_tableRuns.end();
        const bool bContinuation =
            bUsed && std::find(m_continuationRuns.begin(), m_continuationRuns.end(), uEnd) !=
                         m_continuationRuns.end();
        if (bUsed && !bTable && !bContinuation)
            break;
        if (bTable)
            tables.push_back(uEnd);
        if (bContinuation)
            continuations.push_back(uEnd);
        uEnd += uCount;
    }
    if (uEnd == m_uReservedEnd)
        return;
    // The tables taken in lie in the reserved area now, as they would after a reopen.
    for (const uint32_t uTable : tables)
    {
        m_pLbaMap->ReleaseBlocks(uTable);
        m_tableRuns.erase(std::find(m_tableRuns.begin(), m_tableRuns.end(), uTable));
    }
    for (const uint32_t uArea : continuations)
    {
        m_pLbaMap->ReleaseBlocks(uArea);
        m_continuationRuns.erase(
            std::find(m_continuationRuns.begin(), m_continuationRuns.end(), uArea));
    }
    m_pLbaMap->ReleaseBlocks(0);
    m_pLbaMap->MarkUsed(0, uEnd);
    m_uReservedEnd = uEnd;
}

bool CZUNA_ISO_Base::ClearNewBlocks(int64_t a_nFrom, int64_t a_nTo, int64_t a_nKeepFrom,
                                    int64_t a_nKeepTo, int64_t a_nFileBlocks)
{
    // The image grows by extending the file, which reads back as zeros: a plain image needs
    // only the blocks the file held already written (it may hold more than the volume); raw
    // sectors need their frames. Blocks a write covers next are left to it.
    const int64_t nFileBytes = m_file.GetSize();
    const int64_t nNowBlocks = nFileBytes >= 0 ? BlocksFor(nFileBytes, m_nSectorSize) : a_nTo;
    if (a_nFileBlocks < 0)
        a_nFileBlocks = nNowBlocks;
    if (nNowBlocks < a_nTo)
    {
        // The journal records the old size before the file grows, so growth can be cut back.
        if (!m_file.CanWrite() || !GuardWrite(a_nFrom, a_nTo - a_nFrom))
            return false;
        // The disk space is taken now: a disk that runs full later would fail some other write.
        if (!m_file.Reserve(a_nTo * m_nSectorSize))
        {
            RaiseWriteFault(
                __FILE__, __LINE__, kEngMsgNoDiskRoom,
                {static_cast<long long>(a_nTo - nNowBlocks), m_file.GetLastErrorText()});
            return false;
        }
        NoteExtendedFrom(nFileBytes >= 0 ? nFileBytes / m_nSectorSize : a_nFrom);
    }
    int64_t nWriteTo = a_nTo;
    if (m_nMode == 0 && a_nFileBlocks < a_nTo)
    {
        nWriteTo = a_nFileBlocks > a_nFrom ? a_nFileBlocks : a_nFrom;
        // The blocks the extension made count as written for whoever follows progress.
        if (m_pCounter != nullptr && nNowBlocks < a_nTo)
            m_pCounter->m_uWritten.fetch_add(static_cast<uint64_t>(a_nTo - nWriteTo),
                                             std::memory_order_relaxed);
    }
    for (int64_t nLba = a_nFrom; nLba < nWriteTo;)
    {
        if (nLba >= a_nKeepFrom && nLba < a_nKeepTo)
        {
            nLba = a_nKeepTo;
            continue;
        }
        int64_t nEnd = nLba + kMaxSectorRun < nWriteTo ? nLba + kMaxSectorRun : nWriteTo;
        if (nLba < a_nKeepFrom && nEnd > a_nKeepFrom)
            nEnd = a_nKeepFrom;
        const int32_t nRun = static_cast<int32_t>(nEnd - nLba);
        uint8_t* pZero = ScratchBlocks(nRun);
        std::memset(pZero, 0, static_cast<size_t>(nRun) * kIsoBlockSize);
        if (!WriteSectors(pZero, static_cast<int32_t>(nLba), nRun))
            return false;
        nLba = nEnd;
    }
    return true;
}

bool CZUNA_ISO_Base::GrowVolume(int32_t a_nBlocks, bool a_bClear)
{
    if (a_nBlocks == 0)
        return true;
    if (a_nBlocks < 0 || !EnsureLbaMap())
        return false;
    const uint32_t uOld = m_pLbaMap->GetTotal();
    const int64_t nNew = static_cast<int64_t>(uOld) + a_nBlocks;
    if (nNew > kIsoMax32)
        return false;
    if (!ClearNewBlocks(uOld, nNew, a_bClear ? 0 : uOld, a_bClear ? 0 : nNew))
        return false;
    uint8_t pvd[kIsoBlockSize];
    std::memcpy(pvd, m_pvd, sizeof(pvd));
    IsoPutLe32(PvdView(pvd).m_VolumeSpaceLe, static_cast<uint32_t>(nNew));
    IsoPutBe32(PvdView(pvd).m_VolumeSpaceBe, static_cast<uint32_t>(nNew));
    if (!WriteSector(pvd, 16))
        return false;
    std::memcpy(m_pvd, pvd, sizeof(pvd));
    return BuildLbaMap(static_cast<uint32_t>(nNew));
}

// ---------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------

bool CZUNA_ISO_Base::CreateDirectory(const ISO_DirEnt& a_ParentDirEnt, const char* a_pszName)
{
    return WriteFile(nullptr, a_ParentDirEnt, a_pszName, nullptr, 96, 0, true, true);
}

// A write runs in steps: check the request, place the data (growing the image when no free
// run is large enough), write the data, write the record. The data goes to the disc before
// the record that points to it, and a step that fails leaves the block map as the disc has it.

// One write in progress: the request and what the steps decided.
struct CZUNA_ISO_Base::WritePlan
{
    ISO_DirEnt m_parent; // the directory as it is now (a full one grows)
    const char* m_pszName;
    CZUNA_IFile* m_pSource;
    int32_t m_nCount;
    int32_t m_nOffset;
    bool m_bResize;
    bool m_bDirectory;
    std::string m_strIdentifier{};      // the identifier a new record gets
    std::vector<uint8_t> m_systemUse{}; // and its system use area
    int32_t m_nNameLen = 0;
    int32_t m_nRecLen = 0;       // length of the record for the name
    int32_t m_nFound = -1;       // offset of the existing record in the parent, or -1
    int32_t m_nRecordOffset = 0; // where the record is, or a new one goes, in the parent
    int64_t m_nImageBytes = -1;  // size of the image file before the data is written
    ISO_DirEnt m_found{};        // the existing record as found
    IsoRecordFields m_fields{};  // the record's fields as they will be written
};

// Puts the block map back as the disc has it unless the write commits: the run the write took
// is released and the run the existing file held is claimed again.
class CZUNA_ISO_Base::MapRollback
{
public:
    explicit MapRollback(CZUNA_ISO_Base& a_owner) : m_owner(a_owner) {}
    ~MapRollback()
    {
        CZUNA_LbaMap* pMap = m_owner.m_pLbaMap; // growing the image replaces the map
        if (m_bCommitted || pMap == nullptr)
            return;
        if (m_nTaken >= 0)
            pMap->ReleaseBlocks(m_nTaken);
        if (m_nHeld >= 0 && m_uHeldBlocks > 0)
            pMap->MarkUsed(m_nHeld, m_uHeldBlocks);
    }
    MapRollback(const MapRollback&) = delete;
    MapRollback& operator=(const MapRollback&) = delete;

    void Released(int64_t a_nExtent, uint32_t a_uBlocks)
    {
        m_nHeld = a_nExtent;
        m_uHeldBlocks = a_uBlocks;
    }
    void Taken(int64_t a_nExtent) { m_nTaken = a_nExtent; }
    // The map was rebuilt from the disc: it holds nothing of this write any more.
    void Rebuilt()
    {
        m_nTaken = -1;
        m_nHeld = -1;
        m_uHeldBlocks = 0;
    }
    void Commit() { m_bCommitted = true; }

private:
    CZUNA_ISO_Base& m_owner;
    int64_t m_nTaken = -1; // run this write took
    int64_t m_nHeld = -1;  // run the existing file held
    uint32_t m_uHeldBlocks = 0;
    bool m_bCommitted = false;
};

bool CZUNA_ISO_Base::WriteFile(const uint8_t* a_pDate, const ISO_DirEnt& a_ParentDirEnt,
                               const char* a_pszName, CZUNA_IFile* a_pSource, int32_t a_nCount,
                               int32_t a_nOffset, bool a_bResize, bool a_bDirectory)
{
    WritePlan plan{a_ParentDirEnt, a_pszName, a_pSource,   a_nCount,
                   a_nOffset,      a_bResize, a_bDirectory};
    if (!EnsureLbaMap() || !CheckWrite(plan))
        return false;
    FindWriteTarget(plan);
    if (plan.m_nFound >= 0 && a_bDirectory && DirEntIsDir(plan.m_found))
        return true; // the directory is there already

    MapRollback rollback(*this);
    if (!(plan.m_nFound >= 0 ? PlaceExisting(plan, rollback) : PlaceNew(plan, rollback)))
        return false;
    if (a_pDate != nullptr)
        std::memcpy(plan.m_fields.m_Date, a_pDate, sizeof(plan.m_fields.m_Date));
    else
        NowAsRecordingDate(plan.m_fields.m_Date);
    if (!(a_bDirectory ? WriteNewDirectoryBlock(plan) : WriteData(plan)) || !WriteRecord(plan))
        return false;
    rollback.Commit();
    // A file that moved away from the start of the free space leaves it to the reserved area.
    SettleReservedArea();
    if (!a_bDirectory)
        return true;
    // The path tables list the new directory too.
    NoteDirectory(static_cast<uint32_t>(DirEntExtent(plan.m_parent)), plan.m_strIdentifier,
                  plan.m_fields.m_uExtent);
    return WritePathTables();
}

bool CZUNA_ISO_Base::CheckWrite(WritePlan& a_plan)
{
    const size_t nNameLen = a_plan.m_pszName ? std::strlen(a_plan.m_pszName) : 0;
    if (m_pLbaMap == nullptr || !CheckDirectory(a_plan.m_parent) || nNameLen < 1 ||
        nNameLen > 120 || a_plan.m_nCount < 0 || a_plan.m_nOffset < 0 ||
        static_cast<int64_t>(a_plan.m_nCount) + a_plan.m_nOffset > kIsoMax32 ||
        (!a_plan.m_bDirectory && a_plan.m_nCount > 0 && a_plan.m_pSource == nullptr))
    {
        ZUNA_RAISE(kEngMsgBadArgument);
        return false;
    }
    a_plan.m_strIdentifier = a_plan.m_pszName;
    a_plan.m_nNameLen = static_cast<int32_t>(nNameLen);
    a_plan.m_nRecLen = IsoXaRecordLength(a_plan.m_nNameLen);
    if (a_plan.m_nRecLen > kIsoMaxRecordLength)
    {
        ZUNA_RAISE(kEngMsgWriteNameTooLong);
        return false;
    }
    return true;
}

void CZUNA_ISO_Base::FindWriteTarget(WritePlan& a_plan)
{
    // A missing name is not a failure here; keep whatever text was pending before.
    const CZUNA_ErrorText strPending = m_strLastError;
    a_plan.m_nFound = FindEntry(a_plan.m_parent, a_plan.m_pszName, a_plan.m_found);
    if (a_plan.m_nFound < 0)
        m_strLastError = strPending;
}

bool CZUNA_ISO_Base::PlaceExisting(WritePlan& a_plan, MapRollback& a_rollback)
{
    const ISO_DirEnt& rec = a_plan.m_found;
    if (DirEntIsDir(rec))
    {
        ZUNA_RAISE(kEngMsgIsDirectory);
        return false;
    }
    if (a_plan.m_bDirectory)
    {
        ZUNA_RAISE(kEngMsgFileInTheWay);
        return false;
    }
    // The record keeps its identifier as it stands (with its version, if it has one).
    if (rec.m_uLength < IsoXaRecordLength(rec.m_uNameLength) ||
        !CarriesXaRecord(a_plan.m_parent, a_plan.m_nFound))
    {
        ZUNA_RAISE(kEngMsgWriteRecordLength);
        return false;
    }
    const int64_t nWanted = static_cast<int64_t>(a_plan.m_nCount) + a_plan.m_nOffset;
    const int64_t nOldSize = DirEntSizeU(rec);
    const int64_t nNewSize = a_plan.m_bResize ? nWanted : (nOldSize > nWanted ? nOldSize : nWanted);
    const uint32_t k0 = Blocks32(nOldSize);
    const uint32_t k1 = Blocks32(nNewSize);
    const int32_t nExtent = DirEntExtent(rec);
    a_plan.m_fields = IsoRecordFieldsOf(rec);
    if (k1 != k0)
    {
        int64_t nPlaced = -1;
        if (k0 > 0)
        {
            if (!m_pLbaMap->ReleaseBlocks(nExtent))
            {
                ZUNA_RAISE(kEngMsgReleaseBlocks);
                return false;
            }
            a_rollback.Released(nExtent, k0);
            if (k1 > 0 && m_pLbaMap->MarkUsed(nExtent, k1))
                nPlaced = nExtent;
        }
        if (k1 > 0 && nPlaced < 0)
        {
            // The file has to move. Written at an offset, its old bytes would have to move
            // with it: refuse before anything, the image above all, has changed.
            if (a_plan.m_nOffset != 0)
            {
                ZUNA_RAISE(kEngMsgMoveNeedsOffsetZero);
                return false;
            }
            // The data written next covers every block of the new run.
            nPlaced = AllocateGrowing(k1, k0 > 0 ? nExtent : -1, k0, a_rollback, k1);
            if (nPlaced < 0)
                return false;
        }
        if (k1 > 0)
        {
            a_rollback.Taken(nPlaced);
            a_plan.m_fields.m_uExtent = static_cast<uint32_t>(nPlaced);
        }
    }
    a_plan.m_fields.m_uSize = static_cast<uint32_t>(nNewSize);
    a_plan.m_nRecordOffset = a_plan.m_nFound;
    return true;
}

bool CZUNA_ISO_Base::PlaceNew(WritePlan& a_plan, MapRollback& a_rollback)
{
    if (!a_plan.m_bResize)
    {
        ZUNA_RAISE(kEngMsgNotFound);
        return false;
    }
    if (a_plan.m_nOffset != 0)
    {
        ZUNA_RAISE(kEngMsgNewFileOffset);
        return false;
    }
    const uint32_t uBlocks =
        a_plan.m_bDirectory ? 1 : (a_plan.m_nCount == 0 ? 1 : Blocks32(a_plan.m_nCount));
    // A new file follows the files beside it: where they carry ";1", so does it.
    if (!a_plan.m_bDirectory && !IsoHasVersion(a_plan.m_strIdentifier) &&
        m_dirs.FilesCarryVersions(a_plan.m_parent))
    {
        a_plan.m_strIdentifier = IsoVersionedName(a_plan.m_strIdentifier);
        a_plan.m_nNameLen = static_cast<int32_t>(a_plan.m_strIdentifier.size());
        a_plan.m_nRecLen = IsoXaRecordLength(a_plan.m_nNameLen);
    }
    PlanSystemUse(a_plan);
    // The record goes at its place in the directory, the records after it shift; a directory
    // too full for them grows first.
    int32_t nAt = 0;
    uint32_t uDirBlocks = 0;
    if (!m_dirs.FindRoomFor(a_plan.m_parent, a_plan.m_strIdentifier, a_plan.m_nRecLen, nAt,
                            uDirBlocks))
        return false;
    if (uDirBlocks > DirEntSizeU(a_plan.m_parent) / kIsoBlockSize &&
        !GrowDirectory(a_plan.m_parent, uDirBlocks))
        return false;
    // A directory's block, and each block of a file's data, is written in full next.
    const uint32_t uCovered =
        a_plan.m_bDirectory ? 1 : (a_plan.m_nCount == 0 ? 0 : Blocks32(a_plan.m_nCount));
    // A directory goes after its parent, as readers that read the image in one pass want it.
    const int64_t nFrom = a_plan.m_bDirectory ? DirEntExtent(a_plan.m_parent) : 0;
    const int64_t nPlaced = AllocateGrowing(uBlocks, -1, 0, a_rollback, uCovered, nFrom);
    if (nPlaced < 0)
        return false;
    a_rollback.Taken(nPlaced);
    a_plan.m_nRecordOffset = nAt; // the block the record goes into is journaled with the data

    IsoRecordFields& fields = a_plan.m_fields;
    fields = IsoRecordFields{};
    fields.m_uExtent = static_cast<uint32_t>(nPlaced);
    fields.m_uSize = a_plan.m_bDirectory ? kIsoBlockSize : static_cast<uint32_t>(a_plan.m_nCount);
    fields.m_uFlags = a_plan.m_bDirectory ? kIsoFlagDirectory : 0;
    return true;
}

int64_t CZUNA_ISO_Base::AllocateGrowing(uint32_t a_uBlocks, int64_t a_nHeld, uint32_t a_uHeldBlocks,
                                        MapRollback& a_rollback, uint32_t a_uCovered,
                                        int64_t a_nFrom)
{
    const uint32_t uFrom = static_cast<uint32_t>(a_nFrom > 0 ? a_nFrom : 0);
    int64_t nPlaced = m_pLbaMap->AllocateBlocksFrom(uFrom, a_uBlocks);
    if (nPlaced >= 0)
        return nPlaced;
    // The new blocks are cleared once the run is known, all but those the caller covers.
    const int64_t nOld = m_pLbaMap->GetTotal();
    const int64_t nFileBytes = m_file.GetSize();
    const int64_t nFileBlocks = nFileBytes >= 0 ? BlocksFor(nFileBytes, m_nSectorSize)
                                                : nOld + static_cast<int64_t>(a_uBlocks);
    if (a_uBlocks > static_cast<uint32_t>(INT32_MAX) ||
        !GrowVolume(static_cast<int32_t>(a_uBlocks), false))
    {
        ZUNA_RAISE(kEngMsgGrowImage);
        return -1;
    }
    // The map was rebuilt from the disc, where the existing file still holds its blocks.
    a_rollback.Rebuilt();
    if (a_nHeld >= 0)
    {
        if (!m_pLbaMap->ReleaseBlocks(a_nHeld))
        {
            ZUNA_RAISE(kEngMsgReleaseAfterGrowth);
            return -1;
        }
        a_rollback.Released(a_nHeld, a_uHeldBlocks);
    }
    nPlaced = m_pLbaMap->AllocateBlocksFrom(uFrom, a_uBlocks);
    if (nPlaced < 0)
    {
        ZUNA_RAISE(kEngMsgAllocateAfterGrowth);
        return -1;
    }
    const int64_t nCovered = a_uCovered < a_uBlocks ? a_uCovered : a_uBlocks;
    if (!ClearNewBlocks(nOld, nOld + a_uBlocks, nPlaced, nPlaced + nCovered, nFileBlocks))
        return -1;
    return nPlaced;
}

void CZUNA_ISO_Base::PlanSystemUse(WritePlan& a_plan) const
{
    // On a Rock Ridge volume the record carries the name readers of it show (the identifier
    // without its version) and attributes, as the records beside it do; a name too long for
    // both in one record keeps the CD-XA record alone, which such readers show as the
    // identifier.
    a_plan.m_systemUse = IsoSystemUseFor(a_plan.m_bDirectory, m_bRockRidge, m_bRrEntries,
                                         IsoPlainName(a_plan.m_strIdentifier));
    a_plan.m_nRecLen =
        IsoRecordLength(a_plan.m_nNameLen, static_cast<int32_t>(a_plan.m_systemUse.size()));
    if (a_plan.m_nRecLen > kIsoMaxRecordLength)
    {
        a_plan.m_systemUse = IsoSystemUseFor(a_plan.m_bDirectory, false, false, {});
        a_plan.m_nRecLen = IsoXaRecordLength(a_plan.m_nNameLen);
    }
}

bool CZUNA_ISO_Base::WriteNewDirectoryBlock(const WritePlan& a_plan)
{
    // "." is the new record with its recording date, ".." the parent's record; the rest stays
    // zero.
    uint8_t block[kIsoBlockSize] = {};
    const IsoRecordFields self = a_plan.m_fields;
    const std::vector<uint8_t> use = IsoSystemUseFor(true, m_bRockRidge, m_bRrEntries, {});
    const int32_t nDot = EncodeDirRecord(self, kIsoDotIdentifier, use, block);
    EncodeDirRecord(IsoRecordFieldsOf(a_plan.m_parent), kIsoDotDotIdentifier, use,
                    std::span<uint8_t>(block).subspan(static_cast<size_t>(nDot)));
    return WriteSector(block, static_cast<int32_t>(a_plan.m_fields.m_uExtent));
}

bool CZUNA_ISO_Base::WriteData(WritePlan& a_plan)
{
    a_plan.m_nImageBytes = m_file.GetSize();
    const int64_t nExtent = a_plan.m_fields.m_uExtent;
    int64_t nPos = a_plan.m_nOffset;
    int32_t nLeft = a_plan.m_nCount;
    // The old content of the whole range goes to the journal in one batch, with the directory
    // block that the record is written into next: one flush of the journal for both.
    const int64_t nRecordLba = static_cast<int64_t>(DirEntExtent(a_plan.m_parent)) +
                               a_plan.m_nRecordOffset / kIsoBlockSize;
    if (nLeft > 0 && !ProtectBlocks(nExtent + nPos / kIsoBlockSize,
                                    BlocksFor(nPos % kIsoBlockSize + nLeft), nRecordLba))
        return false;
    while (nLeft > 0)
    {
        const int64_t nLba = nExtent + nPos / kIsoBlockSize;
        if (nLba > kIsoMax32)
            return false;
        // Whole blocks move in runs, the first and last partial blocks one by one.
        const int32_t nDone =
            (nPos % kIsoBlockSize == 0 && nLeft >= 2 * kIsoBlockSize)
                ? WriteWholeBlocks(a_plan, nLba, nLeft)
                : WritePartOfBlock(a_plan, nLba, static_cast<int32_t>(nPos % kIsoBlockSize), nLeft);
        if (nDone < 0)
            return false;
        nPos += nDone;
        nLeft -= nDone;
    }
    return true;
}

int32_t CZUNA_ISO_Base::WriteWholeBlocks(const WritePlan& a_plan, int64_t a_nLba, int32_t a_nLeft)
{
    const int32_t nWhole = a_nLeft / kIsoBlockSize;
    int32_t nRun = nWhole < kMaxSectorRun ? nWhole : kMaxSectorRun;
    if (a_nLba + nRun - 1 > kIsoMax32)
        nRun = static_cast<int32_t>(kIsoMax32 - a_nLba + 1);
    uint8_t* pRun = ScratchBlocks(nRun);
    const uint32_t uWant = static_cast<uint32_t>(nRun) * kIsoBlockSize;
    const uint32_t uGot = a_plan.m_pSource->Read(pRun, uWant);
    // A short source still gets its whole blocks written.
    const int32_t nFull = static_cast<int32_t>(uGot / kIsoBlockSize);
    if (nFull > 0 && !WriteSectors(pRun, static_cast<int32_t>(a_nLba), nFull))
        return -1;
    if (uGot != uWant)
    {
        ZUNA_RAISE(kEngMsgReadSource);
        return -1;
    }
    return static_cast<int32_t>(uWant);
}

int32_t CZUNA_ISO_Base::WritePartOfBlock(const WritePlan& a_plan, int64_t a_nLba, int32_t a_nAt,
                                         int32_t a_nLeft)
{
    const int32_t k = kIsoBlockSize - a_nAt < a_nLeft ? kIsoBlockSize - a_nAt : a_nLeft;
    uint8_t block[kIsoBlockSize];
    if (k < kIsoBlockSize && !ReadSector(static_cast<int32_t>(a_nLba), block))
    {
        // A block past the end of the image file has nothing to keep.
        if (a_plan.m_nImageBytes < 0 || a_nLba * m_nSectorSize < a_plan.m_nImageBytes)
            return -1;
        std::memset(block, 0, sizeof(block));
    }
    if (a_plan.m_pSource->Read(block + a_nAt, static_cast<uint32_t>(k)) != static_cast<uint32_t>(k))
    {
        ZUNA_RAISE(kEngMsgReadSource);
        return -1;
    }
    if (!WriteSector(block, static_cast<int32_t>(a_nLba)))
        return -1;
    return k;
}

bool CZUNA_ISO_Base::WriteRecord(const WritePlan& a_plan)
{
    if (a_plan.m_nFound < 0)
    {
        uint8_t record[256];
        return EncodeDirRecord(a_plan.m_fields, a_plan.m_strIdentifier, a_plan.m_systemUse,
                               record) == a_plan.m_nRecLen &&
               m_dirs.InsertRecord(a_plan.m_parent, record);
    }
    const int64_t nDirLba = static_cast<int64_t>(DirEntExtent(a_plan.m_parent)) +
                            a_plan.m_nRecordOffset / kIsoBlockSize;
    const int32_t nAt = a_plan.m_nRecordOffset % kIsoBlockSize;
    uint8_t block[kIsoBlockSize];
    if (nDirLba > kIsoMax32 || !ReadSector(static_cast<int32_t>(nDirLba), block))
        return false;
    // A rewritten record keeps its identifier as stored and its system use area.
    const std::span<uint8_t> at = std::span<uint8_t>(block).subspan(static_cast<size_t>(nAt));
    uint8_t old[256];
    const size_t nOld = at.size() < sizeof(old) ? at.size() : sizeof(old);
    std::memcpy(old, at.data(), nOld);
    IsoRecordView view;
    if (!DecodeDirRecord(std::span<const uint8_t>(old, nOld), view) ||
        EncodeDirRecord(a_plan.m_fields, view.m_identifier, view.m_systemUse, at) !=
            a_plan.m_found.m_uLength)
        return false;
    return WriteSector(block, static_cast<int32_t>(nDirLba));
}

bool CZUNA_ISO_Base::OffsetWriteFits(const ISO_DirEnt& a_rec, int32_t a_nOffset, int64_t a_nCount)
{
    const int64_t nWanted = a_nCount + a_nOffset;
    if (a_nOffset < 0 || a_nCount < 0 || nWanted > kIsoMax32 || !EnsureLbaMap())
    {
        ZUNA_RAISE(kEngMsgBadArgument);
        return false;
    }
    const uint32_t k0 = Blocks32(DirEntSizeU(a_rec));
    const uint32_t k1 = Blocks32(nWanted);
    if (a_nOffset == 0 || DirEntIsDir(a_rec) || k1 <= k0)
        return true; // WriteFile itself says what is wrong with a directory
    // The same rule as PlaceExisting: the file keeps its extent only when the blocks after
    // its own are free up to the new end.
    const int64_t nExtent = DirEntExtent(a_rec);
    bool bFree = k0 > 0 && nExtent + k1 <= static_cast<int64_t>(m_pLbaMap->GetTotal());
    for (int64_t nLba = nExtent + k0; bFree && nLba < nExtent + k1; ++nLba)
        bFree = !m_pLbaMap->IsUsed(static_cast<uint32_t>(nLba));
    if (!bFree)
        ZUNA_RAISE(kEngMsgMoveNeedsOffsetZero);
    return bFree;
}
