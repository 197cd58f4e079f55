// The folder that holds the running program: language files are looked for in its "lang"
// subfolder.
#pragma once

#include <string>

// Longest program path, in UTF-16 characters with its terminator, that is accepted.
constexpr size_t kProgramPathMax = 520;

// The folder of the program file (ZunaProgramPath) without its trailing separator. Fails when the
// program path cannot be read, is shorter than 4 characters or does not fit kProgramPathMax,
// or when the folder is shorter than 2 characters.
bool GetProgramFolder(std::u16string& a_strFolder);

// The folder part of a program path, by the same rules.
bool ProgramFolderOf(const std::u16string& a_strProgramPath, std::u16string& a_strFolder);
