// The directories of the volume: their records read one by one (each checked once), the
// check of a directory's own records, and the one lookup of a name.
#include "Common/iso/zuna_directories.h"

#include "Common/iso/iso_names.h"
#include "Common/iso/iso_record.h"
#include "Common/iso/zuna_iso_base.h"

#include <cstring>
#include <span>
#include <string_view>

namespace
{
constexpr int32_t kLastRecordStart = kIsoBlockSize - IsoXaRecordLength(0); // 2000

const ISO_DirEnt& RecordAt(const uint8_t* a_pBlock, int32_t a_nOffset)
{
    return *reinterpret_cast<const ISO_DirEnt*>(a_pBlock + a_nOffset);
}

// Where a read of a directory's records is: a block of the directory and a byte in it.
struct DirPlace
{
    int32_t m_nBlock;
    int32_t m_nByte;
    int32_t Offset() const { return m_nBlock * kIsoBlockSize + m_nByte; }
};
} // namespace

CZUNA_Directories::CZUNA_Directories(CZUNA_ISO_Base& a_volume) : m_volume(a_volume) {}

void CZUNA_Directories::RaiseMessage(const char* a_pszFile, int a_nLine, uint32_t a_nMessage,
                                     std::initializer_list<ZunaFmtArg> a_args)
{
    m_volume.RaiseMessage(a_pszFile, a_nLine, a_nMessage, a_args);
}

bool CZUNA_Directories::CheckReadArguments(const ISO_DirEnt& a_ParentDirEnt, int32_t a_nOffset)
{
    if (!DirEntCheck(a_ParentDirEnt) ||
        DirEntExtent(a_ParentDirEnt) < static_cast<int64_t>(m_volume.m_uReservedEnd) ||
        a_nOffset < 0 || (a_nOffset & 1) != 0)
    {
        ZUNA_RAISE(kEngMsgBadArgument);
        return false;
    }
    return true;
}

const uint8_t* CZUNA_Directories::PeekDirBlock(int64_t a_nLba)
{
    const uint8_t* pBlock =
        a_nLba > kIsoMax32 ? nullptr : m_volume.PeekSector(static_cast<int32_t>(a_nLba));
    if (pBlock == nullptr)
        ZUNA_RAISE(kEngMsgReadDirectory);
    return pBlock;
}

bool CZUNA_Directories::CheckRecordAt(const uint8_t* a_pBlock, int32_t a_nByte,
                                      IsoRecordView& a_rec)
{
    if (!DirEntCheck(RecordAt(a_pBlock, a_nByte)))
    {
        ZUNA_RAISE(kEngMsgBadRecord);
        return false;
    }
    // The identifier must leave room for the system use area this engine writes.
    if (a_nByte + IsoXaRecordLength(RecordAt(a_pBlock, a_nByte).m_uNameLength) > kIsoBlockSize ||
        !DecodeDirRecord(std::span<const uint8_t>(a_pBlock + a_nByte,
                                                  static_cast<size_t>(kIsoBlockSize - a_nByte)),
                         a_rec))
    {
        ZUNA_RAISE(kEngMsgNameCrossesBlock);
        return false;
    }
    return true;
}

