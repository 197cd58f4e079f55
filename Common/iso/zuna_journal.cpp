#include "Common/iso/zuna_journal.h"

#include "Common/iso/engine_messages.h"
#include "Common/iso/iso_dirent.h"
#include "Common/iso/journal_layout.h"
#include "Common/iso/raw_frame.h"
#include "storage/crc32.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_file.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_sync.h"
#include "storage/zuna_blocks.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
constexpr size_t kHeaderSize = sizeof(JournalHeaderRecord);
constexpr size_t kMarkSize = sizeof(JournalMarkRecord);
constexpr size_t kEntryHead = sizeof(JournalEntryHead); // the frame follows
constexpr size_t kChunkBytes = 1u << 20;                // journal data gathered per write

uint32_t Crc(const void* a_p, size_t a_n)
{
    return Crc32Feed(0xFFFFFFFFu, a_p, a_n) ^ 0xFFFFFFFFu;
}
const JournalEntryHead& EntryHead(const uint8_t* a_pEntry)
{
    return *reinterpret_cast<const JournalEntryHead*>(a_pEntry);
}
// The CRC of an entry: its block number and its frame.
uint32_t EntryCrc(const uint8_t* a_pEntry, size_t a_nFrame)
{
    const JournalEntryHead& head = EntryHead(a_pEntry);
    const uint32_t uReg = Crc32Feed(0xFFFFFFFFu, head.m_Block, sizeof(head.m_Block));
    return Crc32Feed(uReg, a_pEntry + kEntryHead, a_nFrame) ^ 0xFFFFFFFFu;
}
// The tail's running CRC takes in each entry's CRC field.
uint32_t FeedEntryCrc(uint32_t a_uReg, const uint8_t* a_pEntry)
{
    const JournalEntryHead& head = EntryHead(a_pEntry);
    return Crc32Feed(a_uReg, head.m_Crc, sizeof(head.m_Crc));
}
// A mark's bytes: the head's CRC covers its own fields, the tail's a_uCrc is given.
JournalMarkRecord MakeMark(uint32_t a_uTag, uint32_t a_uSequence, uint32_t a_uCount,
                           uint32_t a_uCrc = 0)
{
    JournalMarkRecord rec;
    EncodeJournalMark(JournalMark{a_uTag, a_uSequence, a_uCount, a_uCrc}, rec);
    if (a_uTag == kJournalHeadTag)
        EncodeJournalMark(JournalMark{a_uTag, a_uSequence, a_uCount, Crc(&rec, kJournalMarkBody)},
                          rec);
    return rec;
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

} // namespace

