// What the window keeps from one run to the next in the user's settings file (an INI file of
// the user's configuration folder): the images opened last, the folder each picker and the
// export were in last, the window's place and size, and the widths of the list's columns.
#pragma once

#include <QSettings>

#include <memory>

// The window's settings file; QSettings::setPath for the INI format moves it.
std::unique_ptr<QSettings> ZunaWindowSettings();

// How many images the recent list keeps.
inline constexpr int kRecentImageCount = 8;
