// Fuzz target: opens the input as a compressed image (CSO, ZSO), reads its first blocks and
// some further ones one by one and in runs, and writes into a few blocks and cuts and grows
// it without committing. Every refusal must be a fault the reader names; a crash, a hang or an
// allocation beyond the input's own size is a finding.
//
// The container lives in a memory file opened by its /proc/self/fd path.
#include "storage/zuna_cso_file.h"
#include "storage/zuna_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint64_t kMaxBlocksRead = 64;

class CMemFile
{
public:
    CMemFile(const uint8_t* a_pData, size_t a_uSize)
    {
        m_fd = memfd_create("zuna_fuzz_cso", MFD_CLOEXEC);
        if (m_fd < 0)
            return;
        size_t uDone = 0;
        while (uDone < a_uSize)
        {
            const ssize_t n = write(m_fd, a_pData + uDone, a_uSize - uDone);
            if (n <= 0)
                break;
            uDone += static_cast<size_t>(n);
        }
        m_strPath = ZunaUtf8ToU16("/proc/self/fd/" + std::to_string(m_fd));
    }
    ~CMemFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    const std::u16string& Path() const { return m_strPath; }

private:
    int m_fd = -1;
    std::u16string m_strPath;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_uSize)
{
    CMemFile mem(a_pData, a_uSize);
    CZUNA_File disk;
    if (mem.Path().empty() || !disk.OpenFile(mem.Path(), OpenMode::ReadWrite))
        return 0;
    CZUNA_CsoFile cso(disk);
    if (!cso.Open(mem.Path(), true))
    {
        if (cso.GetFault() == ZunaCsoFault::None)
            abort(); // refused without a reason
        return 0;
    }
    const ZunaCsoInfo& info = cso.GetInfo();
    if (info.m_uBlocks > a_uSize) // every block takes at least a byte of the file
        abort();
    const uint64_t uBlockSize = info.m_uBlockSize;
    const uint64_t uBlocks = info.m_uBlocks < kMaxBlocksRead ? info.m_uBlocks : kMaxBlocksRead;
    std::vector<uint8_t> buffer(static_cast<size_t>(uBlocks * uBlockSize) + 1);
    // A run from the start (decoded in parallel), then block by block from the end backwards.
    cso.Seek(0);
    const uint32_t uRun = cso.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (uRun > info.m_uTotalBytes)
        abort();
    for (uint64_t n = 0; n < uBlocks; ++n)
    {
        const uint64_t uBlock = info.m_uBlocks - 1 - n;
        const uint64_t uAt = uBlock * uBlockSize + 1;
        cso.Seek(static_cast<int64_t>(uAt));
        // Inside the image a read gives bytes or names its fault; at its end it gives none.
        if (cso.Read(buffer.data(), 100) == 0 && cso.GetFault() == ZunaCsoFault::None &&
            uAt < info.m_uTotalBytes)
            abort();
    }
    // Changes stay in memory: a write, a cut, a growth, then forgotten.
    cso.Seek(static_cast<int64_t>(uBlockSize / 2));
    cso.Write(a_pData, static_cast<uint32_t>(a_uSize < uBlockSize ? a_uSize : uBlockSize));
    cso.SetSize(static_cast<int64_t>(info.m_uTotalBytes / 3));
    cso.SetSize(static_cast<int64_t>(info.m_uTotalBytes / 3 + 3 * uBlockSize));
    cso.Seek(0);
    cso.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
    cso.Discard();
    return 0;
}
