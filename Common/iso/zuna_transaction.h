// Transactions: a change to the image reaches the disk whole or not at all.
//
//   Begin     notes the image's size and identity (CZUNA_Journal::Begin); nothing is written.
//   BeforeWrite / Protect
//             before blocks that lay inside the image when the transaction began are
//             overwritten, their old frames go to the rollback journal beside the image as one
//             batch, flushed (CZUNA_Journal::Protect). The journal is made by the first batch.
//   Commit    the image flushed and its close checked; then the journal committed: its header
//             marked committed and flushed (the moment the change counts), and the journal
//             removed (CZUNA_Journal::Commit).
//   CutOnCommit / CommitCut
//             a change that makes the image shorter ends with a cut, which is its commit: once
//             the image is durable, the journal records the cut (CZUNA_Journal::RecordCut),
//             the image is cut and flushed, and the journal committed; from the cut on nothing
//             is undone (a journal left then is settled by the next open).
//   Rollback  the journal's old blocks written back, the image cut to its old size and flushed,
//             the journal removed (CZUNA_Journal::RollBack); then the engine re-reads what it
//             keeps of the image. A compressed image only forgets its changes in memory.
//   RecoverAtOpen
//             a journal found beside an image being opened is rolled back first (or, when it
//             cannot be trusted, left alone and the image opened for reading only).
//
// The file's layout and the recovery's rules: Common/iso/zuna_journal.h. The part reaches the
// engine that holds it only through IZUNA_TransactionHost; the sector layer calls BeforeWrite
// before it writes.
#pragma once

#include "Common/iso/zuna_journal.h"
#include "storage/zuna_format.h"
#include "storage/zuna_image_file.h"
#include "storage/zuna_trust.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// What an open found beside the image.
enum class ZunaOpenJournal
{
    None,
    RolledBack, // the journal of an interrupted change: the change was undone
    Untrusted,  // a journal no one can vouch for: left alone, the image opened for reading only
};

// What the transactions part needs of the engine that holds it.
class IZUNA_TransactionHost
{
public:
    // The image file the transactions protect.
    virtual CZUNA_ImageFile& TransactionImage() = 0;
    // Tells a failure: the engine's message a_nMessage with its arguments, located in the
    // source; with a_bWriteFault it is also the operation's write fault (a write of the image
    // or the journal failed).
    virtual void RaiseTransactionFault(const char* a_pszFile, int a_nLine, uint32_t a_nMessage,
                                       std::initializer_list<ZunaFmtArg> a_args,
                                       bool a_bWriteFault) = 0;
    // Tells a failure in the system's own words.
    virtual void RaiseTransactionText(const char* a_pszFile, int a_nLine,
                                      const char16_t* a_pszText) = 0;
    // The image file changed under the engine: the blocks it read last are stale.
    virtual void ForgetImageCopies() = 0;
    // The image file was put back as it was: re-read what the engine keeps of it.
    virtual bool ReloadAfterRollback() = 0;

protected:
    ~IZUNA_TransactionHost() = default;
};

class CZUNA_Transaction
{
public:
    // The host must outlive this object.
    explicit CZUNA_Transaction(IZUNA_TransactionHost& a_host) : m_host(a_host) {}
    CZUNA_Transaction(const CZUNA_Transaction&) = delete;
    CZUNA_Transaction& operator=(const CZUNA_Transaction&) = delete;

    // --- at open --------------------------------------------------------------------------
    // Rolls back a journal found beside the image just opened as a_pszPath (a_strImagePath:
    // the same in UTF-8). An image opened for reading is opened for writing for the moment of
    // the rollback. False refuses the open (the failure told); the image file may then be
    // closed.
    bool RecoverAtOpen(const char16_t* a_pszPath, const std::string& a_strImagePath);
    // What the last RecoverAtOpen found; with Untrusted, why and the journal's owner.
    ZunaOpenJournal OpenJournalFound() const { return m_openJournal; }
    ZunaTrust JournalTrust() const { return m_journalTrust; }
    const std::string& JournalOwner() const { return m_strJournalOwner; }

    // --- one transaction --------------------------------------------------------------------
    // One at a time: a second Begin is refused (it would drop the first one's journal).
    bool Begin(const std::string& a_strImagePath, int32_t a_nSectorSize);
    // Before image blocks [first, first + count) are written: journals them (when a
    // transaction is open) and notes that the image was written. False refuses the write.
    bool BeforeWrite(int64_t a_nFirst, int64_t a_nCount);
    // Journals blocks the caller is about to overwrite, in one batch (one flush); a_nExtra
    // (when not negative) is one more block for the same batch.
    bool Protect(int64_t a_nFirst, int64_t a_nCount, int64_t a_nExtra = -1);
    // The transaction ends by cutting the image file to a_nBytes (shorter than it is); a
    // rollback forgets it.
    void CutOnCommit(int64_t a_nBytes) { m_nCutOnCommit = a_nBytes; }
    // On failure the failure is told and the transaction stays open for Rollback.
    bool Commit();
    // False (the failure told) when the image could not be put back; a journal then stays for
    // the next open.
    bool Rollback();

    bool Active() const { return m_bActive; }
    // Whether the image file was written since Begin.
    bool Wrote() const { return m_bWrote; }
    // Whether a rollback is putting the image back (a cancel request does not stop that).
    bool Restoring() const { return m_bRestoring; }
    // Whether the writes of a transaction are journaled.
    bool UsesJournal() const { return m_bUseJournal; }
    void SetUseJournal(bool a_bUse) { m_bUseJournal = a_bUse; }

private:
    // The steps of RecoverAtOpen.
    bool KeepUntrusted(const char16_t* a_pszPath);
    bool RollBackFound(const char16_t* a_pszPath, const std::string& a_strImagePath);
    bool TellRecovery(JournalRecovery a_result, const std::string& a_strJournal, int a_nErrno);
    bool ReopenForReading(const char16_t* a_pszPath);
    // The steps of Commit and Rollback.
    bool MakeImageDurable(int& a_nErrno);
    // The cut of an image without a journal (a compressed one is written anew by the flush).
    bool CutBeforeFlush();
    // The journaled cut: recorded, made and flushed. False (a_nErrno) when the change must be
    // undone; true once the cut is made, whatever follows.
    bool CommitCut(int& a_nErrno);
    bool ForgetCompressedChanges();
    bool WriteJournalBack();
    bool ReloadImage();

    IZUNA_TransactionHost& m_host;
    CZUNA_Journal m_journal;
    bool m_bUseJournal = true; // journal the writes of a transaction
    bool m_bActive = false;
    bool m_bWrote = false;
    bool m_bRestoring = false;
    int64_t m_nCutOnCommit = -1; // the size the commit cuts the image to (-1: none)
    ZunaOpenJournal m_openJournal = ZunaOpenJournal::None; // what the last open found
    ZunaTrust m_journalTrust = ZunaTrust::Trusted;         // with Untrusted: why
    std::string m_strJournalOwner;                         // with Untrusted: its owner
};