int32_t CZUNA_Directories::ReadDirRecord(const ISO_DirEnt& a_ParentDirEnt, int32_t a_nOffset,
                                         bool a_bAdvance, ISO_DirEnt& a_OutDirEnt, char* a_pszName,
                                         bool a_bChecked)
{
    // The previous read of the directory checked the same arguments.
    const bool bArgumentsChecked = a_bChecked && a_bAdvance;
    if (!bArgumentsChecked && !CheckReadArguments(a_ParentDirEnt, a_nOffset))
        return -1;
    const int64_t nExtent = DirEntExtent(a_ParentDirEnt);
    const int32_t nBlocks = static_cast<int32_t>(DirEntSizeU(a_ParentDirEnt) / kIsoBlockSize);
    DirPlace place{a_nOffset / kIsoBlockSize, a_nOffset % kIsoBlockSize};
    if (place.m_nBlock >= nBlocks)
    {
        ZUNA_RAISE(kEngMsgPastDirectoryEnd, place.m_nBlock, nBlocks);
        return -1;
    }
    // The end of the records: the out record zero, the offset where they end.
    const auto EndMarker = [&a_OutDirEnt](int32_t a_nAt)
    {
        std::memset(&a_OutDirEnt, 0, sizeof(a_OutDirEnt));
        return a_nAt;
    };
    const uint8_t* pBlock = nullptr; // directory block nLoaded, where the last read keeps it
    int32_t nLoaded = -1;
    bool bAdvance = a_bAdvance;
    bool bChecked = bArgumentsChecked;
    for (;;)
    {
        // No record starts in a block's last bytes, and a zero length byte pads the block out:
        // either way the next record is in the next block.
        const bool bPastLastStart = place.m_nByte > kLastRecordStart;
        if (!bPastLastStart && nLoaded != place.m_nBlock)
        {
            if ((pBlock = PeekDirBlock(nExtent + place.m_nBlock)) == nullptr)
                return -1;
            nLoaded = place.m_nBlock;
        }
        if (bPastLastStart || pBlock[place.m_nByte] == 0)
        {
            const DirPlace at = place;
            place = {place.m_nBlock + 1, 0};
            if (place.m_nBlock < nBlocks)
                continue;
            if (bPastLastStart && bAdvance)
            {
                ZUNA_RAISE(kEngMsgStepPastDirectoryEnd, DirEntSizeU(a_ParentDirEnt), at.m_nByte,
                           kLastRecordStart);
                return -1;
            }
            return EndMarker(at.Offset());
        }
        uint8_t uLength = pBlock[place.m_nByte];
        IsoRecordView rec;
        if (bChecked)
            bChecked = false; // passed the checks below when the previous read returned it
        else if (!CheckRecordAt(pBlock, place.m_nByte, rec))
            return -1;
        else
            uLength = rec.m_pFixed->m_uLength;
        if (bAdvance)
        {
            const int32_t nNext = place.Offset() + uLength + ((place.Offset() + uLength) & 1);
            place = {nNext / kIsoBlockSize, nNext % kIsoBlockSize};
            bAdvance = false;
            if (place.m_nBlock >= nBlocks)
                return EndMarker(nNext);
            continue;
        }
        if (a_pszName != nullptr)
        {
            std::memcpy(a_pszName, rec.m_identifier.data(), rec.m_identifier.size());
            a_pszName[rec.m_identifier.size()] = 0;
        }
        a_OutDirEnt = *rec.m_pFixed;
        return place.Offset();
    }
}

bool CZUNA_Directories::CheckDirectory(const ISO_DirEnt& a_DirEnt)
{
    // The same record passed last time, on the very bytes still kept of its first block: the
    // checks below would read nothing from the image and pass again.
    if (m_uCheckedReservedEnd == m_volume.m_uReservedEnd &&
        std::memcmp(&m_checkedDir, &a_DirEnt, sizeof(ISO_DirEnt)) == 0 &&
        m_volume.CachedBlockIs(DirEntExtent(a_DirEnt), m_uCheckedStamp) &&
        !m_volume.CancelPending())
        return true;
    if (!DirEntIsDir(a_DirEnt) || !DirEntCheck(a_DirEnt) ||
        DirEntExtent(a_DirEnt) < static_cast<int64_t>(m_volume.m_uReservedEnd))
    {
        ZUNA_RAISE(kEngMsgNotDirectory);
        return false;
    }
    ISO_DirEnt rec;
    constexpr int32_t kDotLength = IsoXaRecordLength(1);
    if (ReadDirEntry(a_DirEnt, 0, false, rec) != 0 || rec.m_uNameLength != 1 ||
        DirEntExtent(rec) != DirEntExtent(a_DirEnt))
    {
        ZUNA_RAISE(kEngMsgNoDotRecord);
        return false;
    }
    // Its own record is there, but without the CD-XA record in its system use area (alone, or
    // among other entries such as Rock Ridge's).
    if (rec.m_uLength < kDotLength || !m_volume.CarriesXaRecord(a_DirEnt, 0))
    {
        ZUNA_RAISE(kEngMsgNoXaArea);
        return false;
    }
    const int32_t nParentAt = rec.m_uLength;
    if (ReadDirEntry(a_DirEnt, nParentAt, false, rec) != nParentAt || rec.m_uLength < kDotLength ||
        rec.m_uNameLength != 1)
    {
        ZUNA_RAISE(kEngMsgNoDotDotRecord);
        return false;
    }
    m_checkedDir = a_DirEnt;
    m_uCheckedStamp = m_volume.SectorCacheStamp();
    m_uCheckedReservedEnd = m_volume.m_uReservedEnd;
    return true;
}

