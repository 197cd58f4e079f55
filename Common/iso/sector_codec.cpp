#include "Common/iso/sector_codec.h"

#include "Common/iso/raw_frame.h"
#include "Common/iso/split_run.h"
#include "Common/iso/zuna_iso_raw.h"
#include "storage/crc_fold.h"

#include <array>
#include <cstring>

namespace
{
struct Tables
{
    // edc[k][i]: the register after byte i followed by k zero bytes, so that eight bytes
    // are folded in per step.
    std::array<std::array<uint32_t, 256>, 8> edc{};
    std::array<uint8_t, 256> f{}; // multiply by alpha
    std::array<uint8_t, 256> b{}; // divide by (alpha + 1)

    Tables()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t e = i;
            for (int k = 0; k < 8; ++k)
                e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            edc[0][i] = e;
            const uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            f[i] = static_cast<uint8_t>(j);
            b[i ^ j] = static_cast<uint8_t>(i);
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                edc[k][i] = (edc[k - 1][i] >> 8) ^ edc[0][edc[k - 1][i] & 0xFF];
    }
};
const Tables g_tables; // built once, before any image is opened
const CrcFoldConstants g_edcFold = MakeCrcFoldConstants(0xD8018001u);

uint32_t Load32(const uint8_t* a_p)
{
    return uint32_t(a_p[0]) | uint32_t(a_p[1]) << 8 | uint32_t(a_p[2]) << 16 |
           uint32_t(a_p[3]) << 24;
}

// Sixteen GF(2^8) elements at once (SSE2 on x86-64, NEON on ARM, plain code elsewhere).
typedef uint8_t V16 __attribute__((vector_size(16)));
typedef int8_t V16s __attribute__((vector_size(16)));

V16 Load16(const uint8_t* a_p)
{
    V16 v;
    std::memcpy(&v, a_p, sizeof(v));
    return v;
}

void Store16(uint8_t* a_p, V16 a_v)
{
    std::memcpy(a_p, &a_v, sizeof(a_v));
}

// Multiplies each element by alpha: shift left, reduce by the field polynomial 0x11D.
V16 MulAlpha(V16 a_v)
{
    const V16 carry = reinterpret_cast<V16>(reinterpret_cast<V16s>(a_v) < 0);
    return (a_v + a_v) ^ (carry & 0x1D);
}

// Both parity codes are Reed-Solomon products: over one column (P) or diagonal (Q) of data
// bytes t0..tn-1, a = sum t_j * alpha^(n-j) is accumulated by Horner's rule, b = sum t_j,
// and the two parity bytes are (alpha * a + b) / (alpha + 1) and that plus b. The Horner
// steps run on sixteen columns at once; the final division is one table lookup per column.
constexpr int kRowBytes = 86; // one row of the 24 x 43 (P) or 26 x 43 (Q) word matrix

