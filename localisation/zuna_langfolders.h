// Where language files are: the folders looked in and the "*.lang" entries of one folder.
// No Qt, so that zuna-iso finds its language the same way the window does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The extension of a language file, in any letter case.
inline constexpr std::string_view kLangExtension = ".lang";

// The folders language files are looked for in, in order: "lang" beside the program (a build
// tree or an unpacked copy), then "../share/zuna-umd/lang" (an installed program in
// <prefix>/bin).
std::vector<std::string> LanguageFolders(const std::u16string& a_strProgramFolder);

// Appends the names of the folder's "*.lang" entries, ordered without regard to ASCII letter
// case first. False when the folder cannot be searched.
bool ListLangEntries(const std::string& a_strFolder, std::vector<std::string>& a_names);

// The first of the LanguageFolders that can be searched, with its "*.lang" entries; false
// when none can.
bool FirstLanguageFolder(const std::u16string& a_strProgramFolder, std::string& a_strFolder,
                         std::vector<std::string>& a_names);
