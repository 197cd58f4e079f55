// The header of a compressed image (CSO, ZSO): 24 bytes at the start of the file, followed by
// the block index (block count + 1 little-endian 32-bit entries) and the blocks in order.
#pragma once

#include <cstddef>
#include <cstdint>

// The container kinds this program knows.
enum class ZunaCsoFormat
{
    Cso1, // "CISO" version 0 or 1: raw DEFLATE blocks; the index's high bit marks a stored block
    Cso2, // "CISO" version 2: DEFLATE or LZ4 (high bit) blocks; a block as long as its size is stored
    Zso,  // "ZISO": LZ4 blocks; the index's high bit marks a stored block
};

// The header as it lies in the file (little-endian).
struct ZunaCsoHeader
{
    char m_magic[4];         // "CISO" or "ZISO"
    uint32_t m_uHeaderSize;  // 24 as written; not every writer fills it in
    uint64_t m_uTotalBytes;  // size of the image the blocks hold
    uint32_t m_uBlockSize;   // bytes of image per block, a power of two
    uint8_t m_uVersion;      // 0 or 1; 2 for the second CSO version
    uint8_t m_uIndexShift;   // index offsets are shifted left by this many bits
    uint8_t m_reserved[2];   // anything
};
static_assert(offsetof(ZunaCsoHeader, m_uHeaderSize) == 4);
static_assert(offsetof(ZunaCsoHeader, m_uTotalBytes) == 8);
static_assert(offsetof(ZunaCsoHeader, m_uBlockSize) == 16);
static_assert(offsetof(ZunaCsoHeader, m_uVersion) == 20);
static_assert(offsetof(ZunaCsoHeader, m_uIndexShift) == 21);
static_assert(sizeof(ZunaCsoHeader) == 24);

constexpr uint32_t kCsoHeaderBytes = sizeof(ZunaCsoHeader);
constexpr uint32_t kCsoHighBit = 0x80000000u;
constexpr uint32_t kCsoOffsetMask = 0x7FFFFFFFu;
constexpr uint32_t kCsoMinBlockSize = 2048;
constexpr uint32_t kCsoMaxBlockSize = 1u << 20;
constexpr uint8_t kCsoMaxIndexShift = 24;
// The largest image a container may describe: 2^31 blocks of 2048 bytes.
constexpr uint64_t kCsoMaxTotalBytes = 2048ull << 31;

// Whether the bytes start with a compressed image's magic.
bool ZunaCsoHasMagic(const uint8_t* a_pBytes, size_t a_uCount);
// Reads the 24 bytes; false when the magic is neither "CISO" nor "ZISO".
bool ZunaCsoDecodeHeader(const uint8_t* a_pBytes, ZunaCsoHeader& a_header);
void ZunaCsoEncodeHeader(const ZunaCsoHeader& a_header, uint8_t* a_pBytes);
// The kind of container the header describes; false for a version this program does not know.
bool ZunaCsoFormatOf(const ZunaCsoHeader& a_header, ZunaCsoFormat& a_format);
// A header for a new container of that kind.
ZunaCsoHeader ZunaCsoMakeHeader(ZunaCsoFormat a_format, uint64_t a_uTotalBytes,
                                uint32_t a_uBlockSize, uint8_t a_uIndexShift);
// Whether a_u is a power of two the containers accept as a block size.
bool ZunaCsoBlockSizeValid(uint64_t a_u);
