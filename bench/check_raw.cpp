// A plain raw-sector checker, the yardstick for `zuna-iso verify`: reads the image in 1 MiB
// pieces and checks every 2352-byte sector's sync, address, EDC (table, a byte at a time)
// and P/Q parity (recomputed column by column and compared), as a straightforward C++ tool
// would. Built as bench/check_raw in the build folder.
//
//   check_raw <raw image> <mode 1|2>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
std::array<uint32_t, 256> g_edc;
std::array<uint8_t, 256> g_f;
std::array<uint8_t, 256> g_b;

void MakeTables()
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t e = i;
        for (int k = 0; k < 8; ++k)
            e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
        g_edc[i] = e;
        const uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
        g_f[i] = static_cast<uint8_t>(j);
        g_b[i ^ j] = static_cast<uint8_t>(i);
    }
}

uint32_t Edc(const uint8_t* a_p, size_t a_n)
{
    uint32_t r = 0;
    for (size_t i = 0; i < a_n; ++i)
        r = (r >> 8) ^ g_edc[(r ^ a_p[i]) & 0xFF];
    return r;
}

void Parity(const uint8_t* a_pData, uint32_t a_uMajor, uint32_t a_uMinor, uint32_t a_uMult,
            uint32_t a_uInc, uint8_t* a_pOut)
{
    const uint32_t uSize = a_uMajor * a_uMinor;
    for (uint32_t m = 0; m < a_uMajor; ++m)
    {
        uint32_t index = (m >> 1) * a_uMult + (m & 1);
        uint8_t a = 0, b = 0;
        for (uint32_t j = 0; j < a_uMinor; ++j)
        {
            const uint8_t t = a_pData[index];
            index += a_uInc;
            if (index >= uSize)
                index -= uSize;
            a = g_f[a ^ t];
            b ^= t;
        }
        a = g_b[g_f[a] ^ b];
        a_pOut[m] = a;
        a_pOut[m + a_uMajor] = a ^ b;
    }
}

uint8_t Bcd(uint32_t a_u)
{
    return static_cast<uint8_t>((a_u / 10) << 4 | (a_u % 10));
}

bool SectorOk(const uint8_t* a_p, uint32_t a_uBlock, int a_nMode)
{
    static const uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    const uint32_t uFrames = a_uBlock + 150;
    if (std::memcmp(a_p, kSync, 12) != 0 || a_p[12] != Bcd(uFrames / 4500 % 100) ||
        a_p[13] != Bcd(uFrames / 75 % 60) || a_p[14] != Bcd(uFrames % 75) || a_p[15] != a_nMode)
        return false;
    const uint32_t uEdc = a_nMode == 1 ? Edc(a_p, 2064) : Edc(a_p + 16, 2056);
    uint32_t uStored;
    std::memcpy(&uStored, a_p + (a_nMode == 1 ? 2064 : 2072), 4);
    if (uEdc != uStored)
        return false;
    uint8_t s[2352];
    std::memcpy(s, a_p, sizeof(s));
    if (a_nMode == 2)
        std::memset(s + 12, 0, 4);
    Parity(s + 12, 86, 24, 2, 86, s + 2076);
    Parity(s + 12, 52, 43, 86, 88, s + 2248);
    return std::memcmp(s + 2076, a_p + 2076, 276) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: check_raw <raw image> <mode 1|2>\n");
        return 2;
    }
    MakeTables();
    const int nMode = std::atoi(argv[2]);
    std::FILE* pIn = std::fopen(argv[1], "rb");
    if (pIn == nullptr)
        return 2;
    std::vector<uint8_t> buf(448 * 2352);
    uint32_t uBlock = 0;
    uint64_t uBad = 0;
    size_t nRead;
    while ((nRead = std::fread(buf.data(), 1, buf.size(), pIn)) >= 2352)
        for (size_t at = 0; at + 2352 <= nRead; at += 2352)
            uBad += SectorOk(buf.data() + at, uBlock++, nMode) ? 0 : 1;
    std::fclose(pIn);
    std::printf("%u sectors, %llu bad\n", uBlock, static_cast<unsigned long long>(uBad));
    return uBad == 0 ? 0 : 1;
}
