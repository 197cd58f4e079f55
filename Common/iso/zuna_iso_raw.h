// The lowest layer of the image engine: opens the image file, finds out how its sectors
// are stored, and reads and writes 2048-byte logical blocks by number. Raw 2352-byte
// images get their sync, header, EDC and P/Q parity rebuilt on every write. Transactions and
// the rollback journal are a part beside it (CZUNA_Transaction, zuna_transaction.h): every
// write asks the part first (GuardWrite), and the transaction calls here hand on to it.
#pragma once

#include "Common/iso/engine_error_text.h"
#include "Common/iso/engine_messages.h"
#include "Common/iso/iso_limits.h"
#include "Common/iso/raw_frame.h"
#include "Common/iso/zuna_transaction.h"
#include "storage/zuna_counter.h"
#include "storage/zuna_file.h"
#include "storage/zuna_format.h"
#include "storage/zuna_image_file.h"
#include "storage/zuna_msgtable.h"
#include "storage/zuna_stop.h"
#include "storage/zuna_str.h"
#include "storage/zuna_trust.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// What is wrong with one raw sector, first fault found.
enum class SectorFault
{
    None,
    Unreadable,
    Sync,
    Address,
    Mode,
    Edc,
    Ecc,
};

constexpr int kIsoUserBytes = 2048;
constexpr int kMaxSectorRun = 256;
constexpr int kVerifyRun = 512; // sectors read at once by VerifySectors

class CZUNA_ISO_Raw : private IZUNA_TransactionHost
{
public:
    CZUNA_ISO_Raw();
    virtual ~CZUNA_ISO_Raw();
    CZUNA_ISO_Raw(const CZUNA_ISO_Raw&) = delete;
    CZUNA_ISO_Raw& operator=(const CZUNA_ISO_Raw&) = delete;

    virtual bool IsOpen() { return m_file.IsOpen(); }

    bool OpenImageFile(const char16_t* a_pszPath, bool a_bWantWrite);
    bool ReadSector(int32_t a_nLba, void* a_pDest);
    bool WriteSector(const void* a_pSrc, int32_t a_nLba);
    // Runs of consecutive blocks in one file read or write (at most kMaxSectorRun blocks);
    // each block is framed exactly as by WriteSector.
    bool ReadSectors(int32_t a_nLba, int32_t a_nCount, void* a_pDest);
    bool WriteSectors(const void* a_pSrc, int32_t a_nLba, int32_t a_nCount);
    // Checks the frames of a_nCount consecutive raw sectors as stored (sync, address, mode,
    // EDC, P/Q parity), read in large runs and checked on every core; a_pFaults receives one
    // result per sector. Plain images have no frame to check.
    void VerifySectors(int32_t a_nLba, int32_t a_nCount, SectorFault* a_pFaults);
    // Number of whole sectors the image file holds.
    int64_t GetSectorCount();

    // --- transactions (the part: Common/iso/zuna_transaction.h) -------------------------
    // Between BeginTransaction and CommitTransaction every block the engine overwrites that
    // lay inside the image when it began has its old frame copied first to the journal beside
    // the image (Common/iso/zuna_journal.h), unless the journal is off (SetUseJournal). Writes
    // outside a transaction are not protected. A failed write of the journal refuses the image
    // write.
    bool BeginTransaction();
    // Flushes the image, checks its close step and commits the journal. On failure LastError
    // says why and the transaction stays open for RollbackTransaction.
    bool CommitTransaction() { return m_transaction.Commit(); }
    // Puts the image back as it was at BeginTransaction and reloads what the engine keeps of
    // it. False (with LastError) when that was not possible; a journal then stays for the
    // next open.
    bool RollbackTransaction() { return m_transaction.Rollback(); }
    bool InTransaction() const { return m_transaction.Active(); }
    // The transaction ends by cutting the image file to a_nBytes (shorter than it is): the cut
    // is its commit (zuna_transaction.h). A rollback forgets it.
    void CutOnCommit(int64_t a_nBytes) { m_transaction.CutOnCommit(a_nBytes); }
    // Whether the image file was written since BeginTransaction.
    bool TransactionWrote() const { return m_transaction.Wrote(); }
    // Journals blocks the caller is about to overwrite, in one batch (one flush); a_nExtra
    // (when not negative) is one more block for the same batch.
    bool ProtectBlocks(int64_t a_nFirst, int64_t a_nCount, int64_t a_nExtra = -1)
    {
        return m_transaction.Protect(a_nFirst, a_nCount, a_nExtra);
    }

    // The engine's message text for a number, in the current language.
    const char16_t* GetMessageText(uint32_t a_nMessage) const;
    void SetMessageOverride(const char16_t* const* a_pOverride, uint32_t a_nCount)
    {
        m_pMsgOverride = a_pOverride;
        m_nMsgOverrideCount = a_nCount;
    }

