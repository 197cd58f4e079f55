/*
 * Converts the 24-byte container header between its little-endian file form and the struct, and
 * maps magic and version to a container kind and back. Both directions go field by field at the
 * struct's offsets, so the struct doubles as the file layout while the host's byte order does not
 * matter. Decoding checks the magic alone; the version is judged by ZunaCsoFormatOf and the block
 * size by ZunaCsoBlockSizeValid, so a successful decode says nothing about either.
 */
#include "storage/zuna_cso_header.h"

#include <cstring>

namespace
{
uint32_t Le32(const uint8_t* a_p)
{
    return static_cast<uint32_t>(a_p[0]) | static_cast<uint32_t>(a_p[1]) << 8 |
           static_cast<uint32_t>(a_p[2]) << 16 | static_cast<uint32_t>(a_p[3]) << 24;
}

void PutLe32(uint8_t* a_p, uint32_t a_u)
{
    for (int n = 0; n < 4; ++n)
        a_p[n] = static_cast<uint8_t>(a_u >> (8 * n));
}
} // namespace

bool ZunaCsoHasMagic(const uint8_t* a_pBytes, size_t a_uCount)
{
    return a_uCount >= 4 &&
           (std::memcmp(a_pBytes, "CISO", 4) == 0 || std::memcmp(a_pBytes, "ZISO", 4) == 0);
}

bool ZunaCsoDecodeHeader(const uint8_t* a_pBytes, ZunaCsoHeader& a_header)
{
    // The count passed is the full header length, so the caller must supply 24 readable bytes. On
    // false a_header is left untouched.
    if (!ZunaCsoHasMagic(a_pBytes, kCsoHeaderBytes))
        return false;
    std::memcpy(a_header.m_magic, a_pBytes, 4);
    a_header.m_uHeaderSize = Le32(a_pBytes + offsetof(ZunaCsoHeader, m_uHeaderSize));
    // The low half comes first. The high half is widened before the shift, since shifting a 32-bit
    // value by 32 is undefined.
    a_header.m_uTotalBytes =
        Le32(a_pBytes + offsetof(ZunaCsoHeader, m_uTotalBytes)) |
        static_cast<uint64_t>(Le32(a_pBytes + offsetof(ZunaCsoHeader, m_uTotalBytes) + 4)) << 32;
    a_header.m_uBlockSize = Le32(a_pBytes + offsetof(ZunaCsoHeader, m_uBlockSize));
    a_header.m_uVersion = a_pBytes[offsetof(ZunaCsoHeader, m_uVersion)];
    a_header.m_uIndexShift = a_pBytes[offsetof(ZunaCsoHeader, m_uIndexShift)];
    std::memcpy(a_header.m_reserved, a_pBytes + offsetof(ZunaCsoHeader, m_reserved), 2);
    return true;
}

void ZunaCsoEncodeHeader(const ZunaCsoHeader& a_header, uint8_t* a_pBytes)
{
    std::memcpy(a_pBytes, a_header.m_magic, 4);
    PutLe32(a_pBytes + offsetof(ZunaCsoHeader, m_uHeaderSize), a_header.m_uHeaderSize);
    PutLe32(a_pBytes + offsetof(ZunaCsoHeader, m_uTotalBytes),
            static_cast<uint32_t>(a_header.m_uTotalBytes));
    PutLe32(a_pBytes + offsetof(ZunaCsoHeader, m_uTotalBytes) + 4,
            static_cast<uint32_t>(a_header.m_uTotalBytes >> 32));
    PutLe32(a_pBytes + offsetof(ZunaCsoHeader, m_uBlockSize), a_header.m_uBlockSize);
    a_pBytes[offsetof(ZunaCsoHeader, m_uVersion)] = a_header.m_uVersion;
    a_pBytes[offsetof(ZunaCsoHeader, m_uIndexShift)] = a_header.m_uIndexShift;
    std::memcpy(a_pBytes + offsetof(ZunaCsoHeader, m_reserved), a_header.m_reserved, 2);
}

bool ZunaCsoFormatOf(const ZunaCsoHeader& a_header, ZunaCsoFormat& a_format)
{
    // Whatever is not "ZISO" is treated as "CISO" below, so the magic must have been checked
    // before.
    if (std::memcmp(a_header.m_magic, "ZISO", 4) == 0)
    {
        if (a_header.m_uVersion > 1)
            return false;
        a_format = ZunaCsoFormat::Zso;
        return true;
    }
    if (a_header.m_uVersion <= 1)
        a_format = ZunaCsoFormat::Cso1;
    else if (a_header.m_uVersion == 2)
        a_format = ZunaCsoFormat::Cso2;
    else
        return false;
    return true;
}

ZunaCsoHeader ZunaCsoMakeHeader(ZunaCsoFormat a_format, uint64_t a_uTotalBytes,
                                uint32_t a_uBlockSize, uint8_t a_uIndexShift)
{
    ZunaCsoHeader header{};
    std::memcpy(header.m_magic, a_format == ZunaCsoFormat::Zso ? "ZISO" : "CISO", 4);
    header.m_uHeaderSize = kCsoHeaderBytes;
    header.m_uTotalBytes = a_uTotalBytes;
    header.m_uBlockSize = a_uBlockSize;
    // Cso1 and Zso are both written as version 1, though version 0 reads back as the same kind.
    header.m_uVersion = a_format == ZunaCsoFormat::Cso2 ? 2 : 1;
    header.m_uIndexShift = a_uIndexShift;
    return header;
}

bool ZunaCsoBlockSizeValid(uint64_t a_u)
{
    // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, while 6144 & 6143 is
    // 4096. Zero would pass that test but falls to the minimum.
    return a_u >= kCsoMinBlockSize && a_u <= kCsoMaxBlockSize && (a_u & (a_u - 1)) == 0;
}
