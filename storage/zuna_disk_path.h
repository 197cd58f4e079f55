// Disk paths and names, which POSIX keeps as bytes that need not be UTF-8, in UTF-16. Valid
// UTF-8 converts as ZunaUtf8ToU16 does; every other byte becomes the lone surrogate
// U+DC80 + (byte - 0x80) and turns back into that byte, so a name that is not UTF-8 reaches
// the disk unchanged and two such names never become one.
#pragma once

#include <string>
#include <string_view>

std::u16string ZunaDiskPathToU16(std::string_view a_path);
std::string ZunaU16ToDiskPath(std::u16string_view a_path);
