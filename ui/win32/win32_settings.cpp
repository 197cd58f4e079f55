/*
 * Keeps settings in a sorted map from key to UTF-16 text and stores them as a UTF-8 INI file. The
 * constructor reads the file once through Parse; after that the getters and setters work on the
 * map alone, and a real change sets m_bDirty. Save writes only when that flag is set, SaveNow in
 * any case, both from the whole map through Serialise. The part of a key before its first slash
 * becomes the section, and a list is spread over numbered keys beside one that holds its size.
 */
#include "ui/win32/win32_settings.h"

#include "storage/zuna_text.h"

#include <shlobj.h>
#include <string_view>
#include <windows.h>

namespace
{
const std::string kListSize = "\\size";

// Keeps a value on one line, since Parse cuts at line breaks. Backslashes are doubled so that
// C:\new, stored as C:\\new, doesn't come back with a line break in it.
std::string Escape(const std::string& a_str)
{
    std::string out;
    for (const char c : a_str)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out.push_back(c);
    }
    return out;
}

// Undoes Escape in one pass. A backslash before any other character yields that character, and a
// single one at the very end is kept.
std::string Unescape(std::string_view a_str)
{
    std::string out;
    for (size_t i = 0; i < a_str.size(); ++i)
    {
        if (a_str[i] == '\\' && i + 1 < a_str.size())
        {
            const char c = a_str[++i];
            out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c);
        }
        else
        {
            out.push_back(a_str[i]);
        }
    }
    return out;
}

// The pointer lives only as long as the string; a temporary lasts to the end of the call it is
// passed to.
const wchar_t* W(const std::u16string& a_str)
{
    return reinterpret_cast<const wchar_t*>(a_str.c_str());
}

bool ReadFileBytes(const std::u16string& a_strPath, std::string& a_text)
{
    const HANDLE h = ::CreateFileW(W(a_strPath), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    // Files of 16 MiB or more are refused, which also keeps the size within ReadFile's DWORD.
    bool bOk = ::GetFileSizeEx(h, &size) && size.QuadPart < (1 << 24);
    if (bOk)
    {
        a_text.resize(static_cast<size_t>(size.QuadPart));
        DWORD uRead = 0;
        bOk = a_text.empty() ||
              (::ReadFile(h, a_text.data(), static_cast<DWORD>(a_text.size()), &uRead, nullptr) &&
               uRead == a_text.size());
    }
    ::CloseHandle(h);
    return bOk;
}
} // namespace

// With no readable file the map stays empty and the getters give defaults. An empty path means
// settings held in memory only, as SaveNow then refuses.
CIniSettings::CIniSettings(std::u16string a_strPath) : m_strPath(std::move(a_strPath))
{
    std::string text;
    if (!m_strPath.empty() && ReadFileBytes(m_strPath, text))
        m_values = Parse(text);
}

std::u16string CIniSettings::GetText(const std::string& a_strKey,
                                     const std::u16string& a_strDefault) const
{
    const auto it = m_values.find(a_strKey);
    // A key stored with an empty text gives that empty text, not the default.
    return it != m_values.end() ? it->second : a_strDefault;
}

void CIniSettings::SetText(const std::string& a_strKey, const std::u16string& a_strValue)
{
    auto it = m_values.find(a_strKey);
    if (it != m_values.end() && it->second == a_strValue)
        return;
    m_values[a_strKey] = a_strValue;
    m_bDirty = true;
}

std::vector<std::u16string> CIniSettings::GetList(const std::string& a_strKey) const
{
    std::vector<std::u16string> values;
    const std::u16string strSize = GetText(a_strKey + kListSize);
    int nSize = 0;
    for (const char16_t c : strSize)
    {
        // Anything but digits makes the list empty. The limit is tested before a digit is added,
        // so the largest size let through is 100009 and nSize can't overflow.
        if (c < u'0' || c > u'9' || nSize > 10000)
            return values;
        nSize = nSize * 10 + (c - u'0');
    }
    for (int i = 1; i <= nSize; ++i)
        values.push_back(GetText(a_strKey + "\\" + std::to_string(i)));
    return values;
}

