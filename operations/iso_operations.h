// CIsoOperations: the object both front ends hold to work on one image. It turns "/" image
// paths into directory records, enforces the name rule for everything it creates, runs whole
// operations (import, listing, export, writing at an offset) and leaves, after each failure,
// one readable text in m_strError: its own message, a separator line and the engine's detail.
//
// Every operation returns nonzero on success and 0 on failure. Operations that can write into
// the image take an ImageModified flag owned by the caller: set to 0 when the operation starts
// and to 1 once data or a new directory has been handed to the engine.
//
// Each writing operation is all or nothing: it runs as one transaction of the engine, whose
// journal keeps the old content of every block it overwrites (iso_write_scope.cpp). A success
// has been flushed to the disk; a failure puts the image back as it was and sets the flag back
// to 0. The flag stays 1 only when even that failed (the journal is then rolled back by the
// next open of the image).
#pragma once

#include "operations/iso_game_info.h"
#include "operations/iso_recover.h"
#include "storage/zuna_format.h"
#include "storage/zuna_str.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class CCrc32;
class CZUNA_IFile;
class CZUNA_ISO_Interface;
class IsoEngineAccess;
struct IsoDirRecord;
struct IsoFindHandle;
struct ExportRun;
struct FilePackHead;
struct ImportFolderChain;

// The largest block number, byte count and byte offset an operation takes: the engine handles
// signed 32-bit values.
constexpr int64_t kIsoMaxValue = 0x7FFFFFFF;

// Kinds of image OpenImage takes.
constexpr int32_t kIsoKindGeneric = 1; // a generic CD image
constexpr int32_t kIsoKindUmd = 2;     // a UMD game image

// The kinds of compressed image file (CSO version 1, CSO version 2, ZSO); None for a file that
// holds the image's sectors as they are.
enum class IsoContainer
{
    None,
    Cso1,
    Cso2,
    Zso,
};

// What the open image is.
struct IsoImageInfo
{
    int32_t m_nKind = 0;       // kIsoKindGeneric or kIsoKindUmd
    int32_t m_nMode = 0;       // 0 plain 2048-byte sectors, 1 raw mode 1, 2 raw mode 2 form 1
    int32_t m_nSectorSize = 0; // bytes of one sector in the image file
    int64_t m_nSectors = 0;    // whole sectors in the image file; -1 when its size is unknown
    std::string m_strVolumeId; // volume identifier without trailing blanks
    bool m_bWritable = false;  // opened for writing
    // A compressed image file: its kind, the bytes of image per compressed block, and the
    // sizes of the image it holds and of the file itself. Plain files: kind None, sizes 0.
    IsoContainer m_container = IsoContainer::None;
    uint32_t m_uContainerBlock = 0;
    int64_t m_nImageBytes = 0;
    int64_t m_nFileBytes = 0;
};

// What CompressImage writes: the kind of container (Cso1 or Zso), the bytes of image per
// block and the compression level (kIsoMinLevel fastest to kIsoMaxLevel smallest).
constexpr int32_t kIsoMinLevel = 1;
constexpr int32_t kIsoMaxLevel = 12;
constexpr int32_t kIsoDefaultLevel = 6;
constexpr int64_t kIsoDefaultContainerBlock = 2048;
constexpr int64_t kIsoMaxContainerBlock = 262144;
struct IsoCompressSettings
{
    IsoContainer m_format = IsoContainer::Cso1;
    int64_t m_nBlockSize = kIsoDefaultContainerBlock;
    int64_t m_nLevel = kIsoDefaultLevel;
};

// The outcome of checking every block of a compressed image.
struct IsoBlockReport
{
    int64_t m_nBlocks = 0;        // blocks in the container
    int64_t m_nDamaged = 0;       // blocks that do not decompress to exactly their size
    std::vector<int64_t> m_first; // the first damaged blocks, in order
};

// The block map of the open image: its size and its free space.
struct IsoSpaceStats
{
    uint32_t m_uTotalBlocks = 0; // blocks of the volume
    uint32_t m_uFreeBlocks = 0;  // free blocks in all
    uint32_t m_uFreeRuns = 0;    // runs of free blocks
    uint32_t m_uLargestFree = 0; // blocks of the largest free run
};

