// zuna-iso's language: the engine's and the image operations' texts from the language file of
// the user's locale, found the way the window finds it ("<locale name>.lang" in the first
// language folder that can be searched). zuna-iso's own texts are English.
#pragma once

#include <string>

class CIsoOperations;

// The locale name ("en-US") of the message locale the environment sets (LC_ALL, LC_MESSAGES,
// LANG, the first that is set and not empty); "" for none, C and POSIX.
std::string CliLocaleName(const char* a_pszLcAll, const char* a_pszLcMessages,
                          const char* a_pszLang);

// Loads the language file of the environment's locale once (when the environment names none,
// of the system's: ZunaSystemLocaleName); without one the built-in texts stay.
void LoadCliLanguage();

// Gives an operations object the loaded language's texts (nothing without a language).
void ApplyCliLanguage(CIsoOperations& a_ops);
