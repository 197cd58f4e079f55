// Reflected 32-bit CRCs of any polynomial, computed with carry-less multiplication
// (PCLMULQDQ) when the processor has it: the data is folded 64 bytes per step into four
// 128-bit lanes, and the last 16 bytes and the tail go through the caller's table code.
#pragma once

#include <cstddef>
#include <cstdint>

struct CrcFoldConstants
{
    // For a fold over T bits: x^(T+63) mod P and x^(T-1) mod P, bit-reflected into the
    // upper half of a 64-bit word, for T = 512 (four lanes) and T = 128 (one lane).
    uint64_t m_uFold512Hi = 0;
    uint64_t m_uFold512Lo = 0;
    uint64_t m_uFold128Hi = 0;
    uint64_t m_uFold128Lo = 0;
};

// The constants of the CRC whose reflected polynomial (without x^32) is a_uReflectedPoly,
// for example 0xEDB88320 for CRC-32.
CrcFoldConstants MakeCrcFoldConstants(uint32_t a_uReflectedPoly);

// True when this processor can run CrcFoldClmul.
bool CrcFoldAvailable();

// Folds whole 16-byte blocks of a_pData (a_nSize >= 64, the register already being the
// running, not inverted, CRC) and returns the number of bytes consumed. The caller then
// feeds a_pRemainder (16 bytes, to be processed with register 0) followed by the rest of
// the data to its table code. Only call it when CrcFoldAvailable().
size_t CrcFoldClmul(const CrcFoldConstants& a_k, uint32_t a_uRegister, const void* a_pData,
                    size_t a_nSize, uint8_t a_pRemainder[16]);
