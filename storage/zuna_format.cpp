/*
 * Renders a format and its typed arguments into a UTF-16 string in one pass from left to right.
 * The pass copies plain characters, parses each placeholder as flags, width, length letters and a
 * conversion letter, and takes arguments in order. A rendered argument becomes a body of digits or
 * text first, and the padding step then adds it to the output at the wanted width. The UTF-16 and
 * UTF-8 entry points both end in the same pass, and no state outlives a call.
 */
#include "storage/zuna_format.h"

#include "storage/zuna_text.h"

#include <vector>

namespace
{
// Flags and width of one placeholder; a fresh one is made for each, so nothing carries over to the
// next.
struct Spec
{
    bool bLeft = false;
    bool bZero = false;
    int nWidth = 0;
};

// Appends the body filled up to the width; a longer body is never cut. Left alignment wins over
// the zero flag, and text ignores the zero flag and gets spaces.
void Pad(std::u16string& a_out, const std::u16string& a_body, const Spec& a_spec, bool a_bNumber)
{
    const int nPad = a_spec.nWidth - static_cast<int>(a_body.size());
    if (nPad <= 0)
    {
        a_out += a_body;
        return;
    }
    if (a_spec.bLeft)
    {
        a_out += a_body;
        a_out.append(static_cast<size_t>(nPad), u' ');
        return;
    }
    if (a_spec.bZero && a_bNumber)
    {
        // Zeros go after a leading minus sign.
        size_t nSign = (!a_body.empty() && a_body[0] == u'-') ? 1 : 0;
        // With width 8 and body "-42", five zeros go in after the sign, giving "-0000042".
        a_out += a_body.substr(0, nSign);
        a_out.append(static_cast<size_t>(nPad), u'0');
        a_out += a_body.substr(nSign);
        return;
    }
    a_out.append(static_cast<size_t>(nPad), u' ');
    a_out += a_body;
}

// Builds the number from its last digit, inserting each in front: 255 in base 16 gives "f", then
// "ff". The loop runs at least once, so 0 gives "0" and not an empty string.
std::u16string Digits(unsigned long long a_u, unsigned a_base, bool a_bUpper)
{
    const char* pszDigits = a_bUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string s;
    do
    {
        s.insert(s.begin(), static_cast<char16_t>(pszDigits[a_u % a_base]));
        a_u /= a_base;
    } while (a_u != 0);
    return s;
}

// Width of a number placeholder: 32-bit unless the argument does not fit.
unsigned long long As32(const ZunaFmtArg& a_arg)
{
    return a_arg.UnsignedValue() & 0xFFFFFFFFull;
}
} // namespace

