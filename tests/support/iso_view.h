// A small, independent reader of plain (2048-byte sector) ISO 9660 images, for checking what
// the engine wrote: directory records as stored, path lookup from the primary descriptor's
// root, and file contents. It checks nothing beyond what it needs to walk.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zuna_test
{

uint16_t GetLe16(const uint8_t* a_p);
uint16_t GetBe16(const uint8_t* a_p);
uint32_t GetLe32(const uint8_t* a_p);
uint32_t GetBe32(const uint8_t* a_p);

// One directory record as found on the disc.
struct RecordView
{
    int m_nPos = 0;         // position in the directory's data (block index * 2048 + offset)
    uint32_t m_uExtent = 0; // little-endian copy
    uint32_t m_uDataLength = 0;
    uint8_t m_uFlags = 0;
    std::string m_strName;      // identifier bytes as stored ("\0" and "\1" for "." and "..")
    std::vector<uint8_t> m_raw; // the whole record, m_raw[0] bytes

    bool IsDir() const { return (m_uFlags & 2) != 0; }
};

// Records of the directory with that extent and data length, "." and ".." included, stepping by
// each record's length byte and going to the next block at a zero length byte.
std::vector<RecordView> ReadDirectory(std::span<const uint8_t> a_image, uint32_t a_uExtent,
                                      uint32_t a_uDataLength);

// The record of an image path ("/A/B.BIN" or "A/B.BIN"; "" or "/" is the root record of the
// descriptor). Names compare ASCII case-insensitively; a stored ";1" may be left out.
std::optional<RecordView> LookupPath(std::span<const uint8_t> a_image,
                                     const std::string& a_strPath);

// The data-length bytes of the file at a_strPath, or nullopt when missing or outside the image.
std::optional<std::vector<uint8_t>> ReadImageFile(std::span<const uint8_t> a_image,
                                                  const std::string& a_strPath);

// Every file of a plain image by path ("/PSP_GAME/PARAM.SFO"), walking the directories from
// the descriptor's root; a file whose extent lies outside the image reads as {0xDE, 0xAD}.
std::map<std::string, std::vector<uint8_t>> ReadAllFiles(std::span<const uint8_t> a_image);

} // namespace zuna_test
