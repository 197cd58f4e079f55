#include "storage/zuna_disk_path.h"

#include "storage/zuna_text.h"

namespace
{
constexpr char16_t kRawByteBase = 0xDC00; // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

// Length of the valid UTF-8 sequence at a_text[i], or 0 when the byte there starts none.
size_t ValidSequenceAt(std::string_view a_text, size_t i, char32_t& a_cp)
{
    const unsigned char c = static_cast<unsigned char>(a_text[i]);
    if (c < 0x80)
    {
        a_cp = c;
        return 1;
    }
    size_t nMore;
    char32_t cpMin;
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
        return 0;
    if (i + nMore >= a_text.size())
        return 0;
    for (size_t k = 1; k <= nMore; ++k)
    {
        const unsigned char d = static_cast<unsigned char>(a_text[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        a_cp = (a_cp << 6) | (d & 0x3F);
    }
    if (a_cp < cpMin || a_cp > 0x10FFFF || (a_cp >= 0xD800 && a_cp <= 0xDFFF))
        return 0;
    return nMore + 1;
}
} // namespace

std::u16string ZunaDiskPathToU16(std::string_view a_path)
{
    std::u16string out;
    out.reserve(a_path.size());
    for (size_t i = 0; i < a_path.size();)
    {
        char32_t cp = 0;
        const size_t n = ValidSequenceAt(a_path, i, cp);
        if (n == 0)
        {
            out.push_back(
                static_cast<char16_t>(kRawByteBase + static_cast<unsigned char>(a_path[i])));
            ++i;
            continue;
        }
        out += ZunaUtf8ToU16(a_path.substr(i, n));
        i += n;
    }
    return out;
}

std::string ZunaU16ToDiskPath(std::u16string_view a_path)
{
    std::string out;
    out.reserve(a_path.size());
    size_t nFrom = 0;
    for (size_t i = 0; i <= a_path.size(); ++i)
    {
        // A low surrogate right after a high one is half of a pair, not a byte.
        const bool bRawByte = i < a_path.size() && a_path[i] >= kRawByteBase + 0x80 &&
                              a_path[i] <= kRawByteBase + 0xFF &&
                              !(i > 0 && a_path[i - 1] >= 0xD800 && a_path[i - 1] <= 0xDBFF);
        if (i < a_path.size() && !bRawByte)
            continue;
        out += ZunaU16ToUtf8(a_path.substr(nFrom, i - nFrom));
        if (i < a_path.size())
            out.push_back(static_cast<char>(a_path[i] - kRawByteBase));
        nFrom = i + 1;
    }
    return out;
}
