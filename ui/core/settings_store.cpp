/*
 * Holds settings in two maps in memory, and keeps the list of recent images on top of whichever
 * ISettingsStore it is given. Texts and lists have separate maps, so a text and a list under the
 * same key don't replace each other. CRecentImages needs Load before the first Remember: Remember
 * writes back all of m_paths and would otherwise replace the stored list.
 */
#include "ui/core/settings_store.h"

#include <algorithm>

std::u16string CMemorySettings::GetText(const std::string& a_strKey,
                                        const std::u16string& a_strDefault) const
{
    const auto it = m_texts.find(a_strKey);
    return it != m_texts.end() ? it->second : a_strDefault;
}

void CMemorySettings::SetText(const std::string& a_strKey, const std::u16string& a_strValue)
{
    m_texts[a_strKey] = a_strValue;
}

std::vector<std::u16string> CMemorySettings::GetList(const std::string& a_strKey) const
{
    const auto it = m_lists.find(a_strKey);
    return it != m_lists.end() ? it->second : std::vector<std::u16string>();
}

void CMemorySettings::SetList(const std::string& a_strKey,
                              const std::vector<std::u16string>& a_values)
{
    m_lists[a_strKey] = a_values;
}

void CRecentImages::Load(const ISettingsStore& a_store)
{
    m_paths.clear();
    // The stored list may hold anything: empty paths and repeats are skipped, and the first of
    // equal paths keeps its place.
    for (const std::u16string& strPath : a_store.GetList(kSettingRecentImages))
        if (!strPath.empty() &&
            std::find(m_paths.begin(), m_paths.end(), strPath) == m_paths.end() &&
            m_paths.size() < kRecentImageLimit)
            m_paths.push_back(strPath);
}

void CRecentImages::Remember(ISettingsStore& a_store, const std::u16string& a_strPath,
                             bool a_bOpened)
{
    // Removing the path first moves a known image to the front instead of listing it twice.
    m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), a_strPath), m_paths.end());
    if (a_bOpened)
        m_paths.insert(m_paths.begin(), a_strPath);
    if (m_paths.size() > kRecentImageLimit)
        m_paths.resize(kRecentImageLimit);
    a_store.SetList(kSettingRecentImages, m_paths);
    a_store.Save();
}