int32_t CZUNA_Directories::ParentEntryOffset(const ISO_DirEnt& a_DirEnt)
{
    ISO_DirEnt rec;
    return ReadDirEntry(a_DirEnt, 0, true, rec);
}

namespace
{
// The name rule of every lookup: the identifier up to a zero byte in it, without its version
// ("EBOOT.BIN" finds "EBOOT.BIN;1").
bool HasName(std::string_view a_id, std::string_view a_wanted)
{
    return IsoHasPlainName(a_id.substr(0, a_id.find('\0')), a_wanted);
}
} // namespace

// The records of a directory after "." and "..", in order: from the kept copy (named lookups
// in a directory being filled), else read from the image record by record.
class CZUNA_Directories::RecordWalk
{
public:
    RecordWalk(CZUNA_Directories& a_dirs, const ISO_DirEnt& a_dir, bool a_bKept)
        : m_dirs(a_dirs), m_dir(a_dir), m_bKept(a_bKept)
    {
        if (m_bKept)
            return;
        m_nOffset = m_dirs.ParentEntryOffset(m_dir);
        if (m_nOffset >= 0)
            m_nOffset = m_dirs.ReadDirEntry(m_dir, m_nOffset, true, m_rec, m_szName);
    }
    void Next()
    {
        if (m_bKept)
            ++m_uIndex;
        else
            m_nOffset = m_dirs.NextDirEntry(m_dir, m_nOffset, m_rec, m_szName);
    }
    // A record could not be read (the reason is raised).
    bool Failed() const { return !m_bKept && m_nOffset < 0; }
    bool AtEnd() const
    {
        return m_bKept ? m_uIndex >= Kept().m_offsets.size() : m_rec.m_uLength == 0;
    }
    // Where the record is; at the end of a walk over the image, where the records end.
    int32_t Offset() const { return m_bKept ? Kept().m_offsets[m_uIndex] : m_nOffset; }
    const uint8_t* KeptRecord() const { return Kept().m_data.data() + Offset(); }
    std::string_view Identifier() const
    {
        if (!m_bKept)
            return m_szName;
        const uint8_t* pRecord = KeptRecord();
        return std::string_view(reinterpret_cast<const char*>(pRecord) + sizeof(ISO_DirEnt),
                                reinterpret_cast<const ISO_DirEnt*>(pRecord)->m_uNameLength);
    }
    void CopyRecord(ISO_DirEnt& a_out) const
    {
        if (m_bKept)
            std::memcpy(&a_out, KeptRecord(), sizeof(a_out));
        else
            a_out = m_rec;
    }

private:
    const DirContents& Kept() const { return m_dirs.m_keptDir; }

    CZUNA_Directories& m_dirs;
    const ISO_DirEnt& m_dir;
    const bool m_bKept;
    size_t m_uIndex = 2;    // kept copy: the record's index
    int32_t m_nOffset = -1; // image: the record's offset
    ISO_DirEnt m_rec{};
    char m_szName[256] = {};
};

int32_t CZUNA_Directories::FindEntry(const ISO_DirEnt& a_DirEnt, const char* a_pszName,
                                     ISO_DirEnt& a_OutDirEnt)
{
    if (!CheckDirectory(a_DirEnt))
        return -1;
    if (a_pszName != nullptr && a_pszName[0] == 0)
    {
        ZUNA_RAISE(kEngMsgEmptyName);
        return -1;
    }
    const std::string_view wanted = a_pszName != nullptr ? IsoPlainName(a_pszName) : "";
    // A directory being filled is looked up in the copy kept of it.
    for (RecordWalk walk(*this, a_DirEnt, a_pszName != nullptr && HasKeptDirContents(a_DirEnt));;
         walk.Next())
    {
        if (walk.Failed())
            return -1;
        if (walk.AtEnd())
        {
            if (a_pszName != nullptr)
            {
                ZUNA_RAISE(kEngMsgNotFound);
                return -1;
            }
            walk.CopyRecord(a_OutDirEnt);
            return walk.Offset();
        }
        if (a_pszName != nullptr && HasName(walk.Identifier(), wanted))
        {
            walk.CopyRecord(a_OutDirEnt);
            return walk.Offset();
        }
    }
}
