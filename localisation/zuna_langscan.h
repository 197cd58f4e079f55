// Finding and loading the language files: "<program folder>/lang" beside the program, or the
// installed "<program folder>/../share/zuna-umd/lang".
#pragma once

#include "localisation/zuna_langfile.h"
#include "localisation/zuna_langfolders.h"

#include <cstdint>
#include <string>
#include <vector>

// Looks at every "*.lang" entry (files and folders alike; the extension in any letter case)
// of the first of the LanguageFolders that can be searched (the others are not looked at),
// in the order of their names. An entry whose title is no locale name, or whose language Qt
// cannot name, is skipped; so is one whose locale an earlier entry named already (two names
// that differ only in letter case: the first in that order counts). Every other entry's
// locale is appended to m_arrLangIds, and its file is loaded into a new LanguageEntry of
// m_mapLanguages, which is dropped again when the file cannot be used.
// False when no language folder could be searched.
bool ScanLanguages(CLanguageSet& a_langs, const std::u16string& a_strProgramFolder,
                   uint32_t a_nUiSlots);

// The user's locale name for ChooseLanguageFile ("en-GB"); "" for the C locale.
std::string UserLocaleName();

// The loaded language the locale takes when the user chose none (ChooseLanguageFile over the
// listed languages' names); 0 for the built-in texts.
uint32_t DefaultLanguage(const CLanguageSet& a_langs, const std::string& a_strLocale);

// Makes the system's failure texts come in the user's language when a_lcidCurrent (0: the
// built-in texts) is in it, and in English otherwise.
void FollowSystemTextLanguage(uint32_t a_lcidCurrent);
