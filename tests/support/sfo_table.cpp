#include "sfo_table.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace zuna_test
{
namespace
{
void Put16(Bytes& a_b, size_t a_nAt, uint16_t a_u)
{
    a_b[a_nAt] = static_cast<uint8_t>(a_u);
    a_b[a_nAt + 1] = static_cast<uint8_t>(a_u >> 8);
}

void Put32(Bytes& a_b, size_t a_nAt, uint32_t a_u)
{
    for (int i = 0; i < 4; ++i)
        a_b[a_nAt + i] = static_cast<uint8_t>(a_u >> (8 * i));
}

uint32_t Get32(const Bytes& a_b, size_t a_nAt)
{
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | a_b[a_nAt + i];
    return u;
}

size_t Pad4(size_t a_n)
{
    return (a_n + 3) / 4 * 4;
}
} // namespace

std::string SfoItem::Text() const
{
    const std::string str(m_used.begin(), m_used.end());
    return str.substr(0, str.find('\0'));
}

uint32_t SfoItem::Int() const
{
    return m_used.size() == 4 ? Get32(m_used, 0) : 0;
}

SfoItem SfoTextItem(const std::string& a_strKey, const std::string& a_strText, uint32_t a_uMax)
{
    SfoItem item{a_strKey, kSfoText, Bytes(a_strText.begin(), a_strText.end()), a_uMax};
    item.m_used.push_back(0);
    return item;
}

SfoItem SfoIntItem(const std::string& a_strKey, uint32_t a_uValue)
{
    SfoItem item{a_strKey, kSfoInt, Bytes(4, 0), 4};
    Put32(item.m_used, 0, a_uValue);
    return item;
}

std::vector<SfoItem> GameSfoItems()
{
    return {SfoTextItem("CATEGORY", "UG", 4),         SfoTextItem("DISC_ID", "ULJM05000", 16),
            SfoTextItem("DISC_VERSION", "1.01", 8),   SfoIntItem("PARENTAL_LEVEL", 3),
            SfoTextItem("PSP_SYSTEM_VER", "2.71", 8), SfoIntItem("REGION", 32768),
            SfoTextItem("TITLE", "Test Game", 128)};
}

Bytes BuildSfo(const std::vector<SfoItem>& a_items, SfoLayout* a_pLayout)
{
    std::string keys;
    std::vector<size_t> keyAt;
    for (const SfoItem& item : a_items)
    {
        keyAt.push_back(keys.size());
        keys += item.m_strKey;
        keys.push_back('\0');
    }
    SfoLayout layout;
    layout.m_nKeyTable = 20 + 16 * a_items.size();
    layout.m_nDataTable = layout.m_nKeyTable + Pad4(keys.size());
    size_t nData = 0;
    for (const SfoItem& item : a_items)
        nData += Pad4(item.m_uMax);
    Bytes b(layout.m_nDataTable + nData, 0);
    std::memcpy(b.data(), "\0PSF", 4);
    Put32(b, 4, 0x101);
    Put32(b, 8, static_cast<uint32_t>(layout.m_nKeyTable));
    Put32(b, 12, static_cast<uint32_t>(layout.m_nDataTable));
    Put32(b, 16, static_cast<uint32_t>(a_items.size()));
    std::memcpy(b.data() + layout.m_nKeyTable, keys.data(), keys.size());
    size_t nValueAt = 0;
    for (size_t i = 0; i < a_items.size(); ++i)
    {
        const SfoItem& item = a_items[i];
        const size_t nIndex = layout.Index(i);
        Put16(b, nIndex, static_cast<uint16_t>(keyAt[i]));
        Put16(b, nIndex + 2, item.m_uFormat);
        Put32(b, nIndex + 4, static_cast<uint32_t>(item.m_used.size()));
        Put32(b, nIndex + 8, item.m_uMax);
        Put32(b, nIndex + 12, static_cast<uint32_t>(nValueAt));
        std::memcpy(b.data() + layout.m_nDataTable + nValueAt, item.m_used.data(),
                    std::min<size_t>(item.m_used.size(), item.m_uMax));
        nValueAt += Pad4(item.m_uMax);
    }
    if (a_pLayout != nullptr)
        *a_pLayout = layout;
    return b;
}

std::optional<std::vector<SfoItem>> ReadSfoTable(const Bytes& a_table)
{
    if (a_table.size() < 20 || std::memcmp(a_table.data(), "\0PSF", 4) != 0)
        return std::nullopt;
    const uint64_t uKeys = Get32(a_table, 8);
    const uint64_t uData = Get32(a_table, 12);
    const uint64_t uCount = Get32(a_table, 16);
    if (20 + 16 * uCount > a_table.size() || uKeys > a_table.size() || uData > a_table.size())
        return std::nullopt;
    std::vector<SfoItem> items;
    for (uint64_t i = 0; i < uCount; ++i)
    {
        const size_t nIndex = static_cast<size_t>(20 + 16 * i);
        const uint64_t uKey = uKeys + (a_table[nIndex] | a_table[nIndex + 1] << 8);
        const uint64_t uUsed = Get32(a_table, nIndex + 4);
        const uint64_t uMax = Get32(a_table, nIndex + 8);
        const uint64_t uValue = uData + Get32(a_table, nIndex + 12);
        if (uKey >= a_table.size() || uUsed > uMax || uValue + uMax > a_table.size())
            return std::nullopt;
        SfoItem item;
        const char* pKey = reinterpret_cast<const char*>(a_table.data() + uKey);
        const size_t nKey = strnlen(pKey, a_table.size() - uKey);
        if (nKey == a_table.size() - uKey)
            return std::nullopt;
        item.m_strKey.assign(pKey, nKey);
        item.m_uFormat = static_cast<uint16_t>(a_table[nIndex + 2] | a_table[nIndex + 3] << 8);
        item.m_used.assign(a_table.begin() + uValue, a_table.begin() + uValue + uUsed);
        item.m_uMax = static_cast<uint32_t>(uMax);
        items.push_back(item);
    }
    return items;
}

const Bytes kGameIcon = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};

std::string MakeGameImage(const TempDir& a_tmp, const Bytes& a_sfo, const std::string& a_strUmdData)
{
    namespace fs = std::filesystem;
    const fs::path tree = a_tmp.File("tree");
    fs::remove_all(tree);
    fs::create_directories(tree / "PSP_GAME");
    if ((!a_sfo.empty() && !WriteWholeFile((tree / "PSP_GAME/PARAM.SFO").string(), a_sfo)) ||
        !WriteWholeFile((tree / "PSP_GAME/ICON0.PNG").string(), kGameIcon) ||
        !WriteWholeFile((tree / "UMD_DATA.BIN").string(), a_strUmdData) ||
        !WriteWholeFile((tree / "PSP_GAME/AFTER.BIN").string(), PatternBytes(5000, 7)))
        return std::string();
    const std::string strImage = a_tmp.File("game.iso");
    fs::remove(strImage);
    const CommandResult r = RunCommand({"genisoimage", "-quiet", "-XA", "-N", "-sysid", "PSP GAME",
                                        "-V", "PSP GAME", "-o", strImage, tree.string()},
                                       true);
    return r.m_nStatus == 0 ? strImage : std::string();
}

} // namespace zuna_test
