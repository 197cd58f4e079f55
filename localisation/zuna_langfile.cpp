/*
 * Loads a language file into the three text tables of a LanguageEntry. LoadLanguageFile gives the
 * tables their slots, then passes each line to ParseLanguageLine, which splits it into a number
 * and an unescaped value, and StoreKey turns the number into a table and slot. CLangTexts owns the
 * stored copies as raw arrays, so its destructor, move assignment and Store have to agree on who
 * frees each one.
 */
#include "localisation/zuna_langfile.h"

#include "localisation/zuna_memtext.h"
#include "operations/ops_messages.h"

#include <cstring>

// These have external linkage only because the header declares them extern first; a const at
// namespace scope is otherwise local to its file.
const uint32_t kLangEngineSlots = kOpsEngineTextSlots;
const uint32_t kLangOpsSlots = kOpsMessageCount;

namespace
{
// The characters the wide-character classification counts as space.
bool IsWideSpace(char16_t a_c)
{
    switch (a_c)
    {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return a_c >= 0x2000 && a_c <= 0x200A;
    }
}

// The decimal number at the start of the text: optional sign, then digits up to the first
// other character; 0 when the text starts otherwise. Large values saturate far outside
// every key range instead of overflowing.
int32_t ReadKey(std::u16string_view a_text)
{
    size_t nPos = 0;
    bool bNegative = false;
    if (nPos < a_text.size() && (a_text[nPos] == u'+' || a_text[nPos] == u'-'))
    {
        bNegative = a_text[nPos] == u'-';
        ++nPos;
    }
    int64_t nValue = 0;
    for (; nPos < a_text.size() && a_text[nPos] >= u'0' && a_text[nPos] <= u'9'; ++nPos)
    {
        // The clamp on every digit keeps the product within 64 bits and the result within 32:
        // "99999999999" ends as 1000000000, "12x" as 12 and "abc" as 0.
        nValue = nValue * 10 + (a_text[nPos] - u'0');
        if (nValue > 1000000000)
            nValue = 1000000000;
    }
    return static_cast<int32_t>(bNegative ? -nValue : nValue);
}

// Makes one pass and does not search inserted text again. a_from must not be empty, or nPos would
// never advance.
void ReplaceAll(std::u16string& a_str, std::u16string_view a_from, std::u16string_view a_to)
{
    std::u16string strOut;
    strOut.reserve(a_str.size());
    size_t nPos = 0;
    for (;;)
    {
        const size_t nHit = a_str.find(a_from, nPos);
        if (nHit == std::u16string::npos)
            break;
        strOut.append(a_str, nPos, nHit - nPos);
        strOut.append(a_to);
        nPos = nHit + a_from.size();
    }
    strOut.append(a_str, nPos, std::u16string::npos);
    a_str.swap(strOut);
}

// Stores the value in the slot the key names, if any table has that slot.
void StoreKey(LanguageEntry& a_entry, int32_t a_nKey, std::u16string_view a_value)
{
    // The range tests come before the casts, so a negative key never becomes a large slot number.
    // Key 10001 goes to slot 1 of the operations table and 20025 to slot 25 of the window's; 20026
    // matches no branch, and 30001 continues at slot 26 + 0. Slot 0 of each table cannot be
    // reached.
    if (a_nKey >= kLangKeyEngineFirst && a_nKey <= kLangKeyEngineLast &&
        static_cast<uint32_t>(a_nKey) < a_entry.m_arrEngineText.Count())
        a_entry.m_arrEngineText.Store(static_cast<uint32_t>(a_nKey), a_value);
    else if (a_nKey > kLangKeyOpsBase && a_nKey <= kLangKeyOpsLast &&
             static_cast<uint32_t>(a_nKey - kLangKeyOpsBase) < a_entry.m_arrOpsText.Count())
        a_entry.m_arrOpsText.Store(static_cast<uint32_t>(a_nKey - kLangKeyOpsBase), a_value);
    else if (a_nKey > kLangKeyUiBase && a_nKey <= kLangKeyUiLast &&
             static_cast<uint32_t>(a_nKey - kLangKeyUiBase) < kLangUiSecondRange &&
             static_cast<uint32_t>(a_nKey - kLangKeyUiBase) < a_entry.m_arrUiText.Count())
        a_entry.m_arrUiText.Store(static_cast<uint32_t>(a_nKey - kLangKeyUiBase), a_value);
    else if (a_nKey > kLangKeyUiSecondBase && a_nKey <= kLangKeyUiSecondLast &&
             kLangUiSecondRange + static_cast<uint32_t>(a_nKey - kLangKeyUiSecondBase - 1) <
                 a_entry.m_arrUiText.Count())
        a_entry.m_arrUiText.Store(
            kLangUiSecondRange + static_cast<uint32_t>(a_nKey - kLangKeyUiSecondBase - 1), a_value);
}
} // namespace

