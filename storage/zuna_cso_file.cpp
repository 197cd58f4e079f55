#include "storage/zuna_cso_file.h"

#include "storage/crc32.h"
#include "storage/zuna_cso_writer.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_parallel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace
{
constexpr size_t kIndexPiece = 1u << 14;    // index entries read and checked at once
constexpr size_t kCopyRun = 1024;           // blocks handled together when writing
constexpr uint64_t kMaxSpanRead = 64u << 20; // stored bytes read at once at most
constexpr size_t kFastReadBlocks = 4;       // whole blocks worth decoding in parallel
constexpr size_t kDecodeChunk = 16;         // blocks a worker decodes at a time

uint32_t Le32(const uint8_t* a_p)
{
    return static_cast<uint32_t>(a_p[0]) | static_cast<uint32_t>(a_p[1]) << 8 |
           static_cast<uint32_t>(a_p[2]) << 16 | static_cast<uint32_t>(a_p[3]) << 24;
}
} // namespace

CZUNA_CsoFile::CZUNA_CsoFile(CZUNA_File& a_disk) : m_disk(a_disk)
{
}

CZUNA_CsoFile::~CZUNA_CsoFile() = default;

bool CZUNA_CsoFile::SetFault(ZunaCsoFault a_fault, uint64_t a_uBlock)
{
    m_fault = a_fault;
    m_uFaultBlock = a_uBlock;
    if (a_fault == ZunaCsoFault::Io && m_nErrno == 0)
        m_nErrno = m_disk.GetLastErrno() != 0 ? m_disk.GetLastErrno() : kZunaErrIo;
    return false;
}

bool CZUNA_CsoFile::ReadDisk(uint64_t a_uOffset, uint8_t* a_pDest, size_t a_uCount)
{
    size_t uDone = 0;
    if (!m_disk.Seek(static_cast<int64_t>(a_uOffset)))
        return false;
    while (uDone < a_uCount)
    {
        const size_t uLeft = a_uCount - uDone;
        const uint32_t uPiece = static_cast<uint32_t>(uLeft < (1u << 30) ? uLeft : (1u << 30));
        if (m_disk.Read(a_pDest + uDone, uPiece) != uPiece)
            return false;
        uDone += uPiece;
    }
    return true;
}

bool CZUNA_CsoFile::Open(const std::u16string& a_strPath, bool a_bWritable)
{
    Close();
    m_strPath = a_strPath;
    m_fault = ZunaCsoFault::None;
    m_nErrno = 0;
    const int64_t nFileSize = m_disk.GetSize();
    if (nFileSize < 0)
        return SetFault(ZunaCsoFault::Io);
    uint8_t bytes[kCsoHeaderBytes];
    if (static_cast<uint64_t>(nFileSize) < kCsoHeaderBytes)
        return SetFault(ZunaCsoFault::Header);
    if (!ReadDisk(0, bytes, sizeof(bytes)))
        return SetFault(ZunaCsoFault::Io);
    ZunaCsoHeader header;
    ZunaCsoInfo info;
    if (!ZunaCsoDecodeHeader(bytes, header) || !ZunaCsoFormatOf(header, info.m_format) ||
        !ZunaCsoBlockSizeValid(header.m_uBlockSize) || header.m_uIndexShift > kCsoMaxIndexShift)
        return SetFault(ZunaCsoFault::Header);
    if (header.m_uTotalBytes > kCsoMaxTotalBytes)
        return SetFault(ZunaCsoFault::TooLarge);
    info.m_uBlockSize = header.m_uBlockSize;
    info.m_uIndexShift = header.m_uIndexShift;
    info.m_uTotalBytes = header.m_uTotalBytes;
    info.m_uBlocks = (header.m_uTotalBytes + header.m_uBlockSize - 1) / header.m_uBlockSize;
    info.m_uStoredBytes = static_cast<uint64_t>(nFileSize);
    // The index must lie inside the file before anything is allocated for it.
    const uint64_t uIndexEnd = kCsoHeaderBytes + 4 * (info.m_uBlocks + 1);
    if (uIndexEnd > info.m_uStoredBytes)
        return SetFault(ZunaCsoFault::IndexShort);
    m_info = info;
    // Room for the index, left untouched until its pieces are read.
    m_pIndex = std::make_unique_for_overwrite<uint32_t[]>(info.m_uBlocks + 1);
    m_pieceRead.assign(static_cast<size_t>(info.m_uBlocks / kIndexPiece + 1), false);
    // The first piece holds the volume's descriptors; a writable container is checked whole,
    // since writing it back copies every block.
    const bool bWritable = a_bWritable && IsWritableFormat(info.m_format) && m_disk.CanWrite();
    if (!ReadIndex(0, bWritable && info.m_uBlocks > 0 ? info.m_uBlocks - 1 : 0))
    {
        m_pIndex.reset();
        return false;
    }
    m_bWritable = bWritable;
    m_nSize = static_cast<int64_t>(info.m_uTotalBytes);
    m_nPos = 0;
    m_uZeroFrom = info.m_uBlocks;
    m_zeros.assign(info.m_uBlockSize, 0);
    m_stored.clear();
    for (CacheEntry& entry : m_cache)
    {
        entry.m_uBlock = UINT64_MAX;
        entry.m_data.assign(info.m_uBlockSize, 0);
    }
    m_bOpen = true;
    return true;
}

