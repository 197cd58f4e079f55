// The languages of the Win32 window: the language files beside the program (lang\*.lang, by
// locale name), the one taken at start (the one chosen before, else the user's Windows
// language, else English, else the built-in texts) and the language dialog.
#pragma once

#include "localisation/zuna_langfile.h"

#include <cstdint>
#include <string>
#include <windows.h>

class CWindowCore;

class CWin32Languages
{
public:
    // Loads every language file of the first language folder beside a_strProgramFolder.
    void Scan(const std::u16string& a_strProgramFolder);
    // The language to start with: a_strChosen (a locale name the user chose before) when its
    // file is there, else the user's Windows language, else English; 0: the built-in texts.
    uint32_t StartLanguage(const std::u16string& a_strChosen,
                           const std::u16string& a_strUserLocale) const;
    // Gives the core's texts and its image's messages the language (0: built in).
    void Apply(uint32_t a_lcid, CWindowCore& a_core);
    uint32_t Current() const { return m_set.m_lcidCurrent; }
    // The locale name of a language ("en-US"); "" for the built-in texts.
    static std::u16string LocaleName(uint32_t a_lcid);
    // The language dialog; the language chosen, or the current one when cancelled.
    uint32_t RunDialog(HWND a_hOwner, const CWindowCore& a_core) const;

    const CLanguageSet& Set() const { return m_set; }

private:
    CLanguageSet m_set;
};

// The user's Windows language as a locale name ("de-DE").
std::u16string UserLocaleName();
