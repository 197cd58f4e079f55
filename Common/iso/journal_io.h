// What the rollback journal's writer (zuna_journal.cpp) and its recovery
// (zuna_journal_recover.cpp) share: the checksums of its records, a reader that goes through
// the file in large pieces, the checks of a header, the image's fingerprint and the removal of
// a journal only while its name still shows the same file. The layout is described in
// Common/iso/zuna_journal.h and declared in Common/iso/journal_layout.h.
#pragma once

#include "Common/iso/journal_layout.h"
#include "storage/zuna_file.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace journal_io
{
constexpr size_t kHeaderSize = sizeof(JournalHeaderRecord);
constexpr size_t kMarkSize = sizeof(JournalMarkRecord);
constexpr size_t kEntryHead = sizeof(JournalEntryHead); // the frame follows

// CRC-32 of a_n bytes.
uint32_t Crc(const void* a_p, size_t a_n);
inline const JournalEntryHead& EntryHead(const uint8_t* a_pEntry)
{
    return *reinterpret_cast<const JournalEntryHead*>(a_pEntry);
}
// The CRC of an entry: its block number and its frame.
uint32_t EntryCrc(const uint8_t* a_pEntry, size_t a_nFrame);
// The tail's running CRC takes in each entry's CRC field.
uint32_t FeedEntryCrc(uint32_t a_uReg, const uint8_t* a_pEntry);
// A mark's bytes: the head's CRC covers its own fields, the tail's a_uCrc is given.
JournalMarkRecord MakeMark(uint32_t a_uTag, uint32_t a_uSequence, uint32_t a_uCount,
                           uint32_t a_uCrc = 0);

// Sequential reads of the journal through one buffer.
class CJournalReader
{
public:
    CJournalReader(CZUNA_File& a_file, int64_t a_nStart) : m_file(a_file), m_nPos(a_nStart) {}
    // Exactly a_n bytes, or false: m_bShort at the end of the file, else m_nErrno.
    bool Next(uint8_t* a_pOut, size_t a_n);
    // Position in the file of the next byte Next would give.
    int64_t Pos() const { return m_nPos - static_cast<int64_t>(m_buffer.size() - m_nAt); }

    bool m_bShort = false;
    int m_nErrno = 0;

private:
    bool Fill();

    static constexpr uint32_t kReadChunk = 1u << 20;
    CZUNA_File& m_file;
    int64_t m_nPos; // file position after the buffer's last byte
    std::vector<uint8_t> m_buffer;
    size_t m_nAt = 0;
};

// Blocks that begin inside the image's old size.
int64_t OldBlocksOf(const JournalHeader& a_h);
// A header whose record and values check out (sector size, old size, fingerprint count).
bool ParseHeader(const JournalHeaderRecord& a_rec, JournalHeader& a_h);

// Old frames of blocks by number (the fingerprint's blocks as a journal holds them).
using FrameMap = std::map<int64_t, std::vector<uint8_t>>;
// Whether a block is one the fingerprint covers: the leading ones and the last.
bool IsPrintBlock(const JournalHeader& a_h, int64_t a_nBlock);
// The fingerprint of the image as the journaled frames (a_pJournaled, when given) would leave
// it. False when the image cannot be read.
bool ImagePrint(CZUNA_File& a_image, const JournalHeader& a_h, const FrameMap* a_pJournaled,
                uint32_t& a_uPrint);

// The failure code of a file's last call, kZunaErrIo when it gave none.
int LastErrnoOr(const CZUNA_File& a_file, int a_nDefault);

// Removes a file by name once the name still shows the file of that identity. 0, or the
// failure code (kZunaErrExists when the name shows another file).
int RemoveIfSame(const std::string& a_strPath, uint64_t a_uDevice, uint64_t a_uInode);
// Removes an open journal's file, named a_strPath, once the name still shows it; the journal
// is closed.
int RemoveOpen(CZUNA_File& a_journal, const std::string& a_strPath);
} // namespace journal_io
