// Compressing and decompressing the blocks of a compressed image: raw DEFLATE (no zlib header)
// and the LZ4 block format. One encoder or decoder per thread; each keeps its working state.
//
// Linux builds use libdeflate and liblz4 (zuna_block_codec_libs.cpp); Windows builds use zlib
// for DEFLATE and this project's own LZ4 block codec (zuna_block_codec_win32.cpp,
// zuna_lz4_block.h). Compressed bytes may differ between the two; what they decompress to does
// not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class ZunaBlockCodec
{
    Deflate,
    Lz4,
};

// Levels as the user gives them: 1 (fastest) to 12 (smallest).
constexpr int kZunaMinLevel = 1;
constexpr int kZunaMaxLevel = 12;
constexpr int kZunaDefaultLevel = 6;

class CZunaBlockDecoder
{
public:
    CZunaBlockDecoder() = default;
    ~CZunaBlockDecoder();
    CZunaBlockDecoder(const CZunaBlockDecoder&) = delete;
    CZunaBlockDecoder& operator=(const CZunaBlockDecoder&) = delete;

    // Decodes a_uCount bytes into exactly a_uWant bytes at a_pDest. Bytes after the end of the
    // compressed data (padding) are ignored. False when the data is damaged, ends too soon, or
    // (DEFLATE) would give more than a_uWant bytes.
    bool Decode(ZunaBlockCodec a_codec, const uint8_t* a_pSrc, size_t a_uCount, uint8_t* a_pDest,
                size_t a_uWant);

private:
    void* m_pDeflate = nullptr;
};

class CZunaBlockEncoder
{
public:
    // a_nLevel is clamped to 1..12 (and to what the library offers).
    CZunaBlockEncoder(ZunaBlockCodec a_codec, int a_nLevel);
    ~CZunaBlockEncoder();
    CZunaBlockEncoder(const CZunaBlockEncoder&) = delete;
    CZunaBlockEncoder& operator=(const CZunaBlockEncoder&) = delete;

    // Whether the working state could be allocated.
    bool IsReady() const { return m_pState != nullptr; }
    // Compresses a_uCount bytes into at most a_uRoom bytes at a_pDest: the compressed size, or 0
    // when it does not fit.
    size_t Encode(const uint8_t* a_pSrc, size_t a_uCount, uint8_t* a_pDest, size_t a_uRoom);

private:
    size_t EncodeDeflateBest(const uint8_t* a_pSrc, size_t a_uCount, uint8_t* a_pDest,
                             size_t a_uRoom);

    ZunaBlockCodec m_codec;
    int m_nLevel;
    void* m_pState = nullptr;
    // DEFLATE above level 9 (libdeflate): the quick first pass that decides whether the
    // exhaustive one can pay, and where its output waits meanwhile.
    void* m_pQuick = nullptr;
    std::vector<uint8_t> m_quickOut;
};
