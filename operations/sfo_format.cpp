/*
 * Reads an SFO file's bytes into a table of entries, changes single values, and writes the result
 * back. SfoDecode checks the bytes and copies each key, value and offset into the SfoTable, and
 * SfoSetValue then edits one entry and reports whether its room had to grow. Without growth,
 * SfoPatchInPlace can overwrite that entry in the bytes the table came from, leaving the rest as
 * it was. After growth the offsets no longer fit, and SfoEncode has to lay out the whole file
 * anew.
 */
#include "operations/sfo_format.h"

#include "storage/zuna_text.h"

#include <cstring>

namespace
{
// Adding 3 and clearing the two low bits gives the next multiple of 4: 5 becomes 8, while 0 and 8
// stay.
uint32_t RoundUp4(uint32_t a_u)
{
    return (a_u + 3u) & ~3u;
}

void PutLe32(uint8_t* a_p, uint32_t a_u)
{
    std::memcpy(a_p, &a_u, sizeof(a_u));
}

// Takes plain digits, or hex digits after 0x; signs, blanks and empty text fail. "0x" alone is too
// short to count as hex, so its 'x' fails as a decimal digit. a_uValue is written only on success.
bool ParseInteger(const std::string& a_strText, uint32_t& a_uValue)
{
    const bool bHex =
        a_strText.size() > 2 && a_strText[0] == '0' && (a_strText[1] == 'x' || a_strText[1] == 'X');
    const size_t nStart = bHex ? 2 : 0;
    if (a_strText.size() <= nStart)
        return false;
    const uint64_t uBase = bHex ? 16 : 10;
    uint64_t uValue = 0;
    for (size_t i = nStart; i < a_strText.size(); ++i)
    {
        const char c = a_strText[i];
        uint64_t uDigit = 0;
        if (c >= '0' && c <= '9')
            uDigit = static_cast<uint64_t>(c - '0');
        else if (bHex && c >= 'a' && c <= 'f')
            uDigit = static_cast<uint64_t>(c - 'a' + 10);
        else if (bHex && c >= 'A' && c <= 'F')
            uDigit = static_cast<uint64_t>(c - 'A' + 10);
        else
            return false;
        uValue = uValue * uBase + uDigit;
        // Checking after each digit keeps uValue within 32 bits before the next multiplication, so
        // the 64-bit sum cannot wrap: 4294967295 passes, 4294967296 fails at its last digit.
        if (uValue > 0xFFFFFFFFull)
            return false;
    }
    a_uValue = static_cast<uint32_t>(uValue);
    return true;
}

// A zero character is refused as well, because SfoEntry::Text would end the value there. Empty
// text passes.
bool IsCleanUtf8(const std::string& a_strText)
{
    for (size_t i = 0; i < a_strText.size();)
    {
        char32_t cp = 0;
        const int nLen = ZunaUtf8SequenceAt(a_strText, i, cp);
        if (nLen <= 0 || cp == 0)
            return false;
        i += static_cast<size_t>(nLen);
    }
    return true;
}
} // namespace

uint32_t SfoEntry::Integer() const
{
    uint32_t u = 0;
    if (m_value.size() >= sizeof(u))
        std::memcpy(&u, m_value.data(), sizeof(u));
    return u;
}

// The text ends at the first zero byte or after m_uLength bytes, whichever comes first, so values
// with and without a terminator both work.
std::string SfoEntry::Text() const
{
    const size_t nUsed = m_uLength < m_value.size() ? m_uLength : m_value.size();
    const char* p = reinterpret_cast<const char*>(m_value.data());
    return std::string(p, strnlen(p, nUsed));
}

// With duplicate keys the first entry wins. The pointer refers into m_entries and is valid only
// until that vector changes.
const SfoEntry* SfoTable::Find(const std::string& a_strKey) const
{
    for (const SfoEntry& entry : m_entries)
        if (entry.m_strKey == a_strKey)
            return &entry;
    return nullptr;
}

SfoEntry* SfoTable::Find(const std::string& a_strKey)
{
    return const_cast<SfoEntry*>(static_cast<const SfoTable*>(this)->Find(a_strKey));
}

