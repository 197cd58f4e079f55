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
} // namespace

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
