// The contents of one directory as a whole (CZUNA_Directories): the naming its files follow,
// the kept copy of its records, and new records put at their place in ISO 9660 order.
#include "Common/iso/iso_names.h"
#include "Common/iso/zuna_directories.h"
#include "Common/iso/zuna_iso_base.h"
#include "storage/zuna_blocks.h"

#include <algorithm>
#include <cstring>

namespace
{
std::string_view IdentifierAt(const uint8_t* a_pRecord)
{
    return std::string_view(reinterpret_cast<const char*>(a_pRecord) + sizeof(ISO_DirEnt),
                            reinterpret_cast<const ISO_DirEnt*>(a_pRecord)->m_uNameLength);
}

int32_t LengthAt(const uint8_t* a_pRecord)
{
    return a_pRecord[0];
}

// Records start on even bytes.
int32_t EndOf(int32_t a_nPos, const uint8_t* a_pRecord)
{
    const int32_t nEnd = a_nPos + LengthAt(a_pRecord);
    return nEnd + (nEnd & 1);
}

// Where a record of the given length goes when the previous one ends at a_nPos: there, or at
// the start of the next block when it would cross the block's end. The room is counted as the
// engine reads records, with the CD-XA system use area after the identifier.
int32_t NextPlace(int32_t a_nPos, const uint8_t* a_pRecord)
{
    const int32_t nLength = LengthAt(a_pRecord);
    const int32_t nXaLength =
        IsoXaRecordLength(reinterpret_cast<const ISO_DirEnt*>(a_pRecord)->m_uNameLength);
    const int32_t nRoom = nLength > nXaLength ? nLength : nXaLength;
    if (a_nPos % kIsoBlockSize + nRoom > kIsoBlockSize)
        return (a_nPos / kIsoBlockSize + 1) * kIsoBlockSize;
    return a_nPos;
}
} // namespace

bool CZUNA_Directories::FilesCarryVersions(const ISO_DirEnt& a_DirEnt)
{
    char szName[256];
    ISO_DirEnt rec;
    const int32_t nParentAt = ParentEntryOffset(a_DirEnt);
    for (int32_t nOffset = nParentAt < 0 ? -1
                                         : ReadDirEntry(a_DirEnt, nParentAt, true, rec, szName);
         nOffset >= 0 && rec.m_uLength != 0; nOffset = NextDirEntry(a_DirEnt, nOffset, rec, szName))
    {
        if (!DirEntIsDir(rec))
            return IsoHasVersion(szName);
    }
    return m_volume.m_nVersionedNames > 0;
}

bool CZUNA_Directories::LoadDirContents(const ISO_DirEnt& a_DirEnt, DirContents& a_out)
{
    const int32_t nBlocks = static_cast<int32_t>(DirEntSizeU(a_DirEnt) / kIsoBlockSize);
    const int64_t nExtent = DirEntExtent(a_DirEnt);
    a_out.m_data.resize(static_cast<size_t>(nBlocks) * kIsoBlockSize);
    a_out.m_offsets.clear();
    for (int32_t b = 0; b < nBlocks; b += kMaxSectorRun)
    {
        const int32_t nRun = nBlocks - b < kMaxSectorRun ? nBlocks - b : kMaxSectorRun;
        if (nExtent + b + nRun - 1 > kIsoMax32 ||
            !m_volume.ReadSectors(static_cast<int32_t>(nExtent + b), nRun,
                                  a_out.m_data.data() + static_cast<size_t>(b) * kIsoBlockSize))
        {
            ZUNA_RAISE(kEngMsgReadDirectory);
            return false;
        }
    }
    // The records are the ones the directory walk finds, checked as it checks them.
    ISO_DirEnt rec;
    a_out.m_offsets.push_back(0);
    for (int32_t nOffset = 0;;)
    {
        nOffset = nOffset == 0 ? ReadDirEntry(a_DirEnt, 0, true, rec)
                               : NextDirEntry(a_DirEnt, nOffset, rec);
        if (nOffset < 0)
            return false;
        if (rec.m_uLength == 0)
            return true;
        a_out.m_offsets.push_back(nOffset);
    }
}

bool CZUNA_Directories::HasKeptDirContents(const ISO_DirEnt& a_DirEnt) const
{
    return m_volume.WatchedCopyCurrent(DirEntExtent(a_DirEnt),
                                       DirEntSizeU(a_DirEnt) / kIsoBlockSize) &&
           m_keptDir.m_data.size() == DirEntSizeU(a_DirEnt);
}

