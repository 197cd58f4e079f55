// Removing and renaming what a directory holds: a record taken out (with everything below a
// directory's, whose blocks go back to the block map) or given another identifier at its place
// in ISO 9660 order, and the path tables kept listing the directories as they are.
#include "Common/iso/iso_names.h"
#include "Common/iso/zuna_iso_base.h"
#include "storage/zuna_blocks.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace
{
// The system use area of a renamed record: its entries as they were, the alternate name
// entries ("NM") replaced by one that holds a_name, where the first stood (else at the end),
// when the record had one or a_bAddName. Padded to an even record length.
std::vector<uint8_t> RenamedSystemUse(std::span<const uint8_t> a_area, std::string_view a_name,
                                      bool a_bAddName, size_t a_uIdLength)
{
    std::vector<uint8_t> area;
    bool bNamed = false;
    const auto PutName = [&]
    {
        area.push_back('N');
        area.push_back('M');
        area.push_back(static_cast<uint8_t>(5 + a_name.size()));
        area.push_back(1); // version
        area.push_back(0); // flags: the name is whole
        area.insert(area.end(), a_name.begin(), a_name.end());
        bNamed = true;
    };
    IsoWalkSystemUse(a_area,
                     [&](const IsoSystemUseEntry& a_entry)
                     {
                         if (a_entry.m_signature == "NM")
                         {
                             if (!bNamed && !a_name.empty())
                                 PutName();
                             return true;
                         }
                         area.insert(area.end(), a_entry.m_bytes.begin(), a_entry.m_bytes.end());
                         return true;
                     });
    if (!bNamed && a_bAddName && !a_name.empty())
        PutName();
    if ((IsoRecordLength(static_cast<int32_t>(a_uIdLength), static_cast<int32_t>(area.size())) &
         1) != 0)
        area.push_back(0);
    return area;
}

bool HoldsNameEntry(std::span<const uint8_t> a_area)
{
    IsoSystemUseEntry entry;
    return IsoFindSystemUseEntry(a_area, "NM", entry);
}
} // namespace

bool CZUNA_ISO_Base::CollectTree(const ISO_DirEnt& a_rec, std::vector<uint32_t>& a_runs,
                                 std::vector<uint32_t>& a_dirs)
{
    std::set<uint32_t> seen;
    std::vector<ISO_DirEnt> pending{a_rec};
    while (!pending.empty())
    {
        const ISO_DirEnt rec = pending.back();
        pending.pop_back();
        const auto uBlocks = static_cast<uint32_t>(BlocksFor(DirEntSizeU(rec)));
        const uint32_t uExtent = static_cast<uint32_t>(DirEntExtent(rec));
        if (uBlocks > 0)
        {
            // Every run the map holds is one record's: a run named twice, or one the map does
            // not hold as that record's, is no tree this engine can take apart.
            uint32_t uCount = 0;
            bool bUsed = false;
            if (!seen.insert(uExtent).second || !m_pLbaMap->RunAt(uExtent, uCount, bUsed) ||
                !bUsed || uCount != uBlocks)
            {
                ZUNA_RAISE(kEngMsgReleaseBlocks);
                return false;
            }
            a_runs.push_back(uExtent);
        }
        if (!DirEntIsDir(rec))
            continue;
        if (!CheckDirectory(rec))
            return false;
        a_dirs.push_back(uExtent);
        char szName[256];
        ISO_DirEnt child;
        const int32_t nParentAt = ParentEntryOffset(rec);
        int32_t nOffset = nParentAt < 0 ? -1 : ReadDirEntry(rec, nParentAt, true, child, szName);
        for (; nOffset >= 0 && child.m_uLength != 0;
             nOffset = m_dirs.NextDirEntry(rec, nOffset, child, szName))
            pending.push_back(child);
        if (nOffset < 0)
            return false;
    }
    return true;
}

void CZUNA_ISO_Base::ForgetDirectories(const std::vector<uint32_t>& a_extents)
{
    const std::set<uint32_t> gone(a_extents.begin(), a_extents.end());
    std::vector<int32_t> newIndex(m_pathDirs.size(), 0);
    std::vector<PathDir> kept;
    for (size_t i = 0; i < m_pathDirs.size(); ++i)
    {
        // The root stays, whatever its extent.
        if (i > 0 && gone.count(m_pathDirs[i].m_uExtent) != 0)
            continue;
        newIndex[i] = static_cast<int32_t>(kept.size());
        kept.push_back(m_pathDirs[i]);
    }
    // A directory that stays has a parent that stays.
    for (PathDir& dir : kept)
        dir.m_nParent = newIndex[static_cast<size_t>(dir.m_nParent)];
    m_pathDirs = std::move(kept);
}

