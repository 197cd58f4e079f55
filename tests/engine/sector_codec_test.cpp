// The sector codec against a straightforward reference encoder kept here: the byte-at-a-time
// EDC and the column-by-column P/Q loop, as ECMA-130 describes them. Random user bytes,
// random block numbers, mode 1 and mode 2 form 1, single sectors and long runs (which are
// framed on two threads).
#include "Common/iso/sector_codec.h"
#include "Common/iso/zuna_iso_raw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace
{

// ---- reference encoder -------------------------------------------------------------------
struct RefTables
{
    // edc[i] is the EDC remainder of the single byte i, which lets RefEdc handle a byte per step.
    std::array<uint32_t, 256> edc{};
    // f[i] is i times 2 in the field GF(256) that the P and Q parity uses.
    std::array<uint8_t, 256> f{};
    // Undoes x ^ f[x], a multiplication by 3: b[x ^ f[x]] is x. For x = 1, f is 2 and b[3] is 1.
    std::array<uint8_t, 256> b{};
    RefTables()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t e = i;
            for (int k = 0; k < 8; ++k)
                e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            edc[i] = e;
            // A carry out of bit 7 is folded back with 0x11D: 0x80 gives 0x100 ^ 0x11D = 0x1D.
            const uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            f[i] = static_cast<uint8_t>(j);
            b[i ^ j] = static_cast<uint8_t>(i);
        }
    }
};
const RefTables g_ref;

// Starts from 0 and applies no final inversion, so an empty range gives 0.
uint32_t RefEdc(const uint8_t* a_pData, uint32_t a_uSize)
{
    uint32_t r = 0;
    for (uint32_t i = 0; i < a_uSize; ++i)
        r = (r >> 8) ^ g_ref.edc[(r ^ a_pData[i]) & 0xFF];
    return r;
}

// Computes two parity bytes for each of a_uMajorCount columns, taking a_uMinorCount bytes per
// column. The first bytes of all columns are stored together, followed by all the second ones.
void RefParity(const uint8_t* a_pData, uint32_t a_uMajorCount, uint32_t a_uMinorCount,
               uint32_t a_uMajorMult, uint32_t a_uMinorInc, uint8_t* a_pParity)
{
    const uint32_t uSize = a_uMajorCount * a_uMinorCount;
    for (uint32_t m = 0; m < a_uMajorCount; ++m)
    {
        // Columns start in pairs of neighbouring bytes. Column 3 starts at 1 * 2 + 1 = 3 for P and
        // at 1 * 86 + 1 = 87 for Q.
        uint32_t index = (m >> 1) * a_uMajorMult + (m & 1);
        uint8_t a = 0;
        uint8_t b = 0;
        for (uint32_t j = 0; j < a_uMinorCount; ++j)
        {
            const uint8_t t = a_pData[index];
            index += a_uMinorInc;
            // Q diagonals run off the end and wrap: column 50 starts at 2150, and 2150 + 88 = 2238
            // becomes 2 in the 2236-byte area. One subtraction is enough, as the step is smaller
            // than the area.
            if (index >= uSize)
                index -= uSize;
            a = g_ref.f[a ^ t];
            b ^= t;
        }
        // Solves for the first parity byte. The second is a ^ b, so a column XORed with both its
        // parity bytes gives 0.
        a = g_ref.b[g_ref.f[a] ^ b];
        a_pParity[m] = a;
        a_pParity[m + a_uMajorCount] = a ^ b;
    }
}

void RefEcc(uint8_t* a_pSector)
{
    // P must come first: it fills bytes 2076 to 2247, and the Q pass covers bytes 12 to 2247, P
    // parity included.
    RefParity(a_pSector + 12, 86, 24, 2, 86, a_pSector + 2076);
    RefParity(a_pSector + 12, 52, 43, 86, 88, a_pSector + 2248);
}

uint8_t Bcd(uint32_t a_u)
{
    return static_cast<uint8_t>((a_u / 10) << 4 | (a_u % 10));
}

