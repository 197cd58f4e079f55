// Whether a file found beside another may steer changes to it: the rollback journal beside an
// image says which bytes go back into the image, so anyone who can plant or change it could
// write into the image through the next command that opens it. One implementation per system
// (zuna_trust_posix.cpp, zuna_trust_win32.cpp).
#pragma once

#include "storage/zuna_file.h"

#include <string>

enum class ZunaTrust
{
    Trusted,
    SymbolicLink, // the name is a symbolic link (or another reparse point)
    NotRegular,   // not a regular file, or not the file the name shows
    Links,        // more than one name links to it
    OthersWrite,  // group or others may write to it beyond what they may write to the image
    Owner,        // another user owns it
    Unknown,      // the system could not tell
};

// a_companion is open (for reading) from a_strPath; a_file is the file it steers. Trusted when
// the companion is a regular file with one link, its name no symbolic link, no one may write
// to it who may not write to a_file, and it is owned by the user running the program or, for
// the superuser, by a_file's owner or the superuser. On file systems that show one owner for
// every file (FAT, exFAT, NTFS mounted on Linux) the owner test is that both files have the
// same owner; on Windows the owner is the current user or a_file's owner. a_strOwner: the
// companion's owner as the system names it (a number when it has no name).
ZunaTrust ZunaCheckCompanionTrust(const std::string& a_strPath, CZUNA_File& a_companion,
                                  CZUNA_File& a_file, std::string& a_strOwner);