bool CZUNA_ISO_Base::RemoveEntry(const ISO_DirEnt& a_ParentDirEnt, const char* a_pszName)
{
    if (!EnsureLbaMap() || !CheckDirectory(a_ParentDirEnt))
        return false;
    if (a_pszName == nullptr)
    {
        ZUNA_RAISE(kEngMsgBadArgument);
        return false;
    }
    ISO_DirEnt rec;
    const int32_t nAt = FindEntry(a_ParentDirEnt, a_pszName, rec);
    if (nAt < 0)
        return false;
    // Everything the record holds is known before anything is written.
    std::vector<uint32_t> runs;
    std::vector<uint32_t> dirs;
    if (!CollectTree(rec, runs, dirs) || !m_dirs.RemoveRecord(a_ParentDirEnt, nAt))
        return false;
    for (const uint32_t uRun : runs)
        if (!m_pLbaMap->ReleaseBlocks(uRun))
        {
            ZUNA_RAISE(kEngMsgReleaseBlocks);
            return false;
        }
    if (!dirs.empty())
    {
        ForgetDirectories(dirs);
        if (!WritePathTables())
            return false;
    }
    // Blocks given up at the start of the free space join the reserved area, as a map built
    // from the disc would find them.
    SettleReservedArea();
    return true;
}

bool CZUNA_ISO_Base::RenameEntry(const ISO_DirEnt& a_ParentDirEnt, const char* a_pszName,
                                 const char* a_pszNewName)
{
    ISO_DirEnt parent = a_ParentDirEnt;
    const size_t uNewLength = a_pszNewName != nullptr ? std::strlen(a_pszNewName) : 0;
    if (!EnsureLbaMap() || !CheckDirectory(parent) || a_pszName == nullptr || uNewLength < 1 ||
        uNewLength > 120)
    {
        ZUNA_RAISE(kEngMsgBadArgument);
        return false;
    }
    ISO_DirEnt rec;
    int32_t nAt = FindEntry(parent, a_pszName, rec);
    if (nAt < 0)
        return false;
    const std::span<const uint8_t> stored = m_dirs.RecordBytes(parent, nAt);
    const std::vector<uint8_t> old(stored.begin(), stored.end());
    IsoRecordView view;
    if (old.empty() || !DecodeDirRecord(old, view))
    {
        ZUNA_RAISE(kEngMsgBadRecord);
        return false;
    }
    // A file whose identifier carries a version keeps carrying one.
    std::string strId = a_pszNewName;
    if (!DirEntIsDir(rec) && IsoHasVersion(view.m_identifier) && !IsoHasVersion(strId))
        strId = IsoVersionedName(strId);
    // The name may be the record's own (in another case); any other record's is taken.
    const CZUNA_ErrorText strPending = m_strLastError;
    ISO_DirEnt other;
    const int32_t nOther = FindEntry(parent, strId.c_str(), other);
    if (nOther >= 0 && nOther != nAt)
    {
        ZUNA_RAISE(kEngMsgFileInTheWay);
        return false;
    }
    m_strLastError = strPending;
    // A name continued in another area of the record's entries would be read after the new
    // one: such a record is not renamed.
    for (const IsoContinuation& area : IsoContinuationsOf(view.m_systemUse))
    {
        const uint8_t* pBlock = area.m_uBlock <= static_cast<uint32_t>(kIsoMax32)
                                    ? PeekSector(static_cast<int32_t>(area.m_uBlock))
                                    : nullptr;
        if (pBlock == nullptr || area.m_uOffset >= kIsoBlockSize ||
            HoldsNameEntry(std::span<const uint8_t>(
                pBlock + area.m_uOffset,
                std::min<size_t>(area.m_uLength, kIsoBlockSize - area.m_uOffset))))
        {
            ZUNA_RAISE(kEngMsgWriteRecordLength);
            return false;
        }
    }
    // Readers of Rock Ridge show the alternate name: it changes with the identifier. A record
    // too long for it keeps no alternate name, and readers show the identifier.
    const std::string_view plain = IsoPlainName(strId);
    const bool bAddName = m_bRockRidge || HoldsNameEntry(view.m_systemUse);
    std::vector<uint8_t> use = RenamedSystemUse(view.m_systemUse, plain, bAddName, strId.size());
    if (IsoRecordLength(static_cast<int32_t>(strId.size()), static_cast<int32_t>(use.size())) >
        kIsoMaxRecordLength)
        use = RenamedSystemUse(view.m_systemUse, {}, false, strId.size());
    uint8_t record[256] = {};
    const int32_t nLength = EncodeDirRecord(view.m_fields, strId, use, record);
    if (nLength == 0 || nLength > kIsoMaxRecordLength)
    {
        ZUNA_RAISE(kEngMsgWriteNameTooLong);
        return false;
    }
    // A directory too full for the record at its new place grows first, with the record still
    // in it (growth repoints what lies below the directory).
    int32_t nNewAt = 0;
    uint32_t uBlocks = 0;
    if (!m_dirs.FindRoomFor(parent, strId, nLength, nNewAt, uBlocks, nAt))
        return false;
    if (uBlocks > DirEntSizeU(parent) / kIsoBlockSize)
    {
        if (!GrowDirectory(parent, uBlocks))
            return false;
        nAt = FindEntry(parent, a_pszName, rec);
        if (nAt < 0)
            return false;
    }
    if (!m_dirs.RemoveRecord(parent, nAt) || !m_dirs.InsertRecord(parent, record))
        return false;
    if (!DirEntIsDir(rec))
        return true;
    // The path tables list the directory under its new identifier, in its new order.
    for (PathDir& dir : m_pathDirs)
        if (dir.m_uExtent == static_cast<uint32_t>(DirEntExtent(rec)))
            dir.m_strId = strId;
    return WritePathTables();
}