void RefFrame(uint8_t* a_pSector, int32_t a_nLba, int a_nMode)
{
    const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(a_pSector, sync, 12);
    // Addresses count from 150 frames (two seconds) before block 0, so block 16 is frame 166, or
    // 00:02:16. Unsigned arithmetic keeps the largest block numbers from overflowing.
    const uint32_t uFrames = static_cast<uint32_t>(a_nLba) + 150;
    // Minutes have two BCD digits and wrap at 100: block 449850 is frame 450000, which is stored
    // as minute 0.
    a_pSector[12] = Bcd(uFrames / (60 * 75) % 100);
    a_pSector[13] = Bcd(uFrames / 75 % 60);
    a_pSector[14] = Bcd(uFrames % 75);
    a_pSector[15] = static_cast<uint8_t>(a_nMode);
    if (a_nMode == 1)
    {
        // In mode 1 the EDC covers the sync and header too, so these must already be in place.
        const uint32_t uEdc = RefEdc(a_pSector, 2064);
        for (int i = 0; i < 4; ++i)
            a_pSector[2064 + i] = static_cast<uint8_t>(uEdc >> (8 * i));
        // These zero bytes lie inside the area P covers and must be set before the parity is
        // computed.
        std::memset(a_pSector + 2068, 0, 8);
        RefEcc(a_pSector);
    }
    else
    {
        // Covers the subheader and the user data, 8 + 2048 bytes, but not the header.
        const uint32_t uEdc = RefEdc(a_pSector + 16, 2056);
        for (int i = 0; i < 4; ++i)
            a_pSector[2072 + i] = static_cast<uint8_t>(uEdc >> (8 * i));
        uint8_t header[4];
        std::memcpy(header, a_pSector + 12, 4);
        // Mode 2 parity is computed as if the four header bytes were zero, so it does not depend
        // on the address. The header is put back afterwards.
        std::memset(a_pSector + 12, 0, 4);
        RefEcc(a_pSector);
        std::memcpy(a_pSector + 12, header, 4);
    }
}

// ---- helpers -------------------------------------------------------------------------------
using Sectors = std::vector<uint8_t>;

// a_uCount sectors of random bytes (user data, subheaders and stale frame bytes alike).
Sectors RandomSectors(size_t a_uCount, uint32_t a_uSeed)
{
    std::mt19937 rng(a_uSeed);
    Sectors s(a_uCount * kRawSectorSize);
    for (uint8_t& c : s)
        c = static_cast<uint8_t>(rng());
    return s;
}

class SectorCodec : public ::testing::TestWithParam<int>
{
};

// Frames the same random sectors with the codec and with the reference, and compares all 2352
// bytes of each. The codec's own check must then accept the result.
TEST_P(SectorCodec, FramesLikeTheReferenceByteForByte)
{
    const int nMode = GetParam();
    std::mt19937 rng(77 + nMode);
    // Block numbers around the BCD carries, the 100-minute wrap and the signed limit.
    std::vector<int32_t> lbas = {0, 1, 16, 74, 75, 4349, 4350, 449849, 449850, 0x7FFFFF00};
    for (int i = 0; i < 200; ++i)
        lbas.push_back(static_cast<int32_t>(rng() & 0x7FFFFFFF));
    Sectors mine = RandomSectors(lbas.size(), 5 + nMode);
    // Both start from the same random bytes, so a frame byte that the codec forgets to write
    // differs from the reference.
    Sectors ref = mine;
    for (size_t i = 0; i < lbas.size(); ++i)
    {
        SectorBuildFrame(mine.data() + i * kRawSectorSize, lbas[i], nMode);
        RefFrame(ref.data() + i * kRawSectorSize, lbas[i], nMode);
        ASSERT_EQ(0, std::memcmp(mine.data() + i * kRawSectorSize, ref.data() + i * kRawSectorSize,
                                 kRawSectorSize))
            << "block " << lbas[i];
        EXPECT_EQ(SectorCheckFrame(mine.data() + i * kRawSectorSize, lbas[i], nMode),
                  SectorFault::None);
    }
}

