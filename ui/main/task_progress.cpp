#include "ui/main/task_progress.h"

#include "operations/iso_operations.h"
#include "storage/zuna_disk_path.h"
#include "ui/main/zuna_umd_dlg.h"

#include <filesystem>
#include <system_error>

namespace
{
constexpr uint64_t kBlockBytes = 2048;

// Blocks of the entries of one image directory, depth first.
uint64_t ImageDirBlocks(CIsoOperations& a_iso, const std::string& a_strDir, int a_nDepth)
{
    // Deeper than any image the engine accepts: a directory that loops ends here.
    if (a_nDepth > 64)
        return 0;
    uint64_t uBlocks = 1;
    std::vector<std::string> folders;
    if (IsoFindHandle* pFind = a_iso.FindFirstEntry(a_strDir.c_str()))
    {
        IsoEntryInfo info{};
        while (a_iso.FindNextEntry(pFind, info))
        {
            if (info.m_bDir != 0)
                folders.push_back(a_strDir + "/" + info.m_szName);
            else
                uBlocks += BlocksOfBytes(info.m_uDataLen);
        }
        a_iso.CloseFind(pFind);
    }
    for (const std::string& strFolder : folders)
        uBlocks += ImageDirBlocks(a_iso, strFolder, a_nDepth + 1);
    return uBlocks;
}
} // namespace

CTaskProgress::CTaskProgress(CZUNA_UMDDlg& a_dlg, uint64_t a_uBlocks)
    : m_dlg(a_dlg), m_progress({&a_dlg.m_iso})
{
    m_dlg.RunOnUi([&] { m_dlg.ShowTaskProgress(&m_progress, a_uBlocks); });
}

CTaskProgress::~CTaskProgress()
{
    // The bar lets go of the count before it goes.
    m_dlg.RunOnUi([&] { m_dlg.ShowTaskProgress(nullptr, 0); });
}

uint64_t BlocksOfBytes(uint64_t a_uBytes)
{
    return (a_uBytes + kBlockBytes - 1) / kBlockBytes;
}

uint64_t DiskTreeBlocks(const std::u16string& a_strPath)
{
    namespace fs = std::filesystem;
    const fs::path path(ZunaU16ToDiskPath(a_strPath));
    std::error_code ec;
    if (!fs::is_directory(path, ec))
    {
        const uintmax_t uSize = fs::file_size(path, ec);
        return ec ? 0 : BlocksOfBytes(uSize);
    }
    // One block for each folder's directory, and the blocks of every file below.
    uint64_t uBlocks = 1;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code ecEntry;
        if (it->is_directory(ecEntry))
            ++uBlocks;
        else if (it->is_regular_file(ecEntry))
        {
            const uintmax_t uSize = it->file_size(ecEntry);
            if (!ecEntry)
                uBlocks += BlocksOfBytes(uSize);
        }
    }
    return uBlocks;
}

uint64_t ImageTreeBlocks(CIsoOperations& a_iso, const std::string& a_strDir,
                         const std::vector<std::string>& a_names)
{
    uint64_t uBlocks = 0;
    const std::string strDir = a_strDir == "/" ? std::string() : a_strDir;
    for (const std::string& strName : a_names)
    {
        IsoEntryInfo info{};
        if (!a_iso.GetEntryInfo(info, strDir.c_str(), strName.c_str()))
            continue;
        uBlocks += info.m_bDir != 0 ? ImageDirBlocks(a_iso, strDir + "/" + strName, 0)
                                    : BlocksOfBytes(info.m_uDataLen);
    }
    a_iso.m_strError.Clear();
    return uBlocks;
}
