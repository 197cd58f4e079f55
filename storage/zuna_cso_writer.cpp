/*
 * Builds a container in one forward pass, then goes back to fill in the index. Begin fixes the
 * index shift and emits the header and a zeroed index; AddPlain compresses a batch in parallel and
 * hands the results in order to AddStored, which notes each block's offset and queues its bytes;
 * Finish adds the end offset and overwrites the zeros. Bytes gather in m_buffer and reach the file
 * through Drain, while m_uPos counts the queued ones too. Begin must come first, and Finish
 * succeeds only when the announced number of blocks has been added.
 */
#include "storage/zuna_cso_writer.h"

#include "storage/zuna_fs.h"
#include "storage/zuna_parallel.h"

#include <cstring>

namespace
{
constexpr size_t kDrainBytes = 4u << 20; // written in pieces of about this size
constexpr size_t kBlocksPerTask = 16;    // blocks one worker takes at a time

// Begin refuses Cso2, so Deflate here stands for Cso1 alone.
ZunaBlockCodec CodecFor(ZunaCsoFormat a_format)
{
    return a_format == ZunaCsoFormat::Zso ? ZunaBlockCodec::Lz4 : ZunaBlockCodec::Deflate;
}
} // namespace

CZunaCsoWriter::~CZunaCsoWriter() = default;

bool CZunaCsoWriter::Begin(CZUNA_File& a_out, ZunaCsoFormat a_format, uint32_t a_uBlockSize,
                           uint64_t a_uTotalBytes, int a_nLevel, uint64_t a_uBlockBytesBound)
{
    m_nErrno = 0;
    if (a_format == ZunaCsoFormat::Cso2 || !ZunaCsoBlockSizeValid(a_uBlockSize) ||
        a_uTotalBytes > kCsoMaxTotalBytes)
    {
        m_nErrno = kZunaErrInvalid;
        return false;
    }
    m_pOut = &a_out;
    m_format = a_format;
    m_uBlockSize = a_uBlockSize;
    m_uTotalBytes = a_uTotalBytes;
    m_nLevel = a_nLevel;
    // Rounds up: 5000 bytes in blocks of 2048 make 3 blocks, the last holding 904. An empty image
    // has no blocks and an index of just the end offset.
    m_uBlocks = (a_uTotalBytes + a_uBlockSize - 1) / a_uBlockSize;
    m_uDone = 0;
    const uint64_t uHead = kCsoHeaderBytes + 4 * (m_uBlocks + 1);
    // The smallest shift whose offsets reach the end even with every block padded.
    m_uShift = 0;
    // A block may gain up to 2^shift - 1 bytes of padding. With 3 GiB of blocks, shift 0 exceeds
    // the 31-bit mask, while shift 1 brings the end to about 1.5 GiB, which fits. The loop may
    // also stop at the largest shift, so AddStored and Finish test the real position again.
    while (m_uShift < kCsoMaxIndexShift &&
           ((uHead + a_uBlockBytesBound + m_uBlocks * ((1ull << m_uShift) - 1)) >> m_uShift) >
               kCsoOffsetMask)
        ++m_uShift;
    m_index.assign(m_uBlocks + 1, 0);
    m_buffer.clear();
    // Put drains only after appending, so the buffer can grow past kDrainBytes; the extra room is
    // for that overshoot.
    m_buffer.reserve(kDrainBytes + 2 * kCsoMaxBlockSize);
    uint8_t header[kCsoHeaderBytes];
    ZunaCsoEncodeHeader(ZunaCsoMakeHeader(a_format, a_uTotalBytes, a_uBlockSize, m_uShift), header);
    m_uPos = 0;
    if (!Put(header, sizeof(header)))
        return false;
    // Room for the index, written at the end.
    m_buffer.resize(m_buffer.size() + 4 * (m_uBlocks + 1), 0);
    m_uPos += 4 * (m_uBlocks + 1);
    // The first block must start on a multiple of 2^shift, or its index entry would lose the low
    // bits.
    return Pad() && Drain();
}

// Image bytes held by a block: the block size, or what remains for the last one. The block number
// must be below m_uBlocks, or the subtraction can wrap.
size_t CZunaCsoWriter::Expected(uint64_t a_uBlock) const
{
    const uint64_t uStart = a_uBlock * m_uBlockSize;
    const uint64_t uLeft = m_uTotalBytes - uStart;
    return static_cast<size_t>(uLeft < m_uBlockSize ? uLeft : m_uBlockSize);
}

bool CZunaCsoWriter::Put(const uint8_t* a_pBytes, size_t a_uCount)
{
    m_buffer.insert(m_buffer.end(), a_pBytes, a_pBytes + a_uCount);
    m_uPos += a_uCount;
    return m_buffer.size() < kDrainBytes || Drain();
}

bool CZunaCsoWriter::Pad()
{
    const uint64_t uAlign = 1ull << m_uShift;
    // The outer mask turns a full step into none: with alignment 8, position 21 gives 3, and
    // position 24 gives 8 & 7 = 0.
    const uint64_t uPad = (uAlign - (m_uPos & (uAlign - 1))) & (uAlign - 1);
    m_buffer.resize(m_buffer.size() + uPad, 0);
    m_uPos += uPad;
    return true;
}

