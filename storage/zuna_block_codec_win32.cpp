// Block codecs for Windows builds: zlib for DEFLATE, the project's own LZ4 block codec.
#include "storage/zuna_block_codec.h"

#include "storage/zuna_lz4_block.h"

#include <zlib.h>

#include <climits>
#include <new>

namespace
{
// zlib's levels end at 9.
int ZlibLevel(int a_nLevel)
{
    // Levels 10 to 12 therefore compress as 9.
    return a_nLevel < 1 ? 1 : a_nLevel > 9 ? 9 : a_nLevel;
}
} // namespace

CZunaBlockDecoder::~CZunaBlockDecoder()
{
    // Null when no DEFLATE block was ever decoded, since the stream is made on first use.
    if (m_pDeflate == nullptr)
        return;
    z_stream* pStream = static_cast<z_stream*>(m_pDeflate);
    // Frees zlib's own buffers, which deleting the z_stream alone would leak.
    inflateEnd(pStream);
    delete pStream;
}

bool CZunaBlockDecoder::Decode(ZunaBlockCodec a_codec, const uint8_t* a_pSrc, size_t a_uCount,
                               uint8_t* a_pDest, size_t a_uWant)
{
    // zlib counts in uInt, so a larger size would be cut short by the casts below.
    if (a_uCount == 0 || a_uWant == 0 || a_uCount > UINT_MAX || a_uWant > UINT_MAX)
        return false;
    if (a_codec == ZunaBlockCodec::Lz4)
        return ZunaLz4Decode(a_pSrc, a_uCount, a_pDest, a_uWant);
    z_stream* pStream = static_cast<z_stream*>(m_pDeflate);
    if (pStream == nullptr)
    {
        pStream = new (std::nothrow) z_stream{};
        if (pStream == nullptr)
            return false;
        // Negative window bits mean raw DEFLATE without header or checksum; 15 is the largest
        // window, 32 KB, so any valid block's distances fit.
        if (inflateInit2(pStream, -15) != Z_OK)
        {
            delete pStream;
            return false;
        }
        // Kept only once initialised, so the destructor and later resets always meet a usable
        // stream. Later blocks reuse it; the reset also returns total_out to 0, which the final
        // check relies on.
        m_pDeflate = pStream;
    }
    else if (inflateReset(pStream) != Z_OK)
        return false;
    pStream->next_in = const_cast<Bytef*>(a_pSrc);
    pStream->avail_in = static_cast<uInt>(a_uCount);
    pStream->next_out = a_pDest;
    pStream->avail_out = static_cast<uInt>(a_uWant);
    // The end of the stream must come with the last byte wanted: more output is a fault.
    return inflate(pStream, Z_FINISH) == Z_STREAM_END && pStream->total_out == a_uWant;
}

CZunaBlockEncoder::CZunaBlockEncoder(ZunaBlockCodec a_codec, int a_nLevel)
    : m_codec(a_codec), m_nLevel(a_nLevel)
{
    if (m_codec == ZunaBlockCodec::Lz4)
    {
        // Allocated as an array, so the destructor must release it with delete[].
        m_pState = new (std::nothrow) uint32_t[kZunaLz4TableEntries];
        return;
    }
    z_stream* pStream = new (std::nothrow) z_stream{};
    if (pStream == nullptr)
        return;
    // The same raw format as the decoder expects. On failure m_pState stays null, which IsReady
    // reports and Encode answers with 0.
    if (deflateInit2(pStream, ZlibLevel(m_nLevel), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
    {
        delete pStream;
        return;
    }
    m_pState = pStream;
}

CZunaBlockEncoder::~CZunaBlockEncoder()
{
    if (m_pState == nullptr)
        return;
    // m_codec is the only record of what m_pState points to, so it must not change after
    // construction.
    if (m_codec == ZunaBlockCodec::Lz4)
    {
        delete[] static_cast<uint32_t*>(m_pState);
        return;
    }
    z_stream* pStream = static_cast<z_stream*>(m_pState);
    deflateEnd(pStream);
    delete pStream;
}

size_t CZunaBlockEncoder::Encode(const uint8_t* a_pSrc, size_t a_uCount, uint8_t* a_pDest,
                                 size_t a_uRoom)
{
    if (m_pState == nullptr || a_uCount == 0 || a_uCount > UINT_MAX)
        return 0;
    if (m_codec == ZunaBlockCodec::Lz4)
        return ZunaLz4Encode(a_pSrc, a_uCount, a_pDest, a_uRoom, static_cast<uint32_t*>(m_pState));
    z_stream* pStream = static_cast<z_stream*>(m_pState);
    // Drops the previous block's history, so each block can be decompressed alone, and clears
    // whatever a failed call left behind.
    if (deflateReset(pStream) != Z_OK)
        return 0;
    pStream->next_in = const_cast<Bytef*>(a_pSrc);
    pStream->avail_in = static_cast<uInt>(a_uCount);
    pStream->next_out = a_pDest;
    // The cap only lowers the limit; it never claims more room than the caller gave.
    pStream->avail_out = static_cast<uInt>(a_uRoom > UINT_MAX ? UINT_MAX : a_uRoom);
    // With Z_FINISH, a single call reaches the stream's end only if all the output fitted.
    // Otherwise a_pDest may hold part of a stream, which the caller must ignore.
    if (deflate(pStream, Z_FINISH) != Z_STREAM_END)
        return 0;
    return pStream->total_out;
}
