// The game's key/value table (PSP_GAME/PARAM.SFO): its byte layout, declared once, with the
// one decoder and the one encoder. A table is a header, an index of 16-byte entries, a table
// of zero-terminated keys and a table of values; integers are little-endian.
//
// The table comes from the image, so it is outside input: the decoder reads nothing outside
// the bytes it is given and names the first fault it finds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr char kSfoMagic[4] = {'\0', 'P', 'S', 'F'};
constexpr uint32_t kSfoVersion = 0x00000101; // "1.1", what every table written so far holds

// Formats of a value.
constexpr uint16_t kSfoFormatUtf8Special = 0x0004; // UTF-8 text without a terminator
constexpr uint16_t kSfoFormatUtf8 = 0x0204;        // UTF-8 text with its zero terminator
constexpr uint16_t kSfoFormatInt32 = 0x0404;       // unsigned 32-bit integer

#pragma pack(push, 1)
struct SfoHeader
{
    char m_Magic[4];        // "\0PSF"
    uint32_t m_uVersion;    // kSfoVersion
    uint32_t m_uKeyTable;   // offset of the key table from the start of the file
    uint32_t m_uDataTable;  // offset of the value table from the start of the file
    uint32_t m_uEntryCount; // entries in the index that follows the header
};

struct SfoIndexEntry
{
    uint16_t m_uKeyOffset;  // of the key, from the start of the key table
    uint16_t m_uFormat;     // kSfoFormat...
    uint32_t m_uLength;     // bytes of the value in use
    uint32_t m_uMaxLength;  // bytes the value has room for
    uint32_t m_uDataOffset; // of the value, from the start of the value table
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "table layouts assume little-endian");
static_assert(sizeof(SfoHeader) == 20);
static_assert(offsetof(SfoHeader, m_Magic) == 0);
static_assert(offsetof(SfoHeader, m_uVersion) == 4);
static_assert(offsetof(SfoHeader, m_uKeyTable) == 8);
static_assert(offsetof(SfoHeader, m_uDataTable) == 12);
static_assert(offsetof(SfoHeader, m_uEntryCount) == 16);
static_assert(sizeof(SfoIndexEntry) == 16);
static_assert(offsetof(SfoIndexEntry, m_uKeyOffset) == 0);
static_assert(offsetof(SfoIndexEntry, m_uFormat) == 2);
static_assert(offsetof(SfoIndexEntry, m_uLength) == 4);
static_assert(offsetof(SfoIndexEntry, m_uMaxLength) == 8);
static_assert(offsetof(SfoIndexEntry, m_uDataOffset) == 12);

// One key with its value as stored: m_value holds the m_uMaxLength bytes of its room (the
// used bytes first).
struct SfoEntry
{
    std::string m_strKey;
    uint16_t m_uFormat = kSfoFormatUtf8;
    uint32_t m_uLength = 0;
    uint32_t m_uMaxLength = 0;
    uint32_t m_uDataOffset = 0;
    std::vector<uint8_t> m_value;

    bool IsInteger() const { return m_uFormat == kSfoFormatInt32; }
    // The integer of an integer value.
    uint32_t Integer() const;
    // The text of a text value, without its terminator or what follows one.
    std::string Text() const;
};

struct SfoTable
{
    uint32_t m_uVersion = kSfoVersion;
    uint32_t m_uDataTable = 0;       // where the decoded bytes hold the values
    std::vector<SfoEntry> m_entries; // in index order

    const SfoEntry* Find(const std::string& a_strKey) const;
    SfoEntry* Find(const std::string& a_strKey);
};

// What the decoder found wrong first. Entry faults name the entry's index (from 0).
enum class SfoFault
{
    None,
    Short,           // fewer bytes than the header
    Magic,           // not "\0PSF"
    TablesOutside,   // the key or value table starts past the end, or the keys after the values
    EntryCount,      // more entries than the bytes before the key table hold
    KeyOutside,      // a key starts outside the key table
    KeyUnterminated, // a key has no terminator inside the key table
    LengthOverMax,   // a value uses more bytes than its room
    DataOutside,     // a value's room lies outside the value table
    Format,          // a format that is none of the three, or an integer not 4 bytes long
};

struct SfoDecodeResult
{
    SfoFault m_fault = SfoFault::None;
    uint32_t m_uEntry = 0; // the entry of an entry fault
};

// Reads a whole table. On a fault a_table is left as far as it was read.
SfoDecodeResult SfoDecode(const uint8_t* a_pData, size_t a_nSize, SfoTable& a_table);

// Writes a table in the usual arrangement: header, index, keys (padded to 4 bytes), values in
// index order each in its room, each room starting at a multiple of 4. The entries' data
// offsets are laid out anew.
std::vector<uint8_t> SfoEncode(const SfoTable& a_table);

// Changes one value. For a text: valid UTF-8 without zero bytes; for an integer: a decimal
// number (or "0x" and hex digits) below 2^32. When the new value needs more room than the
// key has, the room grows to the value's length rounded up to 4 (a_bGrew set); the caller
// must then encode the table anew. False when the value does not suit the key's format.
enum class SfoSetResult
{
    Done,
    NotInteger,
    NotText,
};
SfoSetResult SfoSetValue(SfoEntry& a_entry, const std::string& a_strValue, bool& a_bGrew);

// Writes a changed value back into the bytes of the table it was decoded from, in place:
// the index entry's used length and the value's room. a_entry must have kept its room.
void SfoPatchInPlace(std::vector<uint8_t>& a_bytes, const SfoTable& a_table, size_t a_nEntry);
