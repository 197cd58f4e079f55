/*
 * Holds the checksum, reading, header check and fingerprint steps for a rollback journal of an
 * image. Checksums pass a raw CRC register from one feed to the next and invert it at the end, so
 * scattered pieces can share one CRC. ImagePrint runs such a CRC over selected old frames, taking
 * each from the journal's map or from the image. It relies on a header whose sector size and block
 * count have been checked, which is what ParseHeader does for the current version. Removal
 * compares file identity first, so a name that now shows another file is left alone.
 */
#include "Common/iso/journal_io.h"

#include "Common/iso/iso_dirent.h"
#include "Common/iso/raw_frame.h"
#include "Common/iso/zuna_journal.h"
#include "storage/crc32.h"
#include "storage/zuna_blocks.h"
#include "storage/zuna_fs.h"

#include <algorithm>
#include <cstring>

namespace journal_io
{
uint32_t Crc(const void* a_p, size_t a_n)
{
    return Crc32Feed(0xFFFFFFFFu, a_p, a_n) ^ 0xFFFFFFFFu;
}

// The entry's own CRC field lies between the two covered parts and is skipped. Covering the block
// number means a frame stored under a different number fails the check.
uint32_t EntryCrc(const uint8_t* a_pEntry, size_t a_nFrame)
{
    const JournalEntryHead& head = EntryHead(a_pEntry);
    const uint32_t uReg = Crc32Feed(0xFFFFFFFFu, head.m_Block, sizeof(head.m_Block));
    return Crc32Feed(uReg, a_pEntry + kEntryHead, a_nFrame) ^ 0xFFFFFFFFu;
}

// Takes and returns the raw register: the caller starts it and does the final inversion. The
// frames count indirectly, through the CRCs stored for them.
uint32_t FeedEntryCrc(uint32_t a_uReg, const uint8_t* a_pEntry)
{
    const JournalEntryHead& head = EntryHead(a_pEntry);
    return Crc32Feed(a_uReg, head.m_Crc, sizeof(head.m_Crc));
}

JournalMarkRecord MakeMark(uint32_t a_uTag, uint32_t a_uSequence, uint32_t a_uCount,
                           uint32_t a_uCrc)
{
    JournalMarkRecord rec;
    EncodeJournalMark(JournalMark{a_uTag, a_uSequence, a_uCount, a_uCrc}, rec);
    // The first encoding puts the tag, sequence and count in place so that their 12 bytes can be
    // summed; the second adds the result. For a head, a_uCrc is therefore ignored.
    if (a_uTag == kJournalHeadTag)
        EncodeJournalMark(JournalMark{a_uTag, a_uSequence, a_uCount, Crc(&rec, kJournalMarkBody)},
                          rec);
    return rec;
}

// A request may span refills: with 100 bytes left and 2056 wanted, it copies 100, fills, then
// copies 1956. On false, part of a_pOut may already be written and the position has moved on.
bool CJournalReader::Next(uint8_t* a_pOut, size_t a_n)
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

bool CJournalReader::Fill()
{
    m_buffer.resize(kReadChunk);
    // Seeking each time makes the reader independent of where other users of m_file leave its
    // position. A failed seek counts as zero bytes read.
    const uint32_t n = m_file.Seek(m_nPos) ? m_file.Read(m_buffer.data(), kReadChunk) : 0;
    if (n == 0)
    {
        // The end of the file, or a failure before it.
        const int64_t nSize = m_file.GetSize();
        // An empty buffer with m_nAt at 0 keeps Pos() equal to m_nPos after a failure.
        m_buffer.clear();
        m_nAt = 0;
        m_bShort = nSize >= 0 && m_nPos >= nSize;
        m_nErrno = m_bShort ? 0 : LastErrnoOr(m_file, kZunaErrIo);
        return false;
    }
    // A read may give less than a whole chunk; the buffer's size must match what arrived, since
    // Next and Pos() take it as the end of the valid bytes.
    m_buffer.resize(n);
    m_nAt = 0;
    m_nPos += n;
    return true;
}

int64_t OldBlocksOf(const JournalHeader& a_h)
{
    return BlocksFor(a_h.m_nOldSize, a_h.m_nSectorSize);
}

bool ParseHeader(const JournalHeaderRecord& a_rec, JournalHeader& a_h)
{
    if (!DecodeJournalHeader(a_rec, a_h))
        return false;
    // The sector size has to be settled before OldBlocksOf uses it below. The old size is stored
    // unsigned, so a large stored value shows up here as negative.
    if ((a_h.m_nSectorSize != kIsoBlockSize && a_h.m_nSectorSize != kRawSectorSize) ||
        a_h.m_nOldSize < 0)
        return false;
    // The old version recognises its image by device and inode, so its fingerprint count isn't
    // compared.
    if (a_h.m_uVersion == kJournalOldVersion)
        return true;
    // The fingerprint covers every block when the image has few, else kJournalPrintBlocks.
    return static_cast<int64_t>(a_h.m_uPrintBlocks) ==
           std::min<int64_t>(kJournalPrintBlocks, OldBlocksOf(a_h));
}

namespace
{
// The blocks the fingerprint covers, in order: the leading ones and the last.
std::vector<int64_t> PrintBlocks(const JournalHeader& a_h)
{
    std::vector<int64_t> blocks;
    for (uint32_t n = 0; n < a_h.m_uPrintBlocks; ++n)
        blocks.push_back(n);
    // The last block is added unless the leading ones already include it. With m_uPrintBlocks at
    // 16, an image of 100 blocks gives 0 to 15 and 99; one of 3 blocks with a count of 3 gives 0
    // to 2. An empty image gives none, as nLast is -1.
    const int64_t nLast = OldBlocksOf(a_h) - 1;
    if (nLast >= static_cast<int64_t>(a_h.m_uPrintBlocks))
        blocks.push_back(nLast);
    return blocks;
}

// Reads the old frame of a block from the image: the bytes inside the old size, zeros after.
bool ReadOldFrame(CZUNA_File& a_image, const JournalHeader& a_h, int64_t a_nBlock,
                  uint8_t* a_pFrame)
{
    // The block must begin inside the old size, or the subtraction goes negative. For an old size
    // of 5000 and 2048-byte sectors, block 2 starts at 4096 and 904 bytes are read.
    const int64_t nAt = a_nBlock * a_h.m_nSectorSize;
    const uint32_t uWant =
        static_cast<uint32_t>(std::min<int64_t>(a_h.m_nSectorSize, a_h.m_nOldSize - nAt));
    std::memset(a_pFrame, 0, static_cast<size_t>(a_h.m_nSectorSize));
    return a_image.Seek(nAt) && a_image.Read(a_pFrame, uWant) == uWant;
}
} // namespace

// Must select the same blocks as PrintBlocks.
bool IsPrintBlock(const JournalHeader& a_h, int64_t a_nBlock)
{
    return a_nBlock < static_cast<int64_t>(a_h.m_uPrintBlocks) || a_nBlock == OldBlocksOf(a_h) - 1;
}

bool ImagePrint(CZUNA_File& a_image, const JournalHeader& a_h, const FrameMap* a_pJournaled,
                uint32_t& a_uPrint)
{
    std::vector<uint8_t> frame(static_cast<size_t>(a_h.m_nSectorSize));
    uint32_t uReg = 0xFFFFFFFFu;
    for (const int64_t nBlock : PrintBlocks(a_h))
    {
        const uint8_t* pFrame = frame.data();
        const auto it =
            a_pJournaled != nullptr ? a_pJournaled->find(nBlock) : FrameMap::const_iterator();
        // A journaled frame wins over the image, whose block may have been overwritten since. Such
        // a frame must be one whole sector long, because frame.size() bytes are fed from it.
        if (a_pJournaled != nullptr && it != a_pJournaled->end())
            pFrame = it->second.data();
        else if (!ReadOldFrame(a_image, a_h, nBlock, frame.data()))
            return false;
        uReg = Crc32Feed(uReg, pFrame, frame.size());
    }
    a_uPrint = uReg ^ 0xFFFFFFFFu;
    return true;
}

int LastErrnoOr(const CZUNA_File& a_file, int a_nDefault)
{
    return a_file.GetLastErrno() != 0 ? a_file.GetLastErrno() : a_nDefault;
}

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

int RemoveOpen(CZUNA_File& a_journal, const std::string& a_strPath)
{
    uint64_t uDevice = 0, uInode = 0;
    // The identity is taken while the file is still open. Without it nothing is removed, but the
    // journal is closed all the same.
    const bool bKnown = a_journal.GetIdentity(uDevice, uInode);
    a_journal.Close();
    return bKnown ? RemoveIfSame(a_strPath, uDevice, uInode) : kZunaErrBadHandle;
}
} // namespace journal_io