// Stops at the first fault, giving the entry's index for faults found in the loop. a_table then
// still holds what was decoded before it, so callers must look at the result first.
SfoDecodeResult SfoDecode(const uint8_t* a_pData, size_t a_nSize, SfoTable& a_table)
{
    a_table = SfoTable();
    SfoDecodeResult result;
    auto fail = [&](SfoFault a_fault, uint32_t a_uEntry = 0)
    {
        result.m_fault = a_fault;
        result.m_uEntry = a_uEntry;
        return result;
    };
    SfoHeader head;
    if (a_pData == nullptr || a_nSize < sizeof(head))
        return fail(SfoFault::Short);
    std::memcpy(&head, a_pData, sizeof(head));
    if (std::memcmp(head.m_Magic, kSfoMagic, sizeof(kSfoMagic)) != 0)
        return fail(SfoFault::Magic);
    a_table.m_uVersion = head.m_uVersion;
    // All sizes are compared as 64-bit numbers, so no sum of 32-bit fields can wrap.
    const uint64_t uSize = a_nSize;
    const uint64_t uKeys = head.m_uKeyTable;
    const uint64_t uData = head.m_uDataTable;
    if (uKeys > uSize || uData > uSize || uKeys > uData)
        return fail(SfoFault::TablesOutside);
    // The index must end before the keys begin. This also limits the entry count by the file's
    // size before memory is reserved for it.
    if (sizeof(head) + static_cast<uint64_t>(head.m_uEntryCount) * sizeof(SfoIndexEntry) > uKeys)
        return fail(SfoFault::EntryCount);
    a_table.m_uDataTable = head.m_uDataTable;

    const char* pKeys = reinterpret_cast<const char*>(a_pData + uKeys);
    const size_t nKeyBytes = static_cast<size_t>(uData - uKeys);
    a_table.m_entries.reserve(head.m_uEntryCount);
    for (uint32_t i = 0; i < head.m_uEntryCount; ++i)
    {
        SfoIndexEntry index;
        std::memcpy(&index, a_pData + sizeof(head) + static_cast<size_t>(i) * sizeof(index),
                    sizeof(index));
        if (index.m_uKeyOffset >= nKeyBytes)
            return fail(SfoFault::KeyOutside, i);
        const char* pKey = pKeys + index.m_uKeyOffset;
        const size_t nRoom = nKeyBytes - index.m_uKeyOffset;
        const size_t nKeyLength = strnlen(pKey, nRoom);
        // strnlen returns the full room when it met no zero byte, so the key would run into the
        // data table.
        if (nKeyLength == nRoom)
            return fail(SfoFault::KeyUnterminated, i);
        if (index.m_uLength > index.m_uMaxLength)
            return fail(SfoFault::LengthOverMax, i);
        // The whole room has to fit, not just the used length, since all m_uMaxLength bytes are
        // copied below.
        if (uData + index.m_uDataOffset + index.m_uMaxLength > uSize)
            return fail(SfoFault::DataOutside, i);
        const bool bText =
            index.m_uFormat == kSfoFormatUtf8 || index.m_uFormat == kSfoFormatUtf8Special;
        const bool bInteger = index.m_uFormat == kSfoFormatInt32 && index.m_uLength == 4;
        if (!bText && !bInteger)
            return fail(SfoFault::Format, i);
        SfoEntry entry;
        entry.m_strKey.assign(pKey, nKeyLength);
        entry.m_uFormat = index.m_uFormat;
        entry.m_uLength = index.m_uLength;
        entry.m_uMaxLength = index.m_uMaxLength;
        entry.m_uDataOffset = index.m_uDataOffset;
        const uint8_t* pValue = a_pData + uData + index.m_uDataOffset;
        entry.m_value.assign(pValue, pValue + index.m_uMaxLength);
        a_table.m_entries.push_back(std::move(entry));
    }
    return result;
}

