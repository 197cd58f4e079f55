#include "storage/zuna_text.h"

namespace
{
void AppendUtf16(std::u16string& a_out, char32_t a_cp)
{
    if (a_cp >= 0x10000)
    {
        a_cp -= 0x10000;
        a_out.push_back(static_cast<char16_t>(0xD800 + (a_cp >> 10)));
        a_out.push_back(static_cast<char16_t>(0xDC00 + (a_cp & 0x3FF)));
    }
    else
    {
        a_out.push_back(static_cast<char16_t>(a_cp));
    }
}

void AppendUtf8(std::string& a_out, char32_t a_cp)
{
    if (a_cp < 0x80)
    {
        a_out.push_back(static_cast<char>(a_cp));
    }
    else if (a_cp < 0x800)
    {
        a_out.push_back(static_cast<char>(0xC0 | (a_cp >> 6)));
        a_out.push_back(static_cast<char>(0x80 | (a_cp & 0x3F)));
    }
    else if (a_cp < 0x10000)
    {
        a_out.push_back(static_cast<char>(0xE0 | (a_cp >> 12)));
        a_out.push_back(static_cast<char>(0x80 | ((a_cp >> 6) & 0x3F)));
        a_out.push_back(static_cast<char>(0x80 | (a_cp & 0x3F)));
    }
    else
    {
        a_out.push_back(static_cast<char>(0xF0 | (a_cp >> 18)));
        a_out.push_back(static_cast<char>(0x80 | ((a_cp >> 12) & 0x3F)));
        a_out.push_back(static_cast<char>(0x80 | ((a_cp >> 6) & 0x3F)));
        a_out.push_back(static_cast<char>(0x80 | (a_cp & 0x3F)));
    }
}
} // namespace

int ZunaUtf8SequenceAt(std::string_view a_text, size_t a_i, char32_t& a_cp)
{
    const unsigned char c = static_cast<unsigned char>(a_text[a_i]);
    if (c < 0x80)
    {
        a_cp = c;
        return 1;
    }
    int nMore = 0;
    char32_t cpMin = 0;
    if ((c & 0xE0) == 0xC0)
    {
        nMore = 1;
        a_cp = c & 0x1F;
        cpMin = 0x80;
    }
    else if ((c & 0xF0) == 0xE0)
    {
        nMore = 2;
        a_cp = c & 0x0F;
        cpMin = 0x800;
    }
    else if ((c & 0xF8) == 0xF0)
    {
        nMore = 3;
        a_cp = c & 0x07;
        cpMin = 0x10000;
    }
    else
        return -1;
    for (int k = 1; k <= nMore; ++k)
    {
        const size_t j = a_i + static_cast<size_t>(k);
        if (j >= a_text.size() || (static_cast<unsigned char>(a_text[j]) & 0xC0) != 0x80)
            return -1;
        a_cp = (a_cp << 6) | (static_cast<unsigned char>(a_text[j]) & 0x3F);
    }
    if (a_cp < cpMin || a_cp > 0x10FFFF || (a_cp >= 0xD800 && a_cp <= 0xDFFF))
        return -(nMore + 1);
    return nMore + 1;
}

std::u16string ZunaUtf8ToU16(std::string_view a_text)
{
    std::u16string out;
    out.reserve(a_text.size());
    for (size_t i = 0; i < a_text.size();)
    {
        char32_t cp = 0;
        const int n = ZunaUtf8SequenceAt(a_text, i, cp);
        if (n > 0)
            AppendUtf16(out, cp);
        else
            out.push_back(0xFFFD);
        i += static_cast<size_t>(n > 0 ? n : -n);
    }
    return out;
}

std::string ZunaU16ToUtf8(std::u16string_view a_text)
{
    std::string out;
    out.reserve(a_text.size());
    for (size_t i = 0; i < a_text.size(); ++i)
    {
        char32_t cp = a_text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < a_text.size() && a_text[i + 1] >= 0xDC00 &&
            a_text[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (a_text[i + 1] - 0xDC00);
            ++i;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
        {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

size_t ZunaU16Len(const char16_t* a_psz)
{
    if (a_psz == nullptr)
        return 0;
    size_t n = 0;
    while (a_psz[n] != 0)
        ++n;
    return n;
}

char ZunaAsciiLower(char a_c)
{
    return (a_c >= 'A' && a_c <= 'Z') ? static_cast<char>(a_c - 'A' + 'a') : a_c;
}

std::string ZunaAsciiLowerCopy(std::string_view a_text)
{
    std::string out(a_text);
    for (char& c : out)
        c = ZunaAsciiLower(c);
    return out;
}