void CZUNA_CsoFile::Close()
{
    m_bOpen = false;
    m_bWritable = false;
    m_changes.clear();
    m_pIndex.reset();
    m_pieceRead.clear();
    for (CacheEntry& entry : m_cache)
        entry.m_uBlock = UINT64_MAX;
    m_nPos = 0;
    m_nSize = 0;
}

bool CZUNA_CsoFile::ReadIndex(uint64_t a_uFirst, uint64_t a_uLast)
{
    for (uint64_t uPiece = a_uFirst / kIndexPiece; uPiece <= a_uLast / kIndexPiece; ++uPiece)
        if (!m_pieceRead[uPiece] && !ReadIndexPiece(uPiece))
            return false;
    return true;
}

bool CZUNA_CsoFile::ReadIndexPiece(uint64_t a_uPiece)
{
    // The piece's entries, and the one after them (the end of its last block), read straight
    // into the index: little-endian on the disc as in memory on the systems this runs on,
    // turned around in place elsewhere. The entry after the piece is the next piece's first,
    // read again with that piece.
    const uint64_t uEntries = m_info.m_uBlocks + 1;
    const uint64_t uFirst = a_uPiece * kIndexPiece;
    const uint64_t uEnd = std::min<uint64_t>(uFirst + kIndexPiece + 1, uEntries);
    uint8_t* pBytes = reinterpret_cast<uint8_t*>(m_pIndex.get() + uFirst);
    if (!ReadDisk(kCsoHeaderBytes + 4 * uFirst, pBytes, static_cast<size_t>(4 * (uEnd - uFirst))))
        return SetFault(ZunaCsoFault::Io, uFirst);
    if constexpr (std::endian::native != std::endian::little)
        for (uint64_t u = uFirst; u < uEnd; ++u)
            m_pIndex[u] = Le32(pBytes + 4 * (u - uFirst));
    // Offsets go forward from the end of the index to at most the end of the file; every
    // block has bytes, and a block stored as it is at least its size.
    const uint32_t uShift = m_info.m_uIndexShift;
    uint64_t uOffset = static_cast<uint64_t>(m_pIndex[uFirst] & kCsoOffsetMask) << uShift;
    if (uFirst == 0 && uOffset < kCsoHeaderBytes + 4 * uEntries)
        return SetFault(ZunaCsoFault::IndexOrder, 0);
    // The second version marks raw blocks by their length alone, so they are never short.
    const bool bRawBit = m_info.m_format != ZunaCsoFormat::Cso2;
    for (uint64_t u = uFirst; u + 1 < uEnd; ++u)
    {
        const uint64_t uNext = static_cast<uint64_t>(m_pIndex[u + 1] & kCsoOffsetMask) << uShift;
        if (uNext < uOffset || uNext > m_info.m_uStoredBytes)
            return SetFault(ZunaCsoFault::IndexOrder, u);
        if (uNext == uOffset)
            return SetFault(ZunaCsoFault::Block, u);
        const uint64_t uWant = u + 1 < m_info.m_uBlocks ? m_info.m_uBlockSize : Expected(u);
        if (bRawBit && (m_pIndex[u] & kCsoHighBit) != 0 && uNext - uOffset < uWant)
            return SetFault(ZunaCsoFault::Block, u);
        uOffset = uNext;
    }
    m_pieceRead[a_uPiece] = true;
    return true;
}

