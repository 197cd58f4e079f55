// The rollback journal: before the engine overwrites a block of the image as it was when a
// write operation began, the block's old frame goes into a journal file beside the image,
// "<image>.zuna-journal", and the journal is flushed. Removing the journal commits the
// operation; writing its blocks back and cutting the image to its old size undoes it, in the
// same process when the operation fails, or at the next open after a crash.
//
// Layout (numbers little-endian):
//   header, 64 bytes: magic "ZUNA-IsoJournal" and a zero (16), version 3 (4), bytes per
//     sector (4), device (8) and inode (8) of the image, its size in bytes when the operation
//     began (8), state (1: 0 while the operation runs, 1 once it is committed), 3 zero bytes,
//     the image's fingerprint (4), the fingerprint's count of leading blocks (4), CRC-32 of
//     the 60 bytes before it (4);
//   then batches, each flushed before the image blocks it covers are written:
//     head, 16 bytes: "ZJBH", sequence number from 0, block count, CRC-32 of its 12 bytes;
//     per block: block number (4), CRC-32 of the number's 4 bytes and the frame (4), the
//       old frame as stored (one whole sector; a sector cut by the end of the file is
//       padded with zeros, and the cut brings it back to its length);
//     tail, 16 bytes: "ZJBT", sequence number, block count, CRC-32 of those 12 bytes
//       followed by the blocks' CRC fields.
// The fingerprint is the CRC-32 of the image's old frames of its first blocks (the count in
// the header, at most kJournalPrintBlocks) and of its last block, each cut at the old size and
// padded with zeros. A journal recognises its image by it, whatever the image's name, device
// or inode: the image as the journal would leave it (journaled frames where it has them, the
// image's own elsewhere) must give the same fingerprint, and the image must not be shorter than
// its old size. A copy or a move of image and journal together is still rolled back.
// Version 2, written by older builds, has no fingerprint (those 8 bytes are zero) and
// recognises its image by device and inode; it is still rolled back.
// A batch that the end of the file cuts short was being written when the process stopped:
// none of its blocks had been overwritten yet, so it is ignored; so is a journal cut inside
// its header (the image is written only once the header is flushed). Anything else that does
// not check out is damage, and the journal is then left alone. A journal whose header says
// committed has nothing to undo: the operation finished, and the journal is only removed.
//
// A change that makes the image shorter (compacting it) ends with a cut record after the last
// batch, "ZJCT", the number of batches, the image's size after the cut (8) and the fingerprint
// of the image as the change leaves it (its first blocks and its new last block), CRC-32 of
// those 20 bytes (journal_layout.h). It is written and flushed once everything else of the
// change is on the disk, and the cut follows: the cut is the change's commit. A journal that
// ends with it and finds its image exactly that size and of that fingerprint rolls forward
// (nothing is written, the journal is removed, as a committed one); an image of its old size
// is rolled back as usual; a cut record cut short was being written, and is ignored.
//
// Only a journal the user may trust is read at all (storage/zuna_trust.h): one that anyone
// else could have planted or changed is never applied and never removed.
#pragma once

#include "storage/zuna_file.h"
#include "storage/zuna_trust.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kJournalPrintBlocks = 32;

enum class JournalRecovery
{
    None,       // no journal beside the image (or only a committed one, now removed)
    RolledBack, // the image is back as it was and the journal is gone
    Untrusted,  // the journal may have been planted or changed by someone else: left alone
    Foreign,    // the journal belongs to another file (or the image was cut below its size)
    Damaged,    // the journal's header or a complete batch does not check out
    Failed,     // reading the journal or writing the image failed (the failure code tells)
    Found,      // (with m_bLookOnly) a journal that would be rolled back; nothing done
};

// How Recover treats a journal.
struct JournalRecoverOptions
{
    bool m_bUndoCommitted = false; // roll back even a journal marked committed
    bool m_bIgnoreTrust = false;   // the user has seen whose it is and asks for the rollback
    bool m_bLookOnly = false;      // only find out what the journal holds
};

// What a journal beside an image holds, as far as it was read.
struct JournalReport
{
    std::string m_strPath;
    ZunaTrust m_trust = ZunaTrust::Trusted;
    std::string m_strOwner;    // the journal's owner as the system names it
    uint32_t m_uVersion = 0;   // 0 when the header was not read
    bool m_bCutHeader = false; // the process stopped while the journal was being made
    bool m_bCommitted = false;
    int32_t m_nSectorSize = 0;
    int64_t m_nOldSize = 0;   // the image's size before the change
    int64_t m_nImageSize = 0; // the image's size now
    int64_t m_nBlocks = 0;    // old blocks the journal holds (complete batches)
    // Runs of those blocks [first, first + count), in the journal's order, merged.
    std::vector<std::pair<int64_t, int64_t>> m_runs;
    int64_t m_nCutSize = -1; // with a cut record: the size the change cuts the image to
};

struct JournalHeader;

// The engine message (kEngMsgTrust...) that says why a journal is not trusted.
uint32_t JournalTrustMessage(ZunaTrust a_trust);

class CZUNA_Journal
{
public:
    CZUNA_Journal() = default;
    ~CZUNA_Journal();
    CZUNA_Journal(const CZUNA_Journal&) = delete;
    CZUNA_Journal& operator=(const CZUNA_Journal&) = delete;

    static std::string PathFor(const std::string& a_strImagePath)
    {
        return a_strImagePath + ".zuna-journal";
    }