    // --- what the layer above reads and sets -------------------------------------------
    // The image file as opened: a plain or raw image, or a compressed one (CSO, ZSO).
    CZUNA_ImageFile& ImageFile() { return m_file; }
    const CZUNA_ImageFile& ImageFile() const { return m_file; }
    bool CanWrite() { return m_file.CanWrite(); }
    // 0 = 2048-byte sectors, 1 = raw mode 1, 2 = raw mode 2 form 1.
    int32_t Mode() const { return m_nMode; }
    // Bytes per sector in the file, and the offset of the user bytes inside one.
    int32_t SectorSize() const { return m_nSectorSize; }
    int32_t DataOffset() const { return m_nDataOffset; }
    // Why the last call failed; empty once the caller took it.
    const CZUNA_ErrorText& LastError() const { return m_strLastError; }
    void ClearLastError() { m_strLastError.Clear(); }
    void SetLastErrorText(const char16_t* a_pszText) { m_strLastError.Assign(a_pszText); }
    // The counter of blocks moved (optional, not owned; null for none).
    ZunaSectorCounter* Counter() const { return m_pCounter; }
    void SetCounter(ZunaSectorCounter* a_pCounter) { m_pCounter = a_pCounter; }
    // Whether the writes of a transaction are journaled.
    bool UsesJournal() const { return m_transaction.UsesJournal(); }
    void SetUseJournal(bool a_bUse) { m_transaction.SetUseJournal(a_bUse); }
    // Why the last image or journal write failed, and its message number; empty and 0 when
    // none failed since ClearWriteFault.
    const CZUNA_StringW& WriteFault() const { return m_strWriteFault; }
    uint32_t WriteFaultMessage() const { return m_nWriteFaultMessage; }
    void ClearWriteFault()
    {
        m_strWriteFault.Clear();
        m_nWriteFaultMessage = 0;
    }
    // Whether a read or write stopped on a cancel request since ClearCancelled.
    bool Cancelled() const { return m_bCancelled; }
    void ClearCancelled() { m_bCancelled = false; }
    // What the last open found beside the image; with Untrusted, why and the journal's owner.
    ZunaOpenJournal OpenJournalFound() const { return m_transaction.OpenJournalFound(); }
    ZunaTrust JournalTrust() const { return m_transaction.JournalTrust(); }
    const std::string& JournalOwner() const { return m_transaction.JournalOwner(); }
    // The texts SetMessageOverride gave (null for the built-in ones).
    const char16_t* const* MessageOverride() const { return m_pMsgOverride; }

protected:
    CZUNA_ImageFile m_file;       // a plain or raw image, or a compressed one (CSO, ZSO)
    int32_t m_nMode = 0;          // 0 = 2048-byte sectors, 1 = raw mode 1, 2 = raw mode 2 form 1
    int32_t m_nSectorSize = 2048; // bytes per sector in the file
    int32_t m_nDataOffset = 0;    // offset of the user bytes inside a sector
    const char16_t* const* m_pMsgTable;
    uint32_t m_nMsgCount;
    const char16_t* const* m_pMsgOverride = nullptr;
    uint32_t m_nMsgOverrideCount = 0;
    CZUNA_ErrorText m_strLastError;          // why the last call failed
    ZunaSectorCounter* m_pCounter = nullptr; // optional, not owned
    std::string m_strImagePath;              // as opened (UTF-8)
    CZUNA_StringW m_strWriteFault;           // why the last image or journal write failed
    uint32_t m_nWriteFaultMessage = 0;       // the message number of m_strWriteFault
    bool m_bCancelled = false;               // a read or write stopped on a cancel request
    // Mode 2: the subheader of the image's data sectors (from its volume descriptor, the end
    // of record and end of file marks cleared); new sectors and sectors without a sound one get it.
    uint8_t m_dataSubheader[kRawSubheaderBytes] = {0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00};

    // The image file was put back as it was: re-read what the engine keeps of it.
    bool ReloadAfterRollback() override
    {
        DropSectorCache();
        return true;
    }

    // True when the counter carries a cancel request: the block must not be read or written.
    // Putting the image back after a cancel is never stopped.
    bool StopForCancel();

    // The file was extended from a_nSectors whole sectors on: what follows holds no frame yet.
    void NoteExtendedFrom(int64_t a_nSectors)
    {
        if (m_nUnframedFrom < 0 || a_nSectors < m_nUnframedFrom)
            m_nUnframedFrom = a_nSectors;
    }
    bool IsUnframed(int64_t a_nLba) const
    {
        return m_nUnframedFrom >= 0 && a_nLba >= m_nUnframedFrom;
    }