uint64_t CZUNA_CsoFile::Offset(uint64_t a_uBlock) const
{
    return static_cast<uint64_t>(m_pIndex[a_uBlock] & kCsoOffsetMask) << m_info.m_uIndexShift;
}

uint64_t CZUNA_CsoFile::StoredSize(uint64_t a_uBlock) const
{
    return Offset(a_uBlock + 1) - Offset(a_uBlock);
}

size_t CZUNA_CsoFile::Expected(uint64_t a_uBlock) const
{
    // A block past the image's bytes (an index longer than the size needs) holds none of them.
    const uint64_t uStart = a_uBlock * m_info.m_uBlockSize;
    if (uStart >= m_info.m_uTotalBytes)
        return 0;
    const uint64_t uLeft = m_info.m_uTotalBytes - uStart;
    return static_cast<size_t>(std::min<uint64_t>(uLeft, m_info.m_uBlockSize));
}

bool CZUNA_CsoFile::IsRaw(uint64_t a_uBlock) const
{
    // The second CSO version marks the codec with the high bit: a block as long as its image
    // bytes is stored as it is.
    if (m_info.m_format == ZunaCsoFormat::Cso2)
        return StoredSize(a_uBlock) >= Expected(a_uBlock);
    return (m_pIndex[a_uBlock] & kCsoHighBit) != 0;
}

ZunaBlockCodec CZUNA_CsoFile::CodecOf(uint64_t a_uBlock) const
{
    switch (m_info.m_format)
    {
    case ZunaCsoFormat::Zso:
        return ZunaBlockCodec::Lz4;
    case ZunaCsoFormat::Cso2:
        return (m_pIndex[a_uBlock] & kCsoHighBit) != 0 ? ZunaBlockCodec::Lz4
                                                      : ZunaBlockCodec::Deflate;
    case ZunaCsoFormat::Cso1:
        break;
    }
    return ZunaBlockCodec::Deflate;
}

size_t CZUNA_CsoFile::ReadLength(uint64_t a_uBlock) const
{
    const size_t uWant = Expected(a_uBlock);
    // Any sound DEFLATE or LZ4 form of a block (a short last block may be compressed whole) is
    // shorter than this; the rest is padding.
    const uint64_t uWhole = m_info.m_uBlockSize;
    const uint64_t uLimit = IsRaw(a_uBlock) ? uWant : uWhole + uWhole / 16 + 64;
    return static_cast<size_t>(std::min<uint64_t>(StoredSize(a_uBlock), uLimit));
}

bool CZUNA_CsoFile::DecodeFrom(uint64_t a_uBlock, const uint8_t* a_pStored, size_t a_uStored,
                               uint8_t* a_pDest, CZunaBlockDecoder& a_decoder)
{
    const size_t uWant = Expected(a_uBlock);
    if (IsRaw(a_uBlock))
    {
        if (a_uStored < uWant)
            return false;
        std::memcpy(a_pDest, a_pStored, uWant);
    }
    else if (!a_decoder.Decode(CodecOf(a_uBlock), a_pStored, a_uStored, a_pDest, uWant) &&
             (uWant == m_info.m_uBlockSize ||
              !a_decoder.Decode(CodecOf(a_uBlock), a_pStored, a_uStored, a_pDest,
                                m_info.m_uBlockSize)))
        return false; // a short last block may also hold a whole block, zeros after the image
    if (uWant < m_info.m_uBlockSize)
        std::memset(a_pDest + uWant, 0, m_info.m_uBlockSize - uWant);
    return true;
}

