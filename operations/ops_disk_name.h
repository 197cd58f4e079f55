// The disk name an image name is exported under. Windows keeps names such as "CON", "AUX.BIN"
// or "com1.txt" for its devices, with any extension: a file of that name cannot be made there.
// Such a name is exported with a "_" in front, on every system, so that an exported tree
// copies to Windows as it stands.
#pragma once

#include <string>
#include <string_view>

// Whether the name is one Windows keeps for a device (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9), letter case aside, with or without an extension.
bool IsDeviceName(std::string_view a_name);

// The name itself, or "_" + the name for a device name.
std::string DiskNameFor(std::string_view a_name);
