/*
 * Advances a raw CRC-32 register over bytes by one of two routes with equal results. Crc32Feed
 * picks folding for long runs on a capable processor and the table loop otherwise. Folding still
 * ends in the table loop, which takes its 16-byte remainder and then the tail. The free functions
 * pass the register on uninverted, so a run can be split across calls; CCrc32 inverts the value it
 * returns.
 */
#include "storage/crc32.h"

#include "storage/crc_fold.h"

#include <array>
#include <cstring>

namespace
{
// Table 0 is the classic byte table; tables 1-7 let eight bytes be folded in per step.
std::array<std::array<uint32_t, 256>, 8> MakeTables()
{
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        // One shift per bit, lowest first. For i = 128, seven shifts bring c to 1 and the eighth
        // gives 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        tables[0][i] = c;
    }
    // Each entry is the previous table's entry pushed through one more zero byte, so table 0 must
    // be complete first.
    for (uint32_t i = 0; i < 256; ++i)
        for (int t = 1; t < 8; ++t)
            tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
    return tables;
}
const std::array<std::array<uint32_t, 256>, 8> g_crcTables = MakeTables();
const CrcFoldConstants g_fold = MakeCrcFoldConstants(0xEDB88320u);

// Below this many bytes the table is as fast as folding.
constexpr size_t kFoldMinimum = 128;
} // namespace

uint32_t Crc32Feed(uint32_t a_uRegister, const void* a_pData, size_t a_nSize)
{
    if (a_nSize >= kFoldMinimum && CrcFoldAvailable())
        return Crc32FeedFolded(a_uRegister, a_pData, a_nSize);
    return Crc32FeedTable(a_uRegister, a_pData, a_nSize);
}

uint32_t Crc32FeedFolded(uint32_t a_uRegister, const void* a_pData, size_t a_nSize)
{
    if (!CrcFoldAvailable())
        return Crc32FeedTable(a_uRegister, a_pData, a_nSize);
    uint8_t remainder[16];
    const size_t nDone = CrcFoldClmul(g_fold, a_uRegister, a_pData, a_nSize, remainder);
    // Nothing was folded, so remainder holds no data.
    if (nDone == 0)
        return Crc32FeedTable(a_uRegister, a_pData, a_nSize);
    // The fold has already mixed a_uRegister into the first block; starting from it again would
    // count it twice.
    const uint32_t uRegister = Crc32FeedTable(0, remainder, sizeof(remainder));
    // Of 200 bytes, 192 are folded and the last 8 are fed here.
    return Crc32FeedTable(uRegister, static_cast<const unsigned char*>(a_pData) + nDone,
                          a_nSize - nDone);
}

uint32_t Crc32FeedTable(uint32_t a_uRegister, const void* a_pData, size_t a_nSize)
{
    const unsigned char* p = static_cast<const unsigned char*>(a_pData);
    const auto& t = g_crcTables;
    while (a_nSize >= 8)
    {
        // Little-endian assembly whatever the host order.
        const uint32_t uLo =
            (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24) ^
            a_uRegister;
        const uint32_t uHi =
            uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        // The first byte has seven more after it in this step, hence table 7; the last has none,
        // hence table 0.
        a_uRegister = t[7][uLo & 0xFF] ^ t[6][(uLo >> 8) & 0xFF] ^ t[5][(uLo >> 16) & 0xFF] ^
                      t[4][uLo >> 24] ^ t[3][uHi & 0xFF] ^ t[2][(uHi >> 8) & 0xFF] ^
                      t[1][(uHi >> 16) & 0xFF] ^ t[0][uHi >> 24];
        p += 8;
        a_nSize -= 8;
    }
    for (size_t i = 0; i < a_nSize; ++i)
        a_uRegister = (a_uRegister >> 8) ^ t[0][(a_uRegister ^ p[i]) & 0xFF];
    return a_uRegister;
}

uint32_t CCrc32::Update(const void* a_pData, size_t a_nSize)
{
    if (a_pData != nullptr && a_nSize != 0)
        m_uRegister = Crc32Feed(m_uRegister, a_pData, a_nSize);
    // The stored register stays uninverted so the next call can continue. With nothing fed yet,
    // this returns 0.
    return m_uRegister ^ 0xFFFFFFFFu;
}
