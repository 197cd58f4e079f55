#include "Common/iso/iso_names.h"

#include <cstdlib>

namespace
{
char AsciiLower(char a_c)
{
    return (a_c >= 'A' && a_c <= 'Z') ? static_cast<char>(a_c - 'A' + 'a') : a_c;
}

// Compares two parts padded with spaces to the same length: <0, 0 or >0.
int ComparePadded(std::string_view a_a, std::string_view a_b)
{
    const size_t uLen = a_a.size() > a_b.size() ? a_a.size() : a_b.size();
    for (size_t i = 0; i < uLen; ++i)
    {
        const auto ca = static_cast<unsigned char>(i < a_a.size() ? a_a[i] : ' ');
        const auto cb = static_cast<unsigned char>(i < a_b.size() ? a_b[i] : ' ');
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

struct IdParts
{
    std::string_view m_name;
    std::string_view m_ext;
    long m_lVersion = 0;
};

IdParts Split(std::string_view a_id)
{
    IdParts parts;
    const size_t uSemi = a_id.find(';');
    std::string_view base = a_id.substr(0, uSemi);
    if (uSemi != std::string_view::npos)
        parts.m_lVersion = std::strtol(std::string(a_id.substr(uSemi + 1)).c_str(), nullptr, 10);
    const size_t uDot = base.find('.');
    parts.m_name = base.substr(0, uDot);
    if (uDot != std::string_view::npos)
        parts.m_ext = base.substr(uDot + 1);
    return parts;
}
} // namespace

std::string_view IsoPlainName(std::string_view a_id)
{
    std::string_view plain = a_id.substr(0, a_id.find(';'));
    if (plain.size() > 1 && plain.back() == '.')
        plain.remove_suffix(1);
    return plain;
}

bool IsoSameName(std::string_view a_a, std::string_view a_b)
{
    return IsoHasPlainName(a_a, IsoPlainName(a_b));
}

bool IsoHasPlainName(std::string_view a_id, std::string_view a_plain)
{
    // The plain name begins the identifier: a first letter that differs settles it at once.
    if (!a_plain.empty() && (a_id.empty() || AsciiLower(a_id[0]) != AsciiLower(a_plain[0])))
        return false;
    const std::string_view a = IsoPlainName(a_id);
    const std::string_view b = a_plain;
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool IsoHasVersion(std::string_view a_id)
{
    return a_id.find(';') != std::string_view::npos;
}

std::string IsoVersionedName(std::string_view a_name)
{
    std::string str(a_name);
    if (str.find('.') == std::string::npos)
        str += '.';
    return str + ";1";
}

bool IsoIdentifierBefore(std::string_view a_a, std::string_view a_b)
{
    // "." and ".." are stored as the single bytes 0 and 1 and sort first by their bytes.
    const IdParts a = Split(a_a);
    const IdParts b = Split(a_b);
    if (const int n = ComparePadded(a.m_name, b.m_name); n != 0)
        return n < 0;
    if (const int n = ComparePadded(a.m_ext, b.m_ext); n != 0)
        return n < 0;
    return a.m_lVersion > b.m_lVersion;
}
