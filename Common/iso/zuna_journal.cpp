// The rollback journal's writer: an operation's protection begins, each batch of old frames
// goes in before the image blocks it covers are written, and the protection ends with the
// commit (the header marked committed, then the journal removed) or the rollback (the
// recovery of zuna_journal_recover.cpp run on the journal just written).
#include "Common/iso/zuna_journal.h"

#include "Common/iso/iso_dirent.h"
#include "Common/iso/journal_io.h"
#include "Common/iso/raw_frame.h"
#include "storage/crc32.h"
#include "storage/zuna_blocks.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_file.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_sync.h"

#include <algorithm>
#include <cstring>

using namespace journal_io;

namespace
{
constexpr size_t kChunkBytes = 1u << 20; // journal data gathered per write
} // namespace

CZUNA_Journal::~CZUNA_Journal() = default;

bool CZUNA_Journal::Begin(CZUNA_File* a_pImage, const std::string& a_strImagePath,
                          int32_t a_nSectorSize)
{
    End();
    m_nErrno = 0;
    m_bCreateFailed = false;
    m_bBroken = false;
    m_uSequence = 0;
    m_strImagePath = a_strImagePath;
    m_strPath = PathFor(a_strImagePath);
    m_nSectorSize = a_nSectorSize;
    m_nOldSize = a_pImage != nullptr ? a_pImage->GetSize() : -1;
    if (a_pImage == nullptr || m_nOldSize < 0 || !a_pImage->GetIdentity(m_uDevice, m_uInode) ||
        (a_nSectorSize != kIsoBlockSize && a_nSectorSize != kRawSectorSize))
    {
        m_nErrno = kZunaErrBadHandle;
        return false;
    }
    m_nOldBlocks = BlocksFor(m_nOldSize, a_nSectorSize);
    m_journaled.assign(static_cast<size_t>(BlocksFor<int64_t>(m_nOldBlocks, 64)), 0);
    m_pImage = a_pImage;
    return true;
}

void CZUNA_Journal::End()
{
    m_file.Close();
    m_bFileMade = false;
    m_pImage = nullptr;
    m_journaled.clear();
    m_journaled.shrink_to_fit();
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}

bool CZUNA_Journal::WriteAll(const void* a_pData, size_t a_nBytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(a_pData);
    while (a_nBytes > 0)
    {
        const uint32_t uWant = static_cast<uint32_t>(std::min<size_t>(a_nBytes, 1u << 30));
        const uint32_t uPut = m_file.Write(p, uWant);
        if (uPut != uWant)
        {
            m_nErrno = LastErrnoOr(m_file, kZunaErrNoSpace);
            return false;
        }
        p += uPut;
        a_nBytes -= uPut;
    }
    return true;
}

namespace
{
// A journal whose header says its operation finished holds nothing to undo: such a file, left
// because its removal failed, is removed when it may be trusted. Any other file is left as it
// is.
bool RemoveIfCommitted(const std::string& a_strPath, CZUNA_File& a_image)
{
    CZUNA_File old;
    if (!old.OpenFile(ZunaDiskPathToU16(a_strPath), OpenMode::Read))
        return false;
    std::string strOwner;
    if (ZunaCheckCompanionTrust(a_strPath, old, a_image, strOwner) != ZunaTrust::Trusted)
        return false;
    JournalHeaderRecord header;
    JournalHeader h;
    if (old.Read(&header, sizeof(header)) != sizeof(header) || !ParseHeader(header, h) ||
        !h.m_bCommitted)
        return false;
    return RemoveOpen(old, a_strPath) == 0;
}
} // namespace

JournalHeader CZUNA_Journal::Header(bool a_bCommitted) const
{
    JournalHeader h;
    h.m_nSectorSize = m_nSectorSize;
    h.m_uDevice = m_uDevice;
    h.m_uInode = m_uInode;
    h.m_nOldSize = m_nOldSize;
    h.m_bCommitted = a_bCommitted;
    h.m_uPrint = m_uPrint;
    h.m_uPrintBlocks = m_uPrintBlocks;
    return h;
}

void CZUNA_Journal::RemoveOwnFile()
{
    RemoveIfSame(m_strPath, m_uJournalDevice, m_uJournalInode);
}

bool CZUNA_Journal::WriteChunk(const void* a_pData, size_t a_nBytes)
{
    // The disk starts on each chunk while the next one is gathered; the flush waits for less.
    const int64_t nAt = m_file.Tell();
    if (!WriteAll(a_pData, a_nBytes))
        return false;
    m_file.StartWriteBack(nAt, static_cast<int64_t>(a_nBytes));
    return true;
}

