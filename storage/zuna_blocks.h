// Byte counts rounded up to whole blocks: the one rule for every layer.
#pragma once

#include <cstdint>

// The user bytes of one image block.
constexpr uint32_t kZunaBlockBytes = 2048;

// The blocks of a_nBlockBytes bytes that a_nBytes bytes take, the last one perhaps partly
// filled (0 for 0). a_nBytes must not be negative; the sum never overflows.
template <typename T, typename U = uint32_t>
constexpr T BlocksFor(T a_nBytes, U a_nBlockBytes = kZunaBlockBytes)
{
    const T nBlock = static_cast<T>(a_nBlockBytes);
    return static_cast<T>(a_nBytes / nBlock + (a_nBytes % nBlock != 0 ? 1 : 0));
}