namespace
{

int64_t OldBlocksOf(const JournalHeader& a_h)
{
    return BlocksFor(a_h.m_nOldSize, a_h.m_nSectorSize);
}

// The blocks the fingerprint covers, in order: the leading ones and the last.
std::vector<int64_t> PrintBlocks(const JournalHeader& a_h)
{
    std::vector<int64_t> blocks;
    for (uint32_t n = 0; n < a_h.m_uPrintBlocks; ++n)
        blocks.push_back(n);
    const int64_t nLast = OldBlocksOf(a_h) - 1;
    if (nLast >= static_cast<int64_t>(a_h.m_uPrintBlocks))
        blocks.push_back(nLast);
    return blocks;
}

// Reads the old frame of a block from the image: the bytes inside the old size, zeros after.
bool ReadOldFrame(CZUNA_File& a_image, const JournalHeader& a_h, int64_t a_nBlock,
                  uint8_t* a_pFrame)
{
    const int64_t nAt = a_nBlock * a_h.m_nSectorSize;
    const uint32_t uWant =
        static_cast<uint32_t>(std::min<int64_t>(a_h.m_nSectorSize, a_h.m_nOldSize - nAt));
    std::memset(a_pFrame, 0, static_cast<size_t>(a_h.m_nSectorSize));
    return a_image.Seek(nAt) && a_image.Read(a_pFrame, uWant) == uWant;
}

bool ParseHeader(const JournalHeaderRecord& a_rec, JournalHeader& a_h)
{
    if (!DecodeJournalHeader(a_rec, a_h))
        return false;
    if ((a_h.m_nSectorSize != kIsoBlockSize && a_h.m_nSectorSize != kRawSectorSize) ||
        a_h.m_nOldSize < 0)
        return false;
    if (a_h.m_uVersion == kJournalOldVersion)
        return true;
    // The fingerprint covers every block when the image has few, else kJournalPrintBlocks.
    return static_cast<int64_t>(a_h.m_uPrintBlocks) ==
           std::min<int64_t>(kJournalPrintBlocks, OldBlocksOf(a_h));
}

enum class WalkResult
{
    Ok,
    Damaged,
    Failed,
};

// What the checking walk gathers from the complete batches.
struct WalkFindings
{
    std::map<int64_t, std::vector<uint8_t>> m_prints; // old frames of the fingerprint's blocks
    std::vector<uint32_t> m_blocks;                   // every block, in the journal's order
};

// Goes through the complete batches after the header. With a_pImage, writes every block
// back into it; without, only checks, and gathers into a_pFind when given. a_nErrno on
// Failed.
WalkResult WalkBatches(CZUNA_File& a_journal, const JournalHeader& a_h, CZUNA_File* a_pImage,
                       int& a_nErrno, WalkFindings* a_pFind = nullptr)
{
    const size_t nFrame = static_cast<size_t>(a_h.m_nSectorSize);
    const int64_t nOldBlocks = OldBlocksOf(a_h);
    const int64_t nLastBlock = nOldBlocks - 1;
    std::vector<uint32_t> batchBlocks;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> batchPrints;
    CJournalReader reader(a_journal, kHeaderSize);
    std::vector<uint8_t> entry(kEntryHead + nFrame);
    JournalMarkRecord mark;
    for (uint32_t uSequence = 0;; ++uSequence)
    {
        if (!reader.Next(reinterpret_cast<uint8_t*>(&mark), kMarkSize))
            break;
        const JournalMark head = DecodeJournalMark(mark);
        if (head.m_uTag != kJournalHeadTag || head.m_uSequence != uSequence ||
            head.m_uCrc != Crc(&mark, kJournalMarkBody))
            return WalkResult::Damaged;
        const uint32_t uCount = head.m_uCount;
        const int64_t nBatchStart = reader.Pos() - static_cast<int64_t>(kMarkSize);
        const JournalMarkRecord expect = MakeMark(kJournalTailTag, uSequence, uCount);
        uint32_t uTailReg = Crc32Feed(0xFFFFFFFFu, &expect, kJournalMarkBody);
        // Check the whole batch before writing any of it back.
        batchBlocks.clear();
        batchPrints.clear();
        bool bComplete = true;
        for (uint32_t i = 0; i < uCount && bComplete; ++i)
        {
            if (!reader.Next(entry.data(), entry.size()))
            {
                bComplete = false;
                break;
            }
            const uint32_t uBlock = JournalEntryBlock(EntryHead(entry.data()));
            if (static_cast<int64_t>(uBlock) >= nOldBlocks ||
                JournalEntryCrc(EntryHead(entry.data())) != EntryCrc(entry.data(), nFrame))
                return WalkResult::Damaged;
            uTailReg = FeedEntryCrc(uTailReg, entry.data());
            if (a_pFind != nullptr)
            {
                batchBlocks.push_back(uBlock);
                if (uBlock < a_h.m_uPrintBlocks || static_cast<int64_t>(uBlock) == nLastBlock)
                    batchPrints.emplace_back(
                        uBlock, std::vector<uint8_t>(entry.begin() + kEntryHead, entry.end()));
            }
        }
        if (bComplete && !reader.Next(reinterpret_cast<uint8_t*>(&mark), kMarkSize))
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
        if (std::memcmp(&mark, &expect, kJournalMarkBody) != 0 ||
            DecodeJournalMark(mark).m_uCrc != (uTailReg ^ 0xFFFFFFFFu))
            return WalkResult::Damaged;
        if (a_pFind != nullptr)
        {
            a_pFind->m_blocks.insert(a_pFind->m_blocks.end(), batchBlocks.begin(),
                                     batchBlocks.end());
            // A block is journaled once: its first frame is its old one.
            for (auto& print : batchPrints)
                a_pFind->m_prints.emplace(print.first, std::move(print.second));
        }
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
            if (!writer.Add(JournalEntryBlock(EntryHead(entry.data())),
                            entry.data() + kEntryHead) ||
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

// The fingerprint of the image as the journaled frames (a_pJournaled, when given) would leave
// it. False when the image cannot be read.
bool ImagePrint(CZUNA_File& a_image, const JournalHeader& a_h,
                const std::map<int64_t, std::vector<uint8_t>>* a_pJournaled, uint32_t& a_uPrint)
{
    std::vector<uint8_t> frame(static_cast<size_t>(a_h.m_nSectorSize));
    uint32_t uReg = 0xFFFFFFFFu;
    for (const int64_t nBlock : PrintBlocks(a_h))
    {
        const uint8_t* pFrame = frame.data();
        const auto it = a_pJournaled != nullptr
                            ? a_pJournaled->find(nBlock)
                            : std::map<int64_t, std::vector<uint8_t>>::const_iterator();
        if (a_pJournaled != nullptr && it != a_pJournaled->end())
            pFrame = it->second.data();
        else if (!ReadOldFrame(a_image, a_h, nBlock, frame.data()))
            return false;
        uReg = Crc32Feed(uReg, pFrame, frame.size());
    }
    a_uPrint = uReg ^ 0xFFFFFFFFu;
    return true;
}

// Whether a file cut inside the header holds nothing but the start of one: what is left when
// the process stopped while making the journal.
bool IsHeaderStart(const uint8_t* a_p, size_t a_n)
{
    JournalHeaderRecord header;
    EncodeJournalHeaderStart(kJournalVersion, header);
    JournalHeaderRecord old;
    EncodeJournalHeaderStart(kJournalOldVersion, old);
    const size_t nFixed = std::min<size_t>(a_n, kJournalHeaderFixed);
    return std::memcmp(a_p, &header, nFixed) == 0 || std::memcmp(a_p, &old, nFixed) == 0;
}

// Removes a file by name once the name still shows the file of that identity.
int RemoveIfSame(const std::string& a_strPath, uint64_t a_uDevice, uint64_t a_uInode)
{
    ZunaPathInfo info;
    if (const int nError = ZunaGetPathInfo(a_strPath, info, true))
        return nError;
    if (info.m_kind != ZunaPathKind::File || info.m_uVolume != a_uDevice ||
        info.m_uIndex != a_uInode)
        return kZunaErrExists;
    return ZunaRemoveFile(a_strPath);
}

// Removes an open journal's file, named a_strPath, once the name still shows it; the journal
// is closed.
int RemoveOpen(CZUNA_File& a_journal, const std::string& a_strPath)
{
    uint64_t uDevice = 0, uInode = 0;
    const bool bKnown = a_journal.GetIdentity(uDevice, uInode);
    a_journal.Close();
    return bKnown ? RemoveIfSame(a_strPath, uDevice, uInode) : kZunaErrBadHandle;
}
} // namespace

uint32_t JournalTrustMessage(ZunaTrust a_trust)
{
    switch (a_trust)
    {
    case ZunaTrust::SymbolicLink:
        return kEngMsgTrustSymbolicLink;
    case ZunaTrust::NotRegular:
        return kEngMsgTrustNotRegular;
    case ZunaTrust::Links:
        return kEngMsgTrustLinks;
    case ZunaTrust::OthersWrite:
        return kEngMsgTrustOthersWrite;
    case ZunaTrust::Owner:
        return kEngMsgTrustOwner;
    case ZunaTrust::Trusted:
    case ZunaTrust::Unknown:
        break;
    }
    return kEngMsgTrustUnknown;
}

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
        m_nErrno = m_pImage->GetLastErrno() != 0 ? m_pImage->GetLastErrno() : kZunaErrIo;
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
        m_nErrno = m_pImage->GetLastErrno() != 0 ? m_pImage->GetLastErrno() : kZunaErrIo;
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
        JournalHeaderRecord header;
        EncodeJournalHeader(Header(true), header);
        if (!m_file.Seek(0) || !WriteAll(&header, sizeof(header)) || !m_file.FlushData() ||
            !m_file.CloseChecked())
        {
            if (m_nErrno == 0)
                m_nErrno = m_file.GetLastErrno() != 0 ? m_file.GetLastErrno() : kZunaErrIo;
            // Not committed. The rollback that follows ignores the mark, but should it fail
            // too, the next open must still find the journal active: take the mark back.
            if (m_file.IsOpen() ||
                m_file.OpenFile(ZunaDiskPathToU16(m_strPath), OpenMode::ReadWrite))
            {
                EncodeJournalHeader(Header(false), header);
                if (m_file.Seek(0) && m_file.Write(&header, sizeof(header)) == sizeof(header))
                    m_file.FlushData();
            }
            return false;
        }
    }
    RemoveOwnFile(); // left behind, it is removed at the next open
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
    JournalRecoverOptions options;
    options.m_bUndoCommitted = true;
    const JournalRecovery result = Recover(*pImage, m_strImagePath, nErrno, options);
    if (result == JournalRecovery::RolledBack)
        return true;
    m_nErrno = result == JournalRecovery::Failed ? nErrno : kZunaErrIo;
    return false;
}

namespace
{
// Merges block numbers, in their order, into runs of consecutive blocks.
void AddRuns(const std::vector<uint32_t>& a_blocks, JournalReport& a_report)
{
    a_report.m_nBlocks = static_cast<int64_t>(a_blocks.size());
    for (const uint32_t uBlock : a_blocks)
    {
        auto& runs = a_report.m_runs;
        if (!runs.empty() && runs.back().first + runs.back().second == uBlock)
            ++runs.back().second;
        else
            runs.emplace_back(uBlock, 1);
    }
}
} // namespace

JournalRecovery CZUNA_Journal::Recover(CZUNA_File& a_image, const std::string& a_strImagePath,
                                       int& a_nErrno, const JournalRecoverOptions& a_options,
                                       JournalReport* a_pReport)
{
    JournalReport localReport;
    JournalReport& report = a_pReport != nullptr ? *a_pReport : localReport;
    report = JournalReport();
    report.m_strPath = PathFor(a_strImagePath);
    const std::string& strPath = report.m_strPath;
    CZUNA_File journal;
    if (!journal.OpenFile(ZunaDiskPathToU16(strPath), OpenMode::Read))
    {
        if (ZunaErrorIsNotFound(journal.GetLastErrno()))
            return JournalRecovery::None;
        a_nErrno = journal.GetLastErrno();
        return JournalRecovery::Failed;
    }
    // A journal anyone else could have planted or changed says nothing about the image.
    report.m_trust = ZunaCheckCompanionTrust(strPath, journal, a_image, report.m_strOwner);
    if (report.m_trust != ZunaTrust::Trusted && !a_options.m_bIgnoreTrust && !a_options.m_bLookOnly)
        return JournalRecovery::Untrusted;
    const bool bLookOnly = a_options.m_bLookOnly;
    report.m_nImageSize = a_image.GetSize();

    JournalHeaderRecord header;
    CJournalReader reader(journal, 0);
    JournalHeader h;
    if (!reader.Next(reinterpret_cast<uint8_t*>(&header), sizeof(header)))
    {
        if (!reader.m_bShort)
        {
            a_nErrno = reader.m_nErrno;
            return JournalRecovery::Failed;
        }
        // Cut inside its header: the process stopped while making the journal, before its
        // flush, and so before the image's first write. There is nothing to undo, but only
        // what holds the start of a header is one of ours.
        const int64_t nHave = journal.GetSize();
        if (nHave < 0 || nHave >= static_cast<int64_t>(kHeaderSize) || !journal.Seek(0) ||
            journal.Read(&header, static_cast<uint32_t>(nHave)) != static_cast<uint32_t>(nHave))
        {
            a_nErrno = journal.GetLastErrno() != 0 ? journal.GetLastErrno() : kZunaErrIo;
            return JournalRecovery::Failed;
        }
        if (!IsHeaderStart(reinterpret_cast<const uint8_t*>(&header), static_cast<size_t>(nHave)))
            return JournalRecovery::Damaged;
        report.m_bCutHeader = true;
        if (bLookOnly)
            return JournalRecovery::Found;
        if (const int nError = RemoveOpen(journal, strPath))
        {
            a_nErrno = nError;
            return JournalRecovery::Failed;
        }
        ZunaSyncFolderOf(strPath);
        return JournalRecovery::RolledBack;
    }
    if (!ParseHeader(header, h))
        return JournalRecovery::Damaged;
    report.m_uVersion = h.m_uVersion;
    report.m_bCommitted = h.m_bCommitted;
    report.m_nSectorSize = h.m_nSectorSize;
    report.m_nOldSize = h.m_nOldSize;
    if (h.m_bCommitted && !a_options.m_bUndoCommitted)
    {
        // The operation finished; only the removal of its journal did not last.
        if (bLookOnly)
            return JournalRecovery::Found;
        if (const int nError = RemoveOpen(journal, strPath))
        {
            a_nErrno = nError;
            return JournalRecovery::Failed;
        }
        return JournalRecovery::None;
    }
    const int64_t nSize = report.m_nImageSize;
    if (nSize < h.m_nOldSize)
        return JournalRecovery::Foreign;
    if (h.m_uVersion == kJournalOldVersion)
    {
        uint64_t uDevice = 0, uInode = 0;
        if (!a_image.GetIdentity(uDevice, uInode))
        {
            a_nErrno = kZunaErrBadHandle;
            return JournalRecovery::Failed;
        }
        if (uDevice != h.m_uDevice || uInode != h.m_uInode)
            return JournalRecovery::Foreign;
    }

    WalkFindings findings;
    switch (WalkBatches(journal, h, nullptr, a_nErrno, &findings))
    {
    case WalkResult::Damaged:
        return JournalRecovery::Damaged;
    case WalkResult::Failed:
        return JournalRecovery::Failed;
    case WalkResult::Ok:
        break;
    }
    AddRuns(findings.m_blocks, report);
    if (h.m_uVersion != kJournalOldVersion)
    {
        uint32_t uPrint = 0;
        if (!ImagePrint(a_image, h, &findings.m_prints, uPrint))
        {
            a_nErrno = a_image.GetLastErrno() != 0 ? a_image.GetLastErrno() : kZunaErrIo;
            return JournalRecovery::Failed;
        }
        if (uPrint != h.m_uPrint)
            return JournalRecovery::Foreign;
    }
    if (bLookOnly)
        return JournalRecovery::Found;
    if (WalkBatches(journal, h, &a_image, a_nErrno) != WalkResult::Ok)
        return JournalRecovery::Failed;
    if ((nSize != h.m_nOldSize && !a_image.SetSize(h.m_nOldSize)) || !a_image.Flush())
    {
        a_nErrno = a_image.GetLastErrno() != 0 ? a_image.GetLastErrno() : kZunaErrIo;
        return JournalRecovery::Failed;
    }
    if (const int nError = RemoveOpen(journal, strPath))
    {
        a_nErrno = nError;
        return JournalRecovery::Failed;
    }
    ZunaSyncFolderOf(strPath); // as after a commit: a journal that comes back undoes nothing new
    return JournalRecovery::RolledBack;
}

ZunaTrust CZUNA_Journal::CheckTrust(CZUNA_File& a_image, const std::string& a_strImagePath,
                                    std::string& a_strOwner)
{
    a_strOwner.clear();
    const std::string strPath = PathFor(a_strImagePath);
    ZunaPathInfo own, target;
    if (ZunaGetPathInfo(strPath, own, true) != 0)
        return ZunaTrust::Trusted;
    // Whatever else holds the name is no journal this program made.
    if (own.m_kind == ZunaPathKind::Folder)
        return ZunaTrust::NotRegular;
    if (own.m_kind == ZunaPathKind::Other)
        return ZunaGetPathInfo(strPath, target) != 0 || !target.SameFile(own)
                   ? ZunaTrust::SymbolicLink
                   : ZunaTrust::NotRegular;
    CZUNA_File journal;
    if (!journal.OpenFile(ZunaDiskPathToU16(strPath), OpenMode::Read))
        return ZunaTrust::Trusted;
    return ZunaCheckCompanionTrust(strPath, journal, a_image, a_strOwner);
}

int CZUNA_Journal::Discard(const std::string& a_strImagePath)
{
    const std::string strPath = PathFor(a_strImagePath);
    if (const int nError = ZunaRemoveFile(strPath))
        return nError;
    ZunaSyncFolderOf(strPath);
    return 0;
}
