// The system use area of a directory record: the 14-byte CD-XA record and the entries that
// follow the common layout of system use entries (two signature letters, a length byte, a
// version byte, then the entry's own bytes), as Rock Ridge images carry them. The one decoder
// for every walk over such an area, and the one encoder of the areas the engine writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A CD-XA record: group ID, user ID, attributes (2 bytes each, big-endian), the signature "XA"
// at offset 6, the file number and five reserved bytes.
constexpr size_t kXaRecordSize = 14;
constexpr size_t kXaSignatureAt = 6;
// An entry of the common layout: signature, length of the whole entry, version.
constexpr size_t kSystemUseEntryHead = 4;

struct IsoSystemUseEntry
{
    size_t m_uAt = 0;                 // offset in the area
    std::string_view m_signature;     // "XA" for the CD-XA record, else the entry's letters
    std::span<const uint8_t> m_bytes; // the whole entry
};

// Walks the area entry by entry; a_visit returns false to stop. The walk ends at the first
// bytes that are neither an entry nor a CD-XA record (padding), and at an "ST" entry.
template <typename F> void IsoWalkSystemUse(std::span<const uint8_t> a_area, F&& a_visit);

// Offset of the CD-XA record in the area, or -1 when it carries none.
int32_t IsoFindXaRecord(std::span<const uint8_t> a_area);
// The first entry with the signature, if any.
bool IsoFindSystemUseEntry(std::span<const uint8_t> a_area, std::string_view a_signature,
                           IsoSystemUseEntry& a_out);

// A continuation area ("CE" entry): more entries of the same record elsewhere in the image.
struct IsoContinuation
{
    uint32_t m_uBlock = 0;
    uint32_t m_uOffset = 0;
    uint32_t m_uLength = 0;
};
// The continuation areas the entries of the area name.
std::vector<IsoContinuation> IsoContinuationsOf(std::span<const uint8_t> a_area);

// The area of a record the engine writes: the CD-XA record, and where the volume uses Rock Ridge
// (a_bRockRidge) a POSIX attributes entry and, for a name other than "." and "..", an alternate
// name entry with a_name (a_bRrEntry: and the "RR" entry older Rock Ridge readers expect). The
// area is padded with a zero byte to an even length, as records have even lengths.
std::vector<uint8_t> IsoSystemUseFor(bool a_bDirectory, bool a_bRockRidge, bool a_bRrEntry,
                                     std::string_view a_name);

// ---------------------------------------------------------------------------------------------

namespace iso_system_use_detail
{
bool IsSignatureLetter(uint8_t a_u);
}

template <typename F> void IsoWalkSystemUse(std::span<const uint8_t> a_area, F&& a_visit)
{
    using iso_system_use_detail::IsSignatureLetter;
    size_t uAt = 0;
    while (a_area.size() - uAt >= kSystemUseEntryHead)
    {
        const uint8_t* p = a_area.data() + uAt;
        const size_t uLength = p[2];
        IsoSystemUseEntry entry;
        entry.m_uAt = uAt;
        if (IsSignatureLetter(p[0]) && IsSignatureLetter(p[1]) && uLength >= kSystemUseEntryHead &&
            uLength <= a_area.size() - uAt)
        {
            entry.m_signature = std::string_view(reinterpret_cast<const char*>(p), 2);
            entry.m_bytes = a_area.subspan(uAt, uLength);
        }
        else if (a_area.size() - uAt >= kXaRecordSize && p[kXaSignatureAt] == 'X' &&
                 p[kXaSignatureAt + 1] == 'A')
        {
            entry.m_signature = "XA";
            entry.m_bytes = a_area.subspan(uAt, kXaRecordSize);
        }
        else
            return;
        if (entry.m_signature == "ST" || !a_visit(entry))
            return;
        uAt += entry.m_bytes.size();
    }
}
