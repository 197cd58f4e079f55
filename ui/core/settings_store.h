// What the window keeps from one run to the next, behind a small interface: the Qt view puts
// QSettings behind it, a Win32 view an INI file, the tests a map in memory. Keys are ASCII
// ("recent/images"); values are texts or lists of texts.
#pragma once

#include <map>
#include <string>
#include <vector>

class ISettingsStore
{
public:
    virtual ~ISettingsStore() = default;
    // The value of a key, or a_strDefault when the key is not set.
    virtual std::u16string GetText(const std::string& a_strKey,
                                   const std::u16string& a_strDefault = {}) const = 0;
    virtual void SetText(const std::string& a_strKey, const std::u16string& a_strValue) = 0;
    virtual std::vector<std::u16string> GetList(const std::string& a_strKey) const = 0;
    virtual void SetList(const std::string& a_strKey,
                         const std::vector<std::u16string>& a_values) = 0;
    // Writes what was set to the store's medium.
    virtual void Save() {}
};

// A store in memory (tests, and a window that keeps nothing).
class CMemorySettings : public ISettingsStore
{
public:
    std::u16string GetText(const std::string& a_strKey,
                           const std::u16string& a_strDefault = {}) const override;
    void SetText(const std::string& a_strKey, const std::u16string& a_strValue) override;
    std::vector<std::u16string> GetList(const std::string& a_strKey) const override;
    void SetList(const std::string& a_strKey, const std::vector<std::u16string>& a_values) override;

private:
    std::map<std::string, std::u16string> m_texts;
    std::map<std::string, std::vector<std::u16string>> m_lists;
};

// Keys the core keeps.
inline constexpr char kSettingRecentImages[] = "recent/images";
inline constexpr char kSettingExportDir[] = "folders/export";
inline constexpr char kSettingAskLargeReplace[] = "ask/largeReplace"; // "0": don't ask
inline constexpr char kSettingSortColumn[] = "list/sortColumn";       // -1 to 2
inline constexpr char kSettingSortAscending[] = "list/sortAscending"; // "1" or "0"

// How many images the recent list keeps.
inline constexpr size_t kRecentImageLimit = 8;

// The images opened last, most recent first, kept in a store.
class CRecentImages
{
public:
    void Load(const ISettingsStore& a_store);
    // a_strPath first (a_bOpened), or out of the list; written to the store at once.
    void Remember(ISettingsStore& a_store, const std::u16string& a_strPath, bool a_bOpened);
    const std::vector<std::u16string>& Paths() const { return m_paths; }

private:
    std::vector<std::u16string> m_paths;
};
