#include "Common/iso/zuna_journal.h"

#include "storage/crc32.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_file.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_sync.h"

#include <algorithm>
#include <cstring>

namespace
{
const char kMagic[16] = "ZUNA-IsoJournal";
constexpr uint32_t kVersion = 2;
constexpr size_t kStateAt = 48; // header byte: 0 while active, 1 once committed
constexpr uint8_t kStateCommitted = 1;
constexpr size_t kHeaderSize = 64;
constexpr size_t kMarkSize = 16;
constexpr uint32_t kHeadTag = 0x48424A5Au; // "ZJBH"
constexpr uint32_t kTailTag = 0x54424A5Au; // "ZJBT"
constexpr size_t kChunkBytes = 1u << 20;   // journal data gathered per write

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
    return a_p[0] | (a_p[1] << 8) | (a_p[2] << 16) | (static_cast<uint32_t>(a_p[3]) << 24);
}
uint64_t Get64(const uint8_t* a_p)
{
    return Get32(a_p) | (static_cast<uint64_t>(Get32(a_p + 4)) << 32);
}
uint32_t Crc(const void* a_p, size_t a_n)
{
    return Crc32Feed(0xFFFFFFFFu, a_p, a_n) ^ 0xFFFFFFFFu;
}
uint32_t EntryCrc(const uint8_t* a_pEntry, size_t a_nFrame)
{
    uint32_t uReg = Crc32Feed(0xFFFFFFFFu, a_pEntry, 4);
    return Crc32Feed(uReg, a_pEntry + 8, a_nFrame) ^ 0xFFFFFFFFu;
}
void MakeMark(uint8_t* a_p, uint32_t a_uTag, uint32_t a_uSequence, uint32_t a_uCount)
{
    Put32(a_p, a_uTag);
    Put32(a_p + 4, a_uSequence);
    Put32(a_p + 8, a_uCount);
}

// Sequential reads of the journal through one buffer.
class CJournalReader
{
public:
    CJournalReader(CZUNA_File& a_file, int64_t a_nStart) : m_file(a_file), m_nPos(a_nStart) {}
    // Exactly a_n bytes, or false: m_bShort at the end of the file, else m_nErrno.
    bool Next(uint8_t* a_pOut, size_t a_n)
    {
        while (a_n > 0)
        {
            if (m_nAt == m_buffer.size() && !Fill())
                return false;
            const size_t nTake = std::min(a_n, m_buffer.size() - m_nAt);
            std::memcpy(a_pOut, m_buffer.data() + m_nAt, nTake);
            m_nAt += nTake;
            a_pOut += nTake;
            a_n -= nTake;
        }
        return true;
    }
    // Position in the file of the next byte Next would give.
    int64_t Pos() const { return m_nPos - static_cast<int64_t>(m_buffer.size() - m_nAt); }

    bool m_bShort = false;
    int m_nErrno = 0;

private:
    bool Fill()
    {
        m_buffer.resize(kReadChunk);
        const uint32_t n = m_file.Seek(m_nPos) ? m_file.Read(m_buffer.data(), kReadChunk) : 0;
        if (n == 0)
        {
            // The end of the file, or a failure before it.
            const int64_t nSize = m_file.GetSize();
            m_buffer.clear();
            m_nAt = 0;
            m_bShort = nSize >= 0 && m_nPos >= nSize;
            m_nErrno = m_bShort                     ? 0
                       : m_file.GetLastErrno() != 0 ? m_file.GetLastErrno()
                                                    : kZunaErrIo;
            return false;
        }
        m_buffer.resize(n);
        m_nAt = 0;
        m_nPos += n;
        return true;
    }

    static constexpr uint32_t kReadChunk = 1u << 20;
    CZUNA_File& m_file;
    int64_t m_nPos; // file position after the buffer's last byte
    std::vector<uint8_t> m_buffer;
    size_t m_nAt = 0;
};

