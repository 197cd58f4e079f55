// A small codec for the LZ4 block format (the public format: sequences of a token, literals,
// a 16-bit offset and a match length), for builds without liblz4.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes until exactly a_uWant bytes are out; bytes after that are ignored. False when the
// data ends too soon or refers outside what was decoded.
bool ZunaLz4Decode(const uint8_t* a_pSrc, size_t a_uCount, uint8_t* a_pDest, size_t a_uWant);
// Compresses with one hash probe per position: the compressed size, or 0 when it does not fit
// into a_uRoom. a_pTable: kZunaLz4TableEntries entries of working space.
constexpr size_t kZunaLz4TableEntries = 1u << 12;
size_t ZunaLz4Encode(const uint8_t* a_pSrc, size_t a_uCount, uint8_t* a_pDest, size_t a_uRoom,
                     uint32_t* a_pTable);
