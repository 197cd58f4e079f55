#include "operations/ops_failure_text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace
{
bool IsBlank(std::u16string_view a_line)
{
    return std::all_of(a_line.begin(), a_line.end(),
                       [](char16_t c) { return c == u' ' || c == u'\t'; });
}

// A line of 20 or more "=" (blanks around them allowed).
bool IsSeparatorLine(std::u16string_view a_line)
{
    const size_t nFirst = a_line.find_first_not_of(u" \t");
    if (nFirst == std::u16string_view::npos)
        return false;
    const size_t nLast = a_line.find_last_not_of(u" \t");
    const std::u16string_view core = a_line.substr(nFirst, nLast - nFirst + 1);
    return core.size() >= 20 && core.find_first_not_of(u'=') == std::u16string_view::npos;
}

bool IsLocationLine(std::u16string_view a_line)
{
    if (a_line.substr(0, 6) == u"file: ")
        return true;
    if (a_line.substr(0, 6) != u"line: " || a_line.size() == 6)
        return false;
    std::u16string_view number = a_line.substr(6);
    if (number[0] == u'-')
        number.remove_prefix(1);
    return !number.empty() && std::all_of(number.begin(), number.end(),
                                          [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

std::u16string Join(const std::vector<std::u16string>& a_parts, std::u16string_view a_between)
{
    std::u16string out;
    for (const std::u16string& str : a_parts)
    {
        if (!out.empty())
            out += a_between;
        out += str;
    }
    return out;
}
} // namespace

COpsFailureText SplitOpsFailureText(std::u16string_view a_text)
{
    std::vector<std::u16string> parts;
    std::vector<std::u16string> locations;
    std::vector<std::u16string> current;
    const auto EndPart = [&]
    {
        while (!current.empty() && IsBlank(current.back()))
            current.pop_back();
        size_t nFirst = 0;
        while (nFirst < current.size() && IsBlank(current[nFirst]))
            ++nFirst;
        current.erase(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(nFirst));
        const std::u16string strPart = Join(current, u"\n");
        if (!strPart.empty() && std::find(parts.begin(), parts.end(), strPart) == parts.end())
            parts.push_back(strPart);
        current.clear();
    };
    size_t nStart = 0;
    while (nStart <= a_text.size())
    {
        size_t nEnd = a_text.find(u'\n', nStart);
        if (nEnd == std::u16string_view::npos)
            nEnd = a_text.size();
        std::u16string_view line = a_text.substr(nStart, nEnd - nStart);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        if (IsSeparatorLine(line))
            EndPart();
        else if (IsLocationLine(line))
            locations.emplace_back(line);
        else
            current.emplace_back(line);
        nStart = nEnd + 1;
    }
    EndPart();
    return {Join(parts, u"\n\n"), Join(locations, u"\n")};
}
