// The number box's rule, the same in every view: a typed number above the maximum is refused.
#include "ui/core/core_view.h"

// Blanks around the number are dropped; any other character that is not a digit of the base
// refuses the whole text, a sign included.
std::optional<uint32_t> ParseBoxNumber(const std::u16string& a_strText, bool a_bHex,
                                       uint32_t a_uMax)
{
    std::u16string str = a_strText;
    while (!str.empty() && (str.front() == u' ' || str.front() == u'\t'))
        str.erase(0, 1);
    while (!str.empty() && (str.back() == u' ' || str.back() == u'\t'))
        str.pop_back();
    // A lone "0x" keeps its x and is refused by the digit test.
    if (a_bHex && str.size() > 2 && str[0] == u'0' && (str[1] == u'x' || str[1] == u'X'))
        str.erase(0, 2);
    // Blank input is no number, not 0.
    if (str.empty())
        return std::nullopt;
    uint64_t uValue = 0;
    for (const char16_t c : str)
    {
        int nDigit = -1;
        if (c >= u'0' && c <= u'9')
            nDigit = c - u'0';
        else if (a_bHex && c >= u'a' && c <= u'f')
            nDigit = c - u'a' + 10;
        else if (a_bHex && c >= u'A' && c <= u'F')
            nDigit = c - u'A' + 10;
        if (nDigit < 0)
            return std::nullopt;
        uValue = uValue * (a_bHex ? 16 : 10) + static_cast<uint64_t>(nDigit);
        // Checked after each digit, so uValue never exceeds 32 bits before the next multiplication
        // and cannot overflow 64.
        if (uValue > a_uMax)
            return std::nullopt;
    }
    return static_cast<uint32_t>(uValue);
}
