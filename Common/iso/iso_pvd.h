// The primary volume descriptor (block 16) as stored: a typed view over its 2048 bytes.
// Every field is a byte array, so the view reads the same on any host; both-endian numbers
// keep their two copies apart because the engine checks that they agree.
#pragma once

#include "Common/iso/iso_dirent.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ISO_PrimaryDescriptor
{
    uint8_t m_uType;      // 1
    char m_StandardId[5]; // "CD001"
    uint8_t m_uVersion;   // 1
    uint8_t m_unused7;
    char m_SystemId[32];
    char m_VolumeId[32];
    uint8_t m_unused72[8];
    uint8_t m_VolumeSpaceLe[4]; // blocks in the volume, little-endian
    uint8_t m_VolumeSpaceBe[4]; //   and big-endian
    uint8_t m_unused88[32];
    uint8_t m_VolumeSetSize[4];   // both-endian 16-bit
    uint8_t m_VolumeSequence[4];  // both-endian 16-bit
    uint8_t m_BlockSizeLe[2];     // logical block size, little-endian
    uint8_t m_BlockSizeBe[2];     //   and big-endian
    uint8_t m_PathTableSizeLe[4]; // path table bytes, little-endian
    uint8_t m_PathTableSizeBe[4]; //   and big-endian
    uint8_t m_PathTableL[4];      // block of the L path table
    uint8_t m_PathTableLCopy[4];
    uint8_t m_PathTableM[4]; // block of the M path table (big-endian)
    uint8_t m_PathTableMCopy[4];
    ISO_DirEnt m_Root;        // the root directory record
    uint8_t m_RootIdentifier; //   and its one identifier byte
    char m_VolumeSetId[128];
    char m_PublisherId[128];
    char m_PreparerId[128];
    char m_ApplicationId[128];
    char m_CopyrightFile[37];
    char m_AbstractFile[37];
    char m_BibliographicFile[37];
    char m_CreationDate[17];
    char m_ModificationDate[17];
    char m_ExpirationDate[17];
    char m_EffectiveDate[17];
    uint8_t m_uFileStructureVersion;
    uint8_t m_unused882;
    uint8_t m_ApplicationUse[512];
    uint8_t m_reserved[653];
};
#pragma pack(pop)

static_assert(sizeof(ISO_PrimaryDescriptor) == kIsoBlockSize);
static_assert(offsetof(ISO_PrimaryDescriptor, m_uType) == 0);
static_assert(offsetof(ISO_PrimaryDescriptor, m_StandardId) == 1);
static_assert(offsetof(ISO_PrimaryDescriptor, m_uVersion) == 6);
static_assert(offsetof(ISO_PrimaryDescriptor, m_SystemId) == 8);
static_assert(offsetof(ISO_PrimaryDescriptor, m_VolumeId) == 40);
static_assert(offsetof(ISO_PrimaryDescriptor, m_VolumeSpaceLe) == 80);
static_assert(offsetof(ISO_PrimaryDescriptor, m_VolumeSpaceBe) == 84);
static_assert(offsetof(ISO_PrimaryDescriptor, m_VolumeSetSize) == 120);
static_assert(offsetof(ISO_PrimaryDescriptor, m_VolumeSequence) == 124);
static_assert(offsetof(ISO_PrimaryDescriptor, m_BlockSizeLe) == 128);
static_assert(offsetof(ISO_PrimaryDescriptor, m_BlockSizeBe) == 130);
static_assert(offsetof(ISO_PrimaryDescriptor, m_PathTableSizeLe) == 132);
static_assert(offsetof(ISO_PrimaryDescriptor, m_PathTableSizeBe) == 136);
static_assert(offsetof(ISO_PrimaryDescriptor, m_PathTableL) == 140);
static_assert(offsetof(ISO_PrimaryDescriptor, m_PathTableLCopy) == 144);
static_assert(offsetof(ISO_PrimaryDescriptor, m_PathTableM) == 148);
static_assert(offsetof(ISO_PrimaryDescriptor, m_PathTableMCopy) == 152);
static_assert(offsetof(ISO_PrimaryDescriptor, m_Root) == 156);
static_assert(offsetof(ISO_PrimaryDescriptor, m_RootIdentifier) == 189);
static_assert(offsetof(ISO_PrimaryDescriptor, m_VolumeSetId) == 190);
static_assert(offsetof(ISO_PrimaryDescriptor, m_PublisherId) == 318);
static_assert(offsetof(ISO_PrimaryDescriptor, m_PreparerId) == 446);
static_assert(offsetof(ISO_PrimaryDescriptor, m_ApplicationId) == 574);
static_assert(offsetof(ISO_PrimaryDescriptor, m_CopyrightFile) == 702);
static_assert(offsetof(ISO_PrimaryDescriptor, m_AbstractFile) == 739);
static_assert(offsetof(ISO_PrimaryDescriptor, m_BibliographicFile) == 776);
static_assert(offsetof(ISO_PrimaryDescriptor, m_CreationDate) == 813);
static_assert(offsetof(ISO_PrimaryDescriptor, m_ModificationDate) == 830);
static_assert(offsetof(ISO_PrimaryDescriptor, m_ExpirationDate) == 847);
static_assert(offsetof(ISO_PrimaryDescriptor, m_EffectiveDate) == 864);
static_assert(offsetof(ISO_PrimaryDescriptor, m_uFileStructureVersion) == 881);
static_assert(offsetof(ISO_PrimaryDescriptor, m_ApplicationUse) == 883);
static_assert(offsetof(ISO_PrimaryDescriptor, m_reserved) == 1395);

// The view over descriptor bytes (at least 2048 of them).
inline const ISO_PrimaryDescriptor& PvdView(const uint8_t* a_pBytes)
{
    return *reinterpret_cast<const ISO_PrimaryDescriptor*>(a_pBytes);
}
inline ISO_PrimaryDescriptor& PvdView(uint8_t* a_pBytes)
{
    return *reinterpret_cast<ISO_PrimaryDescriptor*>(a_pBytes);
}

// Offsets of the fields that callers compare as raw bytes.
constexpr int kPvdSystemId = offsetof(ISO_PrimaryDescriptor, m_SystemId);
constexpr int kPvdVolumeId = offsetof(ISO_PrimaryDescriptor, m_VolumeId);
constexpr int kPvdApplicationUse = offsetof(ISO_PrimaryDescriptor, m_ApplicationUse);