// Writes runs of consecutive blocks into the image in one write each.
class CRunWriter
{
public:
    CRunWriter(CZUNA_File& a_image, int32_t a_nFrame) : m_image(a_image), m_nFrame(a_nFrame) {}
    bool Add(int64_t a_nBlock, const uint8_t* a_pFrame)
    {
        if (!m_run.empty() && (a_nBlock != m_nFirst + Count() || m_run.size() >= kRunBytes) &&
            !Flush())
            return false;
        if (m_run.empty())
            m_nFirst = a_nBlock;
        m_run.insert(m_run.end(), a_pFrame, a_pFrame + m_nFrame);
        return true;
    }
    bool Flush()
    {
        if (m_run.empty())
            return true;
        const bool bOk =
            m_image.Seek(m_nFirst * m_nFrame) &&
            m_image.Write(m_run.data(), static_cast<uint32_t>(m_run.size())) == m_run.size();
        m_run.clear();
        return bOk;
    }

private:
    int64_t Count() const { return static_cast<int64_t>(m_run.size() / m_nFrame); }
    static constexpr size_t kRunBytes = 1u << 20;
    CZUNA_File& m_image;
    int32_t m_nFrame;
    int64_t m_nFirst = 0;
    std::vector<uint8_t> m_run;
};

struct JournalHeader
{
    int32_t m_nSectorSize = 0;
    uint64_t m_uDevice = 0;
    uint64_t m_uInode = 0;
    int64_t m_nOldSize = 0;
    bool m_bCommitted = false;
};

void BuildHeader(uint8_t* a_p, const JournalHeader& a_h)
{
    std::memset(a_p, 0, kHeaderSize);
    std::memcpy(a_p, kMagic, 16);
    Put32(a_p + 16, kVersion);
    Put32(a_p + 20, static_cast<uint32_t>(a_h.m_nSectorSize));
    Put64(a_p + 24, a_h.m_uDevice);
    Put64(a_p + 32, a_h.m_uInode);
    Put64(a_p + 40, static_cast<uint64_t>(a_h.m_nOldSize));
    a_p[kStateAt] = a_h.m_bCommitted ? kStateCommitted : 0;
    Put32(a_p + 60, Crc(a_p, 60));
}

bool ParseHeader(const uint8_t* a_p, JournalHeader& a_h)
{
    if (std::memcmp(a_p, kMagic, 16) != 0 || Get32(a_p + 16) != kVersion ||
        Get32(a_p + 60) != Crc(a_p, 60))
        return false;
    a_h.m_nSectorSize = static_cast<int32_t>(Get32(a_p + 20));
    a_h.m_uDevice = Get64(a_p + 24);
    a_h.m_uInode = Get64(a_p + 32);
    a_h.m_nOldSize = static_cast<int64_t>(Get64(a_p + 40));
    if (a_p[kStateAt] > kStateCommitted)
        return false;
    a_h.m_bCommitted = a_p[kStateAt] == kStateCommitted;
    return (a_h.m_nSectorSize == 2048 || a_h.m_nSectorSize == 2352) && a_h.m_nOldSize >= 0;
}

enum class WalkResult
{
    Ok,
    Damaged,
    Failed,
};

