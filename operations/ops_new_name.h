// Names a user gives to new or renamed entries of an image: stored in upper case, as the
// image's names are, and never a name of dots alone.
#pragma once

#include <cstddef>
#include <string>

// The longest name the engine writes, in bytes.
constexpr size_t kImageMaxNameBytes = 120;

// ASCII letters in upper case; the name rule lets no other letter through.
inline std::string ImageNameUpper(const char* a_pszName)
{
    std::string strName(a_pszName != nullptr ? a_pszName : "");
    for (char& c : strName)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return strName;
}

// "." and ".." name a directory itself and its parent in every listing, and a name of dots
// alone reads as one of them.
inline bool ImageNameOnlyDots(const std::string& a_strName)
{
    return a_strName.find_first_not_of('.') == std::string::npos;
}