// Compacting an image (CompactImage): with m_bMove, files that lie after free runs move down
// into them before the cut; with m_bDryRun nothing is written, the report says what would be.
struct IsoCompactOptions
{
    bool m_bMove = false;
    bool m_bDryRun = false;
};

// One file that moves: its path in the image ("/PSP_GAME/USRDIR/DATA.BIN"), its first block
// before and after, and its blocks.
struct IsoCompactMove
{
    std::string m_strPath;
    uint32_t m_uOldLba = 0;
    uint32_t m_uNewLba = 0;
    uint32_t m_uBlocks = 0;
};

// What compacting finds (and, unless a dry run, did). Sizes are in sectors of the image file
// (m_nSectorSize bytes each): the image now, after a cut to its last used block, and after
// moving files down and then cutting.
struct IsoCompactReport
{
    int32_t m_nSectorSize = 0;
    int64_t m_nSectorsNow = 0;
    int64_t m_nSectorsCut = 0;
    int64_t m_nSectorsMoved = 0;
    std::vector<IsoCompactMove> m_moves; // what a compact with m_bMove moves, lowest first
    bool m_bMoved = false;               // the files were moved
    bool m_bWritten = false;             // the image was changed
};

// What is wrong with one raw sector, the first fault found.
enum class IsoSectorFault
{
    None,
    Unreadable,
    Sync,    // sync pattern
    Address, // header address differs from the sector number
    Mode,    // mode byte differs from the image's mode
    Edc,
    Ecc // P or Q parity
};

struct IsoSectorDamage
{
    int64_t m_nSector;
    IsoSectorFault m_fault;
};

// The outcome of checking the frames of an image's sectors.
struct IsoVerifyReport
{
    int64_t m_nSectors = 0;               // sectors in the image file
    int64_t m_nDamaged = 0;               // sectors with a fault
    std::vector<IsoSectorDamage> m_first; // the first damaged sectors, in sector order
};

// What stopped the last MakePatch or ApplyPatch (None after a success). Front ends explain a
// failure by its kind and never by reading its text.
enum class IsoPatchFailure
{
    None,
    ImageNotOpen,    // an image (for MakePatch either one) is not open
    NotSameGame,     // MakePatch: images of different kinds or games; ApplyPatch: the patch
                     // is for another image
    PatchDamaged,    // ApplyPatch: the file is no patch, or a damaged or unknown one
    BaseFileChanged, // ApplyPatch: a file the patch replaces is not the base's version
    Refused,         // ApplyPatch: a file or folder the image cannot take (its name, size, or
                     // a folder or file of that name); MakePatch: a folder where the base
                     // has a file
    Other,           // reading an image or the patch, writing the patch or the image, Cancel
};

// One directory entry as handed to callers.
struct IsoEntryInfo
{
    char m_szName[260];  // identifier bytes as stored (or the name asked for), zero-terminated
    uint32_t m_uDataLen; // data length in bytes
    uint32_t m_uLba;     // first block of the extent
    int32_t m_bDir;      // 1 for a directory
    uint8_t m_Date[7];   // recording date and time of the record
};

// IsoFindHandle: one open directory listing, owned by the CIsoOperations object until
// CloseFind; front ends hold it by pointer only. IsoDirRecord: a directory record of the image
// as the operations layer passes it between its own calls. Both are defined beside the engine
// object (iso_engine_access.h), for the operations layer's own files.

// What the last OpenImage found beside the image.
enum class IsoOpenJournal
{
    None,
    RolledBack, // the rollback journal of an interrupted change: the change was undone
    Untrusted,  // a journal that may have been planted or changed by someone else: it was
                // neither applied nor deleted, and the image opened for reading only
};

class CIsoOperations
{
public:
    CIsoOperations();
    ~CIsoOperations();
    CIsoOperations(const CIsoOperations&) = delete;
    CIsoOperations& operator=(const CIsoOperations&) = delete;