bool CZUNA_Journal::Create()
{
    // A new file: a journal already there is never taken over, unless it is one that only
    // says an earlier operation finished.
    const std::u16string strPath = ZunaDiskPathToU16(m_strPath);
    if (!m_file.CreateNew(strPath.c_str()))
    {
        m_nErrno = m_file.GetLastErrno();
        if (!RemoveIfCommitted(m_strPath, *m_pImage) || !m_file.CreateNew(strPath.c_str()))
        {
            if (m_file.GetLastErrno() != 0)
                m_nErrno = m_file.GetLastErrno();
            m_bCreateFailed = true;
            return false;
        }
    }
    m_bFileMade = true;
    if (!m_file.GetIdentity(m_uJournalDevice, m_uJournalInode))
    {
        // Made by this open a moment ago (the name was free): removed by name.
        m_nErrno = kZunaErrBadHandle;
        m_bCreateFailed = true;
        m_bFileMade = false;
        m_file.Close();
        ZunaRemoveFile(m_strPath);
        return false;
    }
    // The image is not written yet: its fingerprint is that of its old content.
    JournalHeader h = Header(false);
    h.m_uPrintBlocks = static_cast<uint32_t>(std::min<int64_t>(kJournalPrintBlocks, m_nOldBlocks));
    if (!ImagePrint(*m_pImage, h, nullptr, h.m_uPrint))
    {
        m_nErrno = LastErrnoOr(*m_pImage, kZunaErrIo);
        m_bCreateFailed = true;
        return false;
    }
    m_uPrint = h.m_uPrint;
    m_uPrintBlocks = h.m_uPrintBlocks;
    JournalHeaderRecord header;
    EncodeJournalHeader(h, header);
    if (!WriteAll(&header, sizeof(header)))
    {
        m_bCreateFailed = true;
        return false;
    }
    m_nGoodEnd = kHeaderSize;
    return true;
}

// The blocks of one batch: the range, and the extra block unless it lies inside the range,
// cut to the old blocks; and how many of them are not journaled yet.
struct CZUNA_Journal::BatchBlocks
{
    struct Range
    {
        int64_t m_nBegin;
        int64_t m_nEnd;
    } m_ranges[2];
    int m_nRanges = 0;
    uint32_t m_uCount = 0;
};

// Where the batch being written stands in m_buffer: the bytes filled, and the tail mark's
// checksum register fed so far.
struct CZUNA_Journal::ChunkFill
{
    size_t m_nFill;
    uint32_t m_uTailReg;
};

bool CZUNA_Journal::Protect(int64_t a_nFirst, int64_t a_nCount, int64_t a_nExtra)
{
    if (m_pImage == nullptr)
        return true;
    const bool bNew = !m_file.IsOpen();
    if (!ReadyForBatch(bNew))
        return false;
    BatchBlocks batch;
    CutToOldBlocks(a_nFirst, a_nCount, a_nExtra, batch);
    if (batch.m_uCount == 0 && !bNew)
        return true;
    if (batch.m_uCount > 0 && !WriteBatch(batch))
    {
        // Drop the partial batch; were that to fail, a cut batch is ignored anyway.
        m_bBroken = true;
        m_file.SetSize(m_nGoodEnd);
        return false;
    }
    if (!FlushBatch(bNew))
        return false;
    if (batch.m_uCount > 0)
    {
        for (int r = 0; r < batch.m_nRanges; ++r)
            for (int64_t n = batch.m_ranges[r].m_nBegin; n < batch.m_ranges[r].m_nEnd; ++n)
                SetJournaled(n);
        ++m_uSequence;
        const int64_t nPos = m_file.Tell();
        m_nGoodEnd = nPos >= 0 ? nPos : m_nGoodEnd;
    }
    return true;
}

bool CZUNA_Journal::ReadyForBatch(bool a_bNew)
{
    if (m_bBroken)
    {
        if (m_nErrno == 0)
            m_nErrno = kZunaErrIo;
        return false;
    }
    if (a_bNew && !Create())
    {
        // Nothing of the image was written: the journal is not needed and must not stay.
        if (m_bFileMade)
        {
            m_file.Close();
            RemoveOwnFile();
        }
        m_bFileMade = false;
        m_bBroken = true;
        return false;
    }
    return true;
}

