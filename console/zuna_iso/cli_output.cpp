#include "console/zuna_iso/cli.h"

#include "operations/iso_operations.h"
#include "storage/zuna_text.h"

#include <cstdio>

void PrintOut(const std::string& a_strText)
{
    std::fwrite(a_strText.data(), 1, a_strText.size(), stdout);
}

void PrintErr(const std::string& a_strText)
{
    std::fflush(stdout);
    std::fwrite(a_strText.data(), 1, a_strText.size(), stderr);
}

void PrintOpsError(CIsoOperations& a_ops, const std::string& a_strContext)
{
    std::string strText = ZunaU16ToUtf8(a_ops.m_strError.ToU16());
    std::string strClean;
    strClean.reserve(strText.size());
    for (size_t i = 0; i < strText.size(); ++i)
        if (!(strText[i] == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n'))
            strClean.push_back(strText[i]);
    while (!strClean.empty() && strClean.back() == '\n')
        strClean.pop_back();
    PrintErr("zuna-iso: " + a_strContext + "\n" + strClean + "\n");
    a_ops.m_strError.Assign(u"");
}

std::string JsonString(const std::string& a_strText)
{
    std::string out = "\"";
    for (unsigned char c : a_strText)
    {
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20)
            {
                char buf[8];
                std::snprintf(buf, sizeof(buf), "\\u%04x", c);
                out += buf;
            }
            else
                out.push_back(static_cast<char>(c));
        }
    }
    // Names inside images are 8-bit; anything that is not UTF-8 becomes U+FFFD.
    return ZunaU16ToUtf8(ZunaUtf8ToU16(out)) + "\"";
}

std::string FormatRecordingDate(const uint8_t* a_pDate)
{
    if (a_pDate[1] == 0 || a_pDate[2] == 0)
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", 1900 + a_pDate[0], a_pDate[1],
                  a_pDate[2], a_pDate[3], a_pDate[4], a_pDate[5]);
    return buf;
}

std::string FormatColumns(const std::vector<std::vector<std::string>>& a_rows,
                          const std::vector<bool>& a_rightAligned)
{
    std::vector<size_t> widths;
    auto Width = [](const std::string& a_str)
    {
        // Display width: one column per code point (good enough for names and numbers).
        return ZunaUtf8ToU16(a_str).size();
    };
    for (const auto& row : a_rows)
    {
        if (widths.size() < row.size())
            widths.resize(row.size(), 0);
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], Width(row[i]));
    }
    std::string out;
    for (const auto& row : a_rows)
    {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i)
        {
            const size_t nPad = widths[i] - Width(row[i]);
            const bool bRight = i < a_rightAligned.size() && a_rightAligned[i];
            const bool bLast = i + 1 == row.size();
            if (bRight)
                line += std::string(nPad, ' ') + row[i];
            else
                line += row[i] + (bLast ? std::string() : std::string(nPad, ' '));
            if (!bLast)
                line += "  ";
        }
        out += line + "\n";
    }
    return out;
}
