// The rollback journal's records as stored (the file's layout: Common/iso/zuna_journal.h).
// Every field is a byte array of little-endian numbers, so the views read the same on any
// host; the encoders and decoders below are the only code that touches their bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// The header at the start of the file.
struct JournalHeaderRecord
{
    char m_Magic[16];         // "ZUNA-IsoJournal" and a zero
    uint8_t m_Version[4];     // 3 (2: older builds, no fingerprint)
    uint8_t m_SectorSize[4];  // bytes per sector of the image
    uint8_t m_Device[8];      // the image's device
    uint8_t m_Inode[8];       //   and inode
    uint8_t m_OldSize[8];     // the image's size in bytes when the operation began
    uint8_t m_State;          // 0 while the operation runs, 1 once it is committed
    uint8_t m_unused49[3];    // zeros
    uint8_t m_Print[4];       // the image's fingerprint
    uint8_t m_PrintBlocks[4]; //   and its count of leading blocks
    uint8_t m_Crc[4];         // CRC-32 of the bytes before it
};

// The head and the tail of a batch.
struct JournalMarkRecord
{
    uint8_t m_Tag[4];      // "ZJBH" or "ZJBT"
    uint8_t m_Sequence[4]; // from 0
    uint8_t m_Count[4];    // blocks in the batch
    uint8_t m_Crc[4];      // head: CRC-32 of the 12 bytes before it; tail: of those and the
                           // batch's entry CRC fields
};

// The last record of a journal whose change ends by cutting the image shorter: written and
// flushed once everything else of the change is on the disk, before the cut.
struct JournalCutRecord
{
    uint8_t m_Tag[4];      // "ZJCT"
    uint8_t m_Sequence[4]; // the number of batches before it
    uint8_t m_NewSize[8];  // the image's size in bytes after the cut
    uint8_t m_Print[4];    // the fingerprint of the image as the change leaves it
    uint8_t m_Crc[4];      // CRC-32 of the 20 bytes before it
};

// One journaled block; its old frame (one whole sector) follows.
struct JournalEntryHead
{
    uint8_t m_Block[4]; // block number
    uint8_t m_Crc[4];   // CRC-32 of the block number's 4 bytes and the frame
};
#pragma pack(pop)

static_assert(sizeof(JournalHeaderRecord) == 64);
static_assert(offsetof(JournalHeaderRecord, m_Version) == 16);
static_assert(offsetof(JournalHeaderRecord, m_SectorSize) == 20);
static_assert(offsetof(JournalHeaderRecord, m_Device) == 24);
static_assert(offsetof(JournalHeaderRecord, m_Inode) == 32);
static_assert(offsetof(JournalHeaderRecord, m_OldSize) == 40);
static_assert(offsetof(JournalHeaderRecord, m_State) == 48);
static_assert(offsetof(JournalHeaderRecord, m_Print) == 52);
static_assert(offsetof(JournalHeaderRecord, m_PrintBlocks) == 56);
static_assert(offsetof(JournalHeaderRecord, m_Crc) == 60);
static_assert(sizeof(JournalMarkRecord) == 16);
static_assert(offsetof(JournalMarkRecord, m_Sequence) == 4);
static_assert(offsetof(JournalMarkRecord, m_Count) == 8);
static_assert(offsetof(JournalMarkRecord, m_Crc) == 12);
static_assert(sizeof(JournalCutRecord) == 24);
static_assert(offsetof(JournalCutRecord, m_Sequence) == 4);
static_assert(offsetof(JournalCutRecord, m_NewSize) == 8);
static_assert(offsetof(JournalCutRecord, m_Print) == 16);
static_assert(offsetof(JournalCutRecord, m_Crc) == 20);
static_assert(sizeof(JournalEntryHead) == 8);
static_assert(offsetof(JournalEntryHead, m_Crc) == 4);

constexpr uint32_t kJournalVersion = 3;
constexpr uint32_t kJournalOldVersion = 2; // recognises its image by device and inode only
constexpr uint8_t kJournalStateCommitted = 1;
constexpr uint32_t kJournalHeadTag = 0x48424A5Au; // "ZJBH"
constexpr uint32_t kJournalTailTag = 0x54424A5Au; // "ZJBT"
constexpr uint32_t kJournalCutTag = 0x54434A5Au;  // "ZJCT"

// The header's fields.
struct JournalHeader
{
    int32_t m_nSectorSize = 0;
    uint64_t m_uDevice = 0;
    uint64_t m_uInode = 0;
    int64_t m_nOldSize = 0;
    bool m_bCommitted = false;
    uint32_t m_uPrint = 0;       // the fingerprint
    uint32_t m_uPrintBlocks = 0; // leading blocks it covers
    uint32_t m_uVersion = kJournalVersion;
};

// A batch mark's fields.
struct JournalMark
{
    uint32_t m_uTag = 0;
    uint32_t m_uSequence = 0;
    uint32_t m_uCount = 0;
    uint32_t m_uCrc = 0;
};

// Writes the header (version kJournalVersion) with its CRC.
void EncodeJournalHeader(const JournalHeader& a_h, JournalHeaderRecord& a_rec);
// The fields of a header whose magic, version and CRC check out; false for anything else
// (the further checks of the values are the journal's).
bool DecodeJournalHeader(const JournalHeaderRecord& a_rec, JournalHeader& a_h);
// The first bytes a header of this build or of the previous format starts with: magic and
// version (the fixed part), a_uVersion either version.
void EncodeJournalHeaderStart(uint32_t a_uVersion, JournalHeaderRecord& a_rec);
constexpr size_t kJournalHeaderFixed = offsetof(JournalHeaderRecord, m_SectorSize);

// A mark's bytes; m_uCrc as given (the CRC of the head covers the 12 bytes before it,
// JournalMarkCrc gives it).
void EncodeJournalMark(const JournalMark& a_mark, JournalMarkRecord& a_rec);
JournalMark DecodeJournalMark(const JournalMarkRecord& a_rec);
// The bytes of a mark that its CRC covers.
constexpr size_t kJournalMarkBody = offsetof(JournalMarkRecord, m_Crc);

// The cut record's fields.
struct JournalCut
{
    uint32_t m_uSequence = 0;
    int64_t m_nNewSize = 0;
    uint32_t m_uPrint = 0;
};
// Writes the record with its tag and CRC.
void EncodeJournalCut(const JournalCut& a_cut, JournalCutRecord& a_rec);
// The fields of a record whose tag and CRC check out; false for anything else.
bool DecodeJournalCut(const JournalCutRecord& a_rec, JournalCut& a_cut);

void EncodeJournalEntryHead(uint32_t a_uBlock, uint32_t a_uCrc, JournalEntryHead& a_rec);
uint32_t JournalEntryBlock(const JournalEntryHead& a_rec);
uint32_t JournalEntryCrc(const JournalEntryHead& a_rec);
