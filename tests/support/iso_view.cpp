/*
 * Reads directories and files out of a plain ISO 9660 image in memory, using the little-endian
 * copies of the extent and length fields. ReadDirectory turns a directory's blocks into records;
 * LookupPath and ReadAllFiles both start from the root record in block 16 and call it for each
 * directory they enter. No state is kept between calls, and damaged or missing data shortens the
 * result or gives nullopt instead of throwing.
 */
#include "iso_view.h"

#include <functional>

namespace zuna_test
{
namespace
{

std::string Fold(std::string a_str)
{
    for (char& c : a_str)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return a_str;
}

// Does no bounds checks: the caller must know that the fixed part, the identifier and the full
// record length are readable at a_p.
RecordView ParseRecord(const uint8_t* a_p, int a_nPos)
{
    RecordView rec;
    rec.m_nPos = a_nPos;
    rec.m_uExtent = GetLe32(a_p + 2);
    rec.m_uDataLength = GetLe32(a_p + 10);
    rec.m_uFlags = a_p[25];
    rec.m_strName.assign(reinterpret_cast<const char*>(a_p + 33), a_p[32]);
    rec.m_raw.assign(a_p, a_p + a_p[0]);
    return rec;
}

} // namespace

uint16_t GetLe16(const uint8_t* a_p)
{
    return static_cast<uint16_t>(a_p[0] | (a_p[1] << 8));
}

uint16_t GetBe16(const uint8_t* a_p)
{
    return static_cast<uint16_t>((a_p[0] << 8) | a_p[1]);
}

uint32_t GetLe32(const uint8_t* a_p)
{
    // The top byte is widened to unsigned before the shift, since a value from 0x80 up would
    // otherwise be shifted into the sign bit of an int.
    return a_p[0] | (a_p[1] << 8) | (a_p[2] << 16) | (static_cast<uint32_t>(a_p[3]) << 24);
}

uint32_t GetBe32(const uint8_t* a_p)
{
    return (static_cast<uint32_t>(a_p[0]) << 24) | (a_p[1] << 16) | (a_p[2] << 8) | a_p[3];
}

std::vector<RecordView> ReadDirectory(std::span<const uint8_t> a_image, uint32_t a_uExtent,
                                      uint32_t a_uDataLength)
{
    std::vector<RecordView> records;
    // A partly filled last block is read whole: a length of 2049 gives 2 blocks. The 64-bit sum
    // keeps lengths near the 32-bit limit from wrapping.
    const uint64_t uBlocks = (static_cast<uint64_t>(a_uDataLength) + 2047) / 2048;
    for (uint64_t b = 0; b < uBlocks; ++b)
    {
        const uint64_t uStart = (a_uExtent + b) * 2048;
        // The first block outside the image ends the read, and the records found so far are still
        // returned.
        if (uStart + 2048 > a_image.size())
            break;
        const uint8_t* pBlock = a_image.data() + uStart;
        // A record that fails the test below ends only its own block; reading resumes at the next
        // one. Accepted records are at least 33 bytes long, so the offset always advances.
        int nAt = 0;
        // a record needs its 33-byte fixed part and must fit the block
        while (nAt + 33 <= 2048 && pBlock[nAt] != 0 && nAt + pBlock[nAt] <= 2048 &&
               pBlock[nAt] >= 33 + pBlock[nAt + 32])
        {
            records.push_back(ParseRecord(pBlock + nAt, static_cast<int>(b * 2048) + nAt));
            nAt += pBlock[nAt];
        }
    }
    return records;
}

std::optional<RecordView> LookupPath(std::span<const uint8_t> a_image, const std::string& a_strPath)
{
    if (a_image.size() < 17 * 2048)
        return std::nullopt;
    // The root record sits in the descriptor and not in a directory, hence position -1. An empty
    // path skips the loop and returns this record.
    RecordView current = ParseRecord(a_image.data() + 16 * 2048 + 156, -1);
    size_t uAt = 0;
    while (uAt < a_strPath.size())
    {
        size_t uEnd = a_strPath.find('/', uAt);
        if (uEnd == std::string::npos)
            uEnd = a_strPath.size();
        const std::string strWanted = Fold(a_strPath.substr(uAt, uEnd - uAt));
        uAt = uEnd + 1;
        // Empty parts are skipped, so leading, doubled and trailing slashes make no difference:
        // "/A//B/" is looked up like "A/B".
        if (strWanted.empty())
            continue;
        // Another part follows, so what was found so far must be a directory; a file in the middle
        // of a path gives nullopt.
        if (!current.IsDir())
            return std::nullopt;
        bool bFound = false;
        for (const RecordView& rec :
             ReadDirectory(a_image, current.m_uExtent, current.m_uDataLength))
        {
            if (rec.m_strName.size() == 1 && (rec.m_strName[0] == 0 || rec.m_strName[0] == 1))
                continue; // "." and ".."
            const std::string strName = Fold(rec.m_strName);
            // Only version 1 may be left out; a name stored with ";2" has to be asked for in full.
            // The first match in record order wins.
            if (strName == strWanted || strName == strWanted + ";1")
            {
                current = rec;
                bFound = true;
                break;
            }
        }
        if (!bFound)
            return std::nullopt;
    }
    return current;
}

std::optional<std::vector<uint8_t>> ReadImageFile(std::span<const uint8_t> a_image,
                                                  const std::string& a_strPath)
{
    const auto rec = LookupPath(a_image, a_strPath);
    if (!rec || rec->IsDir())
        return std::nullopt;
    const uint64_t uStart = static_cast<uint64_t>(rec->m_uExtent) * 2048;
    if (uStart + rec->m_uDataLength > a_image.size())
        return std::nullopt;
    return std::vector<uint8_t>(a_image.begin() + uStart,
                                a_image.begin() + uStart + rec->m_uDataLength);
}

// Keys keep the stored case and any ";1", unlike the lenient matching in LookupPath. Directories
// add no entry themselves, so an empty one leaves no trace in the map.
std::map<std::string, std::vector<uint8_t>> ReadAllFiles(std::span<const uint8_t> a_image)
{
    std::map<std::string, std::vector<uint8_t>> files;
    const auto root = LookupPath(a_image, "");
    if (!root)
        return files;
    // A std::function gives the lambda a name it can call itself by; it captures walk by
    // reference, which is valid as the calls all happen before this function returns.
    std::function<void(const RecordView&, const std::string&, int)> walk =
        [&](const RecordView& a_dir, const std::string& a_strPath, int a_nDepth)
    {
        if (a_nDepth > 64) // a directory that contains itself
            return;
        for (const RecordView& rec : ReadDirectory(a_image, a_dir.m_uExtent, a_dir.m_uDataLength))
        {
            if (rec.m_strName == std::string(1, '\0') || rec.m_strName == std::string(1, '\1'))
                continue;
            const std::string strPath = a_strPath + "/" + rec.m_strName;
            if (rec.IsDir())
            {
                walk(rec, strPath, a_nDepth + 1);
                continue;
            }
            const uint64_t uStart = uint64_t(rec.m_uExtent) * 2048;
            // The end is computed in 64 bits and tested before the iterators are formed, so a bad
            // extent can't make the copy run past the image.
            if (uStart + rec.m_uDataLength <= a_image.size())
                files[strPath].assign(a_image.begin() + uStart,
                                      a_image.begin() + uStart + rec.m_uDataLength);
            else
                files[strPath] = {0xDE, 0xAD}; // never equal to real content
        }
    };
    walk(*root, "", 0);
    return files;
}

} // namespace zuna_test