    // --- the image as a whole (iso_operations.cpp, iso_image.cpp) ---------------------
    // Replaces the engine object with a new one of the kind (kIsoKind...) and opens the
    // image. A failed open leaves the new engine object attached but not open. An image that
    // cannot be written (read-only file, or locked by another program) opens for reading.
    int32_t OpenImage(const char16_t* a_pszPath, int32_t a_bWritable, int32_t a_nKind);
    bool IsImageOpen() const;
    // Open, and opened for writing.
    bool IsImageWritable() const;
    // Closes the image and releases the engine object; harmless without one. False when the
    // system reports the close as failed (m_strError says why). Every change an operation
    // reported as done is on the disk before that: m_bCloseLostNothing then tells front ends
    // to show the failure as a warning, the command itself having succeeded.
    bool CloseImage();
    bool m_bCloseLostNothing = false;
    // Hands everything written so far to the disk; false without an open image or when the
    // system reports a failure.
    bool FlushImage();
    // Takes the open image of a_from (its engine object) in place of this object's own, which
    // is closed first; a_from is left without an image. False when a_from has no open image
    // (nothing changes then).
    bool TakeImageFrom(CIsoOperations& a_from);
    // Blocks of 2048 bytes the files under a disk path take: a file, or a folder with one
    // block for each folder and everything below it. What an import of the path moves.
    static uint64_t DiskTreeBlocks(const char16_t* a_pszDiskPath);
    // Blocks the named entries of an image directory take, folders with everything below them:
    // what an export of them moves. Leaves m_strError empty.
    uint64_t ImageTreeBlocks(const char* a_pszDirPath, const std::vector<std::string>& a_names);
    // False without an open image.
    bool GetImageInfo(IsoImageInfo& a_info) const;
    // False without an open image or block map; the volume's size is filled in all the same.
    bool GetSpaceStats(IsoSpaceStats& a_stats) const;
    // The most blocks ExpandImage can add: block numbers are signed 32-bit. 0 without an
    // open image.
    uint32_t ExpandLimit() const;
    // Grows the image by free blocks, as one writing operation (all or nothing; the flag as
    // for every writing operation). After a failure m_strError holds the engine's own account
    // (empty without an open image).
    int32_t ExpandImage(int32_t a_nBlocks, int32_t* a_pImageModified = nullptr);
    // Compacts the open image (iso_compact.cpp): cuts it after its last used block and, with
    // m_bMove, first moves every file that can go down into the free runs before it, lowest
    // first, and rewrites its record. A game that reads a file by its block number breaks when
    // the file moves: files move only when asked. One writing operation (all or nothing; the
    // cut is its commit). A dry run only fills the report, also on an image opened for
    // reading. a_report tells the sizes and the moves either way.
    int32_t CompactImage(const IsoCompactOptions& a_options, IsoCompactReport& a_report,
                         int32_t* a_pImageModified = nullptr);
    // Checks the frame of every sector (sync, header, EDC, P/Q parity; plain sectors only for
    // being readable), keeping the first a_nKeep damaged ones. The check's reads count in a
    // CIsoProgress (iso_progress.h). 0 without an open image.
    int32_t VerifySectors(IsoVerifyReport& a_report, size_t a_nKeep);
    // --- compressed images (iso_compress.cpp) -------------------------------------------
    // The container kind a user names: "cso" (CSO version 1) or "zso", in any case. False
    // (m_strError says why) for any other name.
    bool ParseContainerName(const char* a_pszName, IsoContainer& a_format);
    // Whether CompressImage accepts the settings: a kind it writes, a block size that is a
    // power of two from 2048 to kIsoMaxContainerBlock, a level from kIsoMinLevel to kIsoMaxLevel.
    // False with the reason in m_strError.
    bool CheckCompressSettings(const IsoCompressSettings& a_settings);
    // Writes the open image (plain or compressed) as a new compressed image to the disk file
    // a_pszOut, compressing on every core. Images of raw 2352-byte sectors are refused, and so
    // is an output that is the image file itself. OUT is written under a temporary name beside
    // it, flushed and only then renamed into place: a failure or a cancel request (CIsoProgress
    // or the user stopping the program) leaves no new file and an existing OUT as it was. The
    // image is only read. The progress counts the image's 2048-byte blocks as they are read.
    int32_t CompressImage(const char16_t* a_pszOut, const IsoCompressSettings& a_settings);
    // Writes the plain image a compressed image holds to a_pszOut, decompressing on every
    // core, all or nothing as CompressImage. A plain image is refused (nothing to decompress).
    int32_t DecompressImage(const char16_t* a_pszOut);
    // Decompresses every block of the open compressed image, checking that each gives exactly
    // its size (the index was checked when the image was opened), and keeps the first
    // a_nKeep damaged ones. Counts in a CIsoProgress as CompressImage does. 0 without an open
    // compressed image or when the file cannot be read (m_strError says why).
    int32_t VerifyContainerBlocks(IsoBlockReport& a_report, size_t a_nKeep);

