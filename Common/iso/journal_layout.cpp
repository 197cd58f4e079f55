/*
 * Translates the journal's records between their stored little-endian bytes and plain structs. All
 * numbers pass through the small Put and Get helpers, so neither host byte order nor alignment
 * matters. Header and cut records are filled first and sealed with a CRC over everything before
 * it, and their decoders check that CRC. Marks and entry heads carry a CRC handed in by the
 * caller, since it can cover bytes outside the record, and they are decoded unchecked.
 */
#include "Common/iso/journal_layout.h"

#include "storage/crc32.h"

#include <cstring>

namespace
{
// Fifteen characters and the terminating zero fill the 16 bytes exactly, and the zero is compared
// too.
const char kMagic[16] = "ZUNA-IsoJournal";

// Lowest byte first: kJournalHeadTag, 0x48424A5A, is stored as 5A 4A 42 48, which reads "ZJBH" in
// the file.
void Put32(uint8_t* a_p, uint32_t a_u)
{
    for (int i = 0; i < 4; ++i)
        a_p[i] = static_cast<uint8_t>(a_u >> (8 * i));
}
void Put64(uint8_t* a_p, uint64_t a_u)
{
    for (int i = 0; i < 8; ++i)
        a_p[i] = static_cast<uint8_t>(a_u >> (8 * i));
}
uint32_t Get32(const uint8_t* a_p)
{
    // The top byte is widened to unsigned before its shift; as a promoted int it could reach the
    // sign bit.
    return a_p[0] | (a_p[1] << 8) | (a_p[2] << 16) | (static_cast<uint32_t>(a_p[3]) << 24);
}
uint64_t Get64(const uint8_t* a_p)
{
    return Get32(a_p) | (static_cast<uint64_t>(Get32(a_p + 4)) << 32);
}
uint32_t HeaderCrc(const JournalHeaderRecord& a_rec)
{
    return Crc32Feed(0xFFFFFFFFu, &a_rec, offsetof(JournalHeaderRecord, m_Crc)) ^ 0xFFFFFFFFu;
}
} // namespace

void EncodeJournalHeaderStart(uint32_t a_uVersion, JournalHeaderRecord& a_rec)
{
    // Clearing the whole record gives the unused bytes a fixed value, which matters because the
    // header's CRC covers them.
    std::memset(&a_rec, 0, sizeof(a_rec));
    std::memcpy(a_rec.m_Magic, kMagic, sizeof(a_rec.m_Magic));
    Put32(a_rec.m_Version, a_uVersion);
}

// Writes kJournalVersion whatever a_h.m_uVersion says, so a decoded header of the old version
// isn't re-encoded as such.
void EncodeJournalHeader(const JournalHeader& a_h, JournalHeaderRecord& a_rec)
{
    EncodeJournalHeaderStart(kJournalVersion, a_rec);
    Put32(a_rec.m_SectorSize, static_cast<uint32_t>(a_h.m_nSectorSize));
    Put64(a_rec.m_Device, a_h.m_uDevice);
    Put64(a_rec.m_Inode, a_h.m_uInode);
    Put64(a_rec.m_OldSize, static_cast<uint64_t>(a_h.m_nOldSize));
    // The state lies under the CRC, so marking a journal committed changes both fields.
    a_rec.m_State = a_h.m_bCommitted ? kJournalStateCommitted : 0;
    Put32(a_rec.m_Print, a_h.m_uPrint);
    Put32(a_rec.m_PrintBlocks, a_h.m_uPrintBlocks);
    // Has to come last: it sums the 60 bytes set above.
    Put32(a_rec.m_Crc, HeaderCrc(a_rec));
}

