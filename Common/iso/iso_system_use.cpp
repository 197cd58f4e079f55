/*
 * Reads and builds the system use area that ends a directory record. The lookups share
 * IsoWalkSystemUse and differ in what their visitor does: a search stops at its first match, while
 * the collection of continuations goes on to the end. IsoSystemUseFor appends entries to one
 * growing buffer, each headed by a length the walk later uses to step to the next. Entries found
 * are views into the caller's area.
 */
#include "Common/iso/iso_system_use.h"

#include "Common/iso/iso_dirent.h"
#include "Common/iso/iso_record.h"

namespace
{
// The 4-byte head and three numbers of 8 bytes, each stored in both byte orders.
constexpr size_t kContinuationSize = 28;
// The 4-byte head and the four PutBoth32 numbers that IsoSystemUseFor appends: 4 + 4 * 8 = 36.
constexpr size_t kPosixAttributesSize = 36;
constexpr uint32_t kModeFile = 0100444;     // regular file, readable by all
constexpr uint32_t kModeDirectory = 040555; // directory, readable and searchable by all
constexpr uint8_t kRrHasPosixAttributes = 0x01;
constexpr uint8_t kRrHasName = 0x08;

// Little-endian half first: 2 becomes 02 00 00 00 00 00 00 02.
void PutBoth32(std::vector<uint8_t>& a_out, uint32_t a_u)
{
    uint8_t both[8];
    IsoPutLe32(both, a_u);
    IsoPutBe32(both + 4, a_u);
    a_out.insert(a_out.end(), both, both + 8);
}

// a_uLength counts these four bytes too and must fit one byte. The caller has to append exactly
// a_uLength - 4 more, or a walk would lose its place.
void PutHead(std::vector<uint8_t>& a_out, const char* a_pszSignature, size_t a_uLength)
{
    a_out.push_back(static_cast<uint8_t>(a_pszSignature[0]));
    a_out.push_back(static_cast<uint8_t>(a_pszSignature[1]));
    a_out.push_back(static_cast<uint8_t>(a_uLength));
    a_out.push_back(1); // version
}
} // namespace

bool iso_system_use_detail::IsSignatureLetter(uint8_t a_u)
{
    return a_u >= 'A' && a_u <= 'Z';
}

// The offset is that of the 14-byte record's start; its letters lie kXaSignatureAt bytes further
// on.
int32_t IsoFindXaRecord(std::span<const uint8_t> a_area)
{
    IsoSystemUseEntry entry;
    return IsoFindSystemUseEntry(a_area, "XA", entry) ? static_cast<int32_t>(entry.m_uAt) : -1;
}

bool IsoFindSystemUseEntry(std::span<const uint8_t> a_area, std::string_view a_signature,
                           IsoSystemUseEntry& a_out)
{
    bool bFound = false;
    IsoWalkSystemUse(a_area,
                     [&](const IsoSystemUseEntry& a_entry)
                     {
                         // The walk stops as soon as this is true, so a later entry can't reset
                         // it. a_out is untouched when nothing matches.
                         bFound = a_entry.m_signature == a_signature;
                         if (bFound)
                             a_out = a_entry;
                         return !bFound;
                     });
    return bFound;
}

std::vector<IsoContinuation> IsoContinuationsOf(std::span<const uint8_t> a_area)
{
    std::vector<IsoContinuation> found;
    IsoWalkSystemUse(a_area,
                     [&](const IsoSystemUseEntry& a_entry)
                     {
                         // The length is checked before the fixed offsets are read; a shorter
                         // entry is passed over. The numbers are taken from their little-endian
                         // halves at 4, 12 and 20.
                         if (a_entry.m_signature == "CE" &&
                             a_entry.m_bytes.size() >= kContinuationSize)
                         {
                             const uint8_t* p = a_entry.m_bytes.data();
                             found.push_back(IsoContinuation{IsoGetLe32(p + 4), IsoGetLe32(p + 12),
                                                             IsoGetLe32(p + 20)});
                         }
                         return true;
                     });
    return found;
}

std::vector<uint8_t> IsoSystemUseFor(bool a_bDirectory, bool a_bRockRidge, bool a_bRrEntry,
                                     std::string_view a_name)
{
    const uint8_t* pXa = a_bDirectory ? kXaDirectorySystemUse : kXaFileSystemUse;
    std::vector<uint8_t> area(pXa, pXa + kXaRecordSize);
    if (!a_bRockRidge)
        return area;
    // An "NM" entry spends 5 bytes before the name, so 250 is the longest name its length byte can
    // count (255). A longer one gets no entry, and the "RR" flags then leave out kRrHasName.
    const bool bNamed = !a_name.empty() && a_name.size() <= 250 && a_name != kIsoDotIdentifier &&
                        a_name != kIsoDotDotIdentifier;
    if (a_bRrEntry)
    {
        PutHead(area, "RR", 5);
        area.push_back(static_cast<uint8_t>(kRrHasPosixAttributes | (bNamed ? kRrHasName : 0)));
    }
    if (bNamed)
    {
        PutHead(area, "NM", 5 + a_name.size());
        area.push_back(0); // flags: the name is whole
        area.insert(area.end(), a_name.begin(), a_name.end());
    }
    PutHead(area, "PX", kPosixAttributesSize);
    PutBoth32(area, a_bDirectory ? kModeDirectory : kModeFile);
    PutBoth32(area, a_bDirectory ? 2 : 1); // links
    PutBoth32(area, 0);                    // user
    PutBoth32(area, 0);                    // group
    // EncodeDirRecord refuses odd lengths. With no "RR" entry, a 6-letter name gives 14 + 11 + 36
    // = 61 bytes, padded to 62.
    if ((area.size() & 1) != 0)
        area.push_back(0);
    return area;
}
