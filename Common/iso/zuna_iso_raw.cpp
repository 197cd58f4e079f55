/*
 * Reads and writes the user blocks of a disc image by sector number, hiding whether the file
 * stores bare blocks or raw frames with sync, header and error codes. OpenImageFile must succeed
 * first: it sets the sector size, mode and data offset from which the reads and writes compute
 * file positions. Single reads go through a one-block cache, longer runs go straight to the file,
 * and writes pass the transaction guard before they touch the image. Failures are reported by
 * return value, in many cases with a message kept in m_strLastError; write faults are also kept
 * apart so that a later message does not hide them.
 */
#include "Common/iso/zuna_iso_raw.h"

#include "Common/iso/sector_codec.h"
#include "storage/zuna_text.h"

#include <cstring>
#include <string>
#include <string.h>

namespace
{
const uint8_t kSync[kRawSyncBytes] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
const uint8_t kDefaultSubheader[kRawSubheaderBytes] = {0x00, 0x00, 0x08, 0x00,
                                                       0x00, 0x00, 0x08, 0x00};

// Copies one block's user bytes. A memcpy of this fixed size is expanded inline into
// "rep movsq", several times slower than the C library's copy, and directory walks copy a
// block per record; the call through a volatile pointer keeps the library's copy.
void CopyBlock(void* a_pDest, const void* a_pSrc)
{
    static void* (*const volatile s_pCopy)(void*, const void*, size_t) = ::memcpy;
    s_pCopy(a_pDest, a_pSrc, kIsoUserBytes);
}

// A mode-2 subheader worth keeping: both copies agree and the sector is form 1.
bool IsForm1Subheader(const uint8_t* a_pSub)
{
    const RawSubheader& sub = *reinterpret_cast<const RawSubheader*>(a_pSub);
    // The bytes at the start are compared with m_copy, so a subheader damaged in one copy is
    // refused and the writers fall back on m_dataSubheader.
    return std::memcmp(a_pSub, sub.m_copy, sizeof(sub.m_copy)) == 0 &&
           (sub.m_uSubmode & kSubmodeForm2) == 0;
}

// Submode bits that mark the last sector of a record or a file, not data as such.
constexpr uint8_t kSubmodeEndMarks = 0x81;
} // namespace

// The engine's own table is in place from the start, so a message can be raised before any
// language is set.
CZUNA_ISO_Raw::CZUNA_ISO_Raw() : m_pMsgTable(EngineMessageTable()), m_nMsgCount(kEngineMessageCount)
{
}

CZUNA_ISO_Raw::~CZUNA_ISO_Raw()
{
    // An operation still open here never finished: it must not stay half done.
    RollbackTransaction();
    // Closing comes second, so the rollback runs while the image file is still open.
    m_file.Close();
}

// Looks a text up in order of preference: a language's replacement, then the journal messages,
// then the message table. A replacement list that is too short, or has a null entry for this
// number, counts as no replacement.
const char16_t* CZUNA_ISO_Raw::GetMessageText(uint32_t a_nMessage) const
{
    const bool bReplaced = a_nMessage < m_nMsgOverrideCount && m_pMsgOverride != nullptr &&
                           m_pMsgOverride[a_nMessage] != nullptr;
    if (const char16_t* pszJournal = EngineJournalMessage(a_nMessage); !bReplaced && pszJournal)
        return pszJournal;
    return ::GetMessageText(m_pMsgTable, m_nMsgCount, m_pMsgOverride, m_nMsgOverrideCount,
                            a_nMessage);
}

void CZUNA_ISO_Raw::RaiseMessage(const char* a_pszFile, int a_nLine, uint32_t a_nMessage,
                                 std::initializer_list<ZunaFmtArg> a_args)
{
    // The engine's own texts stay for the program's life: their rendering can wait until the
    // text is read. A language's text is rendered at once.
    const bool bReplaced = a_nMessage < m_nMsgOverrideCount && m_pMsgOverride != nullptr &&
                           m_pMsgOverride[a_nMessage] != nullptr;
    // Both conditions are needed: a replaced text or a table other than the engine's may not
    // outlive the message, so its rendering can't be put off.
    const bool bBuiltIn = !bReplaced && m_pMsgTable == EngineMessageTable();
    m_strLastError.Raise(a_pszFile, a_nLine, GetMessageText(a_nMessage), a_args, bBuiltIn);
}

