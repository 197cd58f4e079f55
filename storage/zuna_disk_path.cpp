/*
 * Converts disk paths between bytes and UTF-16 so that bytes outside valid UTF-8 survive the round
 * trip. Each direction singles out the exceptional units and leaves the rest to the text helpers:
 * a stray byte 0xFF becomes U+DCFF, and U+DCFF becomes 0xFF again.
 */
#include "storage/zuna_disk_path.h"

#include "storage/zuna_text.h"

namespace
{
constexpr char16_t kRawByteBase = 0xDC00; // U+DC80..U+DCFF stand for the bytes 0x80..0xFF
} // namespace

std::u16string ZunaDiskPathToU16(std::string_view a_path)
{
    std::u16string out;
    out.reserve(a_path.size());
    for (size_t i = 0; i < a_path.size();)
    {
        char32_t cp = 0;
        const int n = ZunaUtf8SequenceAt(a_path, i, cp);
        if (n <= 0)
        {
            out.push_back(
                static_cast<char16_t>(kRawByteBase + static_cast<unsigned char>(a_path[i])));
            ++i;
            continue;
        }
        out += ZunaUtf8ToU16(a_path.substr(i, static_cast<size_t>(n)));
        i += static_cast<size_t>(n);
    }
    return out;
}

std::string ZunaU16ToDiskPath(std::u16string_view a_path)
{
    std::string out;
    out.reserve(a_path.size());
    size_t nFrom = 0;
    // Runs one step past the end, so that the last ordinary stretch is converted by the same code
    // as those that stop at a raw byte.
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