const CZUNA_Directories::DirContents* CZUNA_Directories::KeptDirContents(const ISO_DirEnt& a_DirEnt)
{
    if (HasKeptDirContents(a_DirEnt))
        return &m_keptDir;
    if (!LoadDirContents(a_DirEnt, m_keptDir))
    {
        m_volume.WatchBlocks(-1, 0);
        return nullptr;
    }
    m_volume.WatchBlocks(DirEntExtent(a_DirEnt), DirEntSizeU(a_DirEnt) / kIsoBlockSize);
    return &m_keptDir;
}

size_t CZUNA_Directories::InsertionIndex(const DirContents& a_dir, std::string_view a_id)
{
    // "." and ".." stay first; the new record goes before the first record it sorts before.
    for (size_t i = 2; i < a_dir.m_offsets.size(); ++i)
        if (IsoIdentifierBefore(a_id, IdentifierAt(a_dir.m_data.data() + a_dir.m_offsets[i])))
            return i;
    return a_dir.m_offsets.size();
}

int32_t CZUNA_Directories::LayOutWith(const DirContents& a_dir, size_t a_uIndex,
                                      const uint8_t* a_pRecord, std::vector<uint8_t>* a_pOut,
                                      int32_t* a_pAt, int32_t a_nRoom,
                                      std::vector<int32_t>* a_pOffsets)
{
    // The records before the new one stay where they are; it and those after it are laid out
    // again, each in the block it still fits in, none crossing a block end.
    const uint8_t* pData = a_dir.m_data.data();
    const size_t uCount = a_dir.m_offsets.size();
    const int32_t nStart =
        a_uIndex < uCount ? a_dir.m_offsets[a_uIndex]
                          : EndOf(a_dir.m_offsets[uCount - 1], pData + a_dir.m_offsets[uCount - 1]);
    const int32_t nSize = a_nRoom >= 0 ? a_nRoom : static_cast<int32_t>(a_dir.m_data.size());
    if (a_pOut != nullptr)
    {
        a_pOut->assign(a_dir.m_data.begin(), a_dir.m_data.begin() + nStart);
        a_pOut->resize(a_dir.m_data.size(), 0);
    }
    if (a_pOffsets != nullptr)
        a_pOffsets->assign(a_dir.m_offsets.begin(), a_dir.m_offsets.begin() + a_uIndex);
    int32_t nPos = nStart;
    for (size_t i = a_uIndex; i <= uCount; ++i)
    {
        const uint8_t* pRecord = i == a_uIndex ? a_pRecord : pData + a_dir.m_offsets[i - 1];
        nPos = NextPlace(nPos, pRecord);
        const int32_t nLength = LengthAt(pRecord);
        if (nPos + nLength > nSize)
            return -1;
        if (i == a_uIndex && a_pAt != nullptr)
            *a_pAt = nPos;
        if (a_pOffsets != nullptr)
            a_pOffsets->push_back(nPos);
        if (a_pOut != nullptr)
            std::memcpy(a_pOut->data() + nPos, pRecord, static_cast<size_t>(nLength));
        nPos = EndOf(nPos, pRecord);
    }
    return nPos;
}

bool CZUNA_Directories::FindRoomFor(const ISO_DirEnt& a_DirEnt, std::string_view a_id,
                                    int32_t a_nLength, int32_t& a_nAt, uint32_t& a_uBlocks,
                                    int32_t a_nWithout)
{
    const DirContents* pDir = KeptDirContents(a_DirEnt);
    if (pDir == nullptr)
        return false;
    // Without the record that goes: the records after it are laid out again from their places
    // (never further back than they would land without it).
    DirContents without;
    if (a_nWithout >= 0)
    {
        without.m_data = pDir->m_data;
        without.m_offsets = pDir->m_offsets;
        std::erase(without.m_offsets, a_nWithout);
        pDir = &without;
    }
    const DirContents& dir = *pDir;
    // A stand-in record of the new one's length and identifier is enough to lay out.
    uint8_t record[256] = {};
    record[0] = static_cast<uint8_t>(a_nLength);
    record[32] = static_cast<uint8_t>(a_id.size());
    std::memcpy(record + sizeof(ISO_DirEnt), a_id.data(), a_id.size());
    // Laid out without a limit: one more record shifts the others by less than a block.
    const int32_t nRoom = static_cast<int32_t>(dir.m_data.size()) + 2 * kIsoBlockSize;
    const int32_t nEnd = LayOutWith(dir, InsertionIndex(dir, a_id), record, nullptr, &a_nAt, nRoom);
    if (nEnd < 0)
    {
        ZUNA_RAISE(kEngMsgDirectoryFull);
        return false;
    }
    a_uBlocks = static_cast<uint32_t>(BlocksFor(nEnd));
    return true;
}

