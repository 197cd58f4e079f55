#include "operations/iso_volume_check.h"

#include "Common/iso/iso_names.h"
#include "Common/iso/iso_path_record.h"
#include "Common/iso/zuna_iso_interface.h"
#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"
#include "storage/zuna_blocks.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

namespace
{
constexpr int32_t kFirstEntryOffset =
    48; // the parent's entry where the directory's own is unreadable
constexpr size_t kMaxDirectories = 1u << 20; // a damaged tree cannot keep the walk going

// A directory the walk has yet to read: its path, its record, its place in the path tables.
struct PendingDir
{
    std::string m_strPath;
    IsoDirRecord m_rec;
    int32_t m_nIndex;
};

// A fault when the record's extent does not lie within the file's sectors.
void CheckExtent(const ISO_DirEnt& a_rec, const std::string& a_strPath, int64_t a_nFileSectors,
                 std::vector<VolumeFault>& a_faults)
{
    const int64_t nBlocks = BlocksFor<int64_t>(DirEntSizeU(a_rec));
    const int64_t nFirst = static_cast<int64_t>(IsoGetLe32(a_rec.m_ExtentLe));
    if (nBlocks > 0 && nFirst + nBlocks > a_nFileSectors)
        a_faults.push_back({VolumeFault::Kind::ExtentPastEnd, a_strPath, nFirst, nFirst + nBlocks});
}

constexpr uint8_t kMultiExtent = 0x80; // the file goes on in the next record of the same name

// The records of one directory, in the order they are met: one record per name (a file in
// several extents aside) and ISO 9660 order, as readers that look names up by halving expect.
class CDirectoryNames
{
public:
    CDirectoryNames(const std::string& a_strDir, std::vector<VolumeFault>& a_faults)
        : m_strDir(a_strDir.empty() ? "/" : a_strDir), m_faults(a_faults)
    {
    }
    void Add(const std::string& a_strId, uint8_t a_uFlags)
    {
        const bool bGoesOn =
            m_bHavePrevious && a_strId == m_strPrevious && (m_uPreviousFlags & kMultiExtent) != 0;
        if (!bGoesOn)
        {
            std::string strKey(IsoPlainName(a_strId));
            std::transform(strKey.begin(), strKey.end(), strKey.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            if (!m_names.insert(strKey).second)
            {
                VolumeFault fault{VolumeFault::Kind::DuplicateName, m_strDir};
                fault.m_strName = std::string(IsoPlainName(a_strId));
                m_faults.push_back(fault);
            }
            else if (m_bHavePrevious && !IsoIdentifierBefore(m_strPrevious, a_strId))
            {
                VolumeFault fault{VolumeFault::Kind::RecordOrder, m_strDir};
                fault.m_strName = m_strPrevious;
                fault.m_strOther = a_strId;
                m_faults.push_back(fault);
            }
        }
        m_strPrevious = a_strId;
        m_uPreviousFlags = a_uFlags;
        m_bHavePrevious = true;
    }

private:
    std::string m_strDir;
    std::vector<VolumeFault>& m_faults;
    std::set<std::string> m_names;
    std::string m_strPrevious;
    uint8_t m_uPreviousFlags = 0;
    bool m_bHavePrevious = false;
};

// --- path tables ------------------------------------------------------------------------

// More than any table of 65,535 directories needs: a size field beyond it is not read whole.
constexpr uint32_t kMaxPathTableBytes = 65535u * 40u;

struct CParsedTable
{
    std::vector<VolumePathRecord> m_records;
    int64_t m_nDamagedAt = 0; // record number (from 1) that runs past the size; 0: none
};

CParsedTable ParsePathTable(const uint8_t* a_pData, size_t a_uSize, bool a_bBigEndian)
{
    CParsedTable table;
    size_t uAt = 0;
    while (uAt < a_uSize)
    {
        IsoPathEntry entry;
        if (!IsoReadPathRecord(a_pData, a_uSize, a_bBigEndian, uAt, entry))
        {
            table.m_nDamagedAt = static_cast<int64_t>(table.m_records.size()) + 1;
            break;
        }
        VolumePathRecord rec;
        rec.m_bPresent = true;
        rec.m_uExtent = entry.m_uExtent;
        rec.m_uParent = entry.m_uParent;
        rec.m_strId = std::move(entry.m_strId);
        table.m_records.push_back(rec);
    }
    return table;
}

bool SameRecord(const VolumePathRecord& a_a, const VolumePathRecord& a_b)
{
    return a_a.m_strId == a_b.m_strId && a_a.m_uExtent == a_b.m_uExtent &&
           a_a.m_uParent == a_b.m_uParent;
}

// The four tables (the copies when the descriptor names them) against the tables the tree
// calls for: the same directories with the same blocks and parents, in the same order.
void CheckPathTables(CZUNA_ISO_Interface& a_engine, const std::vector<IsoPathDir>& a_dirs,
                     int64_t a_nFileSectors, std::vector<VolumeFault>& a_faults)
{
    std::vector<uint8_t> expected[2];
    IsoBuildPathTables(a_dirs, expected[0], expected[1]);
    const ISO_PrimaryDescriptor& pvd = a_engine.Pvd();
    const uint32_t uStated = IsoGetLe32(pvd.m_PathTableSizeLe);
    if (uStated != expected[0].size())
        a_faults.push_back({VolumeFault::Kind::PathTableSize, std::string(), uStated,
                            static_cast<int64_t>(expected[0].size())});
    const uint32_t uBytes = std::min(uStated, kMaxPathTableBytes);
    const int64_t nBlocks = BlocksFor<int64_t>(uBytes);
    const uint8_t* fields[4] = {pvd.m_PathTableL, pvd.m_PathTableLCopy, pvd.m_PathTableM,
                                pvd.m_PathTableMCopy};
    for (int nTable = 0; nTable < 4; ++nTable)
    {
        const bool bBig = nTable >= 2;
        const int64_t nBlock = bBig ? IsoGetBe32(fields[nTable]) : IsoGetLe32(fields[nTable]);
        if ((nTable == 1 || nTable == 3) && nBlock == 0)
            continue; // no copy
        VolumeFault fault{VolumeFault::Kind::PathTableBlock, std::string(), nBlock};
        fault.m_nTable = nTable;
        std::vector<uint8_t> data(static_cast<size_t>(nBlocks) * kIsoBlockSize);
        bool bRead = nBlock + nBlocks <= a_nFileSectors;
        for (int64_t n = 0; bRead && n < nBlocks; ++n)
            bRead = a_engine.ReadSector(static_cast<int32_t>(nBlock + n),
                                        data.data() + n * kIsoBlockSize);
        if (!bRead)
        {
            a_faults.push_back(fault);
            continue;
        }
        const CParsedTable found = ParsePathTable(data.data(), uBytes, bBig);
        const CParsedTable wanted =
            ParsePathTable(expected[bBig ? 1 : 0].data(), expected[bBig ? 1 : 0].size(), bBig);
        const size_t uCount = std::max(found.m_records.size(), wanted.m_records.size());
        for (size_t k = 0; k < uCount; ++k)
        {
            const bool bFound = k < found.m_records.size();
            if (!bFound && found.m_nDamagedAt != 0)
                break; // reported as damaged below
            const VolumePathRecord none;
            fault.m_found = bFound ? found.m_records[k] : none;
            fault.m_expected = k < wanted.m_records.size() ? wanted.m_records[k] : none;
            if (!SameRecord(fault.m_found, fault.m_expected) ||
                fault.m_found.m_bPresent != fault.m_expected.m_bPresent)
            {
                fault.m_kind = VolumeFault::Kind::PathTableRecord;
                fault.m_nEnd = static_cast<int64_t>(k) + 1;
                a_faults.push_back(fault);
                break;
            }
        }
        if (fault.m_kind != VolumeFault::Kind::PathTableRecord && found.m_nDamagedAt != 0)
        {
            fault.m_kind = VolumeFault::Kind::PathTableDamaged;
            fault.m_nEnd = found.m_nDamagedAt;
            a_faults.push_back(fault);
        }
    }
    a_engine.ClearLastError();
}
} // namespace

std::vector<VolumeFault> CheckVolume(CIsoOperations& a_ops)
{
    std::vector<VolumeFault> faults;
    CZUNA_ISO_Interface* pEngine = IsoEngineAccess::Engine(a_ops);
    if (pEngine == nullptr || !pEngine->IsImageOpen())
        return faults;
    const int64_t nFileBytes = pEngine->ImageFile().GetSize();
    const int64_t nSectorSize = pEngine->SectorSize();
    if (nFileBytes < 0 || nSectorSize <= 0)
        return faults;
    const int64_t nFileSectors = nFileBytes / nSectorSize;
    const int64_t nVolumeSectors = pEngine->GetVolumeSpaceSize();
    if (nFileSectors < nVolumeSectors)
        faults.push_back(
            {VolumeFault::Kind::ShortFile, std::string(), nFileSectors, nVolumeSectors});
    if (nFileBytes % nSectorSize != 0)
        faults.push_back(
            {VolumeFault::Kind::PartialSector, std::string(), nFileBytes % nSectorSize, 0});

    // The tree, depth first; a directory met again (a loop in a damaged tree) is not entered.
    const IsoDirRecord root = pEngine->RootDirEnt();
    CheckExtent(root, "/", nFileSectors, faults);
    // Every directory met, as the path tables should list it.
    std::vector<IsoPathDir> dirs = {{std::string(), static_cast<uint32_t>(DirEntExtent(root)), 0}};
    std::vector<PendingDir> pending = {{std::string(), root, 0}};
    std::set<int64_t> seen = {DirEntExtent(root)};
    while (!pending.empty())
    {
        const auto [strDir, dir, nIndex] = pending.back();
        pending.pop_back();
        std::vector<PendingDir> subdirs;
        CDirectoryNames names(strDir, faults);
        const int32_t nParentAt = pEngine->ParentEntryOffset(dir);
        int32_t nOffset = nParentAt >= 0 ? nParentAt : kFirstEntryOffset;
        for (;;)
        {
            IsoDirRecord rec;
            char szName[260];
            const int32_t nNext = pEngine->ReadDirEntry(dir, nOffset, true, rec, szName);
            if (nNext < 0)
            {
                faults.push_back(
                    {VolumeFault::Kind::Unreadable, strDir.empty() ? "/" : strDir, 0, 0});
                break;
            }
            if (rec.m_uLength == 0)
                break;
            nOffset = nNext;
            const std::string strPath = strDir + "/" + szName;
            names.Add(szName, rec.m_uFlags);
            CheckExtent(rec, strPath, nFileSectors, faults);
            if (DirEntIsDir(rec) && seen.size() < kMaxDirectories &&
                seen.insert(DirEntExtent(rec)).second)
            {
                dirs.push_back({szName, static_cast<uint32_t>(DirEntExtent(rec)), nIndex});
                subdirs.push_back({strPath, rec, static_cast<int32_t>(dirs.size() - 1)});
            }
        }
        // Pushed in reverse, so the walk meets directories in listing order.
        pending.insert(pending.end(), subdirs.rbegin(), subdirs.rend());
    }
    CheckPathTables(*pEngine, dirs, nFileSectors, faults);
    pEngine->ClearLastError(); // the faults say what went wrong
    return faults;
}