void CZUNA_ISO_Raw::RaisePlainText(const char* a_pszFile, int a_nLine, const char16_t* a_pszText)
{
    m_strLastError.RaisePlain(a_pszFile, a_nLine, a_pszText);
}

// Opens the file, lets the transaction part recover it, then works out the layout from sector 0
// and sector 16. A failure after the file was opened closes it again, so false leaves no
// half-examined image behind.
bool CZUNA_ISO_Raw::OpenImageFile(const char16_t* a_pszPath, bool a_bWantWrite)
{
    // The cache is looked up by sector number alone, so a block of the previous image would
    // otherwise be served for the same number in this one.
    DropSectorCache();
    m_file.Close();
    bool bOpen = m_file.OpenFile(a_pszPath, a_bWantWrite ? OpenMode::ReadWrite : OpenMode::Read);
    // A read-only image opens for reading without a message. A compressed image refused for
    // writing is not opened for reading instead: that open checks less of its index.
    const ZunaCsoFault fault = m_file.GetOpenFault();
    if (!bOpen && a_bWantWrite && (fault == ZunaCsoFault::None || fault == ZunaCsoFault::Io))
        bOpen = m_file.OpenFile(a_pszPath, OpenMode::Read);
    if (!bOpen)
    {
        // False here means the open failed for a reason outside the compressed format; the file
        // object's own error text is shown instead.
        if (!RaiseCompressedFault())
        {
            const std::u16string strError = m_file.GetLastErrorText();
            RaisePlainText(__FILE__, __LINE__, strError.c_str());
        }
        return false;
    }
    m_strImagePath = ZunaU16ToUtf8(a_pszPath);
    m_nUnframedFrom = -1;
    // Recovery runs before a sector is read, so the layout found below is that of the image as
    // recovery leaves it. The path must already be stored, because it is passed along here.
    if (!m_transaction.RecoverAtOpen(a_pszPath, m_strImagePath))
    {
        m_file.Close();
        return false;
    }

    uint8_t sector[kRawSectorSize];
    m_nSectorSize = kRawSectorSize;
    // A full raw sector is read before the real size is known; a file shorter than that is refused
    // even if it holds bare blocks.
    if (!m_file.Seek(0) || m_file.Read(sector, kRawSectorSize) != kRawSectorSize)
    {
        ZUNA_RAISE(kEngMsgReadImage);
        m_file.Close();
        return false;
    }
    // The sync pattern at the very start decides the layout: without it the file is taken as bare
    // user blocks. Compressed images are accepted in that bare form alone.
    if (std::memcmp(sector, kSync, sizeof(kSync)) != 0)
        m_nSectorSize = kIsoUserBytes;
    else if (m_file.IsCompressed())
    {
        ZUNA_RAISE(kEngMsgCsoRawSectors);
        m_file.Close();
        return false;
    }

    const uint32_t uSectorSize = static_cast<uint32_t>(m_nSectorSize);
    // Sector 16 is where ISO 9660 volume descriptors begin. Its position depends on the size just
    // found: with 2352-byte sectors it is byte 37632.
    if (!m_file.Seek(16ll * m_nSectorSize) || m_file.Read(sector, uSectorSize) != uSectorSize)
    {
        ZUNA_RAISE(kEngMsgReadImage);
        m_file.Close();
        return false;
    }
    if (m_nSectorSize == kIsoUserBytes)
    {
        // Mode 0 stands for bare blocks, which the other methods read and write without building
        // or skipping a frame.
        m_nMode = 0;
        m_nDataOffset = 0;
    }
    else if (sector[kRawModeAt] == 1 || sector[kRawModeAt] == 2)
    {
        // The mode byte of this one sector is applied to the whole image; later reads do not look
        // at the mode of the sectors they fetch.
        m_nMode = sector[kRawModeAt];
        m_nDataOffset = RawDataOffset(m_nMode);
        // The volume descriptor's subheader stands for a mode-2 image's data sectors.
        std::memcpy(m_dataSubheader, kDefaultSubheader, kRawSubheaderBytes);
        if (m_nMode == 2 && IsForm1Subheader(sector + kRawSubheaderAt))
        {
            RawSubheader sub;
            std::memcpy(&sub, sector + kRawSubheaderAt, sizeof(sub));
            // Clears the end marks so that sectors written with this template do not each claim to
            // be the last: a submode of 0x89 becomes 0x08.
            sub.m_uSubmode &= static_cast<uint8_t>(~kSubmodeEndMarks);
            // The second copy must change too. If the copies differed, IsForm1Subheader would
            // refuse the sectors written with this template.
            sub.m_copy[offsetof(RawSubheader, m_uSubmode)] = sub.m_uSubmode;
            std::memcpy(m_dataSubheader, &sub, sizeof(sub));
        }
    }
    else
    {
        ZUNA_RAISE(kEngMsgUnknownRawMode);
        m_file.Close();
        return false;
    }
    return true;
}

