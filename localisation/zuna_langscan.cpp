#include "localisation/zuna_langscan.h"

#include "localisation/zuna_locale.h"
#include "storage/zuna_fs.h"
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

namespace
{
std::string FileNameOf(uint32_t a_lcid)
{
    std::u16string strName;
    if (a_lcid == 0 || !LocaleNameOf(a_lcid, strName))
        return {};
    return ZunaU16ToUtf8(strName) + std::string(kLangExtension);
}
} // namespace

std::string UserLocaleName()
{
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        return {};
    std::u16string strName;
    LocaleNameOf(LcidFromLocale(locale), strName);
    if (strName.empty())
        strName = locale.name().toStdU16String();
    return ZunaU16ToUtf8(strName);
}

uint32_t DefaultLanguage(const CLanguageSet& a_langs, const std::string& a_strLocale)
{
    std::vector<std::string> names;
    for (uint32_t lcid : a_langs.m_arrLangIds)
        if (a_langs.Find(lcid) != nullptr)
            names.push_back(FileNameOf(lcid));
    const std::string strChosen = ChooseLanguageFile(a_strLocale, names);
    if (strChosen.empty())
        return 0;
    const std::u16string strTitle = ZunaUtf8ToU16(
        std::string_view(strChosen).substr(0, strChosen.size() - kLangExtension.size()));
    return LcidFromFileTitle(strTitle);
}

void FollowSystemTextLanguage(uint32_t a_lcidCurrent)
{
    ZunaSetSystemTextLanguage(LanguageFileSpeaksLocale(UserLocaleName(), FileNameOf(a_lcidCurrent)));
}