const uint8_t* CZUNA_CsoFile::OriginalBlock(uint64_t a_uBlock)
{
    for (CacheEntry& entry : m_cache)
        if (entry.m_uBlock == a_uBlock)
            return entry.m_data.data();
    if (!ReadIndex(a_uBlock, a_uBlock))
        return nullptr;
    CacheEntry& entry = m_cache[m_uCacheNext];
    m_uCacheNext = (m_uCacheNext + 1) % kCacheEntries;
    entry.m_uBlock = UINT64_MAX;
    const size_t uLength = ReadLength(a_uBlock);
    m_stored.resize(uLength);
    if (!ReadDisk(Offset(a_uBlock), m_stored.data(), uLength))
    {
        SetFault(ZunaCsoFault::Io, a_uBlock);
        return nullptr;
    }
    if (!DecodeFrom(a_uBlock, m_stored.data(), uLength, entry.m_data.data(), m_decoder))
    {
        SetFault(ZunaCsoFault::Block, a_uBlock);
        return nullptr;
    }
    entry.m_uBlock = a_uBlock;
    return entry.m_data.data();
}

const uint8_t* CZUNA_CsoFile::BlockData(uint64_t a_uBlock)
{
    if (auto it = m_changes.find(a_uBlock); it != m_changes.end())
        return it->second.get();
    if (a_uBlock >= m_info.m_uBlocks || a_uBlock >= m_uZeroFrom)
        return m_zeros.data();
    return OriginalBlock(a_uBlock);
}

bool CZUNA_CsoFile::IsCopyable(uint64_t a_uBlock) const
{
    const uint64_t uStart = a_uBlock * m_info.m_uBlockSize;
    if (a_uBlock >= m_info.m_uBlocks || a_uBlock >= m_uZeroFrom ||
        static_cast<uint64_t>(m_nSize) <= uStart || m_changes.count(a_uBlock) != 0)
        return false;
    const uint64_t uNow = std::min<uint64_t>(m_nSize - uStart, m_info.m_uBlockSize);
    return uNow == Expected(a_uBlock);
}

bool CZUNA_CsoFile::ReadStoredBlocks(uint64_t a_uFirst, size_t a_uCount, uint8_t* a_pDest)
{
    if (!m_bOpen || a_uFirst > m_info.m_uBlocks || a_uCount > m_info.m_uBlocks - a_uFirst)
        return false;
    if (a_uCount == 0)
        return true;
    if (!ReadIndex(a_uFirst, a_uFirst + a_uCount - 1))
        return false;
    const size_t uBlockSize = m_info.m_uBlockSize;
    const uint64_t uBase = Offset(a_uFirst);
    const uint64_t uSpan = Offset(a_uFirst + a_uCount) - uBase;
    if (uSpan > kMaxSpanRead)
    {
        // Blocks with much padding between them: one at a time.
        for (size_t n = 0; n < a_uCount; ++n)
        {
            const uint8_t* p = OriginalBlock(a_uFirst + n);
            if (p == nullptr)
                return false;
            std::memcpy(a_pDest + n * uBlockSize, p, uBlockSize);
        }
        return true;
    }
    std::vector<uint8_t> stored(static_cast<size_t>(uSpan));
    if (!ReadDisk(uBase, stored.data(), stored.size()))
        return SetFault(ZunaCsoFault::Io, a_uFirst);
    std::vector<CZunaBlockDecoder> decoders(ZunaWorkerCount());
    std::atomic<uint64_t> bad{UINT64_MAX};
    ZunaParallelFor(a_uCount, kDecodeChunk,
                    [&](unsigned a_uWorker, size_t a_uFrom, size_t a_uN)
                    {
                        for (size_t n = a_uFrom; n < a_uFrom + a_uN; ++n)
                        {
                            const uint64_t uBlock = a_uFirst + n;
                            if (!DecodeFrom(uBlock, stored.data() + (Offset(uBlock) - uBase),
                                            ReadLength(uBlock), a_pDest + n * uBlockSize,
                                            decoders[a_uWorker]))
                            {
                                uint64_t uSeen = bad.load();
                                while (uBlock < uSeen && !bad.compare_exchange_weak(uSeen, uBlock))
                                {
                                }
                            }
                        }
                    });
    if (bad.load() != UINT64_MAX)
        return SetFault(ZunaCsoFault::Block, bad.load());
    return true;
}

