// The window's settings on Windows: an INI file in the user's application-data folder,
// "%APPDATA%\ZUNA_UMD\ZUNA_UMD.ini", UTF-8. A key "group/name" is the line "name=value" in the
// section "[group]"; a list is "name\size=N" and "name\1=..." to "name\N=...". Backslashes
// and line breaks in values are escaped ("\\", "\n", "\r"). The file is written whole
// through a temporary file, so a failed write leaves the old one.
#pragma once

#include "ui/core/settings_store.h"

#include <map>
#include <string>
#include <vector>

class CIniSettings : public ISettingsStore
{
public:
    // Reads a_strPath when it exists; an empty path keeps everything in memory.
    explicit CIniSettings(std::u16string a_strPath);
    std::u16string GetText(const std::string& a_strKey,
                           const std::u16string& a_strDefault = {}) const override;
    void SetText(const std::string& a_strKey, const std::u16string& a_strValue) override;
    std::vector<std::u16string> GetList(const std::string& a_strKey) const override;
    void SetList(const std::string& a_strKey, const std::vector<std::u16string>& a_values) override;
    // Writes the file when anything changed; false when it cannot be written.
    void Save() override;
    bool SaveNow();

    const std::u16string& Path() const { return m_strPath; }

    // The file's text for the values, and the values of a file's text.
    static std::string Serialise(const std::map<std::string, std::u16string>& a_values);
    static std::map<std::string, std::u16string> Parse(std::string_view a_text);

private:
    std::u16string m_strPath;
    std::map<std::string, std::u16string> m_values; // "group/name" or "group/name\1"
    bool m_bDirty = false;
};

// "%APPDATA%\ZUNA_UMD\ZUNA_UMD.ini" for this user; empty when the folder is unknown.
std::u16string DefaultSettingsPath();
