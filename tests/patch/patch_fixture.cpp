/*
 * Builds and takes apart patches by byte offset, creates the images the tests work on, and drives
 * CIsoOperations over them. MakeImage writes an image into the temporary folder, Make turns two
 * images into patch bytes that ParsePatch can split into fields, and Apply runs patch bytes
 * against an image. BuildPatch makes a patch from a plain description, so a test can damage it on
 * purpose. After an edit inside a checksummed area the matching Seal function has to run, or the
 * stored checksum no longer fits.
 */
#include "patch_fixture.h"

#include "iso_view.h"
#include "sector_check.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_messages.h"
#include "storage/zuna_file.h"
#include "storage/zuna_text.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace patch_test
{
using zuna_test::IsoBuilder;
using zuna_test::PatternBytes;

std::u16string U16(const std::string& a_str)
{
    return ZunaUtf8ToU16(a_str);
}

std::string Utf8(const CZUNA_StringW& a_str)
{
    return ZunaU16ToUtf8(a_str.ToU16());
}

// The register starts as all ones and is inverted at the end, so no bytes at all give 0, the same
// value a block holds when it has no base checksum.
uint32_t RefCrc32(const uint8_t* a_p, size_t a_n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < a_n; ++i)
    {
        c ^= a_p[i];
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

std::string OpsText(uint32_t a_nMessage, std::initializer_list<ZunaFmtArg> a_args)
{
    return ZunaU16ToUtf8(ZunaFormat(OpsMessageTable()[a_nMessage], a_args));
}

// ---- layout ----------------------------------------------------------------------------

namespace
{
uint32_t Le32(const Bytes& a_b, size_t a_uAt)
{
    return zuna_test::GetLe32(a_b.data() + a_uAt);
}

// A text that fills all 256 bytes has no terminating zero, so the length is capped at the field's
// width.
std::string FieldText(const Bytes& a_b, size_t a_uAt)
{
    const char* p = reinterpret_cast<const char*>(a_b.data() + a_uAt);
    return std::string(p, strnlen(p, 256));
}

// The checksum field lies inside the area it covers, so it counts as four zero bytes, set on a
// copy. a_uField is relative to a_uStart: for a block at 3000, field 2 is byte 3002 of the patch.
uint32_t CrcWithZeroField(const Bytes& a_b, size_t a_uStart, size_t a_uSize, size_t a_uField)
{
    Bytes copy(a_b.begin() + a_uStart, a_b.begin() + a_uStart + a_uSize);
    std::memset(copy.data() + a_uField, 0, 4);
    return RefCrc32(copy);
}
} // namespace

void PutLe32(Bytes& a_b, size_t a_uAt, uint32_t a_u)
{
    for (int i = 0; i < 4; ++i)
        a_b[a_uAt + i] = static_cast<uint8_t>(a_u >> (8 * i));
}

void PutLe64(Bytes& a_b, size_t a_uAt, uint64_t a_u)
{
    for (int i = 0; i < 8; ++i)
        a_b[a_uAt + i] = static_cast<uint8_t>(a_u >> (8 * i));
}

// A wrong magic, version or checksum does not stop the parsing but is recorded in a flag, so a
// test can look at the other parts too. Input shorter than the header gives the default result.
ParsedPatch ParsePatch(const Bytes& a_patch)
{
    ParsedPatch p;
    if (a_patch.size() < kHeadSize)
        return p;
    p.m_bMagicOk = std::memcmp(a_patch.data(), "ZUNA-IsoFilePack", 16) == 0;
    p.m_bVersionOk = std::memcmp(a_patch.data() + 16, "1.0\0", 4) == 0;
    p.m_strVersion = std::string(reinterpret_cast<const char*>(a_patch.data()) + 16,
                                 strnlen(reinterpret_cast<const char*>(a_patch.data()) + 16, 4));
    p.m_nFileCount = static_cast<int32_t>(Le32(a_patch, 20));
    p.m_nSize = static_cast<int64_t>(Le32(a_patch, 24) | uint64_t(Le32(a_patch, 28)) << 32);
    p.m_uFlags = Le32(a_patch, 32);
    p.m_vd.assign(a_patch.begin() + 36, a_patch.begin() + 36 + 2048);
    p.m_bCrcOk = CrcWithZeroField(a_patch, 0, kHeadSize, 2084) == Le32(a_patch, 2084);
    size_t uAt = kHeadSize;
    // Folder records and block headers both begin with their own size, which tells them apart: 262
    // here, 533 for a block. After two folders the first block is at 2088 + 2 * 262 = 2612.
    while (p.m_strVersion == "1.1" && uAt + kFolderSize <= a_patch.size() &&
           zuna_test::GetLe16(a_patch.data() + uAt) == kFolderSize)
    {
        ParsedFolder f;
        f.m_uOffset = uAt;
        f.m_strPath = FieldText(a_patch, uAt + 6);
        f.m_bCrcOk = CrcWithZeroField(a_patch, uAt, kFolderSize, 2) == Le32(a_patch, uAt + 2);
        p.m_folders.push_back(f);
        uAt += kFolderSize;
    }
    // The walk goes by the declared size, not the file count, so tests can compare the count with
    // the blocks found. The checksum after the declared size is not taken for a block.
    while (uAt + kBlockSize <= a_patch.size() && static_cast<int64_t>(uAt) < p.m_nSize)
    {
        ParsedBlock b;
        b.m_uOffset = uAt;
        b.m_uSize = zuna_test::GetLe16(a_patch.data() + uAt);
        b.m_uCrc = Le32(a_patch, uAt + 2);
        b.m_strDir = FieldText(a_patch, uAt + 6);
        b.m_strName = FieldText(a_patch, uAt + 262);
        b.m_uDataSize = Le32(a_patch, uAt + 518);
        b.m_uOldCrc = Le32(a_patch, uAt + 522);
        std::memcpy(b.m_date.data(), a_patch.data() + uAt + 526, 7);
        b.m_bCrcOk = CrcWithZeroField(a_patch, uAt, kBlockSize, 2) == b.m_uCrc;
        const size_t uData = uAt + kBlockSize;
        // A cut-off patch gives m_data shorter than m_uDataSize; uAt then lands beyond the buffer
        // and the loop ends.
        const size_t uEnd = std::min<size_t>(uData + b.m_uDataSize, a_patch.size());
        b.m_data.assign(a_patch.begin() + uData, a_patch.begin() + uEnd);
        p.m_blocks.push_back(b);
        uAt = uData + b.m_uDataSize;
    }
    return p;
}

void SealHead(Bytes& a_patch)
{
    PutLe32(a_patch, 2084, CrcWithZeroField(a_patch, 0, kHeadSize, 2084));
}

// Covers the 533 header bytes and not the file data behind them, so it must run again after a
// header field changes.
void SealBlock(Bytes& a_patch, size_t a_uOffset)
{
    Bytes copy(a_patch.begin() + a_uOffset, a_patch.begin() + a_uOffset + kBlockSize);
    std::memset(copy.data() + 2, 0, 4);
    PutLe32(a_patch, a_uOffset + 2, RefCrc32(copy));
}

void SealFolder(Bytes& a_patch, size_t a_uOffset)
{
    PutLe32(a_patch, a_uOffset + 2, CrcWithZeroField(a_patch, a_uOffset, kFolderSize, 2));
}

// The header is reserved as zeros and completed last: the total size is known only after the final
// block, and the header checksum covers that size. No trailing checksum is added, so the result
// ends at its declared size.
Bytes BuildPatch(const Bytes& a_pvd, const std::vector<BlockSpec>& a_blocks, uint32_t a_uFlags,
                 const std::vector<std::string>& a_folders)
{
    Bytes p(kHeadSize, 0);
    std::memcpy(p.data(), "ZUNA-IsoFilePack", 16);
    std::memcpy(p.data() + 16, a_folders.empty() ? "1.0\0" : "1.1\0", 4);
    PutLe32(p, 20, static_cast<uint32_t>(a_blocks.size()));
    PutLe32(p, 32, a_uFlags);
    std::memcpy(p.data() + 36, a_pvd.data(), 2048);
    for (const std::string& strFolder : a_folders)
    {
        const size_t uAt = p.size();
        p.resize(uAt + kFolderSize, 0);
        p[uAt] = kFolderSize & 0xFF;
        p[uAt + 1] = kFolderSize >> 8;
        std::memcpy(p.data() + uAt + 6, strFolder.data(), std::min<size_t>(strFolder.size(), 256));
        SealFolder(p, uAt);
    }
    for (const BlockSpec& s : a_blocks)
    {
        const size_t uAt = p.size();
        p.resize(uAt + kBlockSize, 0);
        // 0x0215 is 533, the block header's size, low byte first.
        p[uAt] = 0x15;
        p[uAt + 1] = 0x02;
        std::memcpy(p.data() + uAt + 6, s.m_strDir.data(),
                    std::min<size_t>(s.m_strDir.size(), 256));
        std::memcpy(p.data() + uAt + 262, s.m_strName.data(),
                    std::min<size_t>(s.m_strName.size(), 256));
        PutLe32(p, uAt + 518, static_cast<uint32_t>(s.m_data.size()));
        PutLe32(p, uAt + 522, s.m_uOldCrc);
        std::memcpy(p.data() + uAt + 526, s.m_date.data(), 7);
        SealBlock(p, uAt);
        p.insert(p.end(), s.m_data.begin(), s.m_data.end());
    }
    PutLe64(p, 24, p.size());
    SealHead(p);
    return p;
}

// ---- images ------------------------------------------------------------------------------

std::array<uint8_t, 7> RecordDate(const Bytes& a_plain, const std::string& a_strPath)
{
    std::array<uint8_t, 7> date{};
    const auto rec = zuna_test::LookupPath(a_plain, a_strPath);
    // The date takes bytes 18 to 24 of the directory record, hence the 25. A missing path or a
    // shorter record leaves seven zeros.
    if (rec && rec->m_raw.size() >= 25)
        std::memcpy(date.data(), rec->m_raw.data() + 18, 7);
    return date;
}

// ---- fixture --------------------------------------------------------------------------

namespace
{
constexpr size_t kEbootSize = 3 * 524288 + 100;

Bytes Modified(Bytes a_data, size_t a_uAt)
{
    a_data[a_uAt] ^= 0xFF;
    return a_data;
}
} // namespace

Bytes ParamContent(bool a_bModified)
{
    const Bytes base = PatternBytes(300, 2);
    return a_bModified ? Modified(base, 299) : base;
}

// Each PatternBytes call has its own seed, and tests name expected contents by length and seed,
// such as PatternBytes(5000, 4) for BOOT.BIN. Changing a size or seed here means changing those
// tests.
std::string PatchTest::MakeImage(const std::string& a_strName, const TreeOptions& a_opt,
                                 SectorForm a_form)
{
    const bool m = a_opt.m_bModified;
    IsoBuilder b;
    b.m_pvd.m_appUse = Bytes(512, 0);
    b.m_pvd.m_appUse[0] = a_opt.m_uAppUse;
    b.m_pvd.m_appUse[511] = 0x33;
    b.m_pvd.m_uFileStructureVersion = a_opt.m_uFsVersion;
    b.m_nMinTotalBlocks = 1200;
    const std::array<uint8_t, 7> changedDate = {122, 3, 4, 5, 6, 7, 8};
    auto file =
        [&](IsoBuilder::Id a_dir, const std::string& a_strName, Bytes a_data, bool a_bChanged)
    {
        const auto id = b.AddFile(a_dir, a_strName, std::move(a_data));
        if (a_bChanged)
            b.At(id).m_date = changedDate;
        return id;
    };
    file(IsoBuilder::kRoot, "UMD_DATA.BIN", PatternBytes(16, 1), false);
    const auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    // Leaving the file out frees its name for the extra folder, so that A' can have a folder where
    // A has a file.
    if (a_opt.m_bWithParam)
        file(game, "PARAM.SFO", ParamContent(m), m);
    const auto sys = b.AddDir(game, "SYSDIR");
    const auto usr = b.AddDir(game, "USRDIR");
    const Bytes eboot = PatternBytes(kEbootSize, 3);
    // Offset 524288 + 777 = 525065 lies in the second piece, and the length stays the same, so
    // only the contents show the change.
    file(sys, "EBOOT.BIN", m ? Modified(eboot, 524288 + 777) : eboot, m);
    file(sys, "BOOT.BIN", PatternBytes(5000, 4), false);
    file(usr, "DATA.BIN", m ? Bytes() : PatternBytes(7000, 5), m);
    file(usr, "EMPTY.BIN", m ? PatternBytes(100, 6) : Bytes(), m);
    file(usr, "GROW.BIN", PatternBytes(m ? 20000 : 3000, 7), m);
    if (!m)
        file(usr, "ONLYBASE.BIN", PatternBytes(100, 8), false);
    if (m)
    {
        file(usr, "NEW.BIN", PatternBytes(4000, 9), true);
        file(usr, "_X.BIN", PatternBytes(10, 10), true);
        file(IsoBuilder::kRoot, "ZNEW.TXT", PatternBytes(77, 11), true);
        if (a_opt.m_bExtraDir)
        {
            const auto newDir = b.AddDir(game, a_opt.m_strExtraDir);
            file(newDir, "F.BIN", PatternBytes(5, 12), true);
            file(b.AddDir(newDir, "SUB"), "G.BIN", PatternBytes(3000, 13), true);
        }
    }
    const std::string strPath = m_tmp.File(a_strName);
    b.WriteTo(strPath, a_form);
    return strPath;
}

// Relies on MakeImage's default plain form, where block 16 starts at 16 * 2048 = 32768.
Bytes PatchTest::BasePvd()
{
    const Bytes image = zuna_test::ReadWholeFile(MakeImage("pvd_probe.iso", {}));
    return Bytes(image.begin() + 16 * 2048, image.begin() + 17 * 2048);
}

// ASSERT_TRUE returns from this function only: after a failure the caller still goes on, with the
// test marked as failed.
void PatchTest::Open(CIsoOperations& a_ops, const std::string& a_strPath, bool a_bWritable,
                     int32_t a_nKind)
{
    ASSERT_TRUE(a_ops.OpenImage(U16(a_strPath).c_str(), a_bWritable ? 1 : 0, a_nKind))
        << Utf8(a_ops.m_strError);
}

// The caller gets the bytes themselves, so a later call can reuse the file name.
Bytes PatchTest::Make(const std::string& a_strModified, const std::string& a_strBase,
                      bool a_bCheckCrc)
{
    CIsoOperations mod, base;
    Open(mod, a_strModified, false);
    Open(base, a_strBase, false);
    const std::string strPatch = m_tmp.File("made.zifp");
    CZUNA_File out;
    EXPECT_TRUE(out.OpenFile(U16(strPatch).c_str(), OpenMode::CreateWrite));
    EXPECT_NE(mod.MakePatch(&base, &out, a_bCheckCrc ? 1 : 0), 0) << Utf8(mod.m_strError);
    out.Close();
    return zuna_test::ReadWholeFile(strPatch);
}

// The result is not judged here, since tests of refusals use this too. The error text and failure
// kind are copied out because ops ends with the call.
PatchTest::ApplyResult PatchTest::Apply(const std::string& a_strImage, const Bytes& a_patch)
{
    ApplyResult r;
    const std::string strPatch = m_tmp.File("apply.zifp");
    EXPECT_TRUE(zuna_test::WriteWholeFile(strPatch, a_patch));
    CIsoOperations ops;
    Open(ops, a_strImage, true);
    CZUNA_File in;
    EXPECT_TRUE(in.OpenFile(U16(strPatch).c_str(), OpenMode::Read));
    r.m_nResult = ops.ApplyPatch(&in, &r.m_nModified);
    r.m_strError = Utf8(ops.m_strError);
    r.m_failure = ops.m_patchFailure;
    return r;
}

} // namespace patch_test
