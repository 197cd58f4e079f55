// What a UMD image says about the game it holds: the key/value table PSP_GAME/PARAM.SFO, the
// disc ID at the start of UMD_DATA.BIN and the picture PSP_GAME/ICON0.PNG. Read and changed
// through CIsoOperations (iso_game_info.cpp); only standard types here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Where the game's files are in the image.
constexpr char kGameInfoDir[] = "PSP_GAME";
constexpr char kGameSfoName[] = "PARAM.SFO";
constexpr char kGameIconName[] = "ICON0.PNG";
constexpr char kGameUmdDataName[] = "UMD_DATA.BIN"; // in the root
// The largest table and picture read: real ones are a few kilobytes.
constexpr uint32_t kGameSfoMaxBytes = 1u << 20;
constexpr uint32_t kGameIconMaxBytes = 4u << 20;

// One key of the table as stored.
struct IsoSfoValue
{
    std::string m_strKey;
    uint16_t m_uFormat = 0; // 0x0004 text without terminator, 0x0204 text, 0x0404 integer
    bool m_bInteger = false;
    uint32_t m_uInteger = 0;   // of an integer
    std::string m_strText;     // of a text (UTF-8 as stored; may hold any bytes)
    uint32_t m_uLength = 0;    // bytes in use
    uint32_t m_uMaxLength = 0; // bytes of room
};

// The game's identity. Texts are empty and m_bHas... false for what the image lacks.
struct IsoGameInfo
{
    bool m_bHasSfo = false;         // the image has PSP_GAME/PARAM.SFO
    std::u16string m_strSfoProblem; // why the table could not be read ("PARAM.SFO is damaged: ...")
    std::string m_strTitle;         // TITLE
    std::string m_strDiscId;        // UMD_DATA.BIN before its first "|", else DISC_ID
    std::string m_strDiscVersion;   // DISC_VERSION
    std::string m_strSystemVersion; // PSP_SYSTEM_VER: the system version the game needs
    std::string m_strCategory;      // CATEGORY
    bool m_bHasRegion = false;      // REGION
    uint32_t m_uRegion = 0;
    bool m_bHasParentalLevel = false; // PARENTAL_LEVEL
    uint32_t m_uParentalLevel = 0;
    std::vector<uint8_t> m_icon; // ICON0.PNG's bytes when asked for and present
};

// KEY=VALUE settings for SetSfoValues, in the order given.
using IsoSfoSettings = std::vector<std::pair<std::string, std::string>>;
