// The image operations' message table (entry 0 is never raised through the table), and the
// few fixed texts of this layer that no language file replaces.
#pragma once

#include <cstdint>

constexpr uint32_t kOpsMessageCount = 94;
// The engine's messages a language can replace (its table and those numbered after it).
extern const uint32_t kOpsEngineTextSlots;

const char16_t* const* OpsMessageTable();

// Message numbers raised by this layer.
enum : uint32_t
{
    kOpsMsgGetHead = 1,
    kOpsMsgWritePatchHead = 2,
    kOpsMsgDifferentGames = 3,
    kOpsMsgDifferentKinds = 4,
    kOpsMsgImageNotOpen = 5,
    kOpsMsgBaseNotOpen = 6,
    kOpsMsgWritePatch = 7,
    kOpsMsgTempFile = 8,
    kOpsMsgReadPatch = 9,
    kOpsMsgCrcMismatch = 10,
    kOpsMsgReadRoot = 11,
    kOpsMsgPatchFileCount = 12,
    kOpsMsgPatchBlockCrc = 13,
    kOpsMsgPatchBlockSize = 14,
    kOpsMsgPatchNotForImage = 15,
    kOpsMsgPatchFileShort = 16,
    kOpsMsgPatchHeadSize = 17,
    kOpsMsgPatchHeadCrc = 18,
    kOpsMsgPatchVersion = 19,
    kOpsMsgPatchMagic = 20,
    kOpsMsgPatchInfo = 21,
    kOpsMsgEntryNotFound = 22,
    kOpsMsgOpenFile = 23,
    kOpsMsgBadImagePath = 24,
    kOpsMsgWriteImageDir = 25,
    kOpsMsgCreateFolder = 26,
    kOpsMsgInputNotFound = 27,
    kOpsMsgNoFileName = 28,
    kOpsMsgFileSize = 29,
    kOpsMsgWriteToImage = 30,
    kOpsMsgExportFile = 31,
    kOpsMsgBadFileName = 32,
    kOpsMsgCreateImageDir = 33,
    kOpsMsgBadDirName = 34,
    kOpsMsgOpenImage = 35,
    kOpsMsgUpdatePatchHead = 36,
    kOpsMsgCancelled = 37,       // a cancel request stopped a writing operation, which was undone
    kOpsMsgImageCut = 38,        // %lld sectors in the file, %lld in the volume: nothing is written
    kOpsMsgPatchFlags = 39,      // %08X flags: the patch asks for what this program does not know
    kOpsMsgPatchTwice = 40,      // %hs dir, %hs name: two blocks of the patch write one file
    kOpsMsgPatchPastSize = 41,   // %d block number: a block runs past the size the header declares
    kOpsMsgPatchContentCrc = 42, // %08X now, %08X recorded: the checksum after the patch differs
    kOpsMsgPatchTrailer = 43,    // the checksum record after the patch is damaged
    kOpsMsgCloseAfterCommit = 44, // %ls system text: every change was on the disk already
    // The texts below are the kOpsText... ones, reached through the table so that a language
    // replaces them.
    kOpsMsgFolderUnreadable = 45, // kOpsTextFolderUnreadable
    kOpsMsgFolderLoop = 46,       // kOpsTextFolderLoop
    kOpsMsgUnsafeName = 47,       // kOpsTextUnsafeName
    kOpsMsgListingFailed = 48,    // kOpsTextListingFailed
    kOpsMsgNameTooLong = 49,      // kOpsTextNameTooLong
    kOpsMsgNameIsDirectory = 50,  // kOpsTextNameIsDirectory
    kOpsMsgMakePatchFailed = 51,  // kOpsTextMakePatchFailed
    kOpsMsgWritePatchFile = 52,   // kOpsTextWritePatchFile
    kOpsMsgExportedTwice = 53,    // kOpsTextExportedTwice
    kOpsMsgImageInUse = 54,       // kOpsTextImageInUse
    kOpsMsgOpenedReadOnly = 55,   // kOpsTextOpenedReadOnly
    kOpsMsgWriteBackUndone = 56,  // kOpsTextWriteBackUndone
    kOpsMsgNotUndone = 57,        // kOpsTextNotUndone
    kOpsMsgCloseFailed = 58,      // kOpsTextCloseFailed
    // Compressed images made and read as a whole (iso_compress.cpp).
    kOpsMsgContainerName = 59,  // %hs name: not a compressed image kind that is written
    kOpsMsgContainerBlock = 60, // %lld bytes: not a block size a compressed image takes
    kOpsMsgContainerLevel = 61, // %lld level: outside 1 to 12
    kOpsMsgCompressRaw = 62,    // raw 2352-byte sectors are not kept compressed
    kOpsMsgOutputIsImage = 63,  // %ls path: the output file is the image file itself
    kOpsMsgNotCompressed = 64,  // the image is not compressed: nothing to decompress or check
    kOpsMsgWriteOutput = 65,    // %ls path, %ls system text: the output file was not written
    kOpsMsgReadImageAt = 66,    // %lld byte offset, %ls reason: reading the image failed
    kOpsMsgDeviceName = 67,     // kOpsTextDeviceName
    // Reasons told after a failure's sentence where the system's own words are not the best.
    kOpsMsgIsFolder = 68,   // a folder where a file was wanted
    kOpsMsgNotRegular = 69, // a pipe, socket or device where a file was wanted
    kOpsMsgNameExists = 70, // %hs name: a new folder's name is taken in its directory
    // The game's key/value table (PSP_GAME/PARAM.SFO, iso_game_info.cpp). A damaged table is
    // told as kOpsMsgSfoDamaged with one of the reasons after it as its argument.
    kOpsMsgSfoDamaged = 71,         // %ls reason
    kOpsMsgSfoShort = 72,           // shorter than its header
    kOpsMsgSfoMagic = 73,           // not "\0PSF"
    kOpsMsgSfoTables = 74,          // key or value table outside the file
    kOpsMsgSfoEntryCount = 75,      // %u entries: more than fit before the key table
    kOpsMsgSfoKeyOutside = 76,      // %u entry: its key starts outside the key table
    kOpsMsgSfoKeyUnterminated = 77, // %u entry: its key does not end inside the key table
    kOpsMsgSfoLengthOverMax = 78,   // %u entry: value longer than its room
    kOpsMsgSfoDataOutside = 79,     // %u entry: value outside the file
    kOpsMsgSfoFormat = 80,          // %u entry: a value format that is none of the three
    kOpsMsgSfoTooLarge = 81,        // %u bytes: larger than any table
    kOpsMsgSfoMissing = 82,         // the image has no PSP_GAME/PARAM.SFO
    kOpsMsgSfoNoKey = 83,           // %hs key: the table has no such key
    kOpsMsgSfoNotInteger = 84,      // %hs key, %hs value: the key holds an integer
    kOpsMsgSfoNotText = 85,         // %hs key: the value is no UTF-8 text without zero bytes
    // Patches that add folders (patch_make.cpp, patch_apply.cpp).
    kOpsMsgPatchFolderIsFile = 86,  // %hs path: a file where a patch puts a folder
    kOpsMsgPatchFolderRecord = 87,  // %d record: a folder record that no writer makes
    // Removing and renaming entries (iso_remove.cpp).
    kOpsMsgNotAnEntry = 88,     // %hs path: the root, "." or "..": nothing to remove or rename
    kOpsMsgRemoveFailed = 89,   // %hs path
    kOpsMsgRenameFailed = 90,   // %hs path
    kOpsMsgFolderNotEmpty = 91, // %hs path: a folder to remove without its contents
    // Compacting an image (iso_compact.cpp).
    kOpsMsgCompactNoMap = 92,  // the block map cannot be built: nothing is written
    kOpsMsgCompactFailed = 93, // a step of compacting failed (the engine's text follows)
};

