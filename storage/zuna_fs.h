// The file system beyond one open file: what a path names, folders and their listings,
// creating, removing and replacing names, and the system's failure codes and their texts.
// One implementation per system (zuna_fs_posix.cpp, zuna_fs_win32.cpp), chosen by the build.
//
// Paths are disk paths as zuna_disk_path.h makes them (UTF-8 with raw bytes kept). On Windows
// both "/" and "\" separate folders, and paths too long for the system's short form are
// handed to it as "\\?\" paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Failure codes are the system's own: errno values on POSIX, GetLastError values on Windows.
extern const int kZunaErrNotFound;
extern const int kZunaErrIsFolder;
extern const int kZunaErrNotRegular; // a pipe, socket or device where a file was wanted
extern const int kZunaErrExists;
extern const int kZunaErrInUse; // another opener holds the file (lock or share mode)
extern const int kZunaErrBadHandle;
extern const int kZunaErrInvalid;
extern const int kZunaErrNoSpace;
extern const int kZunaErrIo;

// Whether a failure code says that the path names nothing (or its folder is missing).
bool ZunaErrorIsNotFound(int a_nCode);
// Whether a failure code says that another opener holds the file: its lock, its share mode,
// a locked range, or a program file being run (EBUSY, ETXTBSY; sharing and lock violations).
bool ZunaErrorIsInUse(int a_nCode);

// The code of the last failed system call of this thread.
int ZunaLastSystemError();
// The system's text for a failure code; a file held by another opener reads "The file is in
// use by another program.", kZunaErrNotRegular "Not a regular file." and, on Windows, whose
// text for it speaks of an unsupported operation, kZunaErrIsFolder "Is a folder.".
std::u16string ZunaSystemErrorText(int a_nCode);

// The language of the system's failure texts from now on: the user's (true) or English
// (false), for a program whose own texts are English while the user's language is another.
// Until it is called they come as the system gives them by default.
void ZunaSetSystemTextLanguage(bool a_bUserLanguage);

// Whether disk paths are Windows paths (drive letters, "\" preferred): for texts that show
// paths, such as usage examples.
bool ZunaWindowsPaths();

// Whether a_c separates folders in a disk path ("/"; on Windows "\" as well).
bool ZunaIsPathSeparator(char16_t a_c);
// Position of the last separator, npos when there is none.
size_t ZunaLastPathSeparator(std::u16string_view a_path);
size_t ZunaLastPathSeparator(std::string_view a_path);

enum class ZunaPathKind
{
    Missing,
    File,
    Folder,
    Other, // a pipe, socket, device, or with a_bOwnLink a symbolic link
};

struct ZunaPathInfo
{
    ZunaPathKind m_kind = ZunaPathKind::Missing;
    // Which file it is: device and inode, or volume serial number and file index.
    uint64_t m_uVolume = 0;
    uint64_t m_uIndex = 0;
    uint64_t m_uSize = 0; // bytes of a file

    bool SameFile(const ZunaPathInfo& a_other) const
    {
        return m_uVolume == a_other.m_uVolume && m_uIndex == a_other.m_uIndex;
    }
};

// What the path names; a_bOwnLink looks at a symbolic link itself rather than its target.
// 0, or the failure code (m_kind is Missing then).
int ZunaGetPathInfo(const std::string& a_strPath, ZunaPathInfo& a_info, bool a_bOwnLink = false);

// Each gives 0 or the failure code.
int ZunaMakeFolder(const std::string& a_strPath);    // kZunaErrExists when the name is taken
int ZunaCreateNewFile(const std::string& a_strPath); // empty; kZunaErrExists when taken
int ZunaRemoveFile(const std::string& a_strPath);
// Renames a_strFrom to a_strTo, replacing a file of that name.
int ZunaReplaceFile(const std::string& a_strFrom, const std::string& a_strTo);
// Renames a_strFrom to a_strTo only when nothing has that name (kZunaErrExists otherwise):
// one call where a check and a rename would take two.
int ZunaMoveFileNoReplace(const std::string& a_strFrom, const std::string& a_strTo);
// Makes the names in the folder of a_strPath durable where the system can ("." for a bare
// name); a system that cannot flush a folder counts as success.
int ZunaFlushFolderOf(const std::string& a_strPath);
// Pushes the data of the named files (written and closed by this program) to the disk, many
// at a time: on Linux one flush of each file system they lie on, elsewhere one per file. 0, or
// the failure code of the first flush that failed.
int ZunaFlushFiles(const std::vector<std::string>& a_paths);
// Whether a plain open of the file for reading and writing works, ignoring other openers'
// locks and share modes: 0, or the failure code (permissions, read-only file or volume).
int ZunaProbeWriteAccess(const std::u16string& a_strPath);

// The running process's number, for names no other process uses.
unsigned long ZunaProcessId();
// The path of the running program's file (/proc/self/exe, or the module's file name); false
// when it cannot be read.
bool ZunaProgramPath(std::u16string& a_strPath);

// The names in one folder, "." and ".." left out.
class CZunaFolderReader
{
public:
    CZunaFolderReader() = default;
    ~CZunaFolderReader();
    CZunaFolderReader(const CZunaFolderReader&) = delete;
    CZunaFolderReader& operator=(const CZunaFolderReader&) = delete;

    // Opens the folder: 0, or the failure code. a_info: which folder was opened.
    int Open(const std::string& a_strFolder, ZunaPathInfo& a_info);
    // The next name (as a disk path component): true with it, false at the end or on a
    // failure, when a_nError holds the code (0 at the end).
    bool Next(std::string& a_strName, int& a_nError);

private:
    void* m_pHandle = nullptr;
#ifdef _WIN32
    bool m_bPending = false; // the first name is already in m_strPending
    std::string m_strPending;
#endif
};
