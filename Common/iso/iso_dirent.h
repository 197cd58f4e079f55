// ISO 9660 directory records as the engine reads and writes them.
#pragma once

#include "Common/iso/iso_limits.h"
#include "storage/zuna_blocks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
// The 33-byte fixed part of a directory record (name, pad and system use area follow it).
struct ISO_DirEnt
{
    uint8_t m_uLength;        // record length in bytes
    uint8_t m_uExtAttrLength; // extended attribute record length
    uint8_t m_ExtentLe[4];    // extent location, little-endian
    uint8_t m_ExtentBe[4];    //   and big-endian
    uint8_t m_SizeLe[4];      // data length, little-endian
    uint8_t m_SizeBe[4];      //   and big-endian
    uint8_t m_Date[7];        // years since 1900, month, day, hour, minute, second, GMT offset
    uint8_t m_uFlags;         // bit 1: directory
    uint8_t m_uFileUnitSize;
    uint8_t m_uInterleaveGap;
    uint8_t m_VolSeqLe[2]; // volume sequence number, little-endian
    uint8_t m_VolSeqBe[2]; //   and big-endian
    uint8_t m_uNameLength; // length of the file identifier
};
#pragma pack(pop)
static_assert(sizeof(ISO_DirEnt) == 33, "directory record fixed part is 33 bytes");
static_assert(offsetof(ISO_DirEnt, m_uLength) == 0);
static_assert(offsetof(ISO_DirEnt, m_uExtAttrLength) == 1);
static_assert(offsetof(ISO_DirEnt, m_ExtentLe) == 2);
static_assert(offsetof(ISO_DirEnt, m_ExtentBe) == 6);
static_assert(offsetof(ISO_DirEnt, m_SizeLe) == 10);
static_assert(offsetof(ISO_DirEnt, m_SizeBe) == 14);
static_assert(offsetof(ISO_DirEnt, m_Date) == 18);
static_assert(offsetof(ISO_DirEnt, m_uFlags) == 25);
static_assert(offsetof(ISO_DirEnt, m_uFileUnitSize) == 26);
static_assert(offsetof(ISO_DirEnt, m_uInterleaveGap) == 27);
static_assert(offsetof(ISO_DirEnt, m_VolSeqLe) == 28);
static_assert(offsetof(ISO_DirEnt, m_VolSeqBe) == 30);
static_assert(offsetof(ISO_DirEnt, m_uNameLength) == 32);

constexpr int kIsoBlockSize = static_cast<int>(kZunaBlockBytes);
constexpr uint8_t kIsoFlagDirectory = 0x02;

inline uint32_t IsoGetLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t IsoGetBe32(const uint8_t* p)
{
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}
inline uint16_t IsoGetLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint16_t IsoGetBe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[1] | p[0] << 8);
}
inline void IsoPutLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void IsoPutBe32(uint8_t* p, uint32_t v)
{
    p[3] = uint8_t(v);
    p[2] = uint8_t(v >> 8);
    p[1] = uint8_t(v >> 16);
    p[0] = uint8_t(v >> 24);
}
inline void IsoPutLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void IsoPutBe16(uint8_t* p, uint16_t v)
{
    p[1] = uint8_t(v);
    p[0] = uint8_t(v >> 8);
}

// Readers of the fields the engine uses (little-endian copies).
inline int32_t DirEntExtent(const ISO_DirEnt& a_ent)
{
    return static_cast<int32_t>(IsoGetLe32(a_ent.m_ExtentLe));
}
inline int32_t DirEntSize(const ISO_DirEnt& a_ent)
{
    return static_cast<int32_t>(IsoGetLe32(a_ent.m_SizeLe));
}
inline uint32_t DirEntSizeU(const ISO_DirEnt& a_ent)
{
    return IsoGetLe32(a_ent.m_SizeLe);
}
inline bool DirEntIsDir(const ISO_DirEnt& a_ent)
{
    return (a_ent.m_uFlags & kIsoFlagDirectory) != 0;
}
inline void DirEntSetExtent(ISO_DirEnt& a_ent, uint32_t a_uLba)
{
    IsoPutLe32(a_ent.m_ExtentLe, a_uLba);
    IsoPutBe32(a_ent.m_ExtentBe, a_uLba);
}
inline void DirEntSetSize(ISO_DirEnt& a_ent, uint32_t a_uSize)
{
    IsoPutLe32(a_ent.m_SizeLe, a_uSize);
    IsoPutBe32(a_ent.m_SizeBe, a_uSize);
}

// The record check every record must pass before the engine relies on it.
bool DirEntCheck(const ISO_DirEnt& a_ent);