    // Gives the open image's engine object the engine texts of m_pEngineMsgOverride (the
    // caller makes sure no operation runs meanwhile).
    void SyncEngineMessageOverride();

    // --- the rollback journal beside a closed image (iso_recover.cpp, iso_recover.h) ------
    // Reads what the journal beside the image holds; nothing is changed. 0 (m_strError says
    // why) when the image or the journal cannot be read.
    int32_t InspectJournal(const char16_t* a_pszImage, IsoJournalReport& a_report);
    // Rolls the journal back into the image (an unfinished change) or removes it (a change
    // that finished or never wrote), whoever owns it: the user has seen what it holds. A
    // damaged journal or one of another image is refused.
    int32_t RollBackJournal(const char16_t* a_pszImage);
    // Deletes the journal, whatever it holds.
    int32_t DiscardJournal(const char16_t* a_pszImage);
    // The engine's text for a message number, in the current language, without an image open.
    const char16_t* GetEngineText(uint32_t a_nMessage) const;

    // --- errors, paths, names -----------------------------------------------------------

    // m_strError = the format applied to the arguments; with an engine attached, followed by
    // the separator line and the engine's pending text, which is then cleared.
    void SetError(const char16_t* a_pszFormat, std::initializer_list<ZunaFmtArg> a_args = {});

    // Walks an image path ("", "/", "PSP_GAME/SYSDIR", "/a//b/") from the root.
    int32_t FindDir(const char* a_pszPath, IsoDirRecord& a_OutDirEnt);
    // Whether the image path names a directory: FindDir for callers that need no record.
    bool DirExists(const char* a_pszPath);
    // Only ASCII letters, digits, "." and "_" (the empty name passes).
    static int32_t IsValidName(const char* a_pszName);

    // --- import (disk paths are UTF-16, image paths and names 8-bit) -----------------
    int32_t CreateDir(int32_t* a_pImageModified, const char* a_pszDirPath, const char* a_pszName);
    // Makes the new, empty folder a_pszName in the image directory a_pszDirPath, as one writing
    // operation. The name follows the name rule ("." and ".." are no names) and is stored in
    // upper case, as the image's names are. A name the directory holds already, in any case,
    // is refused, unless a_bKeepExisting, where an existing folder of that name is kept and
    // counts as success. a_pStrMade, when given, receives the name as stored.
    int32_t NewFolder(int32_t* a_pImageModified, const char* a_pszDirPath, const char* a_pszName,
                      bool a_bKeepExisting = false, std::string* a_pStrMade = nullptr);
    int32_t Import(int32_t* a_pImageModified, const char16_t* a_pszDiskPath,
                   const char* a_pszDirPath);
    // --- removing and renaming (iso_remove.cpp) -------------------------------------------
    // Removes the file or folder at the image path ("PSP_GAME/USRDIR/A.BIN") as one writing
    // operation; the blocks it held become free. A folder that is not empty is removed with
    // everything in it only with a_bWithContents, and refused without. The root, "." and
    // ".." are refused.
    int32_t Remove(int32_t* a_pImageModified, const char* a_pszPath, bool a_bWithContents);
    // Gives the file or folder at the image path the name a_pszNewName, as one writing
    // operation: the name rule of its kind, stored in upper case (a_pStrMade, when given,
    // receives it), a name another entry of the folder holds refused. A file whose name
    // carries a version (";1") keeps one.
    int32_t Rename(int32_t* a_pImageModified, const char* a_pszPath, const char* a_pszNewName,
                   std::string* a_pStrMade = nullptr);
    // Several disk files and folders as one change: every path is checked (it exists, is a
    // file or folder, its name passes the name rule, the directory exists) before the first
    // write, and a failure of any undoes all of them. a_pnFailed: the index of the path that
    // failed (-1 when none did).
    int32_t ImportPaths(int32_t* a_pImageModified, const std::vector<std::u16string>& a_paths,
                        const char* a_pszDirPath, int32_t* a_pnFailed = nullptr);
    int32_t ImportFolderContents(int32_t* a_pImageModified, const char* a_pszDirPath,
                                 const char16_t* a_pszFolder);
    int32_t ImportFile(int32_t* a_pImageModified, const char* a_pszDirPath, const char* a_pszName,
                       const char16_t* a_pszDiskFile);
    // The common write step: a_pszDisplayPath is used only in messages; the stream is read from
    // its current position; a_pDate is 7 bytes or null for the current local time.
    int32_t WriteFileToImage(int32_t* a_pImageModified, const char16_t* a_pszDisplayPath,
                             CZUNA_IFile* a_pSource, const char* a_pszName,
                             const char* a_pszDirPath, int32_t a_nOffset, int32_t a_bAllowCreate,
                             const uint8_t* a_pDate);

