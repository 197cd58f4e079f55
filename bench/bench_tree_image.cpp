#include "bench_tree_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace
{

constexpr uint32_t kBlock = 2048;
constexpr uint32_t kRootExtent = 18;
const uint8_t kXaFile[14] = {0, 0, 0, 0, 0x0D, 0x55, 0x58, 0x41, 0, 0, 0, 0, 0, 0};
const uint8_t kXaDir[14] = {0, 0, 0, 0, 0x8D, 0x55, 0x58, 0x41, 0, 0, 0, 0, 0, 0};

void PutBoth32(uint8_t* a_p, uint32_t a_u)
{
    for (int i = 0; i < 4; ++i)
    {
        a_p[i] = static_cast<uint8_t>(a_u >> (8 * i));
        a_p[7 - i] = static_cast<uint8_t>(a_u >> (8 * i));
    }
}

// One directory record with the CD-XA system use area; returns its length.
int PutRecord(uint8_t* a_p, const std::string& a_strName, uint32_t a_uExtent, uint32_t a_uSize,
              bool a_bDir)
{
    const int nName = static_cast<int>(a_strName.size());
    const int nLength = 33 + nName + (nName % 2 == 0 ? 1 : 0) + 14;
    std::memset(a_p, 0, static_cast<size_t>(nLength));
    a_p[0] = static_cast<uint8_t>(nLength);
    PutBoth32(a_p + 2, a_uExtent);
    PutBoth32(a_p + 10, a_uSize);
    const uint8_t date[7] = {124, 1, 1, 0, 0, 0, 0};
    std::memcpy(a_p + 18, date, 7);
    a_p[25] = a_bDir ? 2 : 0;
    a_p[28] = 1;
    a_p[31] = 1;
    a_p[32] = static_cast<uint8_t>(nName);
    std::memcpy(a_p + 33, a_strName.data(), a_strName.size());
    std::memcpy(a_p + nLength - 14, a_bDir ? kXaDir : kXaFile, 14);
    return nLength;
}

int RecordLength(size_t a_uName)
{
    return static_cast<int>(33 + a_uName + (a_uName % 2 == 0 ? 1 : 0) + 14);
}

// The blocks of one directory: its two standard entries, then the entries, a record never
// crossing a block boundary.
struct CEntry
{
    std::string m_strName;
    uint32_t m_uExtent;
    uint32_t m_uSize;
    bool m_bDir;
};

uint32_t DirectoryBlocks(const std::vector<CEntry>& a_entries)
{
    uint32_t uBlocks = 1;
    int nAt = 96;
    for (const CEntry& e : a_entries)
    {
        const int nLength = RecordLength(e.m_strName.size());
        if (nAt + nLength > static_cast<int>(kBlock))
        {
            ++uBlocks;
            nAt = 0;
        }
        nAt += nLength;
    }
    return uBlocks;
}

std::vector<uint8_t> DirectoryData(const std::vector<CEntry>& a_entries, uint32_t a_uSelf,
                                   uint32_t a_uSelfBlocks, uint32_t a_uParent,
                                   uint32_t a_uParentBlocks)
{
    std::vector<uint8_t> data(static_cast<size_t>(a_uSelfBlocks) * kBlock, 0);
    PutRecord(data.data(), std::string(1, '\0'), a_uSelf, a_uSelfBlocks * kBlock, true);
    PutRecord(data.data() + 48, std::string(1, '\1'), a_uParent, a_uParentBlocks * kBlock, true);
    size_t uBlock = 0;
    int nAt = 96;
    for (const CEntry& e : a_entries)
    {
        const int nLength = RecordLength(e.m_strName.size());
        if (nAt + nLength > static_cast<int>(kBlock))
        {
            ++uBlock;
            nAt = 0;
        }
        PutRecord(data.data() + uBlock * kBlock + nAt, e.m_strName, e.m_uExtent, e.m_uSize,
                  e.m_bDir);
        nAt += nLength;
    }
    return data;
}

#ifdef _WIN32
// The C runtime's descriptors in place of pwrite, ftruncate and open's POSIX flags.
int OpenImageFile(const std::string& a_strPath)
{
    return _open(a_strPath.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
}

bool SetFileSize(int a_fd, uint64_t a_uSize)
{
    return _chsize_s(a_fd, static_cast<__int64>(a_uSize)) == 0;
}

long long WriteAtOffset(int a_fd, const void* a_pData, size_t a_uSize, uint64_t a_uOffset)
{
    if (_lseeki64(a_fd, static_cast<__int64>(a_uOffset), SEEK_SET) < 0)
        return -1;
    return _write(a_fd, a_pData, static_cast<unsigned>(a_uSize));
}

bool CloseImageFile(int a_fd)
{
    return _close(a_fd) == 0;
}
#else
int OpenImageFile(const std::string& a_strPath)
{
    return open(a_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool SetFileSize(int a_fd, uint64_t a_uSize)
{
    return ftruncate(a_fd, static_cast<off_t>(a_uSize)) == 0;
}

ssize_t WriteAtOffset(int a_fd, const void* a_pData, size_t a_uSize, uint64_t a_uOffset)
{
    return pwrite(a_fd, a_pData, a_uSize, static_cast<off_t>(a_uOffset));
}

bool CloseImageFile(int a_fd)
{
    return close(a_fd) == 0;
}
#endif

bool WriteAt(int a_fd, const std::vector<uint8_t>& a_data, uint32_t a_uBlock)
{
    size_t uDone = 0;
    while (uDone < a_data.size())
    {
        const auto n = WriteAtOffset(a_fd, a_data.data() + uDone, a_data.size() - uDone,
                                     static_cast<uint64_t>(a_uBlock) * kBlock + uDone);
        if (n <= 0)
            return false;
        uDone += static_cast<size_t>(n);
    }
    return true;
}

std::string Numbered(const char* a_pszPrefix, int a_n, const char* a_pszSuffix)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), "%s%06d%s", a_pszPrefix, a_n, a_pszSuffix);
    return sz;
}

} // namespace