    // Forgets the last block read (the image file changed under it or was closed), and marks
    // the watched blocks' copy stale.
    void DropSectorCache()
    {
        ForgetCachedBlock();
        m_nWatchFirst = -1;
    }
    // Blocks [first, first + count) of which the engine above keeps a copy in memory. The copy
    // counts as current until one of them is written (or about to be: a failed write counts
    // too), another run is watched, or the block cache is dropped.
    void WatchBlocks(int64_t a_nFirst, int64_t a_nCount)
    {
        m_nWatchFirst = a_nFirst;
        m_nWatchEnd = a_nFirst + a_nCount;
    }
    bool WatchedCopyCurrent(int64_t a_nFirst, int64_t a_nCount) const
    {
        return m_nWatchFirst >= 0 && m_nWatchFirst == a_nFirst &&
               m_nWatchEnd == a_nFirst + a_nCount;
    }
    // Whether the last block read is block a_nLba, and still the copy taken when
    // SectorCacheStamp() gave a_uStamp: work done on those bytes then still holds for them.
    bool CachedBlockIs(int32_t a_nLba, uint64_t a_uStamp)
    {
        return m_nCachedLba == a_nLba && m_uCacheStamp == a_uStamp && m_file.IsOpen();
    }
    uint64_t SectorCacheStamp() const { return m_uCacheStamp; }
    // Whether the next block read or written would stop for a cancel request (of the counter,
    // or of the user stopping the program: storage/zuna_stop.h).
    bool CancelPending() const
    {
        return !m_transaction.Restoring() &&
               ((m_pCounter != nullptr && m_pCounter->m_bCancel.load(std::memory_order_acquire)) ||
                ZunaStopRequested());
    }
    // The block's user bytes where ReadSector keeps the last block read, read first unless it
    // is that block; valid until the next block is read or written. Null when it cannot be read.
    const uint8_t* PeekSector(int32_t a_nLba);

    // Replaces m_strLastError with "file: ...\r\nline: ...\r\n" and the message.
    void RaiseMessage(const char* a_pszFile, int a_nLine, uint32_t a_nMessage,
                      std::initializer_list<ZunaFmtArg> a_args);
    void RaisePlainText(const char* a_pszFile, int a_nLine, const char16_t* a_pszText);

    // Before image blocks [first, first + count) are written, or the file grows over them: the
    // journal keeps their old frames, and a watched copy of any of them goes stale.
    bool GuardWrite(int64_t a_nFirst, int64_t a_nCount);
    // Raises a failed write of the image or the journal, and keeps its text for the operation.
    void RaiseWriteFault(const char* a_pszFile, int a_nLine, uint32_t a_nMessage,
                         std::initializer_list<ZunaFmtArg> a_args);

private:
    // Raises the message for a compressed image the image file refused; false when it refused
    // none (the system's text then says why the open failed).
    bool RaiseCompressedFault();
    // What the transactions part asks of the engine (IZUNA_TransactionHost).
    CZUNA_ImageFile& TransactionImage() override { return m_file; }
    void RaiseTransactionFault(const char* a_pszFile, int a_nLine, uint32_t a_nMessage,
                               std::initializer_list<ZunaFmtArg> a_args,
                               bool a_bWriteFault) override;
    void RaiseTransactionText(const char* a_pszFile, int a_nLine,
                              const char16_t* a_pszText) override
    {
        RaisePlainText(a_pszFile, a_nLine, a_pszText);
    }
    void ForgetImageCopies() override { DropSectorCache(); }

    CZUNA_Transaction m_transaction{*this};
    // Sectors from this one on were added by extending the file and hold no frame yet (-1: none).
    int64_t m_nUnframedFrom = -1;

    // The last block read: walking a directory record by record reads the same block
    // again and again. Only this object writes the image, and it updates the copy.
    int32_t m_nCachedLba = -1;
    uint8_t m_cachedBlock[2048];
    uint64_t m_uCacheStamp = 0; // changes with every copy taken or dropped
    void ForgetCachedBlock()
    {
        m_nCachedLba = -1;
        ++m_uCacheStamp;
    }
    // The watched run (WatchBlocks); -1 when there is none or its copy went stale.
    int64_t m_nWatchFirst = -1;
    int64_t m_nWatchEnd = -1;
    void NoteWrite(int64_t a_nFirst, int64_t a_nCount)
    {
        if (a_nFirst < m_nWatchEnd && a_nFirst + a_nCount > m_nWatchFirst)
            m_nWatchFirst = -1;
    }
    std::vector<uint8_t> m_runBuffer; // whole sectors of one run
};

// Raises engine message n (with its arguments) at the current source location.
#define ZUNA_RAISE(n, ...) RaiseMessage(__FILE__, __LINE__, (n), {__VA_ARGS__})