// P: 86 byte columns over 24 rows of the data starting at the address.
void ParityP(uint8_t* a_pSector, bool a_bZeroHeader)
{
    const uint8_t* pData = a_pSector + kRawAddressAt;
    V16 a[6] = {};
    V16 s[6] = {};
    for (int r = 0; r < 24; ++r)
    {
        const uint8_t* pRow = pData + r * kRowBytes; // lanes past byte 86 are ignored
        for (int k = 0; k < 6; ++k)
        {
            V16 t = Load16(pRow + 16 * k);
            if (r == 0 && k == 0 && a_bZeroHeader)
            {
                const V16 keep = {0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
                t &= keep;
            }
            a[k] = MulAlpha(a[k] ^ t);
            s[k] ^= t;
        }
    }
    uint8_t sums[96];
    uint8_t quot[96];
    for (int k = 0; k < 6; ++k)
    {
        Store16(quot + 16 * k, MulAlpha(a[k]) ^ s[k]);
        Store16(sums + 16 * k, s[k]);
    }
    uint8_t* pOut = a_pSector + kRawParityPAt;
    for (int c = 0; c < kRowBytes; ++c)
    {
        const uint8_t p = g_tables.b[quot[c]];
        pOut[c] = p;
        pOut[c + kRowBytes] = p ^ sums[c];
    }
}

// Q: 52 diagonals over 26 rows (the data and P). Word j of diagonal d lies in row
// (d + j) mod 26, word column j. Each word column is first copied out, already rotated so that
// diagonal d sits at word d, then the columns are summed 16 bytes at a time.
void ParityQ(uint8_t* a_pSector, bool a_bZeroHeader)
{
    const uint8_t* pData = a_pSector + kRawAddressAt;
    constexpr int kCols = 43;
    constexpr int kColBytes = 64; // 52 bytes, then slack for the last 16-byte load
    alignas(16) uint8_t cols[kCols][kColBytes];
    const V16 zero = {};
    for (int j = 0; j < kCols; ++j)
    {
        uint8_t* pCol = cols[j];
        Store16(pCol + 48, zero);
        // Rows j' .. 25 (j' = j mod 26) are diagonals 0 .. 25 - j', rows 0 .. j' - 1 the rest.
        const int nFirst = j % 26;
        const uint8_t* pWord = pData + 2 * j;
        uint8_t* pOut = pCol + 2 * (26 - nFirst);
        for (int r = 0; r < nFirst; ++r, pWord += kRowBytes, pOut += 2)
            std::memcpy(pOut, pWord, 2);
        pOut = pCol;
        for (int r = nFirst; r < 26; ++r, pWord += kRowBytes, pOut += 2)
            std::memcpy(pOut, pWord, 2);
    }
    if (a_bZeroHeader)
    {
        std::memset(&cols[0][0], 0, 2);  // row 0, word 0: diagonal 0
        std::memset(&cols[1][50], 0, 2); // row 0, word 1: diagonal 25
    }
    V16 a[4] = {};
    V16 s[4] = {};
    for (int j = 0; j < kCols; ++j)
    {
        for (int k = 0; k < 4; ++k)
        {
            const V16 t = Load16(cols[j] + 16 * k);
            a[k] = MulAlpha(a[k] ^ t);
            s[k] ^= t;
        }
    }
    uint8_t sums[64];
    uint8_t quot[64];
    for (int k = 0; k < 4; ++k)
    {
        Store16(quot + 16 * k, MulAlpha(a[k]) ^ s[k]);
        Store16(sums + 16 * k, s[k]);
    }
    uint8_t* pOut = a_pSector + kRawParityQAt;
    for (int m = 0; m < 52; ++m)
    {
        const uint8_t q = g_tables.b[quot[m]];
        pOut[m] = q;
        pOut[m + 52] = q ^ sums[m];
    }
}

void ComputeEcc(uint8_t* a_pSector, bool a_bZeroHeader)
{
    ParityP(a_pSector, a_bZeroHeader);
    ParityQ(a_pSector, a_bZeroHeader);
}

uint8_t ToBcd(uint32_t a_u)
{
    return static_cast<uint8_t>((a_u / 10) << 4 | (a_u % 10));
}

const uint8_t kSync[kRawSyncBytes] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

void StoreLe32(uint8_t* a_p, uint32_t a_u)
{
    for (int i = 0; i < 4; ++i)
        a_p[i] = static_cast<uint8_t>(a_u >> (8 * i));
}

// Below this many sectors a second thread costs more than it saves.
constexpr size_t kSplitMinimum = 16;
} // namespace

namespace
{
uint32_t EdcTable(uint32_t a_uRegister, const uint8_t* a_pData, uint32_t a_uSize)
{
    const auto& t = g_tables.edc;
    uint32_t r = a_uRegister;
    while (a_uSize >= 8)
    {
        const uint32_t uLo = Load32(a_pData) ^ r;
        const uint32_t uHi = Load32(a_pData + 4);
        r = t[7][uLo & 0xFF] ^ t[6][(uLo >> 8) & 0xFF] ^ t[5][(uLo >> 16) & 0xFF] ^
            t[4][uLo >> 24] ^ t[3][uHi & 0xFF] ^ t[2][(uHi >> 8) & 0xFF] ^
            t[1][(uHi >> 16) & 0xFF] ^ t[0][uHi >> 24];
        a_pData += 8;
        a_uSize -= 8;
    }
    for (uint32_t i = 0; i < a_uSize; ++i)
        r = (r >> 8) ^ t[0][(r ^ a_pData[i]) & 0xFF];
    return r;
}
} // namespace

uint32_t SectorEdc(const uint8_t* a_pData, uint32_t a_uSize)
{
    if (a_uSize >= 64 && CrcFoldAvailable())
    {
        uint8_t remainder[16];
        const size_t uDone = CrcFoldClmul(g_edcFold, 0, a_pData, a_uSize, remainder);
        const uint32_t r = EdcTable(0, remainder, sizeof(remainder));
        return EdcTable(r, a_pData + uDone, a_uSize - static_cast<uint32_t>(uDone));
    }
    return EdcTable(0, a_pData, a_uSize);
}

