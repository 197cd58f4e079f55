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

// The language a locale takes, from the names of a language folder's "*.lang" entries (as
// ListLangEntries gives them). a_locale is a locale name such as "en-GB", "de" or "zh-TW"
// ("_" is taken for "-"); "" stands for the C and POSIX locales, which count as English.
// The entry named after the whole locale, else the first of the same language (en-GB takes
// en-US, zh-TW a zh file); else, for Chinese, "" (the built-in texts are Chinese); else the
// English file (en-US, or the first other en file). "" when none fits: the built-in texts.
std::string ChooseLanguageFile(std::string_view a_locale, const std::vector<std::string>& a_names);

// Whether ChooseLanguageFile's choice for a_locale is in the locale's own language (a file of
// its language, or the built-in texts for Chinese), so that texts the system gives may come in
// the user's language too; false when the locale gets English in place of its own.
bool LanguageFileSpeaksLocale(std::string_view a_locale, std::string_view a_chosen);
