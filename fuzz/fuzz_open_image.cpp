// Fuzz target: opens an image as a generic CD image and, with its volume identifier set to
// "PSP GAME", as a UMD image; walks every directory, reads every file, and on a copy of an
// image that opened, adds a file, a directory, rewrites a file and grows the image. After each
// write that succeeded the block map must match a fresh open of the image and the data must
// read back: a violation aborts, like a crash.
//
// The image lives in a memory file opened by its /proc/self/fd path, since the engine opens
// images by path.
#include "fuzz/fuzz_image_input.h"

#include "Common/iso/zuna_psxiso.h"
#include "Common/iso/zuna_umd.h"
#include "storage/zuna_buffile.h"
#include "storage/zuna_memfile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// A memory file holding bytes, closed on destruction.
class CMemImage
{
public:
    explicit CMemImage(const std::vector<uint8_t>& a_bytes)
    {
        m_fd = memfd_create("zuna_fuzz_image", MFD_CLOEXEC);
        if (m_fd < 0)
            return;
        size_t uDone = 0;
        while (uDone < a_bytes.size())
        {
            const ssize_t n = write(m_fd, a_bytes.data() + uDone, a_bytes.size() - uDone);
            if (n <= 0)
                break;
            uDone += static_cast<size_t>(n);
        }
        const std::string strPath = "/proc/self/fd/" + std::to_string(m_fd);
        m_strPath.assign(strPath.begin(), strPath.end());
    }
    // A copy of another memory file as it is now, copied inside the kernel.
    struct CopyOf
    {
    };
    CMemImage(const CMemImage& a_source, CopyOf)
    {
        m_fd = memfd_create("zuna_fuzz_copy", MFD_CLOEXEC);
        if (m_fd < 0)
            return;
        struct stat st;
        loff_t nIn = 0;
        bool bCopied = fstat(a_source.m_fd, &st) == 0;
        while (bCopied && nIn < st.st_size)
        {
            const ssize_t n = copy_file_range(a_source.m_fd, &nIn, m_fd, nullptr,
                                              static_cast<size_t>(st.st_size - nIn), 0);
            bCopied = n > 0;
        }
        if (!bCopied)
        {
            // No kernel copy here: through a buffer.
            const std::vector<uint8_t> bytes = a_source.Bytes();
            if (ftruncate(m_fd, 0) != 0 ||
                write(m_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            {
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
        const std::string strPath = "/proc/self/fd/" + std::to_string(m_fd);
        m_strPath.assign(strPath.begin(), strPath.end());
    }
    ~CMemImage()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CMemImage(const CMemImage&) = delete;
    CMemImage& operator=(const CMemImage&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    const char16_t* Path() const { return m_strPath.c_str(); }
    std::vector<uint8_t> Bytes() const
    {
        struct stat st;
        if (fstat(m_fd, &st) != 0 || st.st_size <= 0)
            return {};
        std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
        size_t uDone = 0;
        while (uDone < bytes.size())
        {
            const ssize_t n =
                pread(m_fd, bytes.data() + uDone, bytes.size() - uDone, static_cast<off_t>(uDone));
            if (n <= 0)
                break;
            uDone += static_cast<size_t>(n);
        }
        bytes.resize(uDone);
        return bytes;
    }

private:
    int m_fd = -1;
    std::u16string m_strPath;
};

[[noreturn]] void Violation(const char* a_pszWhat)
{
    std::fprintf(stderr, "engine invariant violated: %s\n", a_pszWhat);
    std::abort();
}

constexpr int kMaxEntries = 4000;
constexpr int kMaxDepth = 40;
constexpr int kMaxLookupsPerDir = 32;
constexpr int32_t kMaxRead = 1 << 20;

// Walks a directory depth first, reading files and looking every name up again.
void Walk(CZUNA_ISO_Base& a_engine, const ISO_DirEnt& a_dir, int a_nDepth, int& a_nBudget)
{
    if (a_nDepth > kMaxDepth || !a_engine.CheckDirectory(a_dir))
        return;
    ISO_DirEnt rec;
    char szName[256];
    int32_t nOffset = a_engine.ReadDirEntry(a_dir, 48, true, rec, szName);
    // Each lookup (and each read by name) walks the directory again: the first names only, so
    // that a large directory does not cost its square.
    int nLookups = kMaxLookupsPerDir;
    while (nOffset >= 0 && rec.m_uLength != 0 && --a_nBudget > 0)
    {
        ISO_DirEnt found;
        const bool bLookUp = nLookups-- > 0;
        if (bLookUp)
            a_engine.FindEntry(a_dir, szName, found);
        if (DirEntIsDir(rec))
            Walk(a_engine, rec, a_nDepth + 1, a_nBudget);
        else
        {
            const int32_t nSize = DirEntSize(rec);
            CZUNA_memFile out;
            a_engine.ReadFileData(rec, nSize < kMaxRead ? nSize : kMaxRead, 0, &out);
            CZUNA_memFile head;
            if (bLookUp)
                a_engine.ReadFileByName(a_dir, szName, &head, nSize < 64 ? nSize : 64);
            CZUNA_memFile tail;
            a_engine.ReadFileData(rec, 4, nSize > 4 ? nSize - 4 : 0, &tail);
        }
        nOffset = a_engine.ReadDirEntry(a_dir, nOffset, true, rec, szName);
    }
    a_engine.FindEntry(a_dir, nullptr, rec);
}

// The first file directly in the root, if any.
bool FirstRootFile(CZUNA_ISO_Base& a_engine, std::string& a_strName)
{
    ISO_DirEnt rec;
    char szName[256];
    int32_t nOffset = a_engine.ReadDirEntry(a_engine.RootDirEnt(), 48, true, rec, szName);
    for (int i = 0; nOffset >= 0 && rec.m_uLength != 0 && i < 64; ++i)
    {
        if (!DirEntIsDir(rec))
        {
            a_strName = szName;
            return true;
        }
        nOffset = a_engine.ReadDirEntry(a_engine.RootDirEnt(), nOffset, true, rec, szName);
    }
    return false;
}

// The map in memory equals the one a fresh open of the written image builds.
void CheckMapAgainstDisc(const CZUNA_ISO_Base& a_engine, const CMemImage& a_image)
{
    CMemImage copy(a_image, CMemImage::CopyOf{});
    if (!copy.IsValid())
        return;
    CZUNA_ISO_Base fresh;
    if (!fresh.OpenVolume(copy.Path(), false) || fresh.GetLbaMap() == nullptr)
        Violation("the image no longer opens after a successful write");
    const CZUNA_LbaMap& mine = *a_engine.BuiltLbaMap();
    const CZUNA_LbaMap& disc = *fresh.GetLbaMap();
    if (mine.GetTotal() != disc.GetTotal() || mine.GetRunCount() != disc.GetRunCount())
        Violation("block map differs from the disc (total or runs)");
    const LbaFreeStats a = mine.GetFreeStats();
    const LbaFreeStats b = disc.GetFreeStats();
    if (a.m_uLargestFree != b.m_uLargestFree || a.m_uTotalFree != b.m_uTotalFree ||
        a.m_uFreeRuns != b.m_uFreeRuns)
        Violation("block map differs from the disc (free statistics)");
    // Block by block only where that stays quick; volume sizes come from the input.
    const uint32_t uCheck = mine.GetTotal() < (1u << 16) ? mine.GetTotal() : (1u << 16);
    for (uint32_t u = 0; u < uCheck; ++u)
        if (mine.IsUsed(u) != disc.IsUsed(u))
            Violation("block map differs from the disc (used blocks)");
}

// Data written to a name reads back through a fresh lookup.
void CheckReadBack(CZUNA_ISO_Base& a_engine, const ISO_DirEnt& a_dir, const char* a_pszName,
                   const std::vector<uint8_t>& a_data)
{
    ISO_DirEnt rec;
    if (a_engine.FindEntry(a_dir, a_pszName, rec) < 0)
        Violation("a written file cannot be found");
    if (DirEntSize(rec) != static_cast<int32_t>(a_data.size()))
        Violation("a written file has the wrong length");
    CZUNA_memFile out;
    if (!a_engine.ReadFileData(rec, DirEntSize(rec), 0, &out) ||
        (!a_data.empty() && std::memcmp(out.GetData(), a_data.data(), a_data.size()) != 0))
        Violation("a written file reads back wrongly");
}

bool Write(CZUNA_ISO_Base& a_engine, const ISO_DirEnt& a_dir, const char* a_pszName,
           const std::vector<uint8_t>& a_data)
{
    CZUNA_bufFile source(a_data.data(), static_cast<uint32_t>(a_data.size()));
    return a_engine.WriteFile(nullptr, a_dir, a_pszName, &source,
                              static_cast<int32_t>(a_data.size()), 0, true, false);
}

template <typename TEngine> void Exercise(const std::vector<uint8_t>& a_image, uint8_t a_uSeed)
{
    CMemImage image(a_image);
    if (!image.IsValid())
        return;
    {
        TEngine reader;
        if (!reader.Open(image.Path(), false))
            return;
        int nBudget = kMaxEntries;
        Walk(reader, reader.RootDirEnt(), 0, nBudget);
        // The block map walks the tree a reading open leaves alone: an image whose tree
        // it refuses opens for reading only.
        LbaFreeStats stats;
        const bool bMapped = reader.GetFreeStats(stats);
        reader.Close();
        reader.Close();
        if (!bMapped)
            return;
    }

    TEngine writer;
    if (!writer.Open(image.Path(), true))
        Violation("an image that opened for reading does not open for writing");
    const ISO_DirEnt root = writer.RootDirEnt();
    std::vector<uint8_t> data(static_cast<size_t>(a_uSeed) * 37 + 1);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + a_uSeed);

    if (Write(writer, root, "FUZZ.BIN", data))
    {
        CheckReadBack(writer, root, "FUZZ.BIN", data);
        CheckMapAgainstDisc(writer, image);
    }
    std::string strFirst;
    if (FirstRootFile(writer, strFirst))
    {
        std::vector<uint8_t> bigger(data.size() * 3 + 2049, 0x5A);
        if (Write(writer, root, strFirst.c_str(), bigger))
        {
            CheckReadBack(writer, root, strFirst.c_str(), bigger);
            CheckMapAgainstDisc(writer, image);
        }
        // Part of the file at an offset, without resizing: in place, grown, or refused.
        ISO_DirEnt before;
        if (writer.FindEntry(root, strFirst.c_str(), before) >= 0)
        {
            const int32_t nOld = DirEntSize(before);
            const int32_t nAt = nOld / 2 + (a_uSeed & 3) * 2048;
            const std::vector<uint8_t> patch(10, 0xA5);
            CZUNA_bufFile source(patch.data(), 10);
            if (writer.WriteFile(nullptr, root, strFirst.c_str(), &source, 10, nAt, false, false))
            {
                ISO_DirEnt after;
                CZUNA_memFile out;
                if (writer.FindEntry(root, strFirst.c_str(), after) < 0 ||
                    DirEntSize(after) != (nOld > nAt + 10 ? nOld : nAt + 10) ||
                    !writer.ReadFileData(after, 10, nAt, &out) ||
                    std::memcmp(out.GetData(), patch.data(), 10) != 0)
                    Violation("a write at an offset reads back wrongly");
                CheckMapAgainstDisc(writer, image);
            }
        }
    }
    if (writer.CreateDirectory(root, "FUZZDIR"))
    {
        ISO_DirEnt dir;
        if (writer.FindEntry(root, "FUZZDIR", dir) < 0 || !writer.CheckDirectory(dir))
            Violation("a new directory is not a directory");
        CheckMapAgainstDisc(writer, image);
        if (Write(writer, dir, "IN.BIN", data))
            CheckReadBack(writer, dir, "IN.BIN", data);
    }
    if (writer.ExpandImage(a_uSeed & 3))
        CheckMapAgainstDisc(writer, image);
}

const char kUmdVolumeId[] = "PSP GAME                        ";

// Sets the volume identifier of block 16 to "PSP GAME", wherever the sector layout puts it.
void PatchUmdVolumeId(std::vector<uint8_t>& a_image)
{
    static const uint8_t kSync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    size_t uAt = 16 * 2048;
    if (a_image.size() >= 2352 && std::memcmp(a_image.data(), kSync, 12) == 0)
    {
        uAt = 16 * 2352;
        if (a_image.size() < uAt + 16)
            return;
        uAt += a_image[uAt + 15] == 2 ? 24 : 16;
    }
    if (a_image.size() >= uAt + 72)
        std::memcpy(a_image.data() + uAt + 40, kUmdVolumeId, 32);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_uSize)
{
    if (a_uSize < 1 || a_uSize > (1u << 20))
        return 0;
    std::vector<uint8_t> image = zuna_fuzz::DecodeImage(a_pData, a_uSize);
    const uint8_t uSeed = a_pData[a_uSize - 1];
    Exercise<CZUNA_PsxISO>(image, uSeed);
    PatchUmdVolumeId(image);
    Exercise<CZUNA_UMD>(image, uSeed);
    return 0;
}