    // Starts protecting the open image: notes its size and identity. Writes nothing yet.
    bool Begin(CZUNA_File* a_pImage, const std::string& a_strImagePath, int32_t a_nSectorSize);
    bool IsActive() const { return m_pImage != nullptr; }
    // Before blocks [first, first + count) of the image are written: the old frames of those
    // that lay inside the image when it began and are not yet journaled go in as one batch,
    // and the journal is flushed. The first call creates the journal (and flushes its
    // folder), even when no block needs an entry, so that the old size is on record before
    // the image grows. a_nExtra (when not negative) is one more block for the same batch, so
    // that a file's data and its directory record cost one flush. False: m_nErrno tells why,
    // m_bCreateFailed whether it was the creation.
    bool Protect(int64_t a_nFirst, int64_t a_nCount, int64_t a_nExtra = -1);
    bool HasFile() const { return m_bFileMade; }
    // Before a change that makes the image shorter cuts it to a_nNewSize bytes, once every
    // other write of the change is flushed: the cut record goes in and is flushed. No batch may
    // follow. False: m_nErrno tells why; the cut must not be made then.
    bool RecordCut(int64_t a_nNewSize);
    // The commit, in two steps: the journal's header marked committed and flushed (the moment
    // the change counts), then the journal removed; the protection ends. When the mark fails
    // it is taken back and the journal stays for RollBack (which undoes it even when the mark
    // reached the file).
    bool Commit();
    // The rollback: the recovery (Recover) run on this journal, committed or not: the old
    // blocks written back, the image cut to its old size and flushed, the journal removed.
    // The protection ends, whether or not it worked.
    bool RollBack();
    // Ends the protection without touching any file (nothing was journaled).
    void End();

    // The recovery (zuna_journal_recover.cpp). At open: rolls back a journal found beside the
    // image (opened for writing, or for reading with m_bLookOnly); one marked committed is only
    // removed (None), unless m_bUndoCommitted. An untrusted journal is neither read nor
    // removed (Untrusted) unless m_bIgnoreTrust. a_pReport, when given, receives what was found.
    static JournalRecovery Recover(CZUNA_File& a_image, const std::string& a_strImagePath,
                                   int& a_nErrno, const JournalRecoverOptions& a_options = {},
                                   JournalReport* a_pReport = nullptr);
    // Whether the journal beside the image may be trusted (Trusted when there is none or it
    // cannot be opened: Recover then tells what is wrong). a_strOwner: its owner.
    static ZunaTrust CheckTrust(CZUNA_File& a_image, const std::string& a_strImagePath,
                                std::string& a_strOwner);
    // Removes the journal beside the image, whatever it holds (the user asked for it, having
    // been told what is lost). 0, or the failure code.
    static int Discard(const std::string& a_strImagePath);

    std::string m_strPath;
    int m_nErrno = 0;
    bool m_bCreateFailed = false;

private:
    bool Create();
    // The steps of Commit: the header rewritten marked committed, flushed and the journal
    // closed; after a failure of that, the header rewritten as still running.
    bool MarkCommitted();
    void TakeBackMark();
    // Removes the journal this object made, unless its name now shows another file.
    void RemoveOwnFile();
    JournalHeader Header(bool a_bCommitted) const;
    bool WriteAll(const void* a_pData, size_t a_nBytes);
    bool WriteChunk(const void* a_pData, size_t a_nBytes);
    // The steps of Protect: the journal made (the first time) unless a batch broke it; the
    // blocks of the batch; the batch written (head mark, each block's old frame, tail mark),
    // one run of blocks at a time; the journal's data (and, the first time, its name) flushed.
    struct BatchBlocks;
    struct ChunkFill;
    bool ReadyForBatch(bool a_bNew);
    void CutToOldBlocks(int64_t a_nFirst, int64_t a_nCount, int64_t a_nExtra,
                        BatchBlocks& a_batch) const;
    bool WriteBatch(const BatchBlocks& a_batch);
    bool AppendRun(int64_t a_nFirst, int64_t a_nRun, ChunkFill& a_fill);
    bool FlushBatch(bool a_bNew);
    bool IsJournaled(int64_t a_nBlock) const
    {
        return (m_journaled[static_cast<size_t>(a_nBlock) >> 6] >> (a_nBlock & 63)) & 1;
    }
    void SetJournaled(int64_t a_nBlock)
    {
        m_journaled[static_cast<size_t>(a_nBlock) >> 6] |= uint64_t(1) << (a_nBlock & 63);
    }

    CZUNA_File* m_pImage = nullptr; // not owned
    std::string m_strImagePath;
    int32_t m_nSectorSize = 0;
    int64_t m_nOldSize = 0;
    int64_t m_nOldBlocks = 0; // blocks that begin inside the old size
    uint64_t m_uDevice = 0;
    uint64_t m_uInode = 0;
    uint64_t m_uJournalDevice = 0; // which file the journal is, once made
    uint64_t m_uJournalInode = 0;
    uint32_t m_uPrint = 0; // the image's fingerprint (see above)
    uint32_t m_uPrintBlocks = 0;
    CZUNA_File m_file;        // the journal, once made
    bool m_bFileMade = false; // the journal file exists and may hold batches
    uint32_t m_uSequence = 0;
    int64_t m_nGoodEnd = 0; // end of the last complete batch
    bool m_bBroken = false; // a batch failed: no further batch may follow it
    std::vector<uint64_t> m_journaled;
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_readBuffer;
};
