// Making names durable: a file's data is flushed by its own descriptor, but its creation,
// renaming or removal lasts only once the folder that holds it is flushed too.
#pragma once

#include <string>

// Flushes the folder that holds a_strPath ("." for a bare name). 0, or the system's failure
// code (zuna_fs.h: errno on POSIX).
int ZunaSyncFolderOf(const std::string& a_strPath);

// The system's text for a failure code, as UTF-16.
std::u16string ZunaErrnoText(int a_nErrno);
