#include "localisation/zuna_langfolders.h"

#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"

#include <algorithm>

namespace
{
bool HasLangExtension(std::string_view a_name)
{
    if (a_name.size() < kLangExtension.size())
        return false;
    return ZunaAsciiLowerCopy(a_name.substr(a_name.size() - kLangExtension.size())) ==
           kLangExtension;
}
// The language of a locale name or a file title, lower case: "en" of "en-GB" or "EN_us".
std::string LanguageOf(std::string_view a_name)
{
    return ZunaAsciiLowerCopy(a_name.substr(0, a_name.find_first_of("-_")));
}

// A locale name with "-" between its parts, lower case, for comparing names.
std::string NormalLocale(std::string_view a_name)
{
    std::string str = ZunaAsciiLowerCopy(a_name);
    std::replace(str.begin(), str.end(), '_', '-');
    return str;
}

std::string_view TitleOf(std::string_view a_name)
{
    return a_name.substr(0, a_name.size() - std::min(a_name.size(), kLangExtension.size()));
}

constexpr std::string_view kEnglish = "en";
constexpr std::string_view kEnglishUs = "en-us";
constexpr std::string_view kChinese = "zh";
} // namespace

std::string ChooseLanguageFile(std::string_view a_locale, const std::vector<std::string>& a_names)
{
    const std::string strLocale = a_locale.empty() ? std::string(kEnglishUs) : NormalLocale(a_locale);
    const std::string strLanguage = LanguageOf(strLocale);
    for (const std::string& strName : a_names)
        if (NormalLocale(TitleOf(strName)) == strLocale)
            return strName;
    for (const std::string& strName : a_names)
        if (LanguageOf(TitleOf(strName)) == strLanguage)
            return strName;
    if (strLanguage == kChinese)
        return {};
    for (const std::string& strName : a_names)
        if (NormalLocale(TitleOf(strName)) == kEnglishUs)
            return strName;
    for (const std::string& strName : a_names)
        if (LanguageOf(TitleOf(strName)) == kEnglish)
            return strName;
    return {};
}

bool LanguageFileSpeaksLocale(std::string_view a_locale, std::string_view a_chosen)
{
    const std::string strLanguage = a_locale.empty() ? std::string(kEnglish) : LanguageOf(a_locale);
    if (a_chosen.empty())
        return strLanguage == kChinese;
    return LanguageOf(TitleOf(a_chosen)) == strLanguage;
}

std::vector<std::string> LanguageFolders(const std::u16string& a_strProgramFolder)
{
    const std::string strProgramFolder = ZunaU16ToUtf8(a_strProgramFolder);
    return {strProgramFolder + "/lang", strProgramFolder + "/../share/zuna-umd/lang"};
}

bool ListLangEntries(const std::string& a_strFolder, std::vector<std::string>& a_names)
{
    CZunaFolderReader reader;
    ZunaPathInfo info;
    if (reader.Open(a_strFolder, info) != 0)
        return false;
    std::string strName;
    int nError = 0;
    while (reader.Next(strName, nError))
        if (HasLangExtension(strName))
            a_names.push_back(strName);
    std::sort(a_names.begin(), a_names.end(),
              [](const std::string& a, const std::string& b)
              {
                  const std::string strA = ZunaAsciiLowerCopy(a);
                  const std::string strB = ZunaAsciiLowerCopy(b);
                  return strA != strB ? strA < strB : a < b;
              });
    return true;
}

bool FirstLanguageFolder(const std::u16string& a_strProgramFolder, std::string& a_strFolder,
                         std::vector<std::string>& a_names)
{
    for (const std::string& strCandidate : LanguageFolders(a_strProgramFolder))
    {
        a_names.clear();
        if (ListLangEntries(strCandidate, a_names))
        {
            a_strFolder = strCandidate;
            return true;
        }
    }
    a_names.clear();
    return false;
}