    // --- lookup and listing -----------------------------------------------------------
    // The named entry of a directory, or with an empty name the directory itself.
    int32_t LocateEntry(IsoDirRecord& a_OutDirEnt, const char* a_pszDirPath, const char* a_pszName);
    int32_t GetEntryInfo(IsoEntryInfo& a_OutInfo, const char* a_pszDirPath, const char* a_pszName);
    IsoFindHandle* FindFirstEntry(const char* a_pszDirPath);
    // The listing of a folder a listing returned (a_dir.m_bDir set), without looking its path
    // up again: what a walk over the tree uses.
    IsoFindHandle* FindFirstEntryAt(const IsoEntryInfo& a_dir);
    // Nonzero while an entry was returned; at the end m_strError reads "OK" (and separator).
    int32_t FindNextEntry(IsoFindHandle* a_pHandle, IsoEntryInfo& a_OutInfo);
    void CloseFind(IsoFindHandle* a_pHandle);

    // --- export and writing at an offset ----------------------------------------------
    // Copies one file out of the image. The disk file is replaced only once the copy is
    // complete; a failed export leaves an existing disk file as it was.
    int32_t ExportFile(const char16_t* a_pszDiskPath, const char* a_pszDirPath,
                       const char* a_pszName);
    // Copies a directory tree out of the image, depth first, into the disk folder.
    int32_t ExportDir(const char16_t* a_pszDiskFolder, const char* a_pszDirPath);
    // The note for an image entry exported under another disk name (DiskNameFor), as m_notes
    // holds them; a_strShown is the entry's image path.
    std::u16string DiskNameNote(const std::string& a_strShown,
                                const std::string& a_strDiskName) const;
    int32_t WriteAtOffset(int32_t* a_pImageModified, const char* a_pszDirPath,
                          const char* a_pszName, int32_t a_nOffset, const char16_t* a_pszDiskFile);

    // --- file-pack patches (patch_make.cpp, patch_apply.cpp) -----------------------------
    // Writes, at the stream's current position, a patch holding every file of this (the
    // modified) image that is new or differs from the base image's file of that path.
    int32_t MakePatch(CIsoOperations* a_pBase, CZUNA_IFile* a_pPatch, int32_t a_bCheckBaseCrc);
    // Checks the patch (held from offset 0) against this image, then writes its files.
    int32_t ApplyPatch(CZUNA_IFile* a_pPatch, int32_t* a_pImageModified);
    // What stopped the last MakePatch or ApplyPatch.
    IsoPatchFailure m_patchFailure = IsoPatchFailure::None;
    // One directory of the walk: subdirectories first, then the blocks of its own files.
    // With a_bNewInBase the base image lacks the directory: every file in it is new.
    int32_t ComparePatchDir(CIsoOperations& a_base, CZUNA_IFile* a_pPatch, const char* a_pszDirPath,
                            int32_t a_bCheckBaseCrc, FilePackHead& a_head,
                            bool a_bNewInBase = false);
    // The folders of this image below a_pszDirPath that the base image lacks, parents first,
    // appended to a_folders as "/A/B". 0 (m_strError says why) when the base has a file where
    // this image has a folder, or a folder's path or name cannot go into a patch.
    int32_t CollectNewPatchFolders(CIsoOperations& a_base, const std::string& a_strDirPath,
                                   bool a_bNewInBase, std::vector<std::string>& a_folders);
    // One block: header, then the file's data. a_crc has been fed a_uBaseDone base bytes.
    int32_t WritePatchBlock(CIsoOperations& a_base, CZUNA_IFile* a_pPatch, const char* a_pszDirPath,
                            int32_t a_bCheckBaseCrc, const IsoDirRecord& a_ModDirEnt,
                            const IsoDirRecord* a_pBaseDirEnt, uint32_t a_uBaseRemaining,
                            uint32_t a_uBaseDone, CCrc32& a_crc, const IsoEntryInfo& a_info);
    // --- end of file-pack patches ------------------------------------------------------

