// Fuzz target: arbitrary bytes as a patch, applied to a small UMD image.
//
// The image is built in code at start-up and written afresh to a private temporary file (in
// /dev/shm where there is one) for every input, so runs are independent. Each input is applied
// twice: as it stands, and, when it is long enough, with its header and block-header checksums
// recomputed so that the passes behind the checksum checks are reached too.
//
// ZUNA_FUZZ_WRITE_SEEDS=<folder> writes well-formed patches for the image into that folder
// (the seed corpus under fuzz/seeds/) and exits.
#include "iso_builder.h"

#include "operations/iso_operations.h"
#include "operations/patch_format.h"
#include "storage/zuna_buffile.h"
#include "storage/zuna_file.h"
#include "storage/zuna_memfile.h"
#include "storage/zuna_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using zuna_test::Bytes;

Bytes g_image;
std::string g_strImagePath;

Bytes BuildImage()
{
    zuna_test::IsoBuilder b;
    b.m_pvd.m_appUse = Bytes(512, 0x41);
    b.m_nMinTotalBlocks = 80;
    b.AddFile(zuna_test::IsoBuilder::kRoot, "UMD_DATA.BIN", zuna_test::PatternBytes(16, 1));
    const auto game = b.AddDir(zuna_test::IsoBuilder::kRoot, "PSP_GAME");
    b.AddFile(game, "PARAM.SFO", zuna_test::PatternBytes(300, 2));
    b.AddFile(game, "EMPTY.BIN", {});
    const auto usr = b.AddDir(game, "USRDIR");
    b.AddFile(usr, "DATA.BIN", zuna_test::PatternBytes(3000, 3));
    return b.Image();
}

bool WriteFileBytes(const std::string& a_strPath, const Bytes& a_data)
{
    const int fd = open(a_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    size_t uDone = 0;
    while (uDone < a_data.size())
    {
        const ssize_t n = write(fd, a_data.data() + uDone, a_data.size() - uDone);
        if (n <= 0)
            break;
        uDone += static_cast<size_t>(n);
    }
    close(fd);
    return uDone == a_data.size();
}

void RemoveImage()
{
    if (!g_strImagePath.empty())
        unlink(g_strImagePath.c_str());
}

// Recomputes the header checksum and those of the block headers a reader would walk to.
void Seal(Bytes& a_patch)
{
    FilePackHead head;
    std::memcpy(&head, a_patch.data(), sizeof(head));
    int64_t nOffset = kPatchHeadSize;
    while (nOffset >= 0 && nOffset + kPatchBlockInfoSize <= static_cast<int64_t>(a_patch.size()))
    {
        FilePackBlockInfo block;
        std::memcpy(&block, a_patch.data() + nOffset, sizeof(block));
        block.m_uCrc32 = PatchBlockCrc(block);
        std::memcpy(a_patch.data() + nOffset, &block, sizeof(block));
        nOffset += kPatchBlockInfoSize + block.m_uDataSize;
    }
    head.m_uCrc32 = PatchHeadCrc(head);
    std::memcpy(a_patch.data(), &head, sizeof(head));
}

void ApplyOnce(const uint8_t* a_pData, size_t a_uSize)
{
    if (!WriteFileBytes(g_strImagePath, g_image))
        abort();
    CIsoOperations ops;
    if (!ops.OpenImage(ZunaUtf8ToU16(g_strImagePath).c_str(), 1, 2))
        abort();
    CZUNA_bufFile patch(a_pData, static_cast<uint32_t>(a_uSize));
    int32_t nModified = -1;
    const int32_t nResult = ops.ApplyPatch(&patch, &nModified);
    // Whatever the bytes, the outcome is reported sanely.
    if (nModified != 0 && nModified != 1)
        abort();
    if (nResult == 0 && ops.m_strError.IsEmpty())
        abort();
}

[[noreturn]] void SeedFailure(const CIsoOperations& a_ops)
{
    fprintf(stderr, "writing seeds failed: %s\n", ZunaU16ToUtf8(a_ops.m_strError.ToU16()).c_str());
    RemoveImage();
    _exit(1); // not exit(): the fuzzing engine would take it for a crash of the target
}

void WriteSeeds(const char* a_pszFolder)
{
    const std::string strModified = g_strImagePath + ".mod";
    WriteFileBytes(g_strImagePath, g_image);
    WriteFileBytes(strModified, g_image);
    {
        CIsoOperations ops;
        if (!ops.OpenImage(ZunaUtf8ToU16(strModified).c_str(), 1, 2))
            SeedFailure(ops);
        const Bytes grown = zuna_test::PatternBytes(5000, 9);
        const Bytes small = {1, 2, 3};
        struct Edit
        {
            const char* m_pszDir;
            const char* m_pszName;
            const Bytes* m_pData;
        } edits[] = {{"PSP_GAME", "PARAM.SFO", &small},
                     {"PSP_GAME/USRDIR", "DATA.BIN", &grown},
                     {"PSP_GAME/USRDIR", "NEW.BIN", &small},
                     {"", "UMD_DATA.BIN", &small}};
        for (const Edit& e : edits)
        {
            CZUNA_bufFile src(e.m_pData->data(), static_cast<uint32_t>(e.m_pData->size()));
            int32_t nFlag = 0;
            if (!ops.WriteFileToImage(&nFlag, u"seed", &src, e.m_pszName, e.m_pszDir, 0, 1,
                                      nullptr))
                SeedFailure(ops);
        }
    }
    for (const int32_t bCrc : {1, 0})
    {
        CIsoOperations base, mod;
        if (!base.OpenImage(ZunaUtf8ToU16(g_strImagePath).c_str(), 0, 2))
            SeedFailure(base);
        if (!mod.OpenImage(ZunaUtf8ToU16(strModified).c_str(), 0, 2))
            SeedFailure(mod);
        CZUNA_File out;
        const std::string strSeed =
            std::string(a_pszFolder) + (bCrc ? "/with_base_crc.zifp" : "/without_base_crc.zifp");
        if (!out.OpenFile(ZunaUtf8ToU16(strSeed).c_str(), OpenMode::CreateWrite) ||
            !mod.MakePatch(&base, &out, bCrc))
            SeedFailure(mod);
    }
    unlink(strModified.c_str());
    RemoveImage();
    _exit(0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_image = BuildImage();
    // Every input writes the image and the rollback journal and flushes both: in memory
    // (/dev/shm) those flushes cost nothing, on a disk they would be most of the run.
    const char* pszTmp = getenv("TMPDIR");
    const std::string strFolder = access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                  : pszTmp && *pszTmp           ? pszTmp
                                                                : "/tmp";
    std::string strTemplate = strFolder + "/zuna_fuzz_patch_XXXXXX";
    const int fd = mkstemp(strTemplate.data());
    if (fd < 0)
        abort();
    close(fd);
    g_strImagePath = strTemplate;
    atexit(RemoveImage);
    if (const char* pszSeeds = getenv("ZUNA_FUZZ_WRITE_SEEDS"))
        WriteSeeds(pszSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_uSize)
{
    if (a_uSize > 0x7FFFFFFF)
        return 0;
    ApplyOnce(a_pData, a_uSize);
    if (a_uSize >= static_cast<size_t>(kPatchHeadSize))
    {
        Bytes sealed(a_pData, a_pData + a_uSize);
        Seal(sealed);
        ApplyOnce(sealed.data(), sealed.size());
    }
    return 0;
}