void CIniSettings::SetList(const std::string& a_strKey, const std::vector<std::u16string>& a_values)
{
    // An absent list reads as empty too, so the count check makes sure that an empty list set for
    // the first time is stored.
    if (GetList(a_strKey) == a_values && m_values.count(a_strKey + kListSize) != 0)
        return;
    const std::string strPrefix = a_strKey + "\\";
    // The sorted map keeps keys with this prefix side by side. All go first, or shrinking from
    // three items to one would leave items 2 and 3 behind.
    for (auto it = m_values.lower_bound(strPrefix);
         it != m_values.end() && it->first.compare(0, strPrefix.size(), strPrefix) == 0;)
        it = m_values.erase(it);
    m_values[a_strKey + kListSize] = ZunaUtf8ToU16(std::to_string(a_values.size()));
    for (size_t i = 0; i < a_values.size(); ++i)
        m_values[strPrefix + std::to_string(i + 1)] = a_values[i];
    m_bDirty = true;
}

void CIniSettings::Save()
{
    if (m_bDirty)
        SaveNow();
}

// Writes a temporary file beside the real one and renames it over the old, so a failed write
// leaves the previous settings in place.
bool CIniSettings::SaveNow()
{
    if (m_strPath.empty())
        return false;
    const size_t nSlash = m_strPath.find_last_of(u"\\/");
    // The result is ignored because an existing folder also counts as an error; a folder that is
    // really missing shows when the file is created.
    if (nSlash != std::u16string::npos)
        ::SHCreateDirectoryExW(nullptr, W(m_strPath.substr(0, nSlash)), nullptr);
    const std::string text = Serialise(m_values);
    const std::u16string strTemp = m_strPath + u".new";
    const HANDLE h = ::CreateFileW(W(strTemp), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD uWritten = 0;
    bool bOk = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &uWritten, nullptr) &&
               uWritten == text.size() && ::FlushFileBuffers(h);
    // CloseHandle stands first so that it runs even after a failed write. The file was opened
    // without sharing and must be closed before the move.
    bOk = ::CloseHandle(h) && bOk;
    bOk = bOk && ::MoveFileExW(W(strTemp), W(m_strPath),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // On failure m_bDirty keeps its value, so changes still waiting are tried again by the next
    // Save.
    if (!bOk)
        ::DeleteFileW(W(strTemp));
    else
        m_bDirty = false;
    return bOk;
}

std::string CIniSettings::Serialise(const std::map<std::string, std::u16string>& a_values)
{
    // "\xEF\xBB\xBF": a byte-order mark, so that Notepad reads UTF-8.
    std::string text = "\xEF\xBB\xBF";
    // A marker that equals no real section, so the first key always writes a header, and without a
    // blank line before it.
    std::string strSection = "\x01";
    for (const auto& [strKey, strValue] : a_values)
    {
        const size_t nSlash = strKey.find('/');
        const std::string strGroup = nSlash == std::string::npos ? "General" : strKey.substr(0, nSlash);
        const std::string strName = nSlash == std::string::npos ? strKey : strKey.substr(nSlash + 1);
        // Keys without a slash sort in among the others, so [General] may appear more than once;
        // Parse simply switches back to it.
        if (strGroup != strSection)
        {
            text += (strSection == "\x01" ? "[" : "\r\n[") + strGroup + "]\r\n";
            strSection = strGroup;
        }
        text += strName + "=" + Escape(ZunaU16ToUtf8(strValue)) + "\r\n";
    }
    return text;
}

// Reads line by line; a key that comes twice keeps its last value. Comments and lines without a
// name are skipped, so they are gone after the next save.
std::map<std::string, std::u16string> CIniSettings::Parse(std::string_view a_text)
{
    std::map<std::string, std::u16string> values;
    if (a_text.substr(0, 3) == "\xEF\xBB\xBF")
        a_text.remove_prefix(3);
    std::string strSection = "General";
    while (!a_text.empty())
    {
        size_t nEnd = a_text.find('\n');
        std::string_view line = a_text.substr(0, nEnd);
        a_text.remove_prefix(nEnd == std::string_view::npos ? a_text.size() : nEnd + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[' && line.back() == ']')
        {
            strSection = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        // The first equals sign divides, so a=b=c gives the name a and the value b=c.
        const size_t nEq = line.find('=');
        if (nEq == std::string_view::npos || nEq == 0)
            continue;
        const std::string strName(line.substr(0, nEq));
        values[strSection == "General" ? strName : strSection + "/" + strName] =
            ZunaUtf8ToU16(Unescape(line.substr(nEq + 1)));
    }
    return values;
}

// Gives an empty path when the roaming folder can't be found, which CIniSettings accepts.
std::u16string DefaultSettingsPath()
{
    PWSTR pszFolder = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &pszFolder)))
        return {};
    const std::wstring strFolder(pszFolder);
    ::CoTaskMemFree(pszFolder);
    const std::u16string strBase(strFolder.begin(), strFolder.end());
    return strBase + u"\\ZUNA_UMD\\ZUNA_UMD.ini";
}