    // --- the game's identity (iso_game_info.cpp, iso_game_info.h) ------------------------
    // What the image says about its game. A missing or damaged table is no failure: the
    // fields stay empty and m_strSfoProblem says what is wrong. 0 only without an open image.
    // The picture is read only with a_bWithIcon.
    int32_t ReadGameInfo(IsoGameInfo& a_info, bool a_bWithIcon = false);
    // Every key of PSP_GAME/PARAM.SFO in table order; 0 (m_strError says why) when the image
    // has none or it is damaged.
    int32_t ReadSfo(std::vector<IsoSfoValue>& a_values);
    // Changes values of PSP_GAME/PARAM.SFO as one writing operation: every setting is checked
    // (the key exists, the value suits its format) before anything is written. Values that fit
    // their key's room are written in place; otherwise the table is laid out anew with more
    // room and the file grows through the normal write path.
    int32_t SetSfoValues(int32_t* a_pImageModified, const IsoSfoSettings& a_settings);
    // Reads at most a_uMaxBytes of a file of the image into a_data; a_pnFullSize, when given,
    // receives the file's whole length. 0 (m_strError says why) when it cannot be read.
    int32_t ReadImageFile(const char* a_pszDirPath, const char* a_pszName, uint32_t a_uMaxBytes,
                          std::vector<uint8_t>& a_data, uint32_t* a_pnFullSize = nullptr);

    // The operations message text for a number, in the current language.
    const char16_t* GetMessageText(uint32_t a_nMessage) const;
    // SetError with message a_nMessage of the table.
    void SetMessageError(uint32_t a_nMessage, std::initializer_list<ZunaFmtArg> a_args = {});
    // SetMessageError with the reason on a line of its own after the message (none when
    // a_strReason is empty), before the engine's text.
    void SetMessageErrorBecause(uint32_t a_nMessage, std::initializer_list<ZunaFmtArg> a_args,
                                const std::u16string& a_strReason);
    // Why a disk file or folder could not be opened, made or read, for a failure code of the
    // system: another program holding it, a folder or no regular file where a file was wanted
    // in this layer's texts (the language's), else the system's text.
    std::u16string ReasonText(int a_nCode) const;
    // Whether an image name can become a single disk file or folder name.
    static bool IsSafeDiskName(const char* a_pszName);

    // Why the image, asked for with write access, was opened for reading only; empty when it
    // is writable. Writing operations refuse such an image with this reason.
    std::u16string m_strReadOnlyReason;
    // What the last OpenImage found beside the image, and the sentence every front end shows
    // for it (empty for None): that an interrupted change was undone, or why the image opened
    // for reading only and how to go on ("zuna-iso recover").
    IsoOpenJournal m_openJournal = IsoOpenJournal::None;
    std::u16string m_strOpenNotice;
    // What the last folder export has to tell beside its success: the names it exported under
    // another name (DiskNameFor), one sentence each.
    std::vector<std::u16string> m_notes;
    std::vector<IsoFindHandle*> m_findHandles;
    CZUNA_StringW m_strError;
    const char16_t* const* m_pMsgTable;
    uint32_t m_nMsgCount;
    const char16_t* const* m_pMsgOverride = nullptr;
    uint32_t m_nMsgOverrideCount = 0;
    const char16_t* const* m_pEngineMsgOverride = nullptr;
    uint32_t m_nEngineMsgOverrideCount = 0;
    // Journal the writes of images opened from now on (off: faster, but a failure or a crash
    // can leave an image half written).
    int32_t m_bUseJournal = 1;

private:
    friend class IsoEngineAccess;