void CZUNA_Journal::CutToOldBlocks(int64_t a_nFirst, int64_t a_nCount, int64_t a_nExtra,
                                   BatchBlocks& a_batch) const
{
    const auto AddRange = [&](int64_t a_nBegin, int64_t a_nEnd)
    {
        a_nBegin = std::max<int64_t>(a_nBegin, 0);
        a_nEnd = std::min(a_nEnd, m_nOldBlocks);
        if (a_nBegin < a_nEnd)
            a_batch.m_ranges[a_batch.m_nRanges++] = BatchBlocks::Range{a_nBegin, a_nEnd};
    };
    AddRange(a_nFirst, a_nFirst + a_nCount);
    if (a_nExtra >= 0 && (a_nExtra < a_nFirst || a_nExtra >= a_nFirst + a_nCount))
        AddRange(a_nExtra, a_nExtra + 1);
    for (int r = 0; r < a_batch.m_nRanges; ++r)
        for (int64_t n = a_batch.m_ranges[r].m_nBegin; n < a_batch.m_ranges[r].m_nEnd; ++n)
            a_batch.m_uCount += IsJournaled(n) ? 0 : 1;
}

bool CZUNA_Journal::WriteBatch(const BatchBlocks& a_batch)
{
    const size_t nEntry = kEntryHead + static_cast<size_t>(m_nSectorSize);
    const size_t nPerChunk = std::max<size_t>(1, kChunkBytes / nEntry);
    m_buffer.resize(kMarkSize + nPerChunk * nEntry + kMarkSize);
    uint8_t* pBuf = m_buffer.data();
    const JournalMarkRecord head = MakeMark(kJournalHeadTag, m_uSequence, a_batch.m_uCount);
    std::memcpy(pBuf, &head, kMarkSize);
    const JournalMarkRecord tailBody = MakeMark(kJournalTailTag, m_uSequence, a_batch.m_uCount);
    ChunkFill fill{kMarkSize, Crc32Feed(0xFFFFFFFFu, &tailBody, kJournalMarkBody)};
    for (int r = 0; r < a_batch.m_nRanges; ++r)
    {
        const int64_t nEnd = a_batch.m_ranges[r].m_nEnd;
        int64_t n = a_batch.m_ranges[r].m_nBegin;
        while (n < nEnd)
        {
            if (IsJournaled(n))
            {
                ++n;
                continue;
            }
            // A run of blocks not yet journaled, as many as the chunk has room for.
            int64_t nRun = 0;
            const size_t nRoom = (m_buffer.size() - kMarkSize - fill.m_nFill) / nEntry;
            while (n + nRun < nEnd && !IsJournaled(n + nRun) && static_cast<size_t>(nRun) < nRoom)
                ++nRun;
            if (!AppendRun(n, nRun, fill))
                return false;
            n += nRun;
            if (m_buffer.size() - kMarkSize - fill.m_nFill < nEntry)
            {
                if (!WriteChunk(pBuf, fill.m_nFill))
                    return false;
                fill.m_nFill = 0;
            }
        }
    }
    const JournalMarkRecord tail =
        MakeMark(kJournalTailTag, m_uSequence, a_batch.m_uCount, fill.m_uTailReg ^ 0xFFFFFFFFu);
    std::memcpy(pBuf + fill.m_nFill, &tail, kMarkSize);
    return WriteChunk(pBuf, fill.m_nFill + kMarkSize);
}

bool CZUNA_Journal::AppendRun(int64_t a_nFirst, int64_t a_nRun, ChunkFill& a_fill)
{
    const size_t nFrame = static_cast<size_t>(m_nSectorSize);
    // The old frames of the run in one read.
    std::vector<uint8_t>& frames = m_readBuffer;
    frames.resize(static_cast<size_t>(a_nRun) * nFrame);
    const uint32_t uWant = static_cast<uint32_t>(frames.size());
    uint32_t uGot = 0;
    if (m_pImage->Seek(a_nFirst * m_nSectorSize))
        uGot = m_pImage->Read(frames.data(), uWant);
    const int64_t nAvail = m_nOldSize - a_nFirst * m_nSectorSize;
    if (uGot < uWant && static_cast<int64_t>(uGot) < nAvail)
    {
        m_nErrno = LastErrnoOr(*m_pImage, kZunaErrIo);
        return false;
    }
    std::memset(frames.data() + uGot, 0, uWant - uGot);
    for (int64_t k = 0; k < a_nRun; ++k)
    {
        uint8_t* pEntry = m_buffer.data() + a_fill.m_nFill;
        JournalEntryHead& entryHead = *reinterpret_cast<JournalEntryHead*>(pEntry);
        EncodeJournalEntryHead(static_cast<uint32_t>(a_nFirst + k), 0, entryHead);
        std::memcpy(pEntry + kEntryHead, frames.data() + static_cast<size_t>(k) * nFrame, nFrame);
        EncodeJournalEntryHead(static_cast<uint32_t>(a_nFirst + k), EntryCrc(pEntry, nFrame),
                               entryHead);
        a_fill.m_uTailReg = FeedEntryCrc(a_fill.m_uTailReg, pEntry);
        a_fill.m_nFill += kEntryHead + nFrame;
    }
    return true;
}

