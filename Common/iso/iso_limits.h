// Limits the whole engine shares.
#pragma once

#include <cstdint>

// The largest block number, byte count and byte offset the engine handles: all of them are
// signed 32-bit values.
constexpr int64_t kIsoMax32 = 0x7FFFFFFF;
