#include "localisation/zuna_langscan.h"

#include "localisation/zuna_locale.h"
#include "storage/zuna_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

bool ScanLanguages(CLanguageSet& a_langs, const std::u16string& a_strProgramFolder,
                   uint32_t a_nUiSlots)
{
    std::string strFolder;
    std::vector<std::string> names;
    if (!FirstLanguageFolder(a_strProgramFolder, strFolder, names))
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