namespace
{
// The address of block a_nLba as the frame stores it.
void MakeAddress(int32_t a_nLba, uint8_t* a_pAddress)
{
    const uint32_t uFrames = static_cast<uint32_t>(a_nLba) + 150;
    a_pAddress[0] = ToBcd(uFrames / (60 * 75) % 100);
    a_pAddress[1] = ToBcd(uFrames / 75 % 60);
    a_pAddress[2] = ToBcd(uFrames % 75);
}

// The EDC a frame of a_nMode calls for.
uint32_t FrameEdc(const uint8_t* a_pSector, int a_nMode)
{
    return SectorEdc(a_pSector + RawEdcFirst(a_nMode), static_cast<uint32_t>(RawEdcCount(a_nMode)));
}

constexpr size_t kMode1ZeroAt = offsetof(RawFrameMode1, m_Zero);
constexpr size_t kMode1ZeroBytes = sizeof(RawFrameMode1::m_Zero);
} // namespace

void SectorBuildFrame(uint8_t* a_pSector, int32_t a_nLba, int a_nMode)
{
    std::memcpy(a_pSector, kSync, sizeof(kSync));
    MakeAddress(a_nLba, a_pSector + kRawAddressAt);
    a_pSector[kRawModeAt] = static_cast<uint8_t>(a_nMode);
    // Mode 1 has zeros between EDC and parity; mode 2 parity is computed as if the address
    // and mode were zero.
    StoreLe32(a_pSector + RawEdcAt(a_nMode), FrameEdc(a_pSector, a_nMode));
    if (a_nMode == 1)
        std::memset(a_pSector + kMode1ZeroAt, 0, kMode1ZeroBytes);
    ComputeEcc(a_pSector, a_nMode == 2);
}

void SectorBuildFrames(uint8_t* a_pSectors, size_t a_uCount, int32_t a_nFirstLba, int a_nMode)
{
    auto frame = [=](size_t a_uFirst, size_t a_uN)
    {
        for (size_t u = a_uFirst; u < a_uFirst + a_uN; ++u)
            SectorBuildFrame(a_pSectors + u * kRawSectorSize, a_nFirstLba + static_cast<int32_t>(u),
                             a_nMode);
    };
    SplitRun(a_uCount, kSplitMinimum, frame);
}

SectorFault SectorCheckFrame(const uint8_t* a_pSector, int32_t a_nLba, int a_nMode)
{
    if (std::memcmp(a_pSector, kSync, sizeof(kSync)) != 0)
        return SectorFault::Sync;
    uint8_t address[3];
    MakeAddress(a_nLba, address);
    if (std::memcmp(a_pSector + kRawAddressAt, address, sizeof(address)) != 0)
        return SectorFault::Address;
    if (a_pSector[kRawModeAt] != a_nMode)
        return SectorFault::Mode;
    // The EDC as stored, then the parity the stored user bytes call for.
    if (Load32(a_pSector + RawEdcAt(a_nMode)) != FrameEdc(a_pSector, a_nMode))
        return SectorFault::Edc;
    uint8_t rebuilt[kRawSectorSize];
    std::memcpy(rebuilt, a_pSector, kRawSectorSize);
    if (a_nMode == 1)
        std::memset(rebuilt + kMode1ZeroAt, 0, kMode1ZeroBytes);
    ComputeEcc(rebuilt, a_nMode == 2);
    if (std::memcmp(rebuilt + kRawParityPAt, a_pSector + kRawParityPAt,
                    kRawSectorSize - kRawParityPAt) != 0)
        return SectorFault::Ecc;
    return SectorFault::None;
}

void SectorCheckFrames(const uint8_t* a_pSectors, size_t a_uCount, int32_t a_nFirstLba, int a_nMode,
                       SectorFault* a_pFaults)
{
    auto check = [=](size_t a_uFirst, size_t a_uN)
    {
        for (size_t u = a_uFirst; u < a_uFirst + a_uN; ++u)
            a_pFaults[u] = SectorCheckFrame(a_pSectors + u * kRawSectorSize,
                                            a_nFirstLba + static_cast<int32_t>(u), a_nMode);
    };
    SplitRun(a_uCount, kSplitMinimum, check);
}