// Turns a compressed image's open fault into a message and returns true if one was raised. None
// and Io return false without a message, which leaves the wording to the caller.
bool CZUNA_ISO_Raw::RaiseCompressedFault()
{
    const int nBlock = static_cast<int>(m_file.GetOpenFaultBlock());
    switch (m_file.GetOpenFault())
    {
    case ZunaCsoFault::None:
    case ZunaCsoFault::Io:
        return false;
    case ZunaCsoFault::Header:
        ZUNA_RAISE(kEngMsgCsoHeader);
        break;
    case ZunaCsoFault::TooLarge:
        ZUNA_RAISE(kEngMsgCsoTooLarge);
        break;
    case ZunaCsoFault::IndexShort:
        ZUNA_RAISE(kEngMsgCsoIndexShort);
        break;
    case ZunaCsoFault::IndexOrder:
        ZUNA_RAISE(kEngMsgCsoIndexOrder, nBlock);
        break;
    case ZunaCsoFault::Block:
        ZUNA_RAISE(kEngMsgCsoBlock, nBlock);
        break;
    }
    return true;
}

// Polled before sector work. The message is raised the first time only, so further calls that stop
// for the same cancel don't overwrite a later error text.
bool CZUNA_ISO_Raw::StopForCancel()
{
    if (!CancelPending())
        return false;
    if (!m_bCancelled)
    {
        m_bCancelled = true;
        ZUNA_RAISE(kEngMsgCancelled);
    }
    return true;
}

bool CZUNA_ISO_Raw::ReadSector(int32_t a_nLba, void* a_pDest)
{
    if (a_pDest == nullptr)
        return false;
    const uint8_t* pBlock = PeekSector(a_nLba);
    if (pBlock == nullptr)
        return false;
    CopyBlock(a_pDest, pBlock);
    return true;
}

// Returns a pointer into the shared cache block, not a copy: it must be used before a call for
// another sector refills the block. A pending cancel gives null even for a cached sector.
const uint8_t* CZUNA_ISO_Raw::PeekSector(int32_t a_nLba)
{
    if (a_nLba < 0 || !m_file.IsOpen() || StopForCancel())
        return nullptr;
    if (a_nLba == m_nCachedLba)
        return m_cachedBlock;
    uint8_t sector[kRawSectorSize + 16];
    const uint32_t uSectorSize = static_cast<uint32_t>(m_nSectorSize);
    if (!m_file.Seek(static_cast<int64_t>(a_nLba) * m_nSectorSize) ||
        m_file.Read(sector, uSectorSize) != uSectorSize)
        return nullptr;
    // The cache is touched only after a complete read, so a failed one leaves the earlier block
    // and its number matching.
    CopyBlock(m_cachedBlock, sector + m_nDataOffset);
    m_nCachedLba = a_nLba;
    // The stamp moves on a refill but not on a cache hit, and the read counter likewise counts
    // sectors fetched from the file.
    ++m_uCacheStamp;
    if (m_pCounter != nullptr)
        m_pCounter->m_uRead.fetch_add(1, std::memory_order_relaxed);
    return m_cachedBlock;
}

