#include "localisation/zuna_langscan.h"

#include "localisation/zuna_locale.h"
#include "storage/zuna_text.h"

#include <algorithm>
#include <dirent.h>
#include <string_view>
#include <vector>

namespace
{
constexpr std::string_view kLangExtension = ".lang";

bool HasLangExtension(std::string_view a_name)
{
    if (a_name.size() < kLangExtension.size())
        return false;
    return ZunaAsciiLowerCopy(a_name.substr(a_name.size() - kLangExtension.size())) ==
           kLangExtension;
}

// Names of the folder's "*.lang" entries, ordered without regard to ASCII letter case first.
bool ListLangEntries(const std::string& a_strFolder, std::vector<std::string>& a_names)
{
    DIR* pDir = ::opendir(a_strFolder.c_str());
    if (pDir == nullptr)
        return false;
    while (const dirent* pEntry = ::readdir(pDir))
    {
        const std::string_view name(pEntry->d_name);
        if (name != "." && name != ".." && HasLangExtension(name))
            a_names.emplace_back(name);
    }
    ::closedir(pDir);
    std::sort(a_names.begin(), a_names.end(),
              [](const std::string& a, const std::string& b)
              {
                  const std::string strA = ZunaAsciiLowerCopy(a);
                  const std::string strB = ZunaAsciiLowerCopy(b);
                  return strA != strB ? strA < strB : a < b;
              });
    return true;
}
} // namespace

std::vector<std::string> LanguageFolders(const std::u16string& a_strProgramFolder)
{
    const std::string strProgramFolder = ZunaU16ToUtf8(a_strProgramFolder);
    return {strProgramFolder + "/lang", strProgramFolder + "/../share/zuna-umd/lang"};
}

bool ScanLanguages(CLanguageSet& a_langs, const std::u16string& a_strProgramFolder,
                   uint32_t a_nUiSlots)
{
    std::string strFolder;
    std::vector<std::string> names;
    for (const std::string& strCandidate : LanguageFolders(a_strProgramFolder))
    {
        if (ListLangEntries(strCandidate, names))
        {
            strFolder = strCandidate;
            break;
        }
    }
    if (strFolder.empty())
        return false;

    for (const std::string& strName : names)
    {
        const std::u16string strTitle = ZunaUtf8ToU16(
            std::string_view(strName).substr(0, strName.size() - kLangExtension.size()));
        const uint32_t lcid = LcidFromFileTitle(strTitle);
        if (lcid == 0)
            continue;
        if (std::find(a_langs.m_arrLangIds.begin(), a_langs.m_arrLangIds.end(), lcid) !=
            a_langs.m_arrLangIds.end())
            continue;
        std::u16string strNative;
        if (!NativeLanguageName(lcid, strNative))
            continue;

        LanguageEntry& entry = a_langs.m_mapLanguages[lcid];
        entry.m_lcid = lcid;
        entry.m_strNativeName = strNative;
        const std::u16string strPath = ZunaUtf8ToU16(strFolder + "/" + strName);
        if (!LoadLanguageFile(strPath.c_str(), entry, a_nUiSlots))
            a_langs.m_mapLanguages.erase(lcid);
        // Listed even when its file could not be used.
        a_langs.m_arrLangIds.push_back(lcid);
    }
    return true;
}