bool WriteBenchTreeImage(const std::string& a_strPath, int a_nFiles, int a_nPerFolder,
                         BenchTreeImage& a_out)
{
    a_out = BenchTreeImage();
    a_out.m_strPath = a_strPath;
    a_out.m_nFiles = a_nFiles;
    const int nFolders = (a_nFiles + a_nPerFolder - 1) / a_nPerFolder;
    a_out.m_nFolders = nFolders;

    // Sizes first: the root, then each folder, then one block per file.
    std::vector<std::vector<CEntry>> folders(static_cast<size_t>(nFolders));
    for (int f = 0; f < nFolders; ++f)
    {
        const int nCount = std::min(a_nPerFolder, a_nFiles - f * a_nPerFolder);
        for (int i = 0; i < nCount; ++i)
            folders[f].push_back(CEntry{Numbered("F", i, ".BIN"), 0, kBlock, false});
    }
    std::vector<CEntry> root;
    for (int f = 0; f < nFolders; ++f)
        root.push_back(CEntry{Numbered("D", f, ""), 0, 0, true});
    const uint32_t uRootBlocks = DirectoryBlocks(root);
    uint32_t uNext = kRootExtent + uRootBlocks;
    std::vector<uint32_t> folderBlocks(static_cast<size_t>(nFolders));
    for (int f = 0; f < nFolders; ++f)
    {
        folderBlocks[f] = DirectoryBlocks(folders[f]);
        root[f].m_uExtent = uNext;
        root[f].m_uSize = folderBlocks[f] * kBlock;
        uNext += folderBlocks[f];
    }
    for (auto& folder : folders)
        for (CEntry& e : folder)
            e.m_uExtent = uNext++;
    a_out.m_uTotalBlocks = uNext;

    const int fd = OpenImageFile(a_strPath);
    if (fd < 0)
        return false;
    bool bOk = SetFileSize(fd, static_cast<uint64_t>(uNext) * kBlock);

    std::vector<uint8_t> pvd(kBlock, 0);
    pvd[0] = 1;
    std::memcpy(pvd.data() + 1, "CD001", 5);
    pvd[6] = 1;
    std::memset(pvd.data() + 8, ' ', 64);
    std::memcpy(pvd.data() + 40, "PSP GAME", 8);
    PutBoth32(pvd.data() + 80, uNext);
    const uint8_t set[8] = {1, 0, 0, 1, 1, 0, 0, 1};
    std::memcpy(pvd.data() + 120, set, 8);
    const uint8_t size[4] = {0x00, 0x08, 0x08, 0x00};
    std::memcpy(pvd.data() + 128, size, 4);
    PutRecord(pvd.data() + 156, std::string(1, '\0'), kRootExtent, uRootBlocks * kBlock, true);
    pvd[156] = 34; // the root record in the descriptor has no system use area
    pvd[881] = 2;
    std::vector<uint8_t> terminator(kBlock, 0);
    terminator[0] = 255;
    std::memcpy(terminator.data() + 1, "CD001", 5);
    terminator[6] = 1;
    bOk = bOk && WriteAt(fd, pvd, 16) && WriteAt(fd, terminator, 17);

    bOk =
        bOk && WriteAt(fd, DirectoryData(root, kRootExtent, uRootBlocks, kRootExtent, uRootBlocks),
                       kRootExtent);
    a_out.m_dirs.emplace_back(kRootExtent, uRootBlocks);
    for (int f = 0; f < nFolders && bOk; ++f)
    {
        bOk = WriteAt(
            fd,
            DirectoryData(folders[f], root[f].m_uExtent, folderBlocks[f], kRootExtent, uRootBlocks),
            root[f].m_uExtent);
        a_out.m_dirs.emplace_back(root[f].m_uExtent, folderBlocks[f]);
    }
    bOk = CloseImageFile(fd) && bOk;
    return bOk;
}