    CZUNA_ISO_Interface* m_pEngine = nullptr; // owned; null until the first OpenImage
    // Appends the separator and the engine's pending text to m_strError (with an engine).
    void AppendEngineError();
    // Runs a writing operation as one transaction (only the outermost of nested ones).
    int32_t RunWrite(int32_t* a_pImageModified, const std::function<int32_t(int32_t*)>& a_body);
    int32_t CreateDirStep(int32_t* a_pImageModified, const char* a_pszDirPath,
                          const char* a_pszName);
    int32_t NewFolderStep(int32_t* a_pImageModified, const char* a_pszDirPath,
                          const std::string& a_strName, bool a_bKeepExisting);
    int32_t ImportStep(int32_t* a_pImageModified, const char16_t* a_pszDiskPath,
                       const char* a_pszDirPath);
    int32_t RemoveStep(int32_t* a_pImageModified, const char* a_pszPath, bool a_bWithContents);
    int32_t RenameStep(int32_t* a_pImageModified, const char* a_pszPath,
                       const std::string& a_strNew);
    // A change of an entry in an image open for reading only: refused with the message (its
    // argument the entry's path) and the reason. False when the image is writable.
    bool RefuseChangeOf(uint32_t a_nMessage, const std::string& a_strShown);
    // What ImportImpl checks before it writes anything, for one path; no write.
    int32_t CheckImportPath(const char16_t* a_pszDiskPath);
    int32_t ImportFolderContentsStep(int32_t* a_pImageModified, const char* a_pszDirPath,
                                     const char16_t* a_pszFolder);
    int32_t ImportFileStep(int32_t* a_pImageModified, const char* a_pszDirPath,
                           const char* a_pszName, const char16_t* a_pszDiskFile);
    int32_t WriteFileToImageStep(int32_t* a_pImageModified, const char16_t* a_pszDisplayPath,
                                 CZUNA_IFile* a_pSource, const char* a_pszName,
                                 const char* a_pszDirPath, int32_t a_nOffset,
                                 int32_t a_bAllowCreate, const uint8_t* a_pDate);
    int32_t WriteAtOffsetStep(int32_t* a_pImageModified, const char* a_pszDirPath,
                              const char* a_pszName, int32_t a_nOffset,
                              const char16_t* a_pszDiskFile);
    int32_t ApplyPatchStep(CZUNA_IFile* a_pPatch, int32_t* a_pImageModified);
    int32_t m_nWriteDepth = 0;
    // Sets m_openJournal and m_strOpenNotice from what the engine's open found.
    void NoteOpenJournal(const char16_t* a_pszPath);
    int32_t ImportImpl(int32_t* a_pImageModified, const char16_t* a_pszDiskPath,
                       const char* a_pszDirPath, ImportFolderChain& a_chain);
    int32_t ImportFolderImpl(int32_t* a_pImageModified, const char* a_pszDirPath,
                             const char16_t* a_pszFolder, ImportFolderChain& a_chain);
    // A new listing handle for the directory's entries, registered with this object.
    IsoFindHandle* OpenListing(const IsoDirRecord& a_dir);
    // 1 entry returned, 0 end of the directory, -1 the engine could not read it. The entry's
    // record goes to a_pOutRecord when given.
    int32_t ReadNextEntry(IsoFindHandle* a_pHandle, IsoEntryInfo& a_OutInfo,
                          IsoDirRecord* a_pOutRecord = nullptr);
    int32_t ExportDirImpl(const char16_t* a_pszDiskFolder, const char* a_pszDirPath, bool a_bNested,
                          ExportRun& a_run);
    // Copies the file of the record (named a_pszName in the directory a_dir) to the disk
    // path; a_pRun, when given, refuses a path that names a file the run wrote already.
    // a_pFirstOfName, when given, says whether the record is the first of its name in the
    // directory (the one its name finds), which spares looking the name up.
    int32_t ExportRecord(const char16_t* a_pszDiskPath, const IsoDirRecord& a_dir,
                         const char* a_pszName, const IsoDirRecord& a_rec, ExportRun* a_pRun,
                         const bool* a_pFirstOfName = nullptr);
};