TEST_P(SectorCodec, RunsOfEveryLengthMatchTheReference)
{
    const int nMode = GetParam();
    for (size_t uCount : {size_t{1}, size_t{2}, size_t{47}, size_t{48}, size_t{64}, size_t{301}})
    {
        Sectors mine = RandomSectors(uCount, static_cast<uint32_t>(uCount));
        Sectors ref = mine;
        SectorBuildFrames(mine.data(), uCount, 1000, nMode);
        for (size_t i = 0; i < uCount; ++i)
            RefFrame(ref.data() + i * kRawSectorSize, 1000 + static_cast<int32_t>(i), nMode);
        ASSERT_EQ(mine, ref) << uCount << " sectors";
        // Prefilled with a fault that must not remain, so an entry the check never writes is
        // noticed.
        std::vector<SectorFault> faults(uCount, SectorFault::Unreadable);
        SectorCheckFrames(mine.data(), uCount, 1000, nMode, faults.data());
        EXPECT_EQ(faults, std::vector<SectorFault>(uCount, SectorFault::None)) << uCount;
    }
}

// One damaged byte per sector, at places that each fault names, in a run checked at once.
TEST_P(SectorCodec, CheckFindsEachFaultInItsSector)
{
    const int nMode = GetParam();
    struct Damage
    {
        // Offset of the damaged byte within its sector, or -1 for no damage.
        int m_nAt;
        SectorFault m_fault;
    };
    const int nEdcAt = nMode == 1 ? 2064 : 2072;
    // One damaged byte can break several things, and the expected fault is the first in the order
    // sync, address, mode, EDC, ECC. Byte 100 is user data, for example: its damage upsets the
    // parity as well but must be reported as Edc.
    const std::vector<Damage> damages = {
        {-1, SectorFault::None},    {0, SectorFault::Sync},     {5, SectorFault::Sync},
        {12, SectorFault::Address}, {14, SectorFault::Address}, {15, SectorFault::Mode},
        {100, SectorFault::Edc},    {2063, SectorFault::Edc},   {nEdcAt + 3, SectorFault::Edc},
        {2076, SectorFault::Ecc},   {2247, SectorFault::Ecc},   {2248, SectorFault::Ecc},
        {2351, SectorFault::Ecc},
    };
    // 13 kinds of damage times 8 make 104 sectors.
    const size_t uCount = damages.size() * 8; // long enough to be split between threads
    Sectors run = RandomSectors(uCount, 99);
    SectorBuildFrames(run.data(), uCount, 300, nMode);
    std::vector<SectorFault> expected(uCount);
    for (size_t i = 0; i < uCount; ++i)
    {
        const Damage& d = damages[i % damages.size()];
        // Flipping a bit always changes the byte, whatever random value it had.
        if (d.m_nAt >= 0)
            run[i * kRawSectorSize + d.m_nAt] ^= 0x40;
        expected[i] = d.m_fault;
    }
    std::vector<SectorFault> faults(uCount, SectorFault::Unreadable);
    SectorCheckFrames(run.data(), uCount, 300, nMode, faults.data());
    EXPECT_EQ(faults, expected);
    // A sector checked under another block number has the wrong address.
    EXPECT_EQ(SectorCheckFrame(run.data(), 301, nMode), SectorFault::Address);
}

INSTANTIATE_TEST_SUITE_P(Engine, SectorCodec, ::testing::Values(1, 2),
                         [](const auto& a_info) { return "Mode" + std::to_string(a_info.param); });

TEST(SectorCodec, EdcMatchesTheReferenceOnEveryLength)
{
    const Sectors data = RandomSectors(1, 3);
    // Nine start offsets cover each alignment within 8 bytes, and sizes 0 to 79 include the empty
    // range and all short remainders, where code that works on several bytes at once could differ
    // from the byte loop.
    for (uint32_t uStart = 0; uStart < 9; ++uStart)
        for (uint32_t uSize = 0; uSize < 80; ++uSize)
            EXPECT_EQ(SectorEdc(data.data() + uStart, uSize), RefEdc(data.data() + uStart, uSize))
                << uStart << "+" << uSize;
    EXPECT_EQ(SectorEdc(data.data(), 2352), RefEdc(data.data(), 2352));
}

} // namespace
