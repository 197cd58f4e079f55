/*
 * Picks one language file for the process and lends its texts to operations objects.
 * LoadCliLanguage turns the chosen or the user's locale into a file name, loads that file and
 * keeps the entry in a static; ApplyCliLanguage hands out raw pointers into it. The load therefore
 * has to come before an image is opened, and the entry must stay in place as long as an operations
 * object uses it.
 */
#include "console/zuna_iso/cli_language.h"

#include "localisation/zuna_langfile.h"
#include "localisation/zuna_langfolders.h"
#include "localisation/zuna_progfolder.h"
#include "operations/iso_operations.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_stdio.h"
#include "storage/zuna_text.h"

#include <cstdlib>
#include <memory>

namespace
{
// Null means that no file was loaded and the built-in texts stay.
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
    // The codeset and modifier are gone by now, so "C.UTF-8" ends here too, and "de_DE.UTF-8@euro"
    // goes on as "de_DE".
    if (str == "C" || str == "POSIX")
        return {};
    for (char& c : str)
        if (c == '_')
            c = '-';
    return str;
}

std::string CliUserLocale()
{
    const char* pszLcAll = std::getenv("LC_ALL");
    const char* pszLcMessages = std::getenv("LC_MESSAGES");
    const char* pszLang = std::getenv("LANG");
    // An environment that names C counts as naming a locale: the result is then "" and the system
    // is not asked.
    bool bEnvironmentNamesOne = false;
    for (const char* psz : {pszLcAll, pszLcMessages, pszLang})
        bEnvironmentNamesOne = bEnvironmentNamesOne || (psz != nullptr && psz[0] != 0);
    // Windows keeps the user's language in the system, and its environment rarely names one.
    return bEnvironmentNamesOne ? CliLocaleName(pszLcAll, pszLcMessages, pszLang)
                                : ZunaSystemLocaleName();
}

void LoadCliLanguage(const std::string& a_strChosen)
{
    const std::string strLocale = a_strChosen.empty()
                                      ? CliUserLocale()
                                      : CliLocaleName(a_strChosen.c_str(), nullptr, nullptr);
    std::u16string strProgramFolder;
    std::string strFolder;
    std::vector<std::string> names;
    if (GetProgramFolder(strProgramFolder))
        FirstLanguageFolder(strProgramFolder, strFolder, names);
    const std::string strName = ChooseLanguageFile(strLocale, names);
    // The system's reasons in the same language as the texts around them where it can.
    ZunaSetSystemTextLanguage(LanguageFileSpeaksLocale(strLocale, strName));
    if (strName.empty())
        return;
    auto pEntry = std::make_unique<LanguageEntry>();
    // The static changes only after a complete load; a failed one drops the new entry and leaves
    // the old state.
    if (LoadLanguageFile(ZunaUtf8ToU16(strFolder + "/" + strName).c_str(), *pEntry, 0))
        CliLanguage() = std::move(pEntry);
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