// Goes through the complete batches after the header. With a_pImage, writes every block
// back into it; without, only checks. a_nErrno on Failed.
WalkResult WalkBatches(CZUNA_File& a_journal, const JournalHeader& a_h, CZUNA_File* a_pImage,
                       int& a_nErrno)
{
    const size_t nFrame = static_cast<size_t>(a_h.m_nSectorSize);
    const int64_t nOldBlocks = (a_h.m_nOldSize + a_h.m_nSectorSize - 1) / a_h.m_nSectorSize;
    CJournalReader reader(a_journal, kHeaderSize);
    std::vector<uint8_t> entry(8 + nFrame);
    uint8_t mark[kMarkSize];
    for (uint32_t uSequence = 0;; ++uSequence)
    {
        if (!reader.Next(mark, kMarkSize))
            break;
        if (Get32(mark) != kHeadTag || Get32(mark + 4) != uSequence ||
            Get32(mark + 12) != Crc(mark, 12))
            return WalkResult::Damaged;
        const uint32_t uCount = Get32(mark + 8);
        const int64_t nBatchStart = reader.Pos() - static_cast<int64_t>(kMarkSize);
        uint8_t expect[12];
        MakeMark(expect, kTailTag, uSequence, uCount);
        uint32_t uTailReg = Crc32Feed(0xFFFFFFFFu, expect, 12);
        // Check the whole batch before writing any of it back.
        bool bComplete = true;
        for (uint32_t i = 0; i < uCount && bComplete; ++i)
        {
            if (!reader.Next(entry.data(), entry.size()))
            {
                bComplete = false;
                break;
            }
            const uint32_t uBlock = Get32(entry.data());
            if (static_cast<int64_t>(uBlock) >= nOldBlocks ||
                Get32(entry.data() + 4) != EntryCrc(entry.data(), nFrame))
                return WalkResult::Damaged;
            uTailReg = Crc32Feed(uTailReg, entry.data() + 4, 4);
        }
        if (bComplete && !reader.Next(mark, kMarkSize))
            bComplete = false;
        if (!bComplete)
        {
            if (!reader.m_bShort)
            {
                a_nErrno = reader.m_nErrno;
                return WalkResult::Failed;
            }
            break; // cut short while being written: none of it reached the image
        }
        if (std::memcmp(mark, expect, 12) != 0 || Get32(mark + 12) != (uTailReg ^ 0xFFFFFFFFu))
            return WalkResult::Damaged;
        if (a_pImage == nullptr)
            continue;
        CJournalReader again(a_journal, nBatchStart + static_cast<int64_t>(kMarkSize));
        CRunWriter writer(*a_pImage, a_h.m_nSectorSize);
        for (uint32_t i = 0; i < uCount; ++i)
        {
            if (!again.Next(entry.data(), entry.size()))
            {
                a_nErrno = again.m_bShort ? kZunaErrIo : again.m_nErrno;
                return WalkResult::Failed;
            }
            if (!writer.Add(Get32(entry.data()), entry.data() + 8) ||
                (i + 1 == uCount && !writer.Flush()))
            {
                a_nErrno = a_pImage->GetLastErrno() != 0 ? a_pImage->GetLastErrno() : kZunaErrIo;
                return WalkResult::Failed;
            }
        }
    }
    if (!reader.m_bShort)
    {
        a_nErrno = reader.m_nErrno;
        return WalkResult::Failed;
    }
    return WalkResult::Ok;
}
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
        (a_nSectorSize != 2048 && a_nSectorSize != 2352))
    {
        m_nErrno = kZunaErrBadHandle;
        return false;
    }
    m_nOldBlocks = (m_nOldSize + a_nSectorSize - 1) / a_nSectorSize;
    m_journaled.assign(static_cast<size_t>((m_nOldBlocks + 63) / 64), 0);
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
            m_nErrno = m_file.GetLastErrno() != 0 ? m_file.GetLastErrno() : kZunaErrNoSpace;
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
// because its removal failed, is removed. Any other file is left as it is.
bool RemoveIfCommitted(const std::string& a_strPath)
{
    CZUNA_File old;
    if (!old.OpenFile(ZunaDiskPathToU16(a_strPath), OpenMode::Read))
        return false;
    uint8_t header[kHeaderSize];
    JournalHeader h;
    if (old.Read(header, sizeof(header)) != sizeof(header) || !ParseHeader(header, h) ||
        !h.m_bCommitted)
        return false;
    old.Close();
    return ZunaRemoveFile(a_strPath) == 0;
}
} // namespace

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
        if (!RemoveIfCommitted(m_strPath) || !m_file.CreateNew(strPath.c_str()))
        {
            if (m_file.GetLastErrno() != 0)
                m_nErrno = m_file.GetLastErrno();
            m_bCreateFailed = true;
            return false;
        }
    }
    m_bFileMade = true;
    uint8_t header[kHeaderSize];
    BuildHeader(header, JournalHeader{m_nSectorSize, m_uDevice, m_uInode, m_nOldSize});
    if (!WriteAll(header, sizeof(header)))
    {
        m_bCreateFailed = true;
        return false;
    }
    m_nGoodEnd = kHeaderSize;
    return true;
}