bool CZUNA_Directories::InsertRecord(const ISO_DirEnt& a_DirEnt, const uint8_t* a_pRecord)
{
    const DirContents* pDir = KeptDirContents(a_DirEnt);
    if (pDir == nullptr)
        return false;
    const DirContents& dir = *pDir;
    DirContents after;
    if (LayOutWith(dir, InsertionIndex(dir, IdentifierAt(a_pRecord)), a_pRecord, &after.m_data,
                   nullptr, -1, &after.m_offsets) < 0)
    {
        ZUNA_RAISE(kEngMsgDirectoryFull);
        return false;
    }
    return WriteChangedBlocks(a_DirEnt, std::move(after));
}

bool CZUNA_Directories::RemoveRecord(const ISO_DirEnt& a_DirEnt, int32_t a_nOffset)
{
    const DirContents* pDir = KeptDirContents(a_DirEnt);
    if (pDir == nullptr)
        return false;
    const DirContents& dir = *pDir;
    // "." and ".." are no records to remove.
    size_t uIndex = 2;
    while (uIndex < dir.m_offsets.size() && dir.m_offsets[uIndex] != a_nOffset)
        ++uIndex;
    if (uIndex >= dir.m_offsets.size())
    {
        ZUNA_RAISE(kEngMsgBadArgument);
        return false;
    }
    // The records before it stay where they are; those after it are laid out again from its
    // place by the rule new records follow, each in the block it still fits in, none crossing
    // a block end. The bytes after the last one become zero.
    DirContents after;
    after.m_data.assign(dir.m_data.begin(), dir.m_data.begin() + a_nOffset);
    after.m_data.resize(dir.m_data.size(), 0);
    after.m_offsets.assign(dir.m_offsets.begin(), dir.m_offsets.begin() + uIndex);
    int32_t nPos = a_nOffset;
    for (size_t i = uIndex + 1; i < dir.m_offsets.size(); ++i)
    {
        const uint8_t* pRecord = dir.m_data.data() + dir.m_offsets[i];
        nPos = NextPlace(nPos, pRecord);
        after.m_offsets.push_back(nPos);
        std::memcpy(after.m_data.data() + nPos, pRecord, static_cast<size_t>(LengthAt(pRecord)));
        nPos = EndOf(nPos, pRecord);
    }
    return WriteChangedBlocks(a_DirEnt, std::move(after));
}

bool CZUNA_Directories::WriteChangedBlocks(const ISO_DirEnt& a_DirEnt, DirContents&& a_after)
{
    const DirContents& dir = m_keptDir;
    const std::vector<uint8_t>& data = a_after.m_data;
    // Only the blocks that changed are written, in runs.
    const int64_t nExtent = DirEntExtent(a_DirEnt);
    const size_t uBlocks = data.size() / kIsoBlockSize;
    for (size_t b = 0; b < uBlocks;)
    {
        const auto Changed = [&](size_t k)
        {
            return std::memcmp(data.data() + k * kIsoBlockSize,
                               dir.m_data.data() + k * kIsoBlockSize, kIsoBlockSize) != 0;
        };
        if (!Changed(b))
        {
            ++b;
            continue;
        }
        size_t uEnd = b + 1;
        while (uEnd < uBlocks && uEnd - b < kMaxSectorRun && Changed(uEnd))
            ++uEnd;
        if (!m_volume.WriteSectors(data.data() + b * kIsoBlockSize,
                                   static_cast<int32_t>(nExtent + b),
                                   static_cast<int32_t>(uEnd - b)))
            return false;
        b = uEnd;
    }
    // The copy is kept as written, for the next record.
    m_keptDir = std::move(a_after);
    m_volume.WatchBlocks(nExtent, static_cast<int64_t>(uBlocks));
    return true;
}

std::span<const uint8_t> CZUNA_Directories::RecordBytes(const ISO_DirEnt& a_DirEnt,
                                                        int32_t a_nOffset)
{
    const DirContents* pDir = KeptDirContents(a_DirEnt);
    if (pDir == nullptr || std::find(pDir->m_offsets.begin(), pDir->m_offsets.end(), a_nOffset) ==
                               pDir->m_offsets.end())
        return {};
    const uint8_t* pRecord = pDir->m_data.data() + a_nOffset;
    return std::span<const uint8_t>(pRecord, static_cast<size_t>(LengthAt(pRecord)));
}
