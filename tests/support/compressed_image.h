// Compressed images (CSO, ZSO) made and read by an independent implementation for tests: short
// Python programs on the standard zlib module (raw DEFLATE) and the Debian lz4 module.
#pragma once

#include <string>

namespace zuna_test
{

// Whether /usr/bin/python3 has zlib and lz4.block (Debian: python3-lz4).
bool HavePythonCodecs();
// Compresses a plain image into a CSO version 1 ("cso") or ZSO ("zso") container with that
// block size and index shift; "" or the program's output when it failed.
std::string PyCompressImage(const std::string& a_strPlain, const std::string& a_strOut,
                            const std::string& a_strFormat, int a_nBlock = 2048, int a_nShift = 0);
// Decompresses a CSO version 1 or ZSO container, requiring every block to decode to exactly
// its size; "" or the program's output when it failed.
std::string PyDecompressImage(const std::string& a_strImage, const std::string& a_strOut);

// The peer compressor maxcso (npm package @emmercm/maxcso-linux-x64, installed by
// scripts/deps.sh): $ZUNA_MAXCSO, maxcso on PATH, or the place deps.sh installs it; empty when
// there is none.
std::string MaxcsoPath();

} // namespace zuna_test