bool CZunaCsoWriter::Drain()
{
    size_t uDone = 0;
    while (uDone < m_buffer.size())
    {
        const size_t uLeft = m_buffer.size() - uDone;
        // Write takes a 32-bit count, so large buffers go out in pieces of at most 1 GiB.
        const uint32_t uPiece = static_cast<uint32_t>(uLeft < (1u << 30) ? uLeft : (1u << 30));
        if (m_pOut->Write(m_buffer.data() + uDone, uPiece) != uPiece)
            return Fail();
        uDone += uPiece;
    }
    m_buffer.clear();
    return true;
}

bool CZunaCsoWriter::Fail()
{
    m_nErrno = m_pOut->GetLastErrno() != 0 ? m_pOut->GetLastErrno() : kZunaErrNoSpace;
    return false;
}

std::u16string CZunaCsoWriter::GetLastErrorText() const
{
    return ZunaSystemErrorText(m_nErrno != 0 ? m_nErrno : kZunaErrIo);
}

bool CZunaCsoWriter::AddStored(const uint8_t* a_pBytes, size_t a_uCount, bool a_bHighBit)
{
    if (m_uDone >= m_uBlocks || (m_uPos >> m_uShift) > kCsoOffsetMask)
    {
        m_nErrno = kZunaErrInvalid;
        return false;
    }
    // Padding keeps m_uPos a multiple of 2^shift, so nothing is lost here. With shift 2, a block
    // at 4096 gets the entry 0x400, or 0x80000400 with the high bit.
    m_index[m_uDone++] = static_cast<uint32_t>(m_uPos >> m_uShift) | (a_bHighBit ? kCsoHighBit : 0);
    return Put(a_pBytes, a_uCount) && Pad();
}

bool CZunaCsoWriter::AddPlain(const uint8_t* a_pData, size_t a_uBytes)
{
    const size_t uBlocks = (a_uBytes + m_uBlockSize - 1) / m_uBlockSize;
    if (uBlocks > m_uBlocks - m_uDone)
    {
        m_nErrno = kZunaErrInvalid;
        return false;
    }
    const uint64_t uFirst = m_uDone;
    // Lengths are checked before anything is queued, so a rejected batch leaves the container as
    // it was. A short block passes only as the image's last.
    for (size_t n = 0; n < uBlocks; ++n)
        if (Expected(uFirst + n) != (n + 1 < uBlocks ? m_uBlockSize : a_uBytes - n * m_uBlockSize))
        {
            m_nErrno = kZunaErrInvalid;
            return false;
        }
    // Grown before the loop starts, because a resize while workers use their entries would move
    // them.
    if (m_encoders.size() < ZunaWorkerCount())
        m_encoders.resize(ZunaWorkerCount());
    // Each block gets its own slot of m_uBlockSize bytes, so workers never write over each other.
    m_encoded.resize(uBlocks * m_uBlockSize);
    m_sizes.assign(uBlocks, 0);
    const ZunaBlockCodec codec = CodecFor(m_format);
    ZunaParallelFor(uBlocks, kBlocksPerTask,
                    [&](unsigned a_uWorker, size_t a_uFirst, size_t a_uCount)
                    {
                        std::unique_ptr<CZunaBlockEncoder>& pEncoder = m_encoders[a_uWorker];
                        if (!pEncoder)
                            pEncoder = std::make_unique<CZunaBlockEncoder>(codec, m_nLevel);
                        for (size_t n = a_uFirst; n < a_uFirst + a_uCount; ++n)
                        {
                            const size_t uWant = Expected(uFirst + n);
                            // Only worth keeping when smaller than the block itself.
                            m_sizes[n] = static_cast<uint32_t>(pEncoder->Encode(
                                a_pData + n * m_uBlockSize, uWant,
                                m_encoded.data() + n * m_uBlockSize, uWant - 1));
                        }
                    });
    // Done in order on the calling thread, since each offset depends on the sizes of the blocks
    // before it. A size of 0 sends the plain bytes out with the high bit set.
    for (size_t n = 0; n < uBlocks; ++n)
    {
        const bool bStored = m_sizes[n] == 0;
        const uint8_t* pBytes =
            bStored ? a_pData + n * m_uBlockSize : m_encoded.data() + n * m_uBlockSize;
        if (!AddStored(pBytes, bStored ? Expected(uFirst + n) : m_sizes[n], bStored))
            return false;
    }
    return true;
}

bool CZunaCsoWriter::Finish()
{
    if (m_uDone != m_uBlocks || (m_uPos >> m_uShift) > kCsoOffsetMask)
    {
        m_nErrno = kZunaErrInvalid;
        return false;
    }
    // The extra entry marks the end of the last block, so its length is the distance between two
    // entries like that of the others.
    m_index[m_uBlocks] = static_cast<uint32_t>(m_uPos >> m_uShift);
    // Queued block bytes must be written before the seek, or they would land on the index.
    if (!Drain())
        return false;
    std::vector<uint8_t> bytes(m_index.size() * 4);
    for (size_t n = 0; n < m_index.size(); ++n)
        for (int k = 0; k < 4; ++k)
            bytes[n * 4 + k] = static_cast<uint8_t>(m_index[n] >> (8 * k));
    if (!m_pOut->Seek(kCsoHeaderBytes))
        return Fail();
    size_t uDone = 0;
    while (uDone < bytes.size())
    {
        const size_t uLeft = bytes.size() - uDone;
        const uint32_t uPiece = static_cast<uint32_t>(uLeft < (1u << 30) ? uLeft : (1u << 30));
        if (m_pOut->Write(bytes.data() + uDone, uPiece) != uPiece)
            return Fail();
        uDone += uPiece;
    }
    if (!m_pOut->FlushData())
        return Fail();
    return true;
}