// Builds the complete stored sector in memory and writes it in one go. GuardWrite comes before the
// image is changed, and its refusal ends the call with nothing written.
bool CZUNA_ISO_Raw::WriteSector(const void* a_pSrc, int32_t a_nLba)
{
    if (!m_file.IsOpen() || a_pSrc == nullptr || a_nLba < 0 || StopForCancel() ||
        !GuardWrite(a_nLba, 1))
        return false;
    uint8_t sector[kRawSectorSize + 16];
    std::memset(sector, 0, sizeof(sector));
    CopyBlock(sector + m_nDataOffset, a_pSrc);
    if (a_nLba < 0)
        return false;
    const int64_t nPos = static_cast<int64_t>(a_nLba) * m_nSectorSize;
    switch (m_nMode)
    {
    case 0:
        break;
    case 1:
        SectorBuildFrame(sector, a_nLba, 1);
        break;
    case 2:
    {
        // Keep the subheader of the sector being replaced when it is a sound form-1 one.
        uint8_t sub[kRawSubheaderBytes];
        // A sector past the end of the file gives a short read here and so gets m_dataSubheader.
        // The subheader must be in place before the frame is built, since a raw sector's error
        // codes cover it.
        const bool bKeep = !IsUnframed(a_nLba) && m_file.CanRead() &&
                           m_file.Seek(nPos + static_cast<int64_t>(kRawSubheaderAt)) &&
                           m_file.Read(sub, sizeof(sub)) == sizeof(sub) && IsForm1Subheader(sub);
        std::memcpy(sector + kRawSubheaderAt, bKeep ? sub : m_dataSubheader, sizeof(sub));
        SectorBuildFrame(sector, a_nLba, 2);
        break;
    }
    default:
        return false;
    }
    // Dropped before the write rather than after it, so that even a failed or partial write can't
    // leave a stale block in the cache.
    if (a_nLba == m_nCachedLba)
        ForgetCachedBlock();
    const uint32_t uSectorSize = static_cast<uint32_t>(m_nSectorSize);
    if (!m_file.Seek(nPos) || m_file.Write(sector, uSectorSize) != uSectorSize)
    {
        RaiseWriteFault(__FILE__, __LINE__, kEngMsgImageWriteBack, {m_file.GetLastErrorText()});
        return false;
    }
    if (m_pCounter != nullptr)
        m_pCounter->m_uWritten.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Reads a run in one file access. Runs longer than one sector neither use nor fill the cache. The
// last sector number is computed in 64 bits, so the range check itself can't overflow.
bool CZUNA_ISO_Raw::ReadSectors(int32_t a_nLba, int32_t a_nCount, void* a_pDest)
{
    if (a_nLba < 0 || a_nCount <= 0 || a_nCount > kMaxSectorRun || a_pDest == nullptr ||
        !m_file.IsOpen() || static_cast<int64_t>(a_nLba) + a_nCount - 1 > kIsoMax32)
        return false;
    if (a_nCount == 1)
        return ReadSector(a_nLba, a_pDest);
    if (StopForCancel())
        return false;
    const uint32_t uBytes = static_cast<uint32_t>(a_nCount) * static_cast<uint32_t>(m_nSectorSize);
    uint8_t* pDest = static_cast<uint8_t*>(a_pDest);
    uint8_t* pRead = pDest;
    // Bare blocks are read straight into the caller's memory; framed sectors go through
    // m_runBuffer, from which only the user bytes are copied out.
    if (m_nMode != 0)
    {
        m_runBuffer.resize(uBytes);
        pRead = m_runBuffer.data();
    }
    if (!m_file.Seek(static_cast<int64_t>(a_nLba) * m_nSectorSize) ||
        m_file.Read(pRead, uBytes) != uBytes)
        return false;
    if (m_nMode != 0)
        for (int32_t n = 0; n < a_nCount; ++n)
            CopyBlock(pDest + n * kIsoUserBytes, pRead + n * m_nSectorSize + m_nDataOffset);
    if (m_pCounter != nullptr)
        m_pCounter->m_uRead.fetch_add(static_cast<uint64_t>(a_nCount), std::memory_order_relaxed);
    return true;
}

// The run form of WriteSector: one guard call covers the whole run, and the frames are built
// together in m_runBuffer before a single write.
bool CZUNA_ISO_Raw::WriteSectors(const void* a_pSrc, int32_t a_nLba, int32_t a_nCount)
{
    if (a_nLba < 0 || a_nCount <= 0 || a_nCount > kMaxSectorRun || a_pSrc == nullptr ||
        !m_file.IsOpen() || static_cast<int64_t>(a_nLba) + a_nCount - 1 > kIsoMax32)
        return false;
    if (a_nCount == 1)
        return WriteSector(a_pSrc, a_nLba);
    if (StopForCancel() || !GuardWrite(a_nLba, a_nCount))
        return false;
    const uint8_t* pSrc = static_cast<const uint8_t*>(a_pSrc);
    const uint32_t uBytes = static_cast<uint32_t>(a_nCount) * static_cast<uint32_t>(m_nSectorSize);
    const int64_t nPos = static_cast<int64_t>(a_nLba) * m_nSectorSize;
    const uint8_t* pWrite = pSrc;
    if (m_nMode == 1 || m_nMode == 2)
    {
        // Every byte of each sector is set below, so the buffer needs no clearing.
        m_runBuffer.resize(uBytes);
        uint32_t uOld = 0;
        if (m_nMode == 2 && m_file.CanRead() && m_file.Seek(nPos))
            uOld = m_file.Read(m_runBuffer.data(), uBytes); // the subheaders being replaced
        for (int32_t n = 0; n < a_nCount; ++n)
        {
            uint8_t* pSector = m_runBuffer.data() + static_cast<size_t>(n) * m_nSectorSize;
            if (m_nMode == 2)
            {
                // The length test must come first: past uOld the buffer holds leftovers of an
                // earlier run. With 2352-byte sectors and data at offset 24, sector n = 2 needs 2
                // * 2352 + 24 = 4728 bytes read before its old subheader counts.
                const bool bKeep =
                    uOld >= static_cast<uint32_t>(n) * m_nSectorSize + RawDataOffset(2) &&
                    !IsUnframed(a_nLba + n) && IsForm1Subheader(pSector + kRawSubheaderAt);
                if (!bKeep)
                    std::memcpy(pSector + kRawSubheaderAt, m_dataSubheader, kRawSubheaderBytes);
            }
            CopyBlock(pSector + m_nDataOffset, pSrc + static_cast<size_t>(n) * kIsoUserBytes);
        }
        SectorBuildFrames(m_runBuffer.data(), static_cast<size_t>(a_nCount), a_nLba, m_nMode);
        pWrite = m_runBuffer.data();
    }
    else if (m_nMode != 0)
        return false;
    if (m_nCachedLba >= a_nLba && m_nCachedLba < a_nLba + a_nCount)
        ForgetCachedBlock();
    if (!m_file.Seek(nPos) || m_file.Write(pWrite, uBytes) != uBytes)
    {
        RaiseWriteFault(__FILE__, __LINE__, kEngMsgImageWriteBack, {m_file.GetLastErrorText()});
        return false;
    }
    // The disk starts on the run while the next one is prepared; the final flush waits less.
    m_file.StartWriteBack(nPos, uBytes);
    if (m_pCounter != nullptr)
        m_pCounter->m_uWritten.fetch_add(static_cast<uint64_t>(a_nCount),
                                         std::memory_order_relaxed);
    return true;
}

int64_t CZUNA_ISO_Raw::GetSectorCount()
{
    const int64_t nSize = m_file.GetSize();
    // An incomplete sector at the end is not counted: 5000 bytes in 2048-byte sectors give 2. A
    // failed size query gives -1.
    return nSize < 0 ? -1 : nSize / m_nSectorSize;
}

// Fills a_pFaults with one verdict per sector and raises no message of its own.
void CZUNA_ISO_Raw::VerifySectors(int32_t a_nLba, int32_t a_nCount, SectorFault* a_pFaults)
{
    if (a_nCount <= 0 || a_pFaults == nullptr)
        return;
    // Set beforehand so that each early return below leaves the sectors it did not reach marked as
    // unreadable.
    for (int32_t n = 0; n < a_nCount; ++n)
        a_pFaults[n] = SectorFault::Unreadable;
    if (a_nLba < 0 || !m_file.IsOpen() || static_cast<int64_t>(a_nLba) + a_nCount - 1 > kIsoMax32)
        return;
    const size_t uSectorSize = static_cast<size_t>(m_nSectorSize);
    std::vector<uint8_t> buffer;
    for (int32_t nDone = 0; nDone < a_nCount;)
    {
        // The last run takes what is left: if kVerifyRun were 64, 150 sectors would go as 64, 64
        // and 22.
        const int32_t nRun = a_nCount - nDone < kVerifyRun ? a_nCount - nDone : kVerifyRun;
        buffer.resize(static_cast<size_t>(nRun) * uSectorSize);
        const int32_t nLba = a_nLba + nDone;
        if (!m_file.Seek(static_cast<int64_t>(nLba) * m_nSectorSize))
            return;
        const uint32_t uRead = m_file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        // Rounded down, so a sector that was read in part keeps its Unreadable mark.
        const int32_t nWhole = static_cast<int32_t>(uRead / uSectorSize);
        // Bare blocks carry no error codes to check, so being readable is enough.
        if (m_nMode == 0)
            for (int32_t n = 0; n < nWhole; ++n)
                a_pFaults[nDone + n] = SectorFault::None;
        else
            SectorCheckFrames(buffer.data(), static_cast<size_t>(nWhole), nLba, m_nMode,
                              a_pFaults + nDone);
        if (nWhole < nRun)
            return; // the rest cannot be read
        nDone += nRun;
    }
}

// ---------------------------------------------------------------------------------------
// Transactions (the part: zuna_transaction.cpp)
// ---------------------------------------------------------------------------------------

void CZUNA_ISO_Raw::RaiseWriteFault(const char* a_pszFile, int a_nLine, uint32_t a_nMessage,
                                    std::initializer_list<ZunaFmtArg> a_args)
{
    RaiseMessage(a_pszFile, a_nLine, a_nMessage, a_args);
    // Copies the text RaiseMessage has just stored, so it must follow that call. The copy outlasts
    // later messages, until BeginTransaction clears it with no transaction active.
    m_strWriteFault.Assign(m_strLastError.GetString());
    m_nWriteFaultMessage = a_nMessage;
}

void CZUNA_ISO_Raw::RaiseTransactionFault(const char* a_pszFile, int a_nLine, uint32_t a_nMessage,
                                          std::initializer_list<ZunaFmtArg> a_args,
                                          bool a_bWriteFault)
{
    if (a_bWriteFault)
        RaiseWriteFault(a_pszFile, a_nLine, a_nMessage, a_args);
    else
        RaiseMessage(a_pszFile, a_nLine, a_nMessage, a_args);
}

// Needs an open image, whose path and sector size it hands on. When a transaction is already
// active, the recorded write fault is kept, as it belongs to the operation still running.
bool CZUNA_ISO_Raw::BeginTransaction()
{
    // A new operation: the last one's write fault is no longer news.
    if (!m_transaction.Active())
        m_strWriteFault.Clear();
    return m_transaction.Begin(m_strImagePath, m_nSectorSize);
}

// Must be called before the image is changed, with the full range about to be written; on false
// the caller must not write. The range is noted even when the transaction then refuses it.
bool CZUNA_ISO_Raw::GuardWrite(int64_t a_nFirst, int64_t a_nCount)
{
    NoteWrite(a_nFirst, a_nCount);
    return m_transaction.BeforeWrite(a_nFirst, a_nCount);
}
