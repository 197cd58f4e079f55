// Language files: one language's replacement texts for the three message tables (engine,
// image operations, main window), read from "<locale name>.lang", UTF-8 with byte-order mark.
//
// A file holds lines "key=value". Keys 1-9999 replace engine messages, 10001-19999 image
// operations messages (key - 10000), 20001-20025 the main window's first texts (key - 20000)
// and 30001-39999 its further texts (entry kLangUiSecondRange + key - 30001); a key whose slot
// does not exist is ignored. Leading blanks are dropped, empty lines and lines starting
// with "#" are skipped, the value is everything after the first "=" with the escapes \r\n
// (CR LF) and \" (double quote) applied, and a later line for a key wins.
//
// The values are formats written by whoever wrote the file. They are only ever rendered
// through ZunaFormat, which never reads an argument that was not passed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Slots of each table a language can fill: the built-in tables' own entry counts (the
// engine's table and the messages numbered after it; the image operations' table).
extern const uint32_t kLangEngineSlots;
extern const uint32_t kLangOpsSlots;

// Key ranges of a language file.
constexpr int32_t kLangKeyEngineFirst = 1;
constexpr int32_t kLangKeyEngineLast = 9999;
constexpr int32_t kLangKeyOpsBase = 10000;
constexpr int32_t kLangKeyOpsLast = 19999;
constexpr int32_t kLangKeyUiBase = 20000;
constexpr int32_t kLangKeyUiLast = 29999;
constexpr int32_t kLangKeyUiSecondBase = 30000;
constexpr int32_t kLangKeyUiSecondLast = 39999;
// The window's entries the keys 20001 upward can reach; the keys 30001 upward go on from here.
constexpr uint32_t kLangUiSecondRange = 26;

// An array of owned texts, each possibly null, laid out as a message table override: Data()
// and Count() are what the override fields of a table take. Once allocated the array never
// moves or shrinks, so overrides pointing into it stay valid while the object lives.
class CLangTexts
{
public:
    CLangTexts() = default;
    ~CLangTexts();
    CLangTexts(const CLangTexts&) = delete;
    CLangTexts& operator=(const CLangTexts&) = delete;
    // Moving hands over the texts; the array itself does not move.
    CLangTexts(CLangTexts&& a_other) noexcept : m_arrSlots(std::move(a_other.m_arrSlots)) {}
    CLangTexts& operator=(CLangTexts&& a_other) noexcept;

    bool HasSlots() const { return !m_arrSlots.empty(); }
    uint32_t Count() const { return static_cast<uint32_t>(m_arrSlots.size()); }
    // Null while the array has no slots.
    const char16_t* const* Data() const { return m_arrSlots.empty() ? nullptr : m_arrSlots.data(); }
    // The text of a slot; null for an empty slot or one past the end.
    const char16_t* Get(uint32_t a_nSlot) const
    {
        return a_nSlot < m_arrSlots.size() ? m_arrSlots[a_nSlot] : nullptr;
    }

    // Gives an array without slots a_nCount null slots; false when it already has slots.
    bool Allocate(uint32_t a_nCount);
    // Releases the slot's text and puts a copy of a_value there (an empty value is an empty
    // text, not a null slot). False for a slot past the end.
    bool Store(uint32_t a_nSlot, std::u16string_view a_value);

private:
    std::vector<char16_t*> m_arrSlots;
};

// One loaded language.
struct LanguageEntry
{
    uint32_t m_lcid = 0;            // the language's locale identifier
    std::u16string m_strNativeName; // the language's name in its own language
    CLangTexts m_arrEngineText;     // kLangEngineSlots slots once loaded
    CLangTexts m_arrOpsText;        // kLangOpsSlots slots once loaded
    CLangTexts m_arrUiText;         // as many slots as the main window's text table
};

// The languages the main window found: the entries by locale identifier, the identifiers in
// the order they were found (what the language dialog lists; a locale whose file could not
// be loaded is listed without an entry), and the language applied last (0: none yet).
struct CLanguageSet
{
    std::map<uint32_t, LanguageEntry> m_mapLanguages;
    std::vector<uint32_t> m_arrLangIds;
    uint32_t m_lcidCurrent = 0;

    const LanguageEntry* Find(uint32_t a_lcid) const
    {
        const auto it = m_mapLanguages.find(a_lcid);
        return it != m_mapLanguages.end() ? &it->second : nullptr;
    }
};

// Reads a language file into an entry whose arrays have no slots yet: gives them 51, 37 and
// a_nUiSlots null slots and fills those the file names. Fails when the entry already has
// slots, when the file cannot be loaded (see CMemTextW) or when it is not UTF-8 with a
// byte-order mark; the arrays may then hold slots already.
bool LoadLanguageFile(const char16_t* a_pszPath, LanguageEntry& a_entry, uint32_t a_nUiSlots);

// One line of a language file, without its line break. True and the key and the value (with
// the escapes applied) for a "key=value" line; false for an empty line, a comment, a line
// without "=" or with "=" first. The key may still name no slot.
bool ParseLanguageLine(std::u16string_view a_line, int32_t& a_nKey, std::u16string& a_strValue);

// Applies the two escapes of a value: every \r\n becomes CR LF, then every \" becomes ".
std::u16string UnescapeLanguageValue(std::u16string_view a_value);