bool CZUNA_Journal::Protect(int64_t a_nFirst, int64_t a_nCount, int64_t a_nExtra)
{
    if (m_pImage == nullptr)
        return true;
    if (m_bBroken)
    {
        if (m_nErrno == 0)
            m_nErrno = kZunaErrIo;
        return false;
    }
    const bool bNew = !m_file.IsOpen();
    if (bNew && !Create())
    {
        // Nothing of the image was written: the journal is not needed and must not stay.
        if (m_bFileMade)
        {
            m_file.Close();
            ZunaRemoveFile(m_strPath);
        }
        m_bFileMade = false;
        m_bBroken = true;
        return false;
    }
    // The range, and the extra block unless it lies inside the range, cut to the old blocks.
    struct Range
    {
        int64_t m_nBegin;
        int64_t m_nEnd;
    } ranges[2];
    int nRanges = 0;
    const auto AddRange = [&](int64_t a_nBegin, int64_t a_nEnd)
    {
        a_nBegin = std::max<int64_t>(a_nBegin, 0);
        a_nEnd = std::min(a_nEnd, m_nOldBlocks);
        if (a_nBegin < a_nEnd)
            ranges[nRanges++] = Range{a_nBegin, a_nEnd};
    };
    AddRange(a_nFirst, a_nFirst + a_nCount);
    if (a_nExtra >= 0 && (a_nExtra < a_nFirst || a_nExtra >= a_nFirst + a_nCount))
        AddRange(a_nExtra, a_nExtra + 1);
    uint32_t uCount = 0;
    for (int r = 0; r < nRanges; ++r)
        for (int64_t n = ranges[r].m_nBegin; n < ranges[r].m_nEnd; ++n)
            uCount += IsJournaled(n) ? 0 : 1;
    if (uCount == 0 && !bNew)
        return true;
    if (uCount > 0)
    {
        const size_t nFrame = static_cast<size_t>(m_nSectorSize);
        const size_t nEntry = 8 + nFrame;
        const size_t nPerChunk = std::max<size_t>(1, kChunkBytes / nEntry);
        m_buffer.resize(kMarkSize + nPerChunk * nEntry + kMarkSize);
        uint8_t* pBuf = m_buffer.data();
        MakeMark(pBuf, kHeadTag, m_uSequence, uCount);
        Put32(pBuf + 12, Crc(pBuf, 12));
        uint8_t tail[kMarkSize];
        MakeMark(tail, kTailTag, m_uSequence, uCount);
        uint32_t uTailReg = Crc32Feed(0xFFFFFFFFu, tail, 12);
        size_t nFill = kMarkSize;
        bool bOk = true;
        for (int r = 0; r < nRanges && bOk; ++r)
        {
            const int64_t nEnd = ranges[r].m_nEnd;
            int64_t n = ranges[r].m_nBegin;
            while (bOk && n < nEnd)
            {
                if (IsJournaled(n))
                {
                    ++n;
                    continue;
                }
                // A run of blocks not yet journaled, as many as the chunk has room for.
                int64_t nRun = 0;
                const size_t nRoom = (m_buffer.size() - kMarkSize - nFill) / nEntry;
                while (n + nRun < nEnd && !IsJournaled(n + nRun) &&
                       static_cast<size_t>(nRun) < nRoom)
                    ++nRun;
                // The old frames of the run in one read.
                std::vector<uint8_t>& frames = m_readBuffer;
                frames.resize(static_cast<size_t>(nRun) * nFrame);
                const uint32_t uWant = static_cast<uint32_t>(frames.size());
                uint32_t uGot = 0;
                if (m_pImage->Seek(n * m_nSectorSize))
                    uGot = m_pImage->Read(frames.data(), uWant);
                const int64_t nAvail = m_nOldSize - n * m_nSectorSize;
                if (uGot < uWant && static_cast<int64_t>(uGot) < nAvail)
                {
                    m_nErrno =
                        m_pImage->GetLastErrno() != 0 ? m_pImage->GetLastErrno() : kZunaErrIo;
                    bOk = false;
                    break;
                }
                std::memset(frames.data() + uGot, 0, uWant - uGot);
                for (int64_t k = 0; k < nRun; ++k)
                {
                    uint8_t* pEntry = pBuf + nFill;
                    Put32(pEntry, static_cast<uint32_t>(n + k));
                    std::memcpy(pEntry + 8, frames.data() + static_cast<size_t>(k) * nFrame,
                                nFrame);
                    Put32(pEntry + 4, EntryCrc(pEntry, nFrame));
                    uTailReg = Crc32Feed(uTailReg, pEntry + 4, 4);
                    nFill += nEntry;
                }
                n += nRun;
                if (m_buffer.size() - kMarkSize - nFill < nEntry)
                {
                    bOk = WriteChunk(pBuf, nFill);
                    nFill = 0;
                }
            }
        }
        if (bOk)
        {
            Put32(tail + 12, uTailReg ^ 0xFFFFFFFFu);
            std::memcpy(pBuf + nFill, tail, kMarkSize);
            nFill += kMarkSize;
            bOk = WriteChunk(pBuf, nFill);
        }
        if (!bOk)
        {
            // Drop the partial batch; were that to fail, a cut batch is ignored anyway.
            m_bBroken = true;
            m_file.SetSize(m_nGoodEnd);
            return false;
        }
    }
    // The data and the journal's size; its name is flushed with its folder below.
    if (!m_file.FlushData())
    {
        m_nErrno = m_file.GetLastErrno();
        m_bCreateFailed = bNew;
        m_bBroken = true;
        return false;
    }
    if (bNew)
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
    if (uCount > 0)
    {
        for (int r = 0; r < nRanges; ++r)
            for (int64_t n = ranges[r].m_nBegin; n < ranges[r].m_nEnd; ++n)
                SetJournaled(n);
        ++m_uSequence;
        const int64_t nPos = m_file.Tell();
        m_nGoodEnd = nPos >= 0 ? nPos : m_nGoodEnd;
    }
    return true;
}

