// Directory records as whole byte sequences: the one encoder for every record the engine
// writes and the one decoder for every record it reads. A record is the 33-byte fixed part
// (ISO_DirEnt), the identifier, a pad byte when the identifier's length is even, and the
// system use area (for this engine the 14-byte CD-XA attributes).
#pragma once

#include "Common/iso/iso_dirent.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

constexpr int32_t kXaSystemUseSize = 14;
extern const uint8_t kXaFileSystemUse[kXaSystemUseSize];
extern const uint8_t kXaDirectorySystemUse[kXaSystemUseSize];

// Longest record the engine writes, and the identifiers of a directory's first two records.
constexpr int32_t kIsoMaxRecordLength = 250;
constexpr std::string_view kIsoDotIdentifier("\0", 1);
constexpr std::string_view kIsoDotDotIdentifier("\1", 1);

// Length of a record with an identifier of a_nIdLength bytes and a_nSystemUse bytes of system
// use area.
constexpr int32_t IsoRecordLength(int32_t a_nIdLength, int32_t a_nSystemUse)
{
    return static_cast<int32_t>(sizeof(ISO_DirEnt)) + a_nIdLength +
           ((a_nIdLength & 1) == 0 ? 1 : 0) + a_nSystemUse;
}
// Length of a record as this engine writes it, with the CD-XA system use area.
constexpr int32_t IsoXaRecordLength(int32_t a_nIdLength)
{
    return IsoRecordLength(a_nIdLength, kXaSystemUseSize);
}
// The "." and ".." records that begin every directory.
constexpr int32_t kIsoDotRecordsLength = 2 * IsoXaRecordLength(1);

// The values of a record's fixed part; numbers stored in both byte orders appear once.
struct IsoRecordFields
{
    uint32_t m_uExtent = 0;
    uint32_t m_uSize = 0;
    uint8_t m_Date[7] = {}; // years since 1900, month, day, hour, minute, second, GMT offset
    uint8_t m_uFlags = 0;
    uint8_t m_uFileUnitSize = 0;
    uint8_t m_uInterleaveGap = 0;
    uint16_t m_uVolumeSequence = 1;
};

// One decoded record; the identifier and system use area point into the decoded bytes.
struct IsoRecordView
{
    const ISO_DirEnt* m_pFixed = nullptr; // the fixed part as stored
    IsoRecordFields m_fields;
    std::string_view m_identifier;
    std::span<const uint8_t> m_systemUse; // up to the record's end, within the bytes given
};

// The fields of a fixed part (little-endian copies).
IsoRecordFields IsoRecordFieldsOf(const ISO_DirEnt& a_fixed);

// Writes the record to a_out and returns its length, or 0 (writing nothing) when the
// identifier is empty, the record would pass 255 bytes or have an odd length (records start on
// even bytes), or a_out is too short.
int32_t EncodeDirRecord(const IsoRecordFields& a_fields, std::string_view a_identifier,
                        std::span<const uint8_t> a_systemUse, std::span<uint8_t> a_out);

// Reads the record at the start of a_bytes. False when its length byte is 0, or its fixed
// part or identifier reach past a_bytes; the record's own checks are DirEntCheck's.
bool DecodeDirRecord(std::span<const uint8_t> a_bytes, IsoRecordView& a_out);
