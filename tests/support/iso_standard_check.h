// An independent check that a plain (2048-byte sector) ISO 9660 image is one every reader
// agrees on: the volume size equals the image, every directory is well formed ("." and ".."
// first and pointing where they must, no record crossing a block, records in ISO 9660 order,
// one record per name), the L and M path tables (and their optional copies) describe the
// directory tree exactly, and no two directories, files or tables share a block. Raw images are
// checked after StripRawFrames.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zuna_test
{

// Every fault found, one sentence each; empty when the image is standard.
std::vector<std::string> CheckStandardImage(std::span<const uint8_t> a_image);

// ISO 9660 identifier order: name, then extension (each padded with spaces), then version
// descending. True when a_strA must come before a_strB. "." (\0) and ".." (\1) sort first.
bool IdentifierBefore(const std::string& a_strA, const std::string& a_strB);

// The identifier without its ";version" suffix (and without a trailing '.' when the name has no
// extension), the name readers show.
std::string PlainName(const std::string& a_strIdentifier);

} // namespace zuna_test