uint32_t CZUNA_CsoFile::Read(void* a_pBuffer, uint32_t a_uCount)
{
    if (!m_bOpen || a_pBuffer == nullptr || m_nPos < 0)
        return 0;
    uint8_t* pDest = static_cast<uint8_t*>(a_pBuffer);
    const uint64_t uBlockSize = m_info.m_uBlockSize;
    uint32_t uDone = 0;
    while (uDone < a_uCount && m_nPos < m_nSize)
    {
        const uint64_t uBlock = static_cast<uint64_t>(m_nPos) / uBlockSize;
        const size_t uInBlock = static_cast<size_t>(static_cast<uint64_t>(m_nPos) % uBlockSize);
        if (uInBlock == 0)
        {
            // Whole blocks as stored go straight into the caller's buffer, decoded in parallel.
            const size_t uMax = (a_uCount - uDone) / uBlockSize;
            size_t uRun = 0;
            while (uRun < uMax && IsCopyable(uBlock + uRun) &&
                   Expected(uBlock + uRun) == uBlockSize &&
                   static_cast<uint64_t>(m_nPos) + (uRun + 1) * uBlockSize <=
                       static_cast<uint64_t>(m_nSize))
                ++uRun;
            if (uRun >= kFastReadBlocks)
            {
                if (!ReadStoredBlocks(uBlock, uRun, pDest + uDone))
                    break;
                uDone += static_cast<uint32_t>(uRun * uBlockSize);
                m_nPos += static_cast<int64_t>(uRun * uBlockSize);
                continue;
            }
        }
        const uint8_t* pBlock = BlockData(uBlock);
        if (pBlock == nullptr)
            break;
        uint64_t uCopy = std::min<uint64_t>(a_uCount - uDone, uBlockSize - uInBlock);
        uCopy = std::min<uint64_t>(uCopy, static_cast<uint64_t>(m_nSize - m_nPos));
        std::memcpy(pDest + uDone, pBlock + uInBlock, static_cast<size_t>(uCopy));
        uDone += static_cast<uint32_t>(uCopy);
        m_nPos += static_cast<int64_t>(uCopy);
    }
    return uDone;
}

uint8_t* CZUNA_CsoFile::ChangedBlock(uint64_t a_uBlock, bool a_bWhole)
{
    if (auto it = m_changes.find(a_uBlock); it != m_changes.end())
        return it->second.get();
    std::unique_ptr<uint8_t[]> pCopy(new uint8_t[m_info.m_uBlockSize]());
    if (!a_bWhole)
    {
        const uint8_t* pNow = BlockData(a_uBlock);
        if (pNow == nullptr)
            return nullptr;
        std::memcpy(pCopy.get(), pNow, m_info.m_uBlockSize);
    }
    uint8_t* p = pCopy.get();
    m_changes.emplace(a_uBlock, std::move(pCopy));
    return p;
}

uint32_t CZUNA_CsoFile::Write(const void* a_pBuffer, uint32_t a_uCount)
{
    if (!CanWrite() || a_pBuffer == nullptr || m_nPos < 0 ||
        static_cast<uint64_t>(m_nPos) + a_uCount > kCsoMaxTotalBytes)
        return 0;
    const uint8_t* pSrc = static_cast<const uint8_t*>(a_pBuffer);
    const uint64_t uBlockSize = m_info.m_uBlockSize;
    uint32_t uDone = 0;
    while (uDone < a_uCount)
    {
        const uint64_t uBlock = static_cast<uint64_t>(m_nPos) / uBlockSize;
        const size_t uInBlock = static_cast<size_t>(static_cast<uint64_t>(m_nPos) % uBlockSize);
        const size_t uCopy =
            static_cast<size_t>(std::min<uint64_t>(a_uCount - uDone, uBlockSize - uInBlock));
        uint8_t* pBlock = ChangedBlock(uBlock, uCopy == uBlockSize);
        if (pBlock == nullptr)
            break;
        std::memcpy(pBlock + uInBlock, pSrc + uDone, uCopy);
        uDone += static_cast<uint32_t>(uCopy);
        m_nPos += static_cast<int64_t>(uCopy);
        if (m_nPos > m_nSize)
            m_nSize = m_nPos;
    }
    return uDone;
}

int64_t CZUNA_CsoFile::GetSize()
{
    return m_bOpen ? m_nSize : -1;
}

