// Handing an open image from one operations object to another, and the block estimates of
// imports and exports that progress displays use.
#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"

#include "Common/iso/zuna_iso_interface.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_blocks.h"

#include <filesystem>
#include <system_error>

namespace
{
// Blocks of a directory's entries, depth first, from a listing.
uint64_t ImageDirBlocks(CIsoOperations& a_iso, const IsoEntryInfo& a_dir, int a_nDepth)
{
    // Deeper than any image the engine accepts: a directory that loops ends here.
    if (a_nDepth > 64)
        return 0;
    uint64_t uBlocks = BlocksFor<uint64_t>(a_dir.m_uDataLen);
    // Folders are set aside and entered only after this listing is closed, so the recursion holds
    // one find handle at a time however deep the tree goes.
    std::vector<IsoEntryInfo> folders;
    if (IsoFindHandle* pFind = a_iso.FindFirstEntryAt(a_dir))
    {
        IsoEntryInfo info{};
        while (a_iso.FindNextEntry(pFind, info))
        {
            if (info.m_bDir != 0)
                folders.push_back(info);
            else
                uBlocks += BlocksFor<uint64_t>(info.m_uDataLen);
        }
        a_iso.CloseFind(pFind);
    }
    // The first call has depth 0, so levels 0 to 64 are counted and a folder at level 65 adds 0.
    for (const IsoEntryInfo& folder : folders)
        uBlocks += ImageDirBlocks(a_iso, folder, a_nDepth + 1);
    return uBlocks;
}
} // namespace

bool CIsoOperations::TakeImageFrom(CIsoOperations& a_from)
{
    // Refused before anything changes, so this object keeps its own image on false. Listings still
    // open in a_from also refuse the move, as they would outlive its hold on the engine.
    if (&a_from == this || !a_from.IsImageOpen() || !a_from.m_findHandles.empty())
        return false;
    // Must come before m_pEngine is overwritten, or the image open here would never be closed.
    CloseImage();
    m_strError.Clear();
    m_pEngine = a_from.m_pEngine;
    a_from.m_pEngine = nullptr;
    m_strReadOnlyReason = std::move(a_from.m_strReadOnlyReason);
    // A moved-from string has unspecified contents, so it is emptied explicitly.
    a_from.m_strReadOnlyReason.clear();
    m_openJournal = a_from.m_openJournal;
    m_strOpenNotice = std::move(a_from.m_strOpenNotice);
    a_from.m_openJournal = IsoOpenJournal::None;
    a_from.m_strOpenNotice.clear();
    // From here on the engine takes its texts from this object's override table, not from the one
    // a_from uses.
    m_pEngine->SetMessageOverride(m_pEngineMsgOverride, m_nEngineMsgOverrideCount);
    return true;
}

uint64_t CIsoOperations::DiskTreeBlocks(const char16_t* a_pszDiskPath)
{
    namespace fs = std::filesystem;
    const fs::path path(ZunaU16ToDiskPath(a_pszDiskPath));
    std::error_code ec;
    if (!fs::is_directory(path, ec))
    {
        // Reached for a path that does not exist as well; file_size then sets ec and the estimate
        // is 0.
        const uintmax_t uSize = fs::file_size(path, ec);
        return ec ? 0 : BlocksFor<uint64_t>(uSize);
    }
    // Each directory counts as one block, starting with the top one: a folder holding two empty
    // subfolders gives 3. An error in the walk itself ends it with the total so far.
    uint64_t uBlocks = 1;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    {
        // Kept apart from ec, so an entry that cannot be examined is skipped without ending the
        // walk.
        std::error_code ecEntry;
        if (it->is_directory(ecEntry))
            ++uBlocks;
        else if (it->is_regular_file(ecEntry))
        {
            const uintmax_t uSize = it->file_size(ecEntry);
            if (!ecEntry)
                uBlocks += BlocksFor<uint64_t>(uSize);
        }
    }
    return uBlocks;
}

uint64_t CIsoOperations::ImageTreeBlocks(const char* a_pszDirPath,
                                         const std::vector<std::string>& a_names)
{
    uint64_t uBlocks = 0;
    const std::string strDir = std::string(a_pszDirPath) == "/" ? std::string() : a_pszDirPath;
    for (const std::string& strName : a_names)
    {
        IsoEntryInfo info{};
        if (!GetEntryInfo(info, strDir.c_str(), strName.c_str()))
            continue;
        uBlocks += info.m_bDir != 0 ? ImageDirBlocks(*this, info, 0)
                                    : BlocksFor<uint64_t>(info.m_uDataLen);
    }
    // Names that were not found are left out of the estimate, and the error text of their lookups
    // is dropped with them.
    m_strError.Clear();
    return uBlocks;
}
