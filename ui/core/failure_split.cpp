/*
 * Walks a failure text line by line and parts messages from source locations. A separator line
 * closes the message being collected, a location line goes to the details without closing it, and
 * other lines join the message. EndPart trims blank lines at a message's ends and drops repeats
 * before the results are joined.
 */
#include "ui/core/failure_split.h"

#include <algorithm>
#include <vector>

namespace
{
std::u16string Trimmed(const std::u16string& a_str)
{
    size_t nFirst = 0;
    size_t nEnd = a_str.size();
    while (nFirst < nEnd &&
           (a_str[nFirst] == u' ' || a_str[nFirst] == u'\t' || a_str[nFirst] == u'\r'))
        ++nFirst;
    while (nEnd > nFirst &&
           (a_str[nEnd - 1] == u' ' || a_str[nEnd - 1] == u'\t' || a_str[nEnd - 1] == u'\r'))
        --nEnd;
    return a_str.substr(nFirst, nEnd - nFirst);
}

bool IsSeparatorLine(const std::u16string& a_strLine)
{
    const std::u16string str = Trimmed(a_strLine);
    // The length test also rules out an empty line, for which all_of is true; a short "====" stays
    // message text.
    return str.size() >= 20 &&
           std::all_of(str.begin(), str.end(), [](char16_t a_c) { return a_c == u'='; });
}

// The prefix must start the line, so an indented one stays in the message. "line: -1" counts,
// "line: 12a" and a bare "line: " do not.
bool IsLocationLine(const std::u16string& a_strLine)
{
    if (a_strLine.rfind(u"file: ", 0) == 0)
        return true;
    if (a_strLine.rfind(u"line: ", 0) != 0)
        return false;
    size_t i = 6;
    if (i < a_strLine.size() && a_strLine[i] == u'-')
        ++i;
    if (i >= a_strLine.size())
        return false;
    for (; i < a_strLine.size(); ++i)
        if (a_strLine[i] < u'0' || a_strLine[i] > u'9')
            return false;
    return true;
}

std::u16string Join(const std::vector<std::u16string>& a_lines, const std::u16string& a_strGlue)
{
    std::u16string str;
    for (size_t i = 0; i < a_lines.size(); ++i)
        str += (i > 0 ? a_strGlue : u"") + a_lines[i];
    return str;
}
} // namespace

CoreFailureText SplitFailure(const std::u16string& a_strError)
{
    std::vector<std::u16string> parts;
    std::vector<std::u16string> details;
    std::vector<std::u16string> current;
    const auto EndPart = [&]
    {
        while (!current.empty() && Trimmed(current.front()).empty())
            current.erase(current.begin());
        while (!current.empty() && Trimmed(current.back()).empty())
            current.pop_back();
        const std::u16string strPart = Join(current, u"\r\n");
        // Messages A, B, A give A, B. Details are not compared, so repeated locations stay.
        if (!strPart.empty() && std::find(parts.begin(), parts.end(), strPart) == parts.end())
            parts.push_back(strPart);
        current.clear();
    };
    size_t nStart = 0;
    // Equality is allowed: substr then yields one last empty line, which EndPart trims away.
    while (nStart <= a_strError.size())
    {
        size_t nEnd = a_strError.find(u'\n', nStart);
        if (nEnd == std::u16string::npos)
            nEnd = a_strError.size();
        std::u16string strLine = a_strError.substr(nStart, nEnd - nStart);
        // A "\r" left on "line: 12" would fail the digit test.
        if (!strLine.empty() && strLine.back() == u'\r')
            strLine.pop_back();
        if (IsSeparatorLine(strLine))
            EndPart();
        else if (IsLocationLine(strLine))
            details.push_back(strLine);
        else
            current.push_back(strLine);
        nStart = nEnd + 1;
    }
    // The last message may have no separator after it.
    EndPart();
    return {Join(parts, u"\r\n\r\n"), Join(details, u"\r\n")};
}