bool CZUNA_CsoFile::SetSize(int64_t a_nSize)
{
    if (!CanWrite() || a_nSize < 0 || static_cast<uint64_t>(a_nSize) > kCsoMaxTotalBytes)
        return false;
    const uint64_t uBlockSize = m_info.m_uBlockSize;
    if (a_nSize < m_nSize)
    {
        const uint64_t uSize = static_cast<uint64_t>(a_nSize);
        if (uSize % uBlockSize != 0)
        {
            // The block holding the new end keeps only the bytes before it.
            uint8_t* pBlock = ChangedBlock(uSize / uBlockSize, false);
            if (pBlock == nullptr)
                return false;
            const size_t uKeep = static_cast<size_t>(uSize % uBlockSize);
            std::memset(pBlock + uKeep, 0, uBlockSize - uKeep);
        }
        const uint64_t uKeptBlocks = (uSize + uBlockSize - 1) / uBlockSize;
        for (auto it = m_changes.begin(); it != m_changes.end();)
            it = it->first >= uKeptBlocks ? m_changes.erase(it) : std::next(it);
        m_uZeroFrom = std::min(m_uZeroFrom, uKeptBlocks);
    }
    m_nSize = a_nSize;
    m_nPos = a_nSize;
    return true;
}

int64_t CZUNA_CsoFile::Tell()
{
    return m_bOpen ? m_nPos : -1;
}

bool CZUNA_CsoFile::Seek(int64_t a_nOffset)
{
    if (!m_bOpen || a_nOffset < 0)
        return false;
    m_nPos = a_nOffset;
    return true;
}

uint32_t CZUNA_CsoFile::GetCrc32()
{
    if (!m_bOpen)
        return 0;
    const int64_t nPos = m_nPos;
    CCrc32 crc;
    uint32_t uCrc = 0;
    std::vector<uint8_t> buffer(1u << 20);
    m_nPos = 0;
    bool bOk = true;
    while (m_nPos < m_nSize)
    {
        const uint64_t uWant = std::min<uint64_t>(buffer.size(), m_nSize - m_nPos);
        const uint32_t uGot = Read(buffer.data(), static_cast<uint32_t>(uWant));
        if (uGot != uWant)
        {
            bOk = false;
            break;
        }
        uCrc = crc.Update(buffer.data(), uGot);
    }
    m_nPos = nPos;
    return bOk ? uCrc : 0;
}

bool CZUNA_CsoFile::HasChanges() const
{
    return m_bOpen && (!m_changes.empty() || static_cast<uint64_t>(m_nSize) != m_info.m_uTotalBytes ||
                       m_uZeroFrom < m_info.m_uBlocks);
}

void CZUNA_CsoFile::Discard()
{
    if (!m_bOpen)
        return;
    m_changes.clear();
    m_nSize = static_cast<int64_t>(m_info.m_uTotalBytes);
    m_uZeroFrom = m_info.m_uBlocks;
}