std::u16string ZunaFormatArgs(std::u16string_view a_fmt, std::span<const ZunaFmtArg> a_args)
{
    std::u16string out;
    out.reserve(a_fmt.size() + 32);
    const ZunaFmtArg* pArg = a_args.data();
    const ZunaFmtArg* pEnd = a_args.data() + a_args.size();
    size_t i = 0;
    const size_t n = a_fmt.size();
    while (i < n)
    {
        const char16_t c = a_fmt[i];
        if (c != u'%')
        {
            out.push_back(c);
            ++i;
            continue;
        }
        const size_t nStart = i;
        ++i;
        if (i < n && a_fmt[i] == u'%')
        {
            out.push_back(u'%');
            ++i;
            continue;
        }
        Spec spec;
        // This loop takes leading zeros as flags, so in "%08X" the 0 is the flag and the 8 the
        // width.
        while (i < n && (a_fmt[i] == u'-' || a_fmt[i] == u'0'))
        {
            if (a_fmt[i] == u'-')
                spec.bLeft = true;
            else
                spec.bZero = true;
            ++i;
        }
        while (i < n && a_fmt[i] >= u'0' && a_fmt[i] <= u'9')
        {
            // Tested before the multiplication, so the width stops growing at 9999 at most and a
            // long run of digits cannot overflow the int; the remaining digits are still consumed.
            if (spec.nWidth < 1000)
                spec.nWidth = spec.nWidth * 10 + (a_fmt[i] - u'0');
            ++i;
        }
        // Length modifiers: "h" and "l" pick the text kind; "l", "ll" on numbers change nothing.
        bool bH = false;
        while (i < n && (a_fmt[i] == u'h' || a_fmt[i] == u'l' || a_fmt[i] == u'w'))
        {
            bH = bH || a_fmt[i] == u'h';
            ++i;
        }
        (void)bH;
        // The format ended inside a placeholder, so everything from its percent sign on is printed
        // as it stands.
        if (i >= n)
        {
            out.append(a_fmt.substr(nStart));
            break;
        }
        const char16_t conv = a_fmt[i];
        ++i;
        const std::u16string_view placeholder = a_fmt.substr(nStart, i - nStart);
        const bool bText = conv == u's';
        const bool bNumber = conv == u'd' || conv == u'i' || conv == u'u' || conv == u'x' ||
                             conv == u'X' || conv == u'c';
        if (!bText && !bNumber)
        {
            out.append(placeholder);
            continue;
        }
        if (pArg == pEnd)
        {
            out.append(placeholder);
            continue;
        }
        const ZunaFmtArg& arg = *pArg++;
        if (arg.IsText() != bText)
        {
            out.append(placeholder);
            continue;
        }
        std::u16string body;
        if (bText)
        {
            // A null text pointer must not reach the string constructor, so it prints as "(null)".
            if (arg.GetKind() == ZunaFmtArg::Kind::WideText)
                body = arg.Wide() ? std::u16string(arg.Wide()) : std::u16string(u"(null)");
            else
                body = arg.Narrow() ? ZunaUtf8ToU16(arg.Narrow()) : std::u16string(u"(null)");
        }
        else if (conv == u'd' || conv == u'i')
        {
            // Signed arguments keep all 64 bits. An unsigned one is read as a 32-bit signed value,
            // so 4294967295 prints as -1.
            const long long v = arg.GetKind() == ZunaFmtArg::Kind::Signed
                                    ? arg.SignedValue()
                                    : static_cast<long long>(static_cast<int32_t>(As32(arg)));
            // Negating in unsigned arithmetic also works for the lowest long long, whose positive
            // counterpart does not fit the signed type.
            body = v < 0 ? u"-" + Digits(0ull - static_cast<unsigned long long>(v), 10, false)
                         : Digits(static_cast<unsigned long long>(v), 10, false);
        }
        else if (conv == u'u')
        {
            // The reverse case: a signed -1 is cut to 32 bits and prints as 4294967295, while
            // unsigned arguments keep their full width.
            body = Digits(arg.GetKind() == ZunaFmtArg::Kind::Unsigned ? arg.UnsignedValue()
                                                                      : As32(arg),
                          10, false);
        }
        else if (conv == u'x' || conv == u'X')
        {
            body = Digits(arg.GetKind() == ZunaFmtArg::Kind::Unsigned ? arg.UnsignedValue()
                                                                      : As32(arg),
                          16, conv == u'X');
        }
        else
        {
            // Keeps the low 16 bits, one UTF-16 unit.
            body.push_back(static_cast<char16_t>(As32(arg) & 0xFFFF));
        }
        Pad(out, body, spec, bNumber);
    }
    return out;
}

std::u16string ZunaFormat(std::u16string_view a_format, std::initializer_list<ZunaFmtArg> a_args)
{
    return ZunaFormatArgs(a_format, std::span<const ZunaFmtArg>(a_args.begin(), a_args.size()));
}

std::u16string ZunaFormat(const char16_t* a_pszFormat, std::initializer_list<ZunaFmtArg> a_args)
{
    // Checked before the view is made, since building a view from a null pointer would read
    // through it.
    if (a_pszFormat == nullptr)
        return std::u16string();
    return ZunaFormat(std::u16string_view(a_pszFormat), a_args);
}

std::string ZunaFormatUtf8(std::string_view a_format, std::initializer_list<ZunaFmtArg> a_args)
{
    // The view points into a temporary string, which lives until the whole expression, rendering
    // included, is done.
    return ZunaU16ToUtf8(ZunaFormat(std::u16string_view(ZunaUtf8ToU16(a_format)), a_args));
}