CLangTexts::~CLangTexts()
{
    for (char16_t* pszText : m_arrSlots)
        delete[] pszText;
}

CLangTexts& CLangTexts::operator=(CLangTexts&& a_other) noexcept
{
    if (this != &a_other)
    {
        // Takes over the present texts and frees them at the end of the block. Without the
        // self-assignment test above, an object assigned to itself would lose its texts.
        CLangTexts old(std::move(*this));
        m_arrSlots = std::move(a_other.m_arrSlots);
        a_other.m_arrSlots.clear();
    }
    return *this;
}

bool CLangTexts::Allocate(uint32_t a_nCount)
{
    // Refusing a second allocation keeps pointers into the array valid. A count of 0 leaves the
    // object without slots, so it can still be allocated later.
    if (!m_arrSlots.empty())
        return false;
    m_arrSlots.assign(a_nCount, nullptr);
    return true;
}

bool CLangTexts::Store(uint32_t a_nSlot, std::u16string_view a_value)
{
    if (a_nSlot >= m_arrSlots.size())
        return false;
    // The copy is made before the old text is freed, so a_value may even view the text it
    // replaces. Pointers to the slot's old text are invalid afterwards, while the slot itself
    // stays in place.
    char16_t* pszCopy = new char16_t[a_value.size() + 1];
    if (!a_value.empty())
        std::memcpy(pszCopy, a_value.data(), a_value.size() * sizeof(char16_t));
    pszCopy[a_value.size()] = 0;
    delete[] m_arrSlots[a_nSlot];
    m_arrSlots[a_nSlot] = pszCopy;
    return true;
}

std::u16string UnescapeLanguageValue(std::u16string_view a_value)
{
    std::u16string strValue(a_value);
    // The six characters a\r\nb become four: a, CR, LF, b. A lone \n or any other backslash
    // sequence stays as written.
    ReplaceAll(strValue, u"\\r\\n", u"\r\n");
    ReplaceAll(strValue, u"\\\"", u"\"");
    return strValue;
}

bool ParseLanguageLine(std::u16string_view a_line, int32_t& a_nKey, std::u16string& a_strValue)
{
    size_t nStart = 0;
    while (nStart < a_line.size() && IsWideSpace(a_line[nStart]))
        ++nStart;
    const std::u16string_view line = a_line.substr(nStart);
    if (line.empty() || line.front() == u'#')
        return false;
    const size_t nEquals = line.find(u'=');
    if (nEquals == std::u16string_view::npos || nEquals == 0)
        return false;
    // Blanks before "=" end the number, but those after it belong to the value: "12 = a" gives key
    // 12 and " a". A key that is not a number reads as 0, which StoreKey ignores.
    a_nKey = ReadKey(line.substr(0, nEquals));
    a_strValue = UnescapeLanguageValue(line.substr(nEquals + 1));
    return true;
}

bool LoadLanguageFile(const char16_t* a_pszPath, LanguageEntry& a_entry, uint32_t a_nUiSlots)
{
    if (a_entry.m_arrEngineText.HasSlots() || a_entry.m_arrOpsText.HasSlots() ||
        a_entry.m_arrUiText.HasSlots())
        return false;
    // The slots exist before the file is read, so after a failed load the same entry is refused by
    // the test above; another try needs a fresh entry.
    a_entry.m_arrEngineText.Allocate(kLangEngineSlots);
    a_entry.m_arrOpsText.Allocate(kLangOpsSlots);
    a_entry.m_arrUiText.Allocate(a_nUiSlots);

    CMemTextW text;
    if (!text.Load(a_pszPath) || text.m_nEncoding != TextEncoding::Utf8)
        return false;
    // A null line ends the loop. Lines that do not parse are skipped and do not make the load
    // fail.
    while (const std::unique_ptr<char16_t[]> pszLine = text.GetLine())
    {
        int32_t nKey = 0;
        std::u16string strValue;
        if (ParseLanguageLine(pszLine.get(), nKey, strValue))
            StoreKey(a_entry, nKey, strValue);
    }
    return true;
}
