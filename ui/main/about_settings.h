// What the about box names besides the program: its licence, the library it is built on and
// its credits. These are the project's own settings; every address here must exist.
#pragma once

// The licence the program is published under, and where its text is read.
inline constexpr char16_t kAboutLicence[] = u"GPL-3.0-or-later";
inline constexpr char16_t kAboutLicenceAddress[] = u"https://www.gnu.org/licenses/gpl-3.0.html";
// Sources of the library the program is built on (Qt).
inline constexpr char16_t kAboutLibraryRepository[] = u"https://code.qt.io/cgit/qt/qtbase.git";
// The credits under "Programmed by": the people who wrote the program, as a group.
inline constexpr char16_t kAboutCredits[] = u"ZUNA_UMD contributors";
