#include "engine_test_util.h"

#include "Common/iso/engine_messages.h"
#include "storage/zuna_buffile.h"
#include "storage/zuna_memfile.h"
#include "storage/zuna_text.h"

#include <regex>
#include <sstream>

namespace engine_test
{

const uint8_t kFixedDate[7] = {121, 6, 7, 8, 9, 10, 0};

std::u16string U16(const std::string& a_str)
{
    return ZunaUtf8ToU16(a_str);
}

std::string LastError(const CZUNA_ISO_Raw& a_engine)
{
    return ZunaU16ToUtf8(
        std::u16string(a_engine.LastError().GetString(), a_engine.LastError().GetLength()));
}

::testing::AssertionResult Raised(const CZUNA_ISO_Raw& a_engine, const char* a_pszSource,
                                  uint32_t a_nMessage, std::initializer_list<ZunaFmtArg> a_args)
{
    const std::string strText = LastError(a_engine);
    const std::string strMessage =
        ZunaU16ToUtf8(ZunaFormat(a_engine.GetMessageText(a_nMessage), a_args));
    const std::regex header("^file: Common/iso/" + std::string(a_pszSource) +
                            "\r\nline: [1-9][0-9]*\r\n");
    std::smatch match;
    if (!std::regex_search(strText, match, header))
        return ::testing::AssertionFailure() << "no location header for " << a_pszSource << " in:\n"
                                             << strText;
    if (strText.substr(match.length()) != strMessage)
        return ::testing::AssertionFailure()
               << "expected message " << a_nMessage << " \"" << strMessage << "\", got:\n"
               << strText;
    return ::testing::AssertionSuccess();
}

std::vector<bool> UsedBlocks(const CZUNA_LbaMap& a_map)
{
    std::vector<bool> used(a_map.GetTotal());
    for (uint32_t u = 0; u < a_map.GetTotal(); ++u)
        used[u] = a_map.IsUsed(u);
    return used;
}

::testing::AssertionResult MapMatchesDisc(CZUNA_ISO_Base& a_engine, const std::string& a_strPath)
{
    if (a_engine.GetLbaMap() == nullptr)
        return ::testing::AssertionFailure() << "the engine holds no block map";
    const std::string strCopy = a_strPath + ".reopened";
    if (!zuna_test::WriteWholeFile(strCopy, zuna_test::ReadWholeFile(a_strPath)))
        return ::testing::AssertionFailure() << "cannot copy " << a_strPath;
    CZUNA_ISO_Base fresh;
    if (!fresh.OpenVolume(U16(strCopy).c_str(), false))
        return ::testing::AssertionFailure() << "the image no longer opens:\n" << LastError(fresh);
    const CZUNA_LbaMap& mine = *a_engine.GetLbaMap();
    if (fresh.GetLbaMap() == nullptr)
        return ::testing::AssertionFailure() << "no block map of the image:\n" << LastError(fresh);
    const CZUNA_LbaMap& disc = *fresh.GetLbaMap();
    if (mine.GetTotal() != disc.GetTotal())
        return ::testing::AssertionFailure()
               << "total " << mine.GetTotal() << " in memory, " << disc.GetTotal() << " on disc";
    const std::vector<bool> usedMine = UsedBlocks(mine);
    const std::vector<bool> usedDisc = UsedBlocks(disc);
    for (size_t u = 0; u < usedMine.size(); ++u)
        if (usedMine[u] != usedDisc[u])
            return ::testing::AssertionFailure()
                   << "block " << u << " is " << (usedMine[u] ? "used" : "free")
                   << " in memory but not on disc";
    const LbaFreeStats a = mine.GetFreeStats();
    const LbaFreeStats b = disc.GetFreeStats();
    if (a.m_uLargestFree != b.m_uLargestFree || a.m_uTotalFree != b.m_uTotalFree ||
        a.m_uFreeRuns != b.m_uFreeRuns || mine.GetRunCount() != disc.GetRunCount())
        return ::testing::AssertionFailure() << "free statistics or runs differ from the disc";
    return ::testing::AssertionSuccess();
}

ISO_DirEnt Lookup(CZUNA_ISO_Base& a_engine, const std::string& a_strPath)
{
    ISO_DirEnt rec = a_engine.RootDirEnt();
    std::stringstream parts(a_strPath);
    std::string strName;
    while (std::getline(parts, strName, '/'))
    {
        if (strName.empty())
            continue;
        const ISO_DirEnt dir = rec;
        if (a_engine.FindEntry(dir, strName.c_str(), rec) < 0)
        {
            ADD_FAILURE() << "missing " << a_strPath << ":\n" << LastError(a_engine);
            return ISO_DirEnt{};
        }
    }
    return rec;
}

Bytes ReadAll(CZUNA_ISO_Base& a_engine, const ISO_DirEnt& a_file)
{
    CZUNA_memFile out;
    if (!a_engine.ReadFileData(a_file, DirEntSize(a_file), 0, &out))
    {
        ADD_FAILURE() << "read failed:\n" << LastError(a_engine);
        return {};
    }
    return Bytes(out.GetData(), out.GetData() + out.GetSize());
}

std::vector<std::string> ListNames(CZUNA_ISO_Base& a_engine, const ISO_DirEnt& a_dir)
{
    std::vector<std::string> names;
    ISO_DirEnt rec;
    char szName[256];
    int32_t nOffset = a_engine.ReadDirEntry(a_dir, 48, true, rec, szName);
    while (nOffset >= 0 && rec.m_uLength != 0)
    {
        names.emplace_back(szName);
        nOffset = a_engine.ReadDirEntry(a_dir, nOffset, true, rec, szName);
    }
    if (nOffset < 0)
        ADD_FAILURE() << "directory walk failed:\n" << LastError(a_engine);
    return names;
}

bool WriteBytes(CZUNA_ISO_Base& a_engine, const ISO_DirEnt& a_dir, const std::string& a_strName,
                const Bytes& a_data, int32_t a_nOffset, bool a_bResize)
{
    CZUNA_bufFile source(a_data.data(), static_cast<uint32_t>(a_data.size()));
    return a_engine.WriteFile(kFixedDate, a_dir, a_strName.c_str(), &source,
                              static_cast<int32_t>(a_data.size()), a_nOffset, a_bResize, false);
}

} // namespace engine_test
