// An image path as messages quote it: the folder, "/" and the name ("PSP_GAME/SYSDIR/EBOOT.BIN",
// never "PSP_GAME/SYSDIREBOOT.BIN"); no "/" is added after a folder that ends in one, an empty
// folder, or before an empty name (the folder itself).
#pragma once

#include <string>

inline std::string ImagePathForMessage(const char* a_pszDirPath, const char* a_pszName)
{
    std::string str = a_pszDirPath != nullptr ? a_pszDirPath : "";
    const std::string strName = a_pszName != nullptr ? a_pszName : "";
    if (!str.empty() && str.back() != '/' && !strName.empty())
        str += '/';
    return str + strName;
}
