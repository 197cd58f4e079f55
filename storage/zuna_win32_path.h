// Windows only: a disk path as the wide-character file functions take it.
#pragma once

#include <string>

// "/" becomes "\"; a path whose full form is too long for the system's short paths becomes
// a "\\?\" path (or "\\?\UNC\" for a share), which the file functions take up to 32767
// characters long.
std::wstring ZunaWin32Path(std::u16string_view a_path);
std::wstring ZunaWin32Path(const std::string& a_strDiskPath);
