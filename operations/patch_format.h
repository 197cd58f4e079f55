// The file-pack patch ("zifp") byte layout and the checks a reader makes before relying on a
// patch. A patch is one FilePackHead at offset 0 followed directly by blocks; a block is one
// FilePackBlockInfo followed directly by the file's data. No padding anywhere, integers
// little-endian, texts zero-terminated and zero-padded 8-bit strings.
//
// After the m_nSize bytes the header declares, a writer may append one FilePackTrailer: a
// checksum of the blocks (which carry none for their data). Readers ignore every byte after
// m_nSize, so a reader that does not know the trailer still applies such a patch; one that
// knows it checks it before anything is written. Other bytes there stay ignored.
//
// A patch whose files need folders the base image lacks has the version "1.1" (a reader that
// knows only "1.0" refuses it at its version check, before it writes anything) and names those
// folders in FilePackFolderInfo records right after the header, parents before their
// children, before the first block. Applying it creates them before it writes the files. A
// patch without new folders is a "1.0" patch as it always was.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

class CZUNA_IFile;

constexpr char kPatchMagic[16] = {'Z', 'U', 'N', 'A', '-', 'I', 's', 'o',
                                  'F', 'i', 'l', 'e', 'P', 'a', 'c', 'k'};
constexpr char kPatchMagicText[] = "ZUNA-IsoFilePack"; // the magic as text, for messages
constexpr char kPatchVersion[4] = {'1', '.', '0', '\0'};
constexpr char kPatchVersionFolders[4] = {'1', '.', '1', '\0'}; // folder records follow the header
constexpr uint32_t kPatchFlagBaseCrc = 0x1;  // blocks carry the base image's CRC-32 of each file
constexpr uint32_t kPatchKnownFlags = kPatchFlagBaseCrc;
constexpr uint32_t kPatchPieceSize = 524288; // files are compared and checksummed in these pieces
constexpr int32_t kPatchTextSize = 256;      // m_szDir, m_szName: at most 255 bytes of text
constexpr size_t kPatchMaxNameLength = 120;  // the longest file name the engine writes

#pragma pack(push, 1)
struct FilePackHead
{
    char m_Magic[16];                 // "ZUNA-IsoFilePack", no terminator
    char m_Version[4];                // "1.0" and a zero byte
    int32_t m_nFileCount;             // blocks that follow
    int64_t m_nSize;                  // bytes of the whole patch, this header included
    uint32_t m_uFlags;                // kPatchFlagBaseCrc; other bits 0
    uint8_t m_VolumeDescriptor[2048]; // the modified image's primary volume descriptor
    uint32_t m_uCrc32;                // CRC-32 of the 2088 bytes with this field 0
};

struct FilePackBlockInfo
{
    uint16_t m_uSize;              // 533, the size of this block header
    uint32_t m_uCrc32;             // CRC-32 of the 533 bytes with this field 0
    char m_szDir[kPatchTextSize];  // "" for the root, else "/A/B" (no "/" at the end)
    char m_szName[kPatchTextSize]; // the file's name as the modified image lists it
    uint32_t m_uDataSize;          // bytes of data after this header
    uint32_t m_uOldFileCrc32;      // CRC-32 of the base image's file; 0 when none or not asked
    uint8_t m_Date[7];             // recording date of the file's record in the modified image
};

// A folder the patch creates (version "1.1" only).
struct FilePackFolderInfo
{
    uint16_t m_uSize;              // 262, the size of this record (a block header has 533)
    uint32_t m_uCrc32;             // CRC-32 of the 262 bytes with this field 0
    char m_szPath[kPatchTextSize]; // "/A/B": the folder's whole path, no "/" at the end
};

// The checksum record after the declared size.
struct FilePackTrailer
{
    char m_Tag[16];        // kPatchTrailerTag, no terminator
    int64_t m_nSize;       // the header's m_nSize: the trailer belongs to these bytes
    uint32_t m_uBlocksCrc; // CRC-32 of the bytes from the end of the header to m_nSize
    uint32_t m_uCrc32;     // CRC-32 of the 32 bytes with this field 0
};
#pragma pack(pop)

constexpr char kPatchTrailerTag[16] = {'Z', 'U', 'N', 'A', '-', 'P', 'a', 'c',
                                       'k', 'C', 'h', 'e', 'c', 'k', 's', 'm'};

// The packed structures are the on-disk bytes, so the host must store integers little-endian.
static_assert(std::endian::native == std::endian::little, "patch layouts assume little-endian");