bool CZUNA_CsoFile::WriteContainer(CZUNA_File& a_out)
{
    const uint64_t uBlockSize = m_info.m_uBlockSize;
    const uint64_t uSize = static_cast<uint64_t>(m_nSize);
    const uint64_t uBlocks = (uSize + uBlockSize - 1) / uBlockSize;
    const uint64_t uNew = uBlocks > m_info.m_uBlocks ? uBlocks - m_info.m_uBlocks : 0;
    const uint64_t uBound = m_info.m_uStoredBytes + (m_changes.size() + uNew + 1) * uBlockSize;
    CZunaCsoWriter writer;
    if (!writer.Begin(a_out, m_info.m_format, m_info.m_uBlockSize, uSize, kZunaDefaultLevel,
                      uBound))
    {
        m_nErrno = writer.GetLastErrno();
        return false;
    }
    std::vector<uint8_t> bytes;
    for (uint64_t uBlock = 0; uBlock < uBlocks;)
    {
        const bool bCopy = IsCopyable(uBlock);
        uint64_t uEnd = uBlock + 1;
        while (uEnd < uBlocks && uEnd - uBlock < kCopyRun && IsCopyable(uEnd) == bCopy)
            ++uEnd;
        if (bCopy)
        {
            // Unchanged blocks: their compressed bytes as they are, read in one piece.
            const uint64_t uBase = Offset(uBlock);
            const uint64_t uSpan = Offset(uEnd) - uBase;
            const bool bWhole = uSpan <= kMaxSpanRead;
            if (bWhole)
            {
                bytes.resize(static_cast<size_t>(uSpan));
                if (!ReadDisk(uBase, bytes.data(), bytes.size()))
                    return SetFault(ZunaCsoFault::Io, uBlock);
            }
            for (uint64_t u = uBlock; u < uEnd; ++u)
            {
                const size_t uLength = ReadLength(u);
                const uint8_t* p = nullptr;
                if (bWhole)
                    p = bytes.data() + (Offset(u) - uBase);
                else
                {
                    m_stored.resize(uLength);
                    if (!ReadDisk(Offset(u), m_stored.data(), uLength))
                        return SetFault(ZunaCsoFault::Io, u);
                    p = m_stored.data();
                }
                if (!writer.AddStored(p, uLength, (m_pIndex[u] & kCsoHighBit) != 0))
                {
                    m_nErrno = writer.GetLastErrno();
                    return false;
                }
            }
        }
        else
        {
            bytes.resize(static_cast<size_t>((uEnd - uBlock) * uBlockSize));
            for (uint64_t u = uBlock; u < uEnd; ++u)
            {
                const uint8_t* p = BlockData(u);
                if (p == nullptr)
                    return false;
                std::memcpy(bytes.data() + (u - uBlock) * uBlockSize, p, uBlockSize);
            }
            const uint64_t uBytes = std::min<uint64_t>(uEnd * uBlockSize, uSize) - uBlock * uBlockSize;
            if (!writer.AddPlain(bytes.data(), static_cast<size_t>(uBytes)))
            {
                m_nErrno = writer.GetLastErrno();
                return false;
            }
        }
        uBlock = uEnd;
    }
    if (!writer.Finish())
    {
        m_nErrno = writer.GetLastErrno();
        return false;
    }
    return true;
}

bool CZUNA_CsoFile::Commit()
{
    m_nErrno = 0;
    if (!HasChanges())
        return true;
    if (!m_bWritable)
    {
        m_nErrno = kZunaErrInvalid;
        return false;
    }
    const std::string strPath = ZunaU16ToDiskPath(m_strPath);
    const std::string strTemp = strPath + ".zuna-new";
    const std::u16string strTempU16 = ZunaDiskPathToU16(strTemp);
    CZUNA_File out;
    if (!out.CreateNew(strTempU16.c_str()))
    {
        // Left by a run that was stopped: nobody else writes beside an image this object holds.
        if (out.GetLastErrno() != kZunaErrExists || ZunaRemoveFile(strTemp) != 0 ||
            !out.CreateNew(strTempU16.c_str()))
        {
            m_nErrno = out.GetLastErrno() != 0 ? out.GetLastErrno() : kZunaErrIo;
            return false;
        }
    }
    bool bOk = WriteContainer(out);
    if (bOk && !out.CloseChecked())
    {
        bOk = false;
        m_nErrno = out.GetLastErrno();
    }
    if (!bOk)
    {
        if (m_nErrno == 0)
            m_nErrno = m_disk.GetLastErrno() != 0 ? m_disk.GetLastErrno() : kZunaErrIo;
        out.Close();
        ZunaRemoveFile(strTemp);
        return false;
    }
    // Windows renames nothing over an open file: the old one is let go first.
    m_disk.Close();
    if (const int nError = ZunaReplaceFile(strTemp, strPath))
    {
        m_nErrno = nError;
        ZunaRemoveFile(strTemp);
        if (!m_disk.OpenFile(m_strPath.c_str(), OpenMode::ReadWrite))
            Close();
        return false;
    }
    ZunaFlushFolderOf(strPath);
    // The new file is the image now, whatever happens next.
    m_changes.clear();
    if (!m_disk.OpenFile(m_strPath.c_str(), OpenMode::ReadWrite))
    {
        m_nErrno = m_disk.GetLastErrno();
        Close();
        return false;
    }
    const std::u16string strPathCopy = m_strPath;
    if (!Open(strPathCopy, true))
    {
        m_nErrno = m_nErrno != 0 ? m_nErrno : kZunaErrIo;
        return false;
    }
    return true;
}