// Sizes are added up first, then everything is placed in entry order: header, index, keys, data.
// The entries' own m_uDataOffset is neither used nor updated, so the new bytes must be decoded
// again before SfoPatchInPlace can work on them.
std::vector<uint8_t> SfoEncode(const SfoTable& a_table)
{
    const uint32_t uCount = static_cast<uint32_t>(a_table.m_entries.size());
    const uint32_t uKeys =
        static_cast<uint32_t>(sizeof(SfoHeader) + uCount * sizeof(SfoIndexEntry));
    uint32_t uKeyBytes = 0;
    for (const SfoEntry& entry : a_table.m_entries)
        uKeyBytes += static_cast<uint32_t>(entry.m_strKey.size() + 1);
    // Keys of 3 and 5 characters take 4 + 6 = 10 bytes with their terminators, so the data starts
    // 12 bytes after the keys.
    const uint32_t uData = uKeys + RoundUp4(uKeyBytes);
    uint32_t uDataBytes = 0;
    for (const SfoEntry& entry : a_table.m_entries)
        uDataBytes += RoundUp4(entry.m_uMaxLength);

    // The zero fill supplies the key terminators and all padding, which the copies below leave
    // out.
    std::vector<uint8_t> bytes(uData + uDataBytes, 0);
    SfoHeader head;
    std::memcpy(head.m_Magic, kSfoMagic, sizeof(head.m_Magic));
    head.m_uVersion = a_table.m_uVersion;
    head.m_uKeyTable = uKeys;
    head.m_uDataTable = uData;
    head.m_uEntryCount = uCount;
    std::memcpy(bytes.data(), &head, sizeof(head));

    uint32_t uKeyAt = 0;
    uint32_t uDataAt = 0;
    for (uint32_t i = 0; i < uCount; ++i)
    {
        const SfoEntry& entry = a_table.m_entries[i];
        SfoIndexEntry index;
        index.m_uKeyOffset = static_cast<uint16_t>(uKeyAt);
        index.m_uFormat = entry.m_uFormat;
        index.m_uLength = entry.m_uLength;
        index.m_uMaxLength = entry.m_uMaxLength;
        index.m_uDataOffset = uDataAt;
        std::memcpy(bytes.data() + sizeof(head) + i * sizeof(index), &index, sizeof(index));
        std::memcpy(bytes.data() + uKeys + uKeyAt, entry.m_strKey.data(), entry.m_strKey.size());
        uKeyAt += static_cast<uint32_t>(entry.m_strKey.size() + 1);
        const size_t nValue =
            entry.m_value.size() < entry.m_uMaxLength ? entry.m_value.size() : entry.m_uMaxLength;
        if (nValue > 0)
            std::memcpy(bytes.data() + uData + uDataAt, entry.m_value.data(), nValue);
        uDataAt += RoundUp4(entry.m_uMaxLength);
    }
    return bytes;
}

// The new value is built aside, so a refused text leaves the entry as it was.
SfoSetResult SfoSetValue(SfoEntry& a_entry, const std::string& a_strValue, bool& a_bGrew)
{
    a_bGrew = false;
    std::vector<uint8_t> value;
    if (a_entry.IsInteger())
    {
        uint32_t u = 0;
        if (!ParseInteger(a_strValue, u))
            return SfoSetResult::NotInteger;
        value.resize(sizeof(u));
        std::memcpy(value.data(), &u, sizeof(u));
    }
    else
    {
        if (!IsCleanUtf8(a_strValue))
            return SfoSetResult::NotText;
        value.assign(a_strValue.begin(), a_strValue.end());
        // This format counts the terminator in its length: "abc" has length 4 here, but 3 in the
        // other text format.
        if (a_entry.m_uFormat == kSfoFormatUtf8)
            value.push_back(0);
    }
    const uint32_t uLength = static_cast<uint32_t>(value.size());
    if (uLength > a_entry.m_uMaxLength)
    {
        // Six bytes in a room of 4 make the room 8 while m_uLength becomes 6. A shorter value
        // never shrinks the room.
        a_entry.m_uMaxLength = RoundUp4(uLength);
        a_bGrew = true;
    }
    // The room's unused bytes are zero, as writers leave them.
    value.resize(a_entry.m_uMaxLength, 0);
    a_entry.m_value = std::move(value);
    a_entry.m_uLength = uLength;
    return SfoSetResult::Done;
}

// a_bytes must be the bytes a_table was decoded from, and the entry's room must not have grown, or
// the copy would run over what follows it. Only the length and the value are written; the room and
// offset in the index stay valid.
void SfoPatchInPlace(std::vector<uint8_t>& a_bytes, const SfoTable& a_table, size_t a_nEntry)
{
    const SfoEntry& entry = a_table.m_entries[a_nEntry];
    const size_t nIndex = sizeof(SfoHeader) + a_nEntry * sizeof(SfoIndexEntry);
    PutLe32(a_bytes.data() + nIndex + offsetof(SfoIndexEntry, m_uLength), entry.m_uLength);
    std::memcpy(a_bytes.data() + a_table.m_uDataTable + entry.m_uDataOffset, entry.m_value.data(),
                entry.m_uMaxLength);
}
