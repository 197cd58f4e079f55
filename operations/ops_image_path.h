// Image paths: how they are split, and how messages quote them.
#pragma once

#include <string>

// "/" separates folders in an image path, and so does a backslash, as Windows users type
// paths (PSP_GAME\SYSDIR): no name in an image can hold either.
inline bool IsImagePathSeparator(char a_c)
{
    return a_c == '/' || a_c == '\\';
}

// Splits "A/B/NAME" (or A\B\NAME) into the directory "A/B" and "NAME"; separators at the
// end are ignored, and a path without one is a name in the root ("").
inline void SplitImagePath(const std::string& a_strPath, std::string& a_strDir,
                           std::string& a_strName)
{
    std::string str = a_strPath;
    while (str.size() > 1 && IsImagePathSeparator(str.back()))
        str.pop_back();
    size_t nSlash = std::string::npos;
    for (size_t i = 0; i < str.size(); ++i)
        if (IsImagePathSeparator(str[i]))
            nSlash = i;
    if (nSlash == std::string::npos)
    {
        a_strDir.clear();
        a_strName = str;
        return;
    }
    a_strDir = str.substr(0, nSlash);
    a_strName = str.substr(nSlash + 1);
}

// An image path as messages quote it: the folder, "/" and the name ("PSP_GAME/SYSDIR/EBOOT.BIN",
// never "PSP_GAME/SYSDIREBOOT.BIN"); no "/" is added after a folder that ends in one, an empty
// folder, or before an empty name (the folder itself).
inline std::string ImagePathForMessage(const char* a_pszDirPath, const char* a_pszName)
{
    std::string str = a_pszDirPath != nullptr ? a_pszDirPath : "";
    const std::string strName = a_pszName != nullptr ? a_pszName : "";
    if (!str.empty() && str.back() != '/' && !strName.empty())
        str += '/';
    return str + strName;
}
