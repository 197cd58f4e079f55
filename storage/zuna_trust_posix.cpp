// Trusting a file beside another on POSIX: the owner, the mode bits and the link count of
// the open descriptors.
#include "storage/zuna_trust.h"

#include "storage/zuna_fs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace
{
std::string UserName(uid_t a_uid)
{
    std::vector<char> buffer(16384);
    struct passwd pw;
    struct passwd* pResult = nullptr;
    if (::getpwuid_r(a_uid, &pw, buffer.data(), buffer.size(), &pResult) == 0 &&
        pResult != nullptr && pResult->pw_name != nullptr)
        return pResult->pw_name;
    return "uid " + std::to_string(a_uid);
}

// File systems without owners of their own: every file shows the owner the mount gives.
bool ShowsOneOwner(int a_fd)
{
#ifdef __linux__
    struct statfs st;
    if (::fstatfs(a_fd, &st) != 0)
        return false;
    switch (static_cast<unsigned long>(st.f_type))
    {
    case 0x4d44ul:     // FAT (msdos, vfat)
    case 0x2011BAB0ul: // exFAT
    case 0x5346544eul: // NTFS (ntfs, ntfs3)
    case 0x65735546ul: // FUSE (ntfs-3g, exfat-fuse; others show real owners and compare the same)
        return true;
    default:
        return false;
    }
#else
    (void)a_fd;
    return false;
#endif
}
} // namespace

ZunaTrust ZunaCheckCompanionTrust(const std::string& a_strPath, CZUNA_File& a_companion,
                                  CZUNA_File& a_file, std::string& a_strOwner)
{
    a_strOwner.clear();
    const int fdCompanion = static_cast<int>(a_companion.SystemHandle());
    const int fdFile = static_cast<int>(a_file.SystemHandle());
    struct stat stCompanion, stFile;
    if (fdCompanion < 0 || fdFile < 0 || ::fstat(fdCompanion, &stCompanion) != 0 ||
        ::fstat(fdFile, &stFile) != 0)
        return ZunaTrust::Unknown;
    a_strOwner = UserName(stCompanion.st_uid);
    ZunaPathInfo link;
    if (ZunaGetPathInfo(a_strPath, link, true) != 0)
        return ZunaTrust::Unknown;
    if (link.m_kind == ZunaPathKind::Other)
        return ZunaTrust::SymbolicLink;
    // The name must still show the file that was opened.
    if (!S_ISREG(stCompanion.st_mode) || link.m_kind != ZunaPathKind::File ||
        link.m_uVolume != static_cast<uint64_t>(stCompanion.st_dev) ||
        link.m_uIndex != static_cast<uint64_t>(stCompanion.st_ino))
        return ZunaTrust::NotRegular;
    if (stCompanion.st_nlink != 1)
        return ZunaTrust::Links;
    const bool bGroupWrite = (stCompanion.st_mode & S_IWGRP) != 0;
    const bool bOtherWrite = (stCompanion.st_mode & S_IWOTH) != 0;
    if ((bOtherWrite && (stFile.st_mode & S_IWOTH) == 0) ||
        (bGroupWrite && ((stFile.st_mode & (S_IWGRP | S_IWOTH)) == 0 ||
                         ((stFile.st_mode & S_IWOTH) == 0 && stFile.st_gid != stCompanion.st_gid))))
        return ZunaTrust::OthersWrite;
    if (ShowsOneOwner(fdCompanion))
        return stCompanion.st_uid == stFile.st_uid ? ZunaTrust::Trusted : ZunaTrust::Owner;
    const uid_t uMe = ::geteuid();
    if (stCompanion.st_uid == uMe)
        return ZunaTrust::Trusted;
    if (uMe == 0 && stCompanion.st_uid == stFile.st_uid)
        return ZunaTrust::Trusted;
    return ZunaTrust::Owner;
}
