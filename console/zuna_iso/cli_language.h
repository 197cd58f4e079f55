// zuna-iso's language: the engine's and the image operations' texts from the language file
// that the user's locale (or --lang) takes by ChooseLanguageFile, in the first language folder
// that can be searched, as the window finds it. zuna-iso's own texts are English.
#pragma once

#include <string>

class CIsoOperations;

// The locale name ("en-US") of the message locale the environment sets (LC_ALL, LC_MESSAGES,
// LANG, the first that is set and not empty); "" for none, C and POSIX.
std::string CliLocaleName(const char* a_pszLcAll, const char* a_pszLcMessages,
                          const char* a_pszLang);

// The user's locale name: the environment's (CliLocaleName), or when the environment names
// none, the system's (ZunaSystemLocaleName).
std::string CliUserLocale();

// Loads the language file that a_strChosen (--lang), or when it is empty the user's locale,
// takes; without one the built-in texts stay. The system's failure texts follow: in the user's
// language when the texts are, else in English.
void LoadCliLanguage(const std::string& a_strChosen);

// Gives an operations object the loaded language's texts (nothing without a language).
void ApplyCliLanguage(CIsoOperations& a_ops);
