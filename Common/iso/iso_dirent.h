// ISO 9660 directory records as the engine reads and writes them.
#pragma once

#include "Common/iso/iso_limits.h"

#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
// The 33-byte fixed part of a directory record (name, pad and system use area follow it).
struct ISO_DirEnt
{
    uint8_t m_uLength;          // record length in bytes
    uint8_t m_uExtAttrLength;   // extended attribute record length
    uint8_t m_ExtentLe[4];      // extent location, little-endian
    uint8_t m_ExtentBe[4];      //   and big-endian
    uint8_t m_SizeLe[4];        // data length, little-endian
    uint8_t m_SizeBe[4];        //   and big-endian
    uint8_t m_Date[7];          // years since 1900, month, day, hour, minute, second, GMT offset
    uint8_t m_uFlags;           // bit 1: directory
    uint8_t m_uFileUnitSize;
    uint8_t m_uInterleaveGap;
    uint8_t m_VolSeqLe[2];      // volume sequence number, little-endian
    uint8_t m_VolSeqBe[2];      //   and big-endian
    uint8_t m_uNameLength;      // length of the file identifier
};
#pragma pack(pop)
static_assert(sizeof(ISO_DirEnt) == 33, "directory record fixed part is 33 bytes");

// Length of a record this engine writes for a name of n bytes: fixed part, name, a pad
// byte for even n, and the 14-byte CD-XA system use area.
#define DEF_FN_make_DirLen(n) (47 + (n) + (((n) & 1) == 0 ? 1 : 0))

constexpr int kIsoBlockSize = 2048;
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
inline void IsoPutBoth32(uint8_t* p, uint32_t v)
{
    IsoPutLe32(p, v);
    IsoPutBe32(p + 4, v);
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

// Primary volume descriptor offsets the engine uses.
constexpr int kPvdVolumeId = 40;
constexpr int kPvdVolumeSpace = 80;
constexpr int kPvdVolumeSet = 120;
constexpr int kPvdBlockSize = 128;
constexpr int kPvdPathTableSize = 132;
constexpr int kPvdRootRecord = 156;
constexpr int kPvdFileStructureVersion = 881;
constexpr int kPvdSystemId = 8;
constexpr int kPvdApplicationUse = 883;