bool CZUNA_Journal::FlushBatch(bool a_bNew)
{
    // The data and the journal's size; its name is flushed with its folder below.
    if (!m_file.FlushData())
    {
        m_nErrno = m_file.GetLastErrno();
        m_bCreateFailed = a_bNew;
        m_bBroken = true;
        return false;
    }
    if (a_bNew)
    {
        const int nError = ZunaSyncFolderOf(m_strPath);
        if (nError != 0)
        {
            m_nErrno = nError;
            m_bCreateFailed = true;
            m_bBroken = true;
            return false;
        }
    }
    return true;
}

bool CZUNA_Journal::RecordCut(int64_t a_nNewSize)
{
    if (m_pImage == nullptr)
        return true;
    // The old size goes on record before anything: a journal made now holds it.
    if ((!m_file.IsOpen() && !Protect(0, 0)) || m_bBroken)
    {
        if (m_nErrno == 0)
            m_nErrno = kZunaErrIo;
        return false;
    }
    JournalHeader h = Header(false);
    h.m_nOldSize = a_nNewSize;
    h.m_uPrintBlocks = static_cast<uint32_t>(
        std::min<int64_t>(kJournalPrintBlocks, journal_io::OldBlocksOf(h)));
    JournalCut cut;
    cut.m_uSequence = m_uSequence;
    cut.m_nNewSize = a_nNewSize;
    if (!journal_io::ImagePrint(*m_pImage, h, nullptr, cut.m_uPrint))
    {
        m_nErrno = journal_io::LastErrnoOr(*m_pImage, kZunaErrIo);
        return false;
    }
    JournalCutRecord rec;
    EncodeJournalCut(cut, rec);
    if (!m_file.Seek(m_nGoodEnd) || !WriteAll(&rec, sizeof(rec)) || !m_file.FlushData())
    {
        if (m_nErrno == 0)
            m_nErrno = journal_io::LastErrnoOr(m_file, kZunaErrIo);
        // No batch may follow; a record cut short is ignored anyway.
        m_bBroken = true;
        m_file.SetSize(m_nGoodEnd);
        return false;
    }
    m_bBroken = true; // the journal ends with the cut record
    return true;
}

bool CZUNA_Journal::Commit()
{
    if (!m_bFileMade)
    {
        End();
        return true;
    }
    if (m_file.IsOpen() && !MarkCommitted())
    {
        TakeBackMark();
        return false;
    }
    RemoveOwnFile(); // left behind, it is removed at the next open
    End();
    return true;
}

bool CZUNA_Journal::MarkCommitted()
{
    // One small write in place, flushed. From then on the image's new state stands; a journal
    // that outlives a crash is removed at the next open without undoing anything, so removing
    // it needs no flush of its folder (which would wait for the file system to free the
    // journal's blocks).
    m_nErrno = 0;
    JournalHeaderRecord header;
    EncodeJournalHeader(Header(true), header);
    if (m_file.Seek(0) && WriteAll(&header, sizeof(header)) && m_file.FlushData() &&
        m_file.CloseChecked())
        return true;
    if (m_nErrno == 0)
        m_nErrno = LastErrnoOr(m_file, kZunaErrIo);
    return false;
}

void CZUNA_Journal::TakeBackMark()
{
    // Not committed. The rollback that follows ignores the mark, but should it fail too, the
    // next open must still find the journal active.
    if (!m_file.IsOpen() && !m_file.OpenFile(ZunaDiskPathToU16(m_strPath), OpenMode::ReadWrite))
        return;
    JournalHeaderRecord header;
    EncodeJournalHeader(Header(false), header);
    if (m_file.Seek(0) && m_file.Write(&header, sizeof(header)) == sizeof(header))
        m_file.FlushData();
}

bool CZUNA_Journal::RollBack()
{
    CZUNA_File* pImage = m_pImage;
    const bool bHadFile = m_bFileMade;
    End();
    if (!bHadFile)
        return true; // nothing was written to the image
    int nErrno = 0;
    JournalRecoverOptions options;
    options.m_bUndoCommitted = true;
    const JournalRecovery result = Recover(*pImage, m_strImagePath, nErrno, options);
    if (result == JournalRecovery::RolledBack)
        return true;
    m_nErrno = result == JournalRecovery::Failed ? nErrno : kZunaErrIo;
    return false;
}
