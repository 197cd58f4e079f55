// Block codecs on libdeflate and liblz4.
#include "storage/zuna_block_codec.h"

#include <libdeflate.h>
#include <lz4.h>
#include <lz4hc.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
int ClampLevel(int a_nLevel)
{
    return a_nLevel < kZunaMinLevel ? kZunaMinLevel
           : a_nLevel > kZunaMaxLevel ? kZunaMaxLevel
                                      : a_nLevel;
}

// LZ4 levels below this use the fast compressor, the others the high-compression one.
constexpr int kLz4FirstHcLevel = 3;

// DEFLATE levels above this run libdeflate's exhaustive parser, which gains a fraction of a
// percent over this level on blocks of a few kilobytes and costs 3 to 15 times its time, the
// most on the very repetitive blocks where it gains the least. Such a level first compresses
// a block at this one, and runs the exhaustive parser only where it can pay: not on a block this
// level cannot make smaller (random bytes, data compressed already), nor on one it makes smaller
// than a quarter of itself.
constexpr int kDeflateQuickLevel = 9;
constexpr size_t kDeflateSmallFraction = 4;
} // namespace

CZunaBlockDecoder::~CZunaBlockDecoder()
{
    if (m_pDeflate != nullptr)
        libdeflate_free_decompressor(static_cast<libdeflate_decompressor*>(m_pDeflate));
}

bool CZunaBlockDecoder::Decode(ZunaBlockCodec a_codec, const uint8_t* a_pSrc, size_t a_uCount,
                               uint8_t* a_pDest, size_t a_uWant)
{
    if (a_uCount == 0 || a_uWant == 0 || a_uCount > INT_MAX || a_uWant > INT_MAX)
        return false;
    if (a_codec == ZunaBlockCodec::Lz4)
    {
        // Stops once a_uWant bytes are out: whatever follows is padding.
        const int nOut = LZ4_decompress_safe_partial(
            reinterpret_cast<const char*>(a_pSrc), reinterpret_cast<char*>(a_pDest),
            static_cast<int>(a_uCount), static_cast<int>(a_uWant), static_cast<int>(a_uWant));
        return nOut == static_cast<int>(a_uWant);
    }
    if (m_pDeflate == nullptr)
        m_pDeflate = libdeflate_alloc_decompressor();
    if (m_pDeflate == nullptr)
        return false;
    size_t uOut = 0;
    const libdeflate_result result =
        libdeflate_deflate_decompress(static_cast<libdeflate_decompressor*>(m_pDeflate), a_pSrc,
                                      a_uCount, a_pDest, a_uWant, &uOut);
    return result == LIBDEFLATE_SUCCESS && uOut == a_uWant;
}

CZunaBlockEncoder::CZunaBlockEncoder(ZunaBlockCodec a_codec, int a_nLevel)
    : m_codec(a_codec), m_nLevel(ClampLevel(a_nLevel))
{
    if (m_codec == ZunaBlockCodec::Deflate)
    {
        m_pState = libdeflate_alloc_compressor(m_nLevel);
        if (m_nLevel > kDeflateQuickLevel)
        {
            m_pQuick = libdeflate_alloc_compressor(kDeflateQuickLevel);
            if (m_pQuick == nullptr)
            {
                libdeflate_free_compressor(static_cast<libdeflate_compressor*>(m_pState));
                m_pState = nullptr;
            }
        }
    }
    else
        m_pState = std::malloc(static_cast<size_t>(
            m_nLevel < kLz4FirstHcLevel ? LZ4_sizeofState() : LZ4_sizeofStateHC()));
}

CZunaBlockEncoder::~CZunaBlockEncoder()
{
    if (m_pQuick != nullptr)
        libdeflate_free_compressor(static_cast<libdeflate_compressor*>(m_pQuick));
    if (m_pState == nullptr)
        return;
    if (m_codec == ZunaBlockCodec::Deflate)
        libdeflate_free_compressor(static_cast<libdeflate_compressor*>(m_pState));
    else
        std::free(m_pState);
}

size_t CZunaBlockEncoder::Encode(const uint8_t* a_pSrc, size_t a_uCount, uint8_t* a_pDest,
                                 size_t a_uRoom)
{
    if (m_pState == nullptr || a_uCount == 0 || a_uCount > INT_MAX)
        return 0;
    if (m_codec == ZunaBlockCodec::Deflate && m_pQuick != nullptr)
        return EncodeDeflateBest(a_pSrc, a_uCount, a_pDest, a_uRoom);
    if (m_codec == ZunaBlockCodec::Deflate)
        return libdeflate_deflate_compress(static_cast<libdeflate_compressor*>(m_pState), a_pSrc,
                                           a_uCount, a_pDest, a_uRoom);
    const int nRoom = a_uRoom > INT_MAX ? INT_MAX : static_cast<int>(a_uRoom);
    const char* pSrc = reinterpret_cast<const char*>(a_pSrc);
    char* pDest = reinterpret_cast<char*>(a_pDest);
    const int nOut =
        m_nLevel < kLz4FirstHcLevel
            ? LZ4_compress_fast_extState(m_pState, pSrc, pDest, static_cast<int>(a_uCount), nRoom,
                                         1)
            : LZ4_compress_HC_extStateHC(m_pState, pSrc, pDest, static_cast<int>(a_uCount), nRoom,
                                         m_nLevel);
    return nOut > 0 ? static_cast<size_t>(nOut) : 0;
}

size_t CZunaBlockEncoder::EncodeDeflateBest(const uint8_t* a_pSrc, size_t a_uCount,
                                            uint8_t* a_pDest, size_t a_uRoom)
{
    m_quickOut.resize(a_uRoom);
    const size_t uQuick =
        libdeflate_deflate_compress(static_cast<libdeflate_compressor*>(m_pQuick), a_pSrc,
                                    a_uCount, m_quickOut.data(), a_uRoom);
    if (uQuick == 0)
        return 0;
    if (uQuick > a_uCount / kDeflateSmallFraction)
    {
        // Only a smaller result is kept.
        const size_t uBest =
            libdeflate_deflate_compress(static_cast<libdeflate_compressor*>(m_pState), a_pSrc,
                                        a_uCount, a_pDest, uQuick - 1);
        if (uBest != 0)
            return uBest;
    }
    std::memcpy(a_pDest, m_quickOut.data(), uQuick);
    return uQuick;
}
