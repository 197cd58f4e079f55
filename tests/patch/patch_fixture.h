// Patch tests: an independent reader and writer of the patch layout (byte offsets, a bitwise
// CRC-32), images read back without the engine, and a fixture with a base image A, a
// modified image A' built separately, and spare copies of A to apply patches to.
#pragma once

#include "image_readback.h"
#include "iso_builder.h"
#include "iso_view.h"
#include "test_files.h"

#include "operations/iso_operations.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace patch_test
{
using zuna_test::Bytes;
using zuna_test::SectorForm;

std::u16string U16(const std::string& a_str);
std::string Utf8(const CZUNA_StringW& a_str);

// CRC-32 computed bit by bit (reflected 0xEDB88320), sharing nothing with the program's.
uint32_t RefCrc32(const uint8_t* a_p, size_t a_n);
inline uint32_t RefCrc32(const Bytes& a_data)
{
    return RefCrc32(a_data.data(), a_data.size());
}

// Operations message a_nMessage with its arguments, as UTF-8.
std::string OpsText(uint32_t a_nMessage, std::initializer_list<ZunaFmtArg> a_args = {});

// ---- the patch layout, read and written by byte offsets ----------------------------------
constexpr size_t kHeadSize = 2088;
constexpr size_t kBlockSize = 533;
constexpr size_t kTrailerSize = 32; // the checksum mkpatch appends after the declared size
constexpr size_t kFolderSize = 262;  // a folder record of a "1.1" patch

struct ParsedBlock
{
    size_t m_uOffset = 0; // of the block header in the patch
    uint16_t m_uSize = 0;
    uint32_t m_uCrc = 0;
    std::string m_strDir, m_strName;
    uint32_t m_uDataSize = 0;
    uint32_t m_uOldCrc = 0;
    std::array<uint8_t, 7> m_date{};
    bool m_bCrcOk = false;
    Bytes m_data;
};

struct ParsedFolder
{
    size_t m_uOffset = 0; // of the record in the patch
    std::string m_strPath;
    bool m_bCrcOk = false;
};

struct ParsedPatch
{
    std::string m_strVersion; // the 4 version bytes up to the first zero
    std::vector<ParsedFolder> m_folders; // the folder records of a "1.1" patch
    int32_t m_nFileCount = 0;
    int64_t m_nSize = 0;
    uint32_t m_uFlags = 0;
    Bytes m_vd;
    bool m_bMagicOk = false, m_bVersionOk = false, m_bCrcOk = false;
    std::vector<ParsedBlock> m_blocks;
};

ParsedPatch ParsePatch(const Bytes& a_patch);

struct BlockSpec
{
    std::string m_strDir, m_strName;
    Bytes m_data;
    uint32_t m_uOldCrc = 0;
    std::array<uint8_t, 7> m_date = {121, 6, 7, 8, 9, 10, 0};
};

// A well-formed patch for an image with that primary volume descriptor; with folders a "1.1"
// patch whose folder records (paths "/A/B", in the order given) precede the blocks.
Bytes BuildPatch(const Bytes& a_pvd, const std::vector<BlockSpec>& a_blocks, uint32_t a_uFlags,
                 const std::vector<std::string>& a_folders = {});
// Recompute the header checksum / the checksum of the block header at a_uOffset.
void SealHead(Bytes& a_patch);
void SealBlock(Bytes& a_patch, size_t a_uOffset);
void SealFolder(Bytes& a_patch, size_t a_uOffset);
void PutLe32(Bytes& a_b, size_t a_uAt, uint32_t a_u);
void PutLe64(Bytes& a_b, size_t a_uAt, uint64_t a_u);

// ---- images read back without the engine -------------------------------------------------
// Images are read back with image_readback.h and iso_view.h.
// The recording date of the record of a path in a plain image.
std::array<uint8_t, 7> RecordDate(const Bytes& a_plain, const std::string& a_strPath);

// ---- the fixture ---------------------------------------------------------------------------
// Base image A:
//   /UMD_DATA.BIN                        16      unchanged
//   /PSP_GAME/PARAM.SFO                  300     last byte differs in A'
//   /PSP_GAME/SYSDIR/EBOOT.BIN           3 pieces + 100, one byte of the second piece differs
//   /PSP_GAME/SYSDIR/BOOT.BIN            5000    unchanged
//   /PSP_GAME/USRDIR/DATA.BIN            7000    empty in A'
//   /PSP_GAME/USRDIR/EMPTY.BIN           0       100 bytes in A'
//   /PSP_GAME/USRDIR/GROW.BIN            3000    20000 in A' (past its blocks)
//   /PSP_GAME/USRDIR/ONLYBASE.BIN        100     missing in A'
// A' also has the new files /PSP_GAME/USRDIR/NEW.BIN, /PSP_GAME/USRDIR/_X.BIN and /ZNEW.TXT.
struct TreeOptions
{
    bool m_bModified = false; // build A' instead of A
    bool m_bWithParam = true; // A without /PSP_GAME/PARAM.SFO
    // A' with folders A lacks: /PSP_GAME/NEWDIR/F.BIN and /PSP_GAME/NEWDIR/SUB/G.BIN (NEWDIR
    // named m_strExtraDir).
    bool m_bExtraDir = false;
    std::string m_strExtraDir = "NEWDIR";
    uint8_t m_uAppUse = 0x5A; // first byte of the application use area
    uint8_t m_uFsVersion = 2; // file structure version (the generic variant wants 1)
};

Bytes ParamContent(bool a_bModified);

class PatchTest : public ::testing::Test
{
protected:
    zuna_test::TempDir m_tmp;

    // Builds an image of the tree into the temporary folder and returns its path.
    std::string MakeImage(const std::string& a_strName, const TreeOptions& a_opt,
                          SectorForm a_form = SectorForm::Plain);
    // The base descriptor (block 16) of A.
    Bytes BasePvd();

    // Opens an image in a fresh object; fails the test when it does not open.
    static void Open(CIsoOperations& a_ops, const std::string& a_strPath, bool a_bWritable,
                     int32_t a_nKind = 2);

    // MakePatch(modified, base) into a file; returns its bytes.
    Bytes Make(const std::string& a_strModified, const std::string& a_strBase, bool a_bCheckCrc);

    struct ApplyResult
    {
        int32_t m_nResult = -1;
        int32_t m_nModified = -1;
        std::string m_strError;
        IsoPatchFailure m_failure = IsoPatchFailure::None;
    };
    // ApplyPatch of the bytes (written to a patch file) to the image at the path.
    ApplyResult Apply(const std::string& a_strImage, const Bytes& a_patch);
};

} // namespace patch_test
