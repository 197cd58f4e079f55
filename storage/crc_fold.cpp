#include "storage/crc_fold.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZUNA_CRC_FOLD_X86 1
#endif

namespace
{
uint32_t Reflect32(uint32_t a_u)
{
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i)
        if (a_u & (1u << i))
            r |= 1u << (31 - i);
    return r;
}

// x^n mod P, P given by its 32 low coefficients (x^32 implied), in plain bit order.
uint32_t PowerMod(uint32_t a_uPoly, unsigned a_n)
{
    uint32_t v = 1;
    for (unsigned i = 0; i < a_n; ++i)
        v = (v & 0x80000000u) ? (v << 1) ^ a_uPoly : v << 1;
    return v;
}

// A constant for the multiplier: its coefficient of x^d at bit 63 - d, as the data's bits
// stand (the first byte's lowest bit being the highest power).
uint64_t Reflected64(uint32_t a_uPoly, unsigned a_n)
{
    return static_cast<uint64_t>(Reflect32(PowerMod(a_uPoly, a_n))) << 32;
}
} // namespace

CrcFoldConstants MakeCrcFoldConstants(uint32_t a_uReflectedPoly)
{
    // A carry-less product of two such operands comes out multiplied by x once more, hence
    // the powers one below the fold distance.
    const uint32_t uPoly = Reflect32(a_uReflectedPoly);
    CrcFoldConstants k;
    k.m_uFold512Hi = Reflected64(uPoly, 512 + 63);
    k.m_uFold512Lo = Reflected64(uPoly, 512 - 1);
    k.m_uFold128Hi = Reflected64(uPoly, 128 + 63);
    k.m_uFold128Lo = Reflected64(uPoly, 128 - 1);
    return k;
}

#ifdef ZUNA_CRC_FOLD_X86
bool CrcFoldAvailable()
{
    static const bool s_bHas = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return s_bHas;
}

namespace
{
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i a_x, __m128i a_k)
{
    // The low 64 bits hold the higher powers of the block.
    return _mm_xor_si128(_mm_clmulepi64_si128(a_x, a_k, 0x00),
                         _mm_clmulepi64_si128(a_x, a_k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* a_p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a_p));
}
} // namespace

__attribute__((target("pclmul,sse4.1"))) size_t CrcFoldClmul(const CrcFoldConstants& a_k,
                                                             uint32_t a_uRegister,
                                                             const void* a_pData, size_t a_nSize,
                                                             uint8_t a_pRemainder[16])
{
    if (a_nSize < 64)
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(a_pData);
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(a_k.m_uFold512Lo),
                                        static_cast<long long>(a_k.m_uFold512Hi));
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(a_k.m_uFold128Lo),
                                        static_cast<long long>(a_k.m_uFold128Hi));
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(a_uRegister)));
    __m128i x1 = Load(p + 16);
    __m128i x2 = Load(p + 32);
    __m128i x3 = Load(p + 48);
    p += 64;
    size_t n = a_nSize - 64;
    while (n >= 64)
    {
        x0 = _mm_xor_si128(Fold(x0, k512), Load(p));
        x1 = _mm_xor_si128(Fold(x1, k512), Load(p + 16));
        x2 = _mm_xor_si128(Fold(x2, k512), Load(p + 32));
        x3 = _mm_xor_si128(Fold(x3, k512), Load(p + 48));
        p += 64;
        n -= 64;
    }
    x1 = _mm_xor_si128(x1, Fold(x0, k128));
    x2 = _mm_xor_si128(x2, Fold(x1, k128));
    x3 = _mm_xor_si128(x3, Fold(x2, k128));
    while (n >= 16)
    {
        x3 = _mm_xor_si128(Fold(x3, k128), Load(p));
        p += 16;
        n -= 16;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a_pRemainder), x3);
    return a_nSize - n;
}
#else
bool CrcFoldAvailable()
{
    return false;
}

size_t CrcFoldClmul(const CrcFoldConstants&, uint32_t, const void*, size_t, uint8_t*)
{
    return 0;
}
#endif
