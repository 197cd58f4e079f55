#include "Common/iso/zuna_transaction.h"

#include "Common/iso/engine_messages.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_sync.h"
#include "storage/zuna_text.h"

// Tells engine message n (with its arguments) at the current source location; the second
// form keeps it as the operation's write fault too.
#define TX_RAISE(n, ...) m_host.RaiseTransactionFault(__FILE__, __LINE__, (n), {__VA_ARGS__}, false)
#define TX_RAISE_WRITE_FAULT(n, ...)                                                               \
    m_host.RaiseTransactionFault(__FILE__, __LINE__, (n), {__VA_ARGS__}, true)

// ---------------------------------------------------------------------------------------
// At open
// ---------------------------------------------------------------------------------------

bool CZUNA_Transaction::RecoverAtOpen(const char16_t* a_pszPath, const std::string& a_strImagePath)
{
    m_openJournal = ZunaOpenJournal::None;
    m_journalTrust = ZunaTrust::Trusted;
    m_strJournalOwner.clear();
    CZUNA_ImageFile& file = m_host.TransactionImage();
    // A compressed image is replaced whole by a new file and never journaled.
    if (file.IsCompressed())
        return true;
    const std::string strJournal = CZUNA_Journal::PathFor(a_strImagePath);
    ZunaPathInfo info;
    if (const int nError = ZunaGetPathInfo(strJournal, info, true))
    {
        if (ZunaErrorIsNotFound(nError))
            return true;
        TX_RAISE(kEngMsgJournalRollback, strJournal, ZunaErrnoText(nError));
        return false;
    }
    // A journal someone else could have planted or changed is neither applied nor removed;
    // the image stays readable, and unwritable until the user has decided.
    m_journalTrust = CZUNA_Journal::CheckTrust(file.Disk(), a_strImagePath, m_strJournalOwner);
    if (m_journalTrust != ZunaTrust::Trusted)
        return KeepUntrusted(a_pszPath);
    return RollBackFound(a_pszPath, a_strImagePath);
}

bool CZUNA_Transaction::KeepUntrusted(const char16_t* a_pszPath)
{
    m_openJournal = ZunaOpenJournal::Untrusted;
    return !m_host.TransactionImage().CanWrite() || ReopenForReading(a_pszPath);
}

bool CZUNA_Transaction::RollBackFound(const char16_t* a_pszPath, const std::string& a_strImagePath)
{
    CZUNA_ImageFile& file = m_host.TransactionImage();
    const std::string strJournal = CZUNA_Journal::PathFor(a_strImagePath);
    // Opened for reading only: the rollback needs the write lock and write access.
    CZUNA_File writable;
    CZUNA_File* pImage = &file.Disk();
    const bool bReadOnly = !file.CanWrite();
    if (bReadOnly)
    {
        file.Close();
        if (!writable.OpenFile(a_pszPath, OpenMode::ReadWrite))
        {
            TX_RAISE(kEngMsgJournalNeedsWrite, strJournal, writable.GetLastErrorText());
            return false;
        }
        pImage = &writable;
    }
    int nErrno = 0;
    const JournalRecovery result = CZUNA_Journal::Recover(*pImage, a_strImagePath, nErrno);
    if (!TellRecovery(result, strJournal, nErrno))
        return false;
    if (!bReadOnly)
        return true;
    writable.Close();
    return ReopenForReading(a_pszPath);
}

bool CZUNA_Transaction::TellRecovery(JournalRecovery a_result, const std::string& a_strJournal,
                                     int a_nErrno)
{
    switch (a_result)
    {
    case JournalRecovery::None:
        return true;
    case JournalRecovery::RolledBack:
        m_openJournal = ZunaOpenJournal::RolledBack;
        return true;
    case JournalRecovery::Foreign:
        TX_RAISE(kEngMsgJournalForeign, a_strJournal);
        return false;
    case JournalRecovery::Untrusted: // changed since it was checked
    case JournalRecovery::Damaged:
    case JournalRecovery::Found:
        TX_RAISE(kEngMsgJournalDamaged, a_strJournal);
        return false;
    case JournalRecovery::Failed:
        break;
    }
    TX_RAISE(kEngMsgJournalRollback, a_strJournal, ZunaErrnoText(a_nErrno));
    return false;
}

bool CZUNA_Transaction::ReopenForReading(const char16_t* a_pszPath)
{
    CZUNA_ImageFile& file = m_host.TransactionImage();
    file.Close();
    if (file.OpenFile(a_pszPath, OpenMode::Read))
        return true;
    const std::u16string strError = file.GetLastErrorText();
    m_host.RaiseTransactionText(__FILE__, __LINE__, strError.c_str());
    return false;
}

// ---------------------------------------------------------------------------------------
// One transaction
// ---------------------------------------------------------------------------------------

bool CZUNA_Transaction::Begin(const std::string& a_strImagePath, int32_t a_nSectorSize)
{
    if (m_bActive)
    {
        TX_RAISE(kEngMsgBadArgument);
        return false;
    }
    m_bWrote = false;
    m_nCutOnCommit = -1;
    m_journal.End();
    CZUNA_ImageFile& file = m_host.TransactionImage();
    if (!file.IsOpen())
        return false;
    // A compressed image keeps its changes in memory until they are written as a new file
    // that replaces the old one: it needs no journal.
    if (m_bUseJournal && file.CanWrite() && !file.IsCompressed() &&
        !m_journal.Begin(&file.Disk(), a_strImagePath, a_nSectorSize))
    {
        TX_RAISE(kEngMsgJournalCreate, ZunaUtf8ToU16(m_journal.m_strPath),
                 ZunaErrnoText(m_journal.m_nErrno));
        return false;
    }
    m_bActive = true;
    return true;
}

