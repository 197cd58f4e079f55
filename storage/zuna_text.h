// Conversions between the program's two text forms: 8-bit text (UTF-8, which stands in
// for the thread's ANSI code page) and UTF-16 (char16_t).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The UTF-8 sequence at a_text[a_i]: its length (> 0) with the code point in a_cp when it is
// valid; otherwise minus the bytes that stand for one replacement character (a complete
// sequence of a value UTF-8 may not hold, such as an overlong form or a surrogate, counts
// whole; any other fault counts one byte).
int ZunaUtf8SequenceAt(std::string_view a_text, size_t a_i, char32_t& a_cp);

// UTF-8 to UTF-16. Invalid or truncated sequences become U+FFFD; nothing is dropped silently.
std::u16string ZunaUtf8ToU16(std::string_view a_text);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string ZunaU16ToUtf8(std::u16string_view a_text);

// Length of a zero-terminated UTF-16 text (0 for null).
size_t ZunaU16Len(const char16_t* a_psz);

// ASCII-only lower casing of 8-bit names, the case folding used for names inside images.
char ZunaAsciiLower(char a_c);
std::string ZunaAsciiLowerCopy(std::string_view a_text);
