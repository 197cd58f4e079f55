#include "console/zuna_iso/cli_language.h"

#include "localisation/zuna_langfile.h"
#include "localisation/zuna_langfolders.h"
#include "localisation/zuna_progfolder.h"
#include "operations/iso_operations.h"
#include "storage/zuna_stdio.h"
#include "storage/zuna_text.h"

#include <cstdlib>
#include <memory>

namespace
{
std::unique_ptr<LanguageEntry>& CliLanguage()
{
    static std::unique_ptr<LanguageEntry> s_pEntry;
    return s_pEntry;
}
} // namespace

std::string CliLocaleName(const char* a_pszLcAll, const char* a_pszLcMessages,
                          const char* a_pszLang)
{
    std::string str;
    for (const char* psz : {a_pszLcAll, a_pszLcMessages, a_pszLang})
        if (psz != nullptr && psz[0] != 0)
        {
            str = psz;
            break;
        }
    // language[_territory][.codeset][@modifier]
    str = str.substr(0, str.find_first_of(".@"));
    if (str == "C" || str == "POSIX")
        return {};
    for (char& c : str)
        if (c == '_')
            c = '-';
    return str;
}

void LoadCliLanguage()
{
    const char* pszLcAll = std::getenv("LC_ALL");
    const char* pszLcMessages = std::getenv("LC_MESSAGES");
    const char* pszLang = std::getenv("LANG");
    bool bEnvironmentNamesOne = false;
    for (const char* psz : {pszLcAll, pszLcMessages, pszLang})
        bEnvironmentNamesOne = bEnvironmentNamesOne || (psz != nullptr && psz[0] != 0);
    // Windows keeps the user's language in the system, and its environment rarely names one.
    const std::string strLocale = bEnvironmentNamesOne
                                      ? CliLocaleName(pszLcAll, pszLcMessages, pszLang)
                                      : ZunaSystemLocaleName();
    std::u16string strProgramFolder;
    if (strLocale.empty() || !GetProgramFolder(strProgramFolder))
        return;
    std::string strFolder;
    std::vector<std::string> names;
    if (!FirstLanguageFolder(strProgramFolder, strFolder, names))
        return;
    const std::string strWanted = ZunaAsciiLowerCopy(strLocale + std::string(kLangExtension));
    for (const std::string& strName : names)
    {
        if (ZunaAsciiLowerCopy(strName) != strWanted)
            continue;
        auto pEntry = std::make_unique<LanguageEntry>();
        if (LoadLanguageFile(ZunaUtf8ToU16(strFolder + "/" + strName).c_str(), *pEntry, 0))
            CliLanguage() = std::move(pEntry);
        return;
    }
}

void ApplyCliLanguage(CIsoOperations& a_ops)
{
    const LanguageEntry* pEntry = CliLanguage().get();
    if (pEntry == nullptr)
        return;
    a_ops.m_pMsgOverride = pEntry->m_arrOpsText.Data();
    a_ops.m_nMsgOverrideCount = pEntry->m_arrOpsText.Count();
    a_ops.m_pEngineMsgOverride = pEntry->m_arrEngineText.Data();
    a_ops.m_nEngineMsgOverrideCount = pEntry->m_arrEngineText.Count();
}
