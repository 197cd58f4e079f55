#include "operations/iso_volume_check.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"

#include <set>
#include <utility>

namespace
{
constexpr int32_t kFirstEntryOffset = 48;    // after the directory's own and its parent's entries
constexpr size_t kMaxDirectories = 1u << 20; // a damaged tree cannot keep the walk going

int64_t BlocksFor(uint32_t a_uBytes)
{
    return (static_cast<int64_t>(a_uBytes) + kIsoBlockSize - 1) / kIsoBlockSize;
}

// A fault when the record's extent does not lie within the file's sectors.
void CheckExtent(const ISO_DirEnt& a_rec, const std::string& a_strPath, int64_t a_nFileSectors,
                 std::vector<VolumeFault>& a_faults)
{
    const int64_t nBlocks = BlocksFor(DirEntSizeU(a_rec));
    const int64_t nFirst = static_cast<int64_t>(IsoGetLe32(a_rec.m_ExtentLe));
    if (nBlocks > 0 && nFirst + nBlocks > a_nFileSectors)
        a_faults.push_back({VolumeFault::Kind::ExtentPastEnd, a_strPath, nFirst, nFirst + nBlocks});
}
} // namespace

std::vector<VolumeFault> CheckVolume(CIsoOperations& a_ops)
{
    std::vector<VolumeFault> faults;
    CZUNA_ISO_Interface* pEngine = IsoEngineAccess::Engine(a_ops);
    if (pEngine == nullptr || !pEngine->IsImageOpen())
        return faults;
    const int64_t nFileBytes = pEngine->m_file.GetSize();
    const int64_t nSectorSize = pEngine->m_nSectorSize;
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
    const ISO_DirEnt root = pEngine->RootDirEnt();
    CheckExtent(root, "/", nFileSectors, faults);
    std::vector<std::pair<std::string, ISO_DirEnt>> pending = {{std::string(), root}};
    std::set<int64_t> seen = {DirEntExtent(root)};
    while (!pending.empty())
    {
        const auto [strDir, dir] = pending.back();
        pending.pop_back();
        std::vector<std::pair<std::string, ISO_DirEnt>> subdirs;
        int32_t nOffset = kFirstEntryOffset;
        for (;;)
        {
            ISO_DirEnt rec;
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
            CheckExtent(rec, strPath, nFileSectors, faults);
            if (DirEntIsDir(rec) && seen.size() < kMaxDirectories &&
                seen.insert(DirEntExtent(rec)).second)
                subdirs.emplace_back(strPath, rec);
        }
        // Pushed in reverse, so the walk meets directories in listing order.
        pending.insert(pending.end(), subdirs.rbegin(), subdirs.rend());
    }
    pEngine->m_strLastError.Clear(); // the faults say what went wrong
    return faults;
}