static_assert(sizeof(FilePackHead) == 2088);
static_assert(offsetof(FilePackHead, m_Magic) == 0);
static_assert(offsetof(FilePackHead, m_Version) == 16);
static_assert(offsetof(FilePackHead, m_nFileCount) == 20);
static_assert(offsetof(FilePackHead, m_nSize) == 24);
static_assert(offsetof(FilePackHead, m_uFlags) == 32);
static_assert(offsetof(FilePackHead, m_VolumeDescriptor) == 36);
static_assert(offsetof(FilePackHead, m_uCrc32) == 2084);

static_assert(sizeof(FilePackBlockInfo) == 533);
static_assert(offsetof(FilePackBlockInfo, m_uSize) == 0);
static_assert(offsetof(FilePackBlockInfo, m_uCrc32) == 2);
static_assert(offsetof(FilePackBlockInfo, m_szDir) == 6);
static_assert(offsetof(FilePackBlockInfo, m_szName) == 262);
static_assert(offsetof(FilePackBlockInfo, m_uDataSize) == 518);
static_assert(offsetof(FilePackBlockInfo, m_uOldFileCrc32) == 522);
static_assert(offsetof(FilePackBlockInfo, m_Date) == 526);

static_assert(sizeof(FilePackFolderInfo) == 262);
static_assert(offsetof(FilePackFolderInfo, m_uSize) == 0);
static_assert(offsetof(FilePackFolderInfo, m_uCrc32) == 2);
static_assert(offsetof(FilePackFolderInfo, m_szPath) == 6);

static_assert(sizeof(FilePackTrailer) == 32);
static_assert(offsetof(FilePackTrailer, m_Tag) == 0);
static_assert(offsetof(FilePackTrailer, m_nSize) == 16);
static_assert(offsetof(FilePackTrailer, m_uBlocksCrc) == 24);
static_assert(offsetof(FilePackTrailer, m_uCrc32) == 28);

constexpr int64_t kPatchHeadSize = sizeof(FilePackHead);
constexpr int64_t kPatchBlockInfoSize = sizeof(FilePackBlockInfo);
constexpr int64_t kPatchFolderInfoSize = sizeof(FilePackFolderInfo);

// Checksums over all bytes with the structure's own m_uCrc32 taken as 0.
uint32_t PatchHeadCrc(const FilePackHead& a_head);
uint32_t PatchBlockCrc(const FilePackBlockInfo& a_block);
uint32_t PatchTrailerCrc(const FilePackTrailer& a_trailer);
uint32_t PatchFolderCrc(const FilePackFolderInfo& a_folder);

// A sealed folder record for the path.
FilePackFolderInfo PatchMakeFolder(const char* a_pszPath);
// Whether the header's version is the one that carries folder records.
bool PatchHasFolders(const FilePackHead& a_head);
// The checks of a folder record: m_uSize, its checksum, a path that ends inside its field and
// is "/" followed by names joined with "/", none of them empty, "." or "..".
bool PatchFolderSound(const FilePackFolderInfo& a_folder);

// The trailer for a patch of a_nSize bytes whose blocks have the CRC-32 a_uBlocksCrc.
FilePackTrailer PatchMakeTrailer(int64_t a_nSize, uint32_t a_uBlocksCrc);

// What follows the declared size of a patch.
enum class PatchTrailerKind
{
    None,    // nothing there, or bytes that are no trailer: ignored
    Sound,   // a trailer for this patch; a_trailer holds it
    Damaged, // the tag of a trailer with a wrong checksum or size
};
PatchTrailerKind PatchReadTrailer(CZUNA_IFile* a_pPatch, const FilePackHead& a_head,
                                  FilePackTrailer& a_trailer);

// The header checks after it was read whole, in order: magic, version ("1.0" or "1.1"),
// checksum, m_nSize at least the header size, the patch file at least m_nSize long. Returns 0
// when the header passes, else the number of the operations message to raise (20 takes
// kPatchMagicText).
uint32_t PatchCheckHead(const FilePackHead& a_head, int64_t a_nFileSize);

// The checks of one block header: m_uSize, its checksum, texts that end inside their fields
// and a name that is not "", "." or ".." (a damaged block otherwise). Returns 0 or the
// operations message number.
uint32_t PatchCheckBlock(const FilePackBlockInfo& a_block);

// Whether a target image's primary volume descriptor has the system identifier and the
// application use area recorded in the patch.
bool PatchFitsImage(const FilePackHead& a_head, const uint8_t* a_pPvd);
// Whether two primary volume descriptors have the same application use area (the same game).
bool PatchSameGame(const uint8_t* a_pPvdA, const uint8_t* a_pPvdB);

// Reads until a_uCount bytes arrived or the stream delivers nothing more; returns the count.
uint32_t PatchReadFull(CZUNA_IFile* a_pFile, void* a_pBuffer, uint32_t a_uCount);
