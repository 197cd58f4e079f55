// The typed message formatter behind every message table.
//
// Formats come from the built-in tables or from language files written by anyone, so a
// format is treated as untrusted: arguments are passed with their kind, and a placeholder
// can only ever render an argument that was passed and is of its kind.
//
//   "%ls" "%hs" "%s"        a text argument (UTF-16 or 8-bit UTF-8; either kind is accepted)
//   "%d" "%i" "%u"          a number argument, signed / unsigned decimal
//   "%x" "%X" "%08X"        a number argument in hexadecimal; flags "-", "0" and a width
//   "%c"                    a number argument as one UTF-16 character
//   "%%"                    a percent sign
//
// A placeholder whose argument is missing or of the other kind (text vs number) is printed
// as it stands; the mismatched argument is consumed so later placeholders keep their order.
// Anything else after "%" ("%n", "%p", "%f", ...) is printed as it stands and consumes nothing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

class ZunaFmtArg
{
public:
    enum class Kind
    {
        WideText,
        NarrowText,
        Signed,
        Unsigned
    };

    ZunaFmtArg(const char16_t* a_psz) : m_kind(Kind::WideText), m_pWide(a_psz) {}
    ZunaFmtArg(const std::u16string& a_str) : m_kind(Kind::WideText), m_pWide(a_str.c_str()) {}
    ZunaFmtArg(const char* a_psz) : m_kind(Kind::NarrowText), m_pNarrow(a_psz) {}
    ZunaFmtArg(const std::string& a_str) : m_kind(Kind::NarrowText), m_pNarrow(a_str.c_str()) {}
    ZunaFmtArg(int a_n) : m_kind(Kind::Signed), m_nValue(a_n) {}
    ZunaFmtArg(long a_n) : m_kind(Kind::Signed), m_nValue(a_n) {}
    ZunaFmtArg(long long a_n) : m_kind(Kind::Signed), m_nValue(a_n) {}
    ZunaFmtArg(unsigned a_u) : m_kind(Kind::Unsigned), m_uValue(a_u) {}
    ZunaFmtArg(unsigned long a_u) : m_kind(Kind::Unsigned), m_uValue(a_u) {}
    ZunaFmtArg(unsigned long long a_u) : m_kind(Kind::Unsigned), m_uValue(a_u) {}

    Kind GetKind() const { return m_kind; }
    bool IsText() const { return m_kind == Kind::WideText || m_kind == Kind::NarrowText; }
    const char16_t* Wide() const { return m_pWide; }
    const char* Narrow() const { return m_pNarrow; }
    long long SignedValue() const
    {
        return m_kind == Kind::Signed ? m_nValue : static_cast<long long>(m_uValue);
    }
    unsigned long long UnsignedValue() const
    {
        return m_kind == Kind::Unsigned ? m_uValue : static_cast<unsigned long long>(m_nValue);
    }

private:
    Kind m_kind;
    const char16_t* m_pWide = nullptr;
    const char* m_pNarrow = nullptr;
    long long m_nValue = 0;
    unsigned long long m_uValue = 0;
};

// Renders a UTF-16 format (null renders as empty).
std::u16string ZunaFormat(const char16_t* a_pszFormat, std::initializer_list<ZunaFmtArg> a_args);
std::u16string ZunaFormat(std::u16string_view a_format, std::initializer_list<ZunaFmtArg> a_args);
// The same with the arguments in an array (for arguments kept to be rendered later).
std::u16string ZunaFormatArgs(std::u16string_view a_format, std::span<const ZunaFmtArg> a_args);

// Convenience for 8-bit formats (console messages); renders to UTF-8.
std::string ZunaFormatUtf8(std::string_view a_format, std::initializer_list<ZunaFmtArg> a_args);
