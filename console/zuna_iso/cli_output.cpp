/*
 * Writes zuna-iso's texts and prepares them for their reader: JsonString for JSON, DisplayText for
 * people, FormatColumns for tables. PrintOpsError carries an operation's error text to standard
 * error, without source locations unless verbose is set, and with control characters made visible.
 * Text arrives as UTF-8 and passes through UTF-16 where it is checked or measured. The verbose
 * switch is the only state kept between calls.
 */
#include "console/zuna_iso/cli.h"

#include "operations/iso_operations.h"
#include "operations/ops_failure_text.h"
#include "storage/zuna_stdio.h"
#include "storage/zuna_text.h"

#include <cstdio>
#include <string_view>

void PrintOut(const std::string& a_strText)
{
    ZunaWriteStdout(a_strText);
}

void PrintErr(const std::string& a_strText)
{
    ZunaWriteStderr(a_strText);
}

namespace
{
bool g_bVerbose = false;
} // namespace

void SetCliVerbose(bool a_bVerbose)
{
    g_bVerbose = a_bVerbose;
}

void PrintOpsError(CIsoOperations& a_ops, const std::string& a_strContext)
{
    // The engine's source locations are for developers: only with --verbose.
    const std::u16string strError = a_ops.m_strError.ToU16();
    std::string strText =
        ZunaU16ToUtf8(g_bVerbose ? strError : SplitOpsFailureText(strError).m_strMessages);
    std::string strClean;
    strClean.reserve(strText.size());
    // Only the '\r' of a "\r\n" pair is dropped. A lone one stays, and DisplayText shows it as
    // \x0D.
    for (size_t i = 0; i < strText.size(); ++i)
        if (!(strText[i] == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n'))
            strClean.push_back(strText[i]);
    // One line break is added again below; a text made of nothing but breaks leaves just the
    // context line.
    while (!strClean.empty() && strClean.back() == '\n')
        strClean.pop_back();
    // The text carries names from the image.
    PrintErr("zuna-iso: " + DisplayText(a_strContext) + "\n" +
             (strClean.empty() ? std::string() : DisplayText(strClean, true) + "\n"));
    // Emptied once printed, so that the same text does not turn up again with a later failure.
    a_ops.m_strError.Assign(u"");
}

namespace
{
// The C0 range, DEL and the C1 range. C1 matters because some terminals take 0x9B as the start of
// a control sequence, just like ESC and '['.
bool IsControl(char32_t a_cp)
{
    return a_cp < 0x20 || (a_cp >= 0x7F && a_cp <= 0x9F);
}

void AppendHexByte(std::string& a_out, const char* a_pszForm, unsigned a_uValue)
{
    char buf[8];
    std::snprintf(buf, sizeof(buf), a_pszForm, a_uValue);
    a_out += buf;
}
} // namespace

std::string JsonString(const std::string& a_strText)
{
    // Names inside images are 8-bit; anything that is not UTF-8 becomes U+FFFD.
    const std::u16string str16 = ZunaUtf8ToU16(a_strText);
    std::u16string run; // characters copied as they are
    std::string out = "\"";
    auto flush = [&]
    {
        out += ZunaU16ToUtf8(run);
        run.clear();
    };
    for (const char16_t c : str16)
    {
        const char* pszEscape = c == u'"'    ? "\\\""
                                : c == u'\\' ? "\\\\"
                                : c == u'\n' ? "\\n"
                                : c == u'\r' ? "\\r"
                                : c == u'\t' ? "\\t"
                                             : nullptr;
        // Both halves of a surrogate pair pass this test and stay neighbours in run, so they are
        // converted together. Converted one by one they would not form a character.
        if (pszEscape == nullptr && !IsControl(c))
        {
            run.push_back(c);
            continue;
        }
        // The gathered characters must go out before the escape to keep the order of the text.
        flush();
        if (pszEscape != nullptr)
            out += pszEscape;
        else
            AppendHexByte(out, "\\u%04x", c);
    }
    flush();
    return out + "\"";
}

std::string DisplayText(const std::string& a_strText, bool a_bKeepLineBreaks)
{
    std::string out;
    out.reserve(a_strText.size());
    size_t i = 0;
    while (i < a_strText.size())
    {
        // One UTF-8 sequence, checked by converting it alone.
        const unsigned char c = static_cast<unsigned char>(a_strText[i]);
        // The lead byte alone gives the length: 0xC3 & 0xE0 is 0xC0, so 2. A continuation byte
        // such as 0x85 gives 0.
        const size_t nLen = c < 0x80             ? 1
                            : (c & 0xE0) == 0xC0 ? 2
                            : (c & 0xF0) == 0xE0 ? 3
                            : (c & 0xF8) == 0xF0 ? 4
                                                 : 0;
        // A sequence cut off by the end of the text becomes an empty view and so counts as
        // invalid.
        const std::string_view seq = nLen != 0 && i + nLen <= a_strText.size()
                                         ? std::string_view(a_strText).substr(i, nLen)
                                         : std::string_view();
        const std::u16string seq16 = ZunaUtf8ToU16(seq);
        // Only well-formed input survives the round trip unchanged. C3 28 claims two bytes but
        // comes back different, while a genuine U+FFFD comes back the same and is kept.
        const bool bValid = !seq.empty() && ZunaU16ToUtf8(seq16) == seq;
        if (bValid && (!IsControl(seq16[0]) || (a_bKeepLineBreaks && seq16[0] == u'\n')))
        {
            out += seq;
            i += nLen;
            continue;
        }
        // A control character or a byte that starts no valid sequence: its bytes in hex.
        const size_t nBytes = bValid ? nLen : 1;
        // U+0085 is the valid pair C2 85 and becomes \xC2\x85. An invalid byte is escaped alone,
        // so the scan resumes at the very next one.
        for (size_t k = 0; k < nBytes; ++k)
            AppendHexByte(out, "\\x%02X", static_cast<unsigned char>(a_strText[i + k]));
        i += nBytes;
    }
    return out;
}

// Reads six bytes, the first being years since 1900: 124, 2, 29, 13, 5, 0 gives "2024-02-29
// 13:05:00". A zero month or day means no date.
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
            // Cannot go below zero, as the first pass took the maximum over these same cells.
            const size_t nPad = widths[i] - Width(row[i]);
            const bool bRight = i < a_rightAligned.size() && a_rightAligned[i];
            // A left-aligned last cell gets no padding, which keeps lines free of trailing spaces.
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
