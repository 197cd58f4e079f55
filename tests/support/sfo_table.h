// The game's key/value table (PARAM.SFO) written and read by the tests' own code, by byte
// offsets: a writer for fixtures (damaged ones included) and a reader for what the program
// wrote. Nothing of the program is used.
#pragma once

#include "iso_builder.h"
#include "test_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuna_test
{

constexpr uint16_t kSfoText = 0x0204;    // UTF-8 with terminator
constexpr uint16_t kSfoRawText = 0x0004; // UTF-8 without terminator
constexpr uint16_t kSfoInt = 0x0404;     // 32-bit integer

struct SfoItem
{
    std::string m_strKey;
    uint16_t m_uFormat = kSfoText;
    Bytes m_used;        // the bytes in use (a text's terminator included)
    uint32_t m_uMax = 0; // room

    std::string Text() const; // the text up to its terminator
    uint32_t Int() const;
    bool operator==(const SfoItem&) const = default;
};

SfoItem SfoTextItem(const std::string& a_strKey, const std::string& a_strText, uint32_t a_uMax);
SfoItem SfoIntItem(const std::string& a_strKey, uint32_t a_uValue);

// What a game's table usually holds: CATEGORY "UG", DISC_ID "ULJM05000", DISC_VERSION "1.01",
// PARENTAL_LEVEL 3, PSP_SYSTEM_VER "2.71", REGION 32768, TITLE "Test Game" (room 128).
std::vector<SfoItem> GameSfoItems();

// Offsets of the parts of a table BuildSfo wrote, for damaging it on purpose.
struct SfoLayout
{
    size_t m_nKeyTable = 0;
    size_t m_nDataTable = 0;
    size_t Index(size_t a_nEntry) const { return 20 + 16 * a_nEntry; }
};

// Header, index, keys (padded to 4), values each in its room (rooms padded to 4).
Bytes BuildSfo(const std::vector<SfoItem>& a_items, SfoLayout* a_pLayout = nullptr);

// The items of a table in index order; nullopt when anything lies outside the bytes.
std::optional<std::vector<SfoItem>> ReadSfoTable(const Bytes& a_table);

// The bytes given as PSP_GAME/ICON0.PNG by MakeGameImage.
extern const Bytes kGameIcon;

// game.iso in a_tmp, made by genisoimage (CD-XA records) from a tree with PSP_GAME/PARAM.SFO
// (when a_sfo is not empty), PSP_GAME/ICON0.PNG, PSP_GAME/AFTER.BIN (PatternBytes(5000, 7))
// and UMD_DATA.BIN. Empty when genisoimage fails.
std::string MakeGameImage(const TempDir& a_tmp, const Bytes& a_sfo,
                          const std::string& a_strUmdData = "ULJM-05000|0001|G|");

} // namespace zuna_test