bool CZUNA_Journal::Remove()
{
    if (!m_bFileMade)
    {
        End();
        return true;
    }
    // The commit: the header marked committed and flushed, one small write in place. From
    // then on the image's new state stands; a journal that outlives a crash is removed at the
    // next open without undoing anything, so removing it needs no flush of its folder (which
    // would wait for the file system to free the journal's blocks).
    if (m_file.IsOpen())
    {
        m_nErrno = 0;
        uint8_t header[kHeaderSize];
        BuildHeader(header, JournalHeader{m_nSectorSize, m_uDevice, m_uInode, m_nOldSize, true});
        if (!m_file.Seek(0) || !WriteAll(header, sizeof(header)) || !m_file.FlushData() ||
            !m_file.CloseChecked())
        {
            if (m_nErrno == 0)
                m_nErrno = m_file.GetLastErrno() != 0 ? m_file.GetLastErrno() : kZunaErrIo;
            // Not committed. The rollback that follows ignores the mark, but should it fail
            // too, the next open must still find the journal active: take the mark back.
            if (m_file.IsOpen() ||
                m_file.OpenFile(ZunaDiskPathToU16(m_strPath), OpenMode::ReadWrite))
            {
                BuildHeader(header, JournalHeader{m_nSectorSize, m_uDevice, m_uInode, m_nOldSize});
                if (m_file.Seek(0) && m_file.Write(header, sizeof(header)) == sizeof(header))
                    m_file.FlushData();
            }
            return false;
        }
    }
    ZunaRemoveFile(m_strPath); // left behind, it is removed at the next open
    End();
    return true;
}