bool DecodeJournalHeader(const JournalHeaderRecord& a_rec, JournalHeader& a_h)
{
    // Stored before the checks, so a_h changes even when the result is false.
    a_h.m_uVersion = Get32(a_rec.m_Version);
    if (std::memcmp(a_rec.m_Magic, kMagic, sizeof(a_rec.m_Magic)) != 0 ||
        (a_h.m_uVersion != kJournalVersion && a_h.m_uVersion != kJournalOldVersion) ||
        Get32(a_rec.m_Crc) != HeaderCrc(a_rec))
        return false;
    a_h.m_nSectorSize = static_cast<int32_t>(Get32(a_rec.m_SectorSize));
    a_h.m_uDevice = Get64(a_rec.m_Device);
    a_h.m_uInode = Get64(a_rec.m_Inode);
    a_h.m_nOldSize = static_cast<int64_t>(Get64(a_rec.m_OldSize));
    // Fields above are already filled when this fails; callers may use a_h only after true.
    if (a_rec.m_State > kJournalStateCommitted)
        return false;
    a_h.m_bCommitted = a_rec.m_State == kJournalStateCommitted;
    a_h.m_uPrint = Get32(a_rec.m_Print);
    a_h.m_uPrintBlocks = Get32(a_rec.m_PrintBlocks);
    return true;
}

void EncodeJournalMark(const JournalMark& a_mark, JournalMarkRecord& a_rec)
{
    Put32(a_rec.m_Tag, a_mark.m_uTag);
    Put32(a_rec.m_Sequence, a_mark.m_uSequence);
    Put32(a_rec.m_Count, a_mark.m_uCount);
    Put32(a_rec.m_Crc, a_mark.m_uCrc);
}

// Checks neither tag nor CRC; a caller has to compare both itself.
JournalMark DecodeJournalMark(const JournalMarkRecord& a_rec)
{
    return JournalMark{Get32(a_rec.m_Tag), Get32(a_rec.m_Sequence), Get32(a_rec.m_Count),
                       Get32(a_rec.m_Crc)};
}

namespace
{
uint32_t CutCrc(const JournalCutRecord& a_rec)
{
    return Crc32Feed(0xFFFFFFFFu, &a_rec, offsetof(JournalCutRecord, m_Crc)) ^ 0xFFFFFFFFu;
}
} // namespace

void EncodeJournalCut(const JournalCut& a_cut, JournalCutRecord& a_rec)
{
    Put32(a_rec.m_Tag, kJournalCutTag);
    Put32(a_rec.m_Sequence, a_cut.m_uSequence);
    Put64(a_rec.m_NewSize, static_cast<uint64_t>(a_cut.m_nNewSize));
    Put32(a_rec.m_Print, a_cut.m_uPrint);
    Put32(a_rec.m_Crc, CutCrc(a_rec));
}

bool DecodeJournalCut(const JournalCutRecord& a_rec, JournalCut& a_cut)
{
    // Unlike the header's decoder, this leaves a_cut untouched on failure. The sign of the new
    // size isn't checked here.
    if (Get32(a_rec.m_Tag) != kJournalCutTag || Get32(a_rec.m_Crc) != CutCrc(a_rec))
        return false;
    a_cut.m_uSequence = Get32(a_rec.m_Sequence);
    a_cut.m_nNewSize = static_cast<int64_t>(Get64(a_rec.m_NewSize));
    a_cut.m_uPrint = Get32(a_rec.m_Print);
    return true;
}

// The CRC is stored as given. journal_io::EntryCrc reads the block number from the stored head, so
// that number must be in place before the CRC can be computed.
void EncodeJournalEntryHead(uint32_t a_uBlock, uint32_t a_uCrc, JournalEntryHead& a_rec)
{
    Put32(a_rec.m_Block, a_uBlock);
    Put32(a_rec.m_Crc, a_uCrc);
}

uint32_t JournalEntryBlock(const JournalEntryHead& a_rec)
{
    return Get32(a_rec.m_Block);
}

// The stored value, to be compared with what journal_io::EntryCrc computes from the entry.
uint32_t JournalEntryCrc(const JournalEntryHead& a_rec)
{
    return Get32(a_rec.m_Crc);
}
