// Path table records as stored: an 8-byte head, the directory identifier, and a pad byte
// after an identifier of odd length. The type L table holds its numbers little-endian, the
// type M table big-endian; this is the one encoder and the one decoder of both.
#pragma once

#include "Common/iso/iso_dirent.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#pragma pack(push, 1)
struct ISO_PathRecord
{
    uint8_t m_uIdLength;      // identifier length
    uint8_t m_uExtAttrLength; // extended attribute record length
    uint8_t m_Extent[4];      // the directory's first block
    uint8_t m_Parent[2];      // the parent directory's number in the table (the root: 1)
};
#pragma pack(pop)
static_assert(sizeof(ISO_PathRecord) == 8);
static_assert(offsetof(ISO_PathRecord, m_uExtAttrLength) == 1);
static_assert(offsetof(ISO_PathRecord, m_Extent) == 2);
static_assert(offsetof(ISO_PathRecord, m_Parent) == 6);

// One record's fields.
struct IsoPathEntry
{
    std::string m_strId;
    uint32_t m_uExtent = 0;
    uint16_t m_uParent = 0;
};

// One directory of a volume as the path tables list it: the root first (its identifier is
// ignored), then every other one with the index of its parent in the same list.
struct IsoPathDir
{
    std::string m_strId;
    uint32_t m_uExtent = 0;
    int32_t m_nParent = 0;
};

// The L and M tables of the directories: numbered level by level, within a level by the
// parent's number, then by identifier.
void IsoBuildPathTables(const std::vector<IsoPathDir>& a_dirs, std::vector<uint8_t>& a_little,
                        std::vector<uint8_t>& a_big);

// Appends the record of a_entry to a_table.
inline void IsoAppendPathRecord(std::vector<uint8_t>& a_table, bool a_bBigEndian,
                                const IsoPathEntry& a_entry)
{
    ISO_PathRecord head{};
    head.m_uIdLength = static_cast<uint8_t>(a_entry.m_strId.size());
    if (a_bBigEndian)
    {
        IsoPutBe32(head.m_Extent, a_entry.m_uExtent);
        IsoPutBe16(head.m_Parent, a_entry.m_uParent);
    }
    else
    {
        IsoPutLe32(head.m_Extent, a_entry.m_uExtent);
        IsoPutLe16(head.m_Parent, a_entry.m_uParent);
    }
    const uint8_t* pHead = reinterpret_cast<const uint8_t*>(&head);
    a_table.insert(a_table.end(), pHead, pHead + sizeof(head));
    a_table.insert(a_table.end(), a_entry.m_strId.begin(), a_entry.m_strId.end());
    if (a_entry.m_strId.size() % 2 != 0)
        a_table.push_back(0);
}

// Reads the record at a_uAt of a table of a_uSize bytes into a_entry and sets a_uAt to the
// next one. False, a_uAt unchanged, when no whole record starts there (an empty identifier,
// or one that runs past the end).
inline bool IsoReadPathRecord(const uint8_t* a_pTable, size_t a_uSize, bool a_bBigEndian,
                              size_t& a_uAt, IsoPathEntry& a_entry)
{
    if (a_uAt + sizeof(ISO_PathRecord) > a_uSize)
        return false;
    const ISO_PathRecord& head = *reinterpret_cast<const ISO_PathRecord*>(a_pTable + a_uAt);
    const size_t uIdLength = head.m_uIdLength;
    if (uIdLength == 0 || a_uAt + sizeof(ISO_PathRecord) + uIdLength > a_uSize)
        return false;
    a_entry.m_uExtent = a_bBigEndian ? IsoGetBe32(head.m_Extent) : IsoGetLe32(head.m_Extent);
    a_entry.m_uParent = a_bBigEndian ? IsoGetBe16(head.m_Parent) : IsoGetLe16(head.m_Parent);
    a_entry.m_strId.assign(reinterpret_cast<const char*>(a_pTable + a_uAt + sizeof(head)),
                           uIdLength);
    a_uAt += sizeof(ISO_PathRecord) + uIdLength + (uIdLength % 2);
    return true;
}