bool CZUNA_Journal::RollBack()
{
    CZUNA_File* pImage = m_pImage;
    const bool bHadFile = m_bFileMade;
    End();
    if (!bHadFile)
        return true; // nothing was written to the image
    int nErrno = 0;
    const JournalRecovery result = Recover(*pImage, m_strImagePath, nErrno, true);
    if (result == JournalRecovery::RolledBack)
        return true;
    m_nErrno = result == JournalRecovery::Failed ? nErrno : kZunaErrIo;
    return false;
}

JournalRecovery CZUNA_Journal::Recover(CZUNA_File& a_image, const std::string& a_strImagePath,
                                       int& a_nErrno, bool a_bUndoCommitted)
{
    const std::string strPath = PathFor(a_strImagePath);
    CZUNA_File journal;
    if (!journal.OpenFile(ZunaDiskPathToU16(strPath), OpenMode::Read))
    {
        if (ZunaErrorIsNotFound(journal.GetLastErrno()))
            return JournalRecovery::None;
        a_nErrno = journal.GetLastErrno();
        return JournalRecovery::Failed;
    }

    uint8_t header[kHeaderSize];
    CJournalReader reader(journal, 0);
    JournalHeader h;
    if (!reader.Next(header, sizeof(header)))
    {
        if (!reader.m_bShort)
        {
            a_nErrno = reader.m_nErrno;
            return JournalRecovery::Failed;
        }
        // Cut inside its header: the process stopped while making the journal, before its
        // flush, and so before the image's first write. There is nothing to undo.
        journal.Close();
        if (const int nError = ZunaRemoveFile(strPath))
        {
            a_nErrno = nError;
            return JournalRecovery::Failed;
        }
        ZunaSyncFolderOf(strPath);
        return JournalRecovery::RolledBack;
    }
    if (!ParseHeader(header, h))
        return JournalRecovery::Damaged;
    if (h.m_bCommitted && !a_bUndoCommitted)
    {
        // The operation finished; only the removal of its journal did not last.
        journal.Close();
        if (const int nError = ZunaRemoveFile(strPath))
        {
            a_nErrno = nError;
            return JournalRecovery::Failed;
        }
        return JournalRecovery::None;
    }
    uint64_t uDevice = 0, uInode = 0;
    if (!a_image.GetIdentity(uDevice, uInode))
    {
        a_nErrno = kZunaErrBadHandle;
        return JournalRecovery::Failed;
    }
    const int64_t nSize = a_image.GetSize();
    if (uDevice != h.m_uDevice || uInode != h.m_uInode || nSize < h.m_nOldSize)
        return JournalRecovery::Foreign;

    switch (WalkBatches(journal, h, nullptr, a_nErrno))
    {
    case WalkResult::Damaged:
        return JournalRecovery::Damaged;
    case WalkResult::Failed:
        return JournalRecovery::Failed;
    case WalkResult::Ok:
        break;
    }
    if (WalkBatches(journal, h, &a_image, a_nErrno) != WalkResult::Ok)
        return JournalRecovery::Failed;
    if ((nSize != h.m_nOldSize && !a_image.SetSize(h.m_nOldSize)) || !a_image.Flush())
    {
        a_nErrno = a_image.GetLastErrno() != 0 ? a_image.GetLastErrno() : kZunaErrIo;
        return JournalRecovery::Failed;
    }
    journal.Close();
    if (const int nError = ZunaRemoveFile(strPath))
    {
        a_nErrno = nError;
        return JournalRecovery::Failed;
    }
    ZunaSyncFolderOf(strPath); // as after a commit: a journal that comes back undoes nothing new
    return JournalRecovery::RolledBack;
}
