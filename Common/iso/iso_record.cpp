/*
 * Converts ISO 9660 directory records between stored bytes and plain fields. The encoder settles
 * the lengths first, then lays down the fixed part, identifier, pad byte and system use area in
 * that order; the decoder finds the same parts again from the two stored length bytes. No state is
 * kept between calls, and a decoded view is usable for as long as the bytes it was read from.
 */
#include "Common/iso/iso_record.h"

#include <cstring>

const uint8_t kXaFileSystemUse[kXaSystemUseSize] = {0x00, 0x00, 0x00, 0x00, 0x0D, 0x55, 0x58,
                                                    0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const uint8_t kXaDirectorySystemUse[kXaSystemUseSize] = {0x00, 0x00, 0x00, 0x00, 0x8D, 0x55, 0x58,
                                                         0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

IsoRecordFields IsoRecordFieldsOf(const ISO_DirEnt& a_fixed)
{
    IsoRecordFields fields;
    fields.m_uExtent = IsoGetLe32(a_fixed.m_ExtentLe);
    fields.m_uSize = IsoGetLe32(a_fixed.m_SizeLe);
    std::memcpy(fields.m_Date, a_fixed.m_Date, sizeof(fields.m_Date));
    fields.m_uFlags = a_fixed.m_uFlags;
    fields.m_uFileUnitSize = a_fixed.m_uFileUnitSize;
    fields.m_uInterleaveGap = a_fixed.m_uInterleaveGap;
    fields.m_uVolumeSequence = IsoGetLe16(a_fixed.m_VolSeqLe);
    return fields;
}

int32_t EncodeDirRecord(const IsoRecordFields& a_fields, std::string_view a_identifier,
                        std::span<const uint8_t> a_systemUse, std::span<uint8_t> a_out)
{
    // Bounding both sizes first keeps the casts and the sum below small: the worst case is 33 +
    // 255 + 255 = 543.
    if (a_identifier.empty() || a_identifier.size() > 255 || a_systemUse.size() > 255)
        return 0;
    const int32_t nIdLength = static_cast<int32_t>(a_identifier.size());
    const int32_t nLength = IsoRecordLength(nIdLength, static_cast<int32_t>(a_systemUse.size()));
    // The pad makes the fixed part plus identifier even, so an odd total comes from an odd system
    // use area. With a 12-byte identifier and 14 bytes of system use the length is 33 + 12 + 1 +
    // 14 = 60.
    if (nLength > 255 || (nLength & 1) != 0 || static_cast<size_t>(nLength) > a_out.size())
        return 0;

    ISO_DirEnt fixed{};
    fixed.m_uLength = static_cast<uint8_t>(nLength);
    DirEntSetExtent(fixed, a_fields.m_uExtent);
    DirEntSetSize(fixed, a_fields.m_uSize);
    std::memcpy(fixed.m_Date, a_fields.m_Date, sizeof(fixed.m_Date));
    fixed.m_uFlags = a_fields.m_uFlags;
    fixed.m_uFileUnitSize = a_fields.m_uFileUnitSize;
    fixed.m_uInterleaveGap = a_fields.m_uInterleaveGap;
    IsoPutLe16(fixed.m_VolSeqLe, a_fields.m_uVolumeSequence);
    IsoPutBe16(fixed.m_VolSeqBe, a_fields.m_uVolumeSequence);
    fixed.m_uNameLength = static_cast<uint8_t>(nIdLength);

    uint8_t* p = a_out.data();
    std::memcpy(p, &fixed, sizeof(fixed));
    p += sizeof(fixed);
    std::memcpy(p, a_identifier.data(), a_identifier.size());
    p += a_identifier.size();
    // Written explicitly because a_out may hold older bytes; the count in nLength already includes
    // it.
    if ((nIdLength & 1) == 0)
        *p++ = 0;
    if (!a_systemUse.empty())
        std::memcpy(p, a_systemUse.data(), a_systemUse.size());
    return nLength;
}

bool DecodeDirRecord(std::span<const uint8_t> a_bytes, IsoRecordView& a_out)
{
    // The size test comes first so that the length byte exists before it is read. On false a_out
    // is left as it was.
    if (a_bytes.size() < sizeof(ISO_DirEnt) || a_bytes[0] == 0)
        return false;
    const auto& fixed = *reinterpret_cast<const ISO_DirEnt*>(a_bytes.data());
    const size_t nIdLength = fixed.m_uNameLength;
    const size_t nIdEnd = sizeof(ISO_DirEnt) + nIdLength;
    if (nIdEnd > a_bytes.size())
        return false;
    // This pointer also refers to the caller's bytes, not to a copy.
    a_out.m_pFixed = &fixed;
    a_out.m_fields = IsoRecordFieldsOf(fixed);
    a_out.m_identifier = std::string_view(
        reinterpret_cast<const char*>(a_bytes.data()) + sizeof(ISO_DirEnt), nIdLength);
    // For a 12-byte identifier in a 60-byte record the identifier ends at 45, the pad takes that
    // byte, and the system use area is bytes 46 to 59.
    const size_t nUseStart = nIdEnd + ((nIdLength & 1) == 0 ? 1 : 0);
    // The end is the record's own length, cut to the bytes given. A length byte that stops before
    // nUseStart yields an empty area instead of a wrapped subtraction.
    size_t nEnd = fixed.m_uLength;
    if (nEnd > a_bytes.size())
        nEnd = a_bytes.size();
    a_out.m_systemUse = nUseStart < nEnd ? a_bytes.subspan(nUseStart, nEnd - nUseStart)
                                         : std::span<const uint8_t>();
    return true;
}