bool CZUNA_Transaction::BeforeWrite(int64_t a_nFirst, int64_t a_nCount)
{
    if (!m_bActive)
        return true;
    if (!Protect(a_nFirst, a_nCount))
        return false;
    m_bWrote = true;
    return true;
}

bool CZUNA_Transaction::Protect(int64_t a_nFirst, int64_t a_nCount, int64_t a_nExtra)
{
    if (!m_bActive || !m_journal.IsActive() || m_journal.Protect(a_nFirst, a_nCount, a_nExtra))
        return true;
    TX_RAISE_WRITE_FAULT(m_journal.m_bCreateFailed ? kEngMsgJournalCreate : kEngMsgJournalWrite,
                         ZunaUtf8ToU16(m_journal.m_strPath), ZunaErrnoText(m_journal.m_nErrno));
    return false;
}

bool CZUNA_Transaction::Commit()
{
    if (!m_bActive)
        return true;
    const bool bJournal = m_journal.HasFile();
    if (!m_bWrote && !bJournal && m_nCutOnCommit < 0)
    {
        m_bActive = false;
        m_journal.End();
        return true;
    }
    if (!CutBeforeFlush())
        return false;
    int nErrno = 0;
    bool bOk = MakeImageDurable(nErrno);
    if (bOk && m_nCutOnCommit >= 0)
    {
        bOk = CommitCut(nErrno);
        if (bOk)
        {
            m_bActive = false;
            return true;
        }
    }
    if (bOk && bJournal && !m_journal.Commit())
    {
        bOk = false;
        nErrno = m_journal.m_nErrno;
    }
    if (bOk)
    {
        m_bActive = false;
        return true;
    }
    TX_RAISE_WRITE_FAULT(kEngMsgImageWriteBack, ZunaErrnoText(nErrno));
    return false;
}

// The image's new blocks are on the disk and its close step checked before the journal's
// commit mark: only then may the change count.
bool CZUNA_Transaction::MakeImageDurable(int& a_nErrno)
{
    CZUNA_ImageFile& file = m_host.TransactionImage();
    if (!m_bWrote || (file.FlushData() && file.CheckClose()))
        return true;
    a_nErrno = file.GetLastErrno();
    return false;
}

bool CZUNA_Transaction::CutBeforeFlush()
{
    if (m_nCutOnCommit < 0 || m_journal.IsActive())
        return true;
    CZUNA_ImageFile& file = m_host.TransactionImage();
    if (!file.SetSize(m_nCutOnCommit))
    {
        TX_RAISE_WRITE_FAULT(kEngMsgImageWriteBack, ZunaErrnoText(file.GetLastErrno()));
        return false;
    }
    m_nCutOnCommit = -1;
    m_bWrote = true;
    m_host.ForgetImageCopies();
    return true;
}

bool CZUNA_Transaction::CommitCut(int& a_nErrno)
{
    CZUNA_ImageFile& file = m_host.TransactionImage();
    if (!m_journal.RecordCut(m_nCutOnCommit))
    {
        a_nErrno = m_journal.m_nErrno;
        return false;
    }
    if (!file.SetSize(m_nCutOnCommit))
    {
        a_nErrno = file.GetLastErrno() != 0 ? file.GetLastErrno() : kZunaErrIo;
        return false;
    }
    // The change stands from here on. Should the cut not reach the disk, the journal stays for
    // the next open: an image found at its old size is rolled back, one found cut is left so.
    m_nCutOnCommit = -1;
    m_host.ForgetImageCopies();
    const bool bFlushed = file.FlushData();
    if (!bFlushed || !m_journal.Commit())
        m_journal.End();
    return true;
}

bool CZUNA_Transaction::Rollback()
{
    if (!m_bActive)
        return true;
    m_bActive = false;
    m_nCutOnCommit = -1;
    if (m_host.TransactionImage().IsCompressed())
        return ForgetCompressedChanges();
    if (!m_journal.HasFile())
    {
        m_journal.End();
        if (!m_bWrote)
            return true;
        TX_RAISE(kEngMsgJournalOff);
        return false;
    }
    return WriteJournalBack();
}

// The old file was not touched: forgetting the changes puts the image back.
bool CZUNA_Transaction::ForgetCompressedChanges()
{
    m_host.TransactionImage().DiscardChanges();
    m_host.ForgetImageCopies();
    m_bWrote = false;
    m_bRestoring = true;
    return ReloadImage();
}

bool CZUNA_Transaction::WriteJournalBack()
{
    const std::u16string strJournal = ZunaUtf8ToU16(m_journal.m_strPath);
    m_bRestoring = true;
    const bool bRolledBack = m_journal.RollBack();
    const int nErrno = m_journal.m_nErrno;
    m_host.ForgetImageCopies();
    if (!bRolledBack)
    {
        m_bRestoring = false;
        TX_RAISE(kEngMsgJournalRollback, strJournal, ZunaErrnoText(nErrno));
        return false;
    }
    m_bWrote = false;
    return ReloadImage();
}

// Ends the restoring: what the engine re-reads of the image is read whatever a cancel asks.
bool CZUNA_Transaction::ReloadImage()
{
    const bool bReloaded = m_host.ReloadAfterRollback();
    m_bRestoring = false;
    return bReloaded;
}