// Fixed texts, never shown (not looked up in the table).
extern const char16_t kOpsTextUnknown[];    // "???": no engine object could be made
extern const char16_t kOpsTextListingEnd[]; // "OK": a listing ran to its end
// The built-in texts of the messages numbered from kOpsMsgFolderUnreadable on.
// %ls disk folder, %ls system text: a folder to import could not be listed.
extern const char16_t kOpsTextFolderUnreadable[];
// %ls disk folder: a folder links back to itself or to a folder being imported.
extern const char16_t kOpsTextFolderLoop[];
// %hs name: an image name that cannot become a disk name ("", ".", "..", holding "/").
extern const char16_t kOpsTextUnsafeName[];
// %hs directory path: the image directory could not be read to its end.
extern const char16_t kOpsTextListingFailed[];
// %hs name or path: a file name longer than the engine writes (kPatchMaxNameLength).
extern const char16_t kOpsTextNameTooLong[];
// %ls path: a file is to be written where the image has a directory of that name.
extern const char16_t kOpsTextNameIsDirectory[];
// Making a patch failed where the engine has the detail (a read of either image).
extern const char16_t kOpsTextMakePatchFailed[];
// A block could not be written to the patch stream.
extern const char16_t kOpsTextWritePatchFile[];
// %ls disk path: a folder export would replace a file it wrote itself (two records of one
// name, or names the file system takes for the same).
extern const char16_t kOpsTextExportedTwice[];
// Why an image cannot be written: another program holds it / it was opened for reading only.
extern const char16_t kOpsTextImageInUse[];
extern const char16_t kOpsTextOpenedReadOnly[];
// Writing the image back failed and the change was undone.
extern const char16_t kOpsTextWriteBackUndone[];
// Appended when a failed operation could not be undone.
extern const char16_t kOpsTextNotUndone[];
// %ls system text: closing the image file failed.
extern const char16_t kOpsTextCloseFailed[];
// %hs image name, %hs disk name: a device name on Windows, exported under another name.
extern const char16_t kOpsTextDeviceName[];
