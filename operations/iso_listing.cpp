// Finding one entry and listing a directory one entry at a time.
#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"

#include "Common/iso/iso_names.h"
#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_image_path.h"
#include "operations/ops_messages.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>

namespace
{
// Every live listing handle of the process. Handles still here at exit are released then.
class CFindHandleRegistry
{
public:
    ~CFindHandleRegistry()
    {
        for (IsoFindHandle* p : m_handles)
            delete p;
    }
    // Holds the handles as their owner. CloseFind takes a pointer out before deleting it, so the
    // destructor does not delete it a second time.
    std::set<IsoFindHandle*> m_handles;
};

CFindHandleRegistry& FindHandleRegistry()
{
    // Built on first use and destroyed at process exit, which is when the remaining handles are
    // deleted.
    static CFindHandleRegistry s_registry;
    return s_registry;
}

constexpr int32_t kFirstListingOffset = 48; // the parent's entry; listing starts after it

// Leaves m_szName alone; each caller provides the name itself.
void FillInfo(IsoEntryInfo& a_info, const ISO_DirEnt& a_ent)
{
    a_info.m_uDataLen = DirEntSizeU(a_ent);
    a_info.m_uLba = IsoGetLe32(a_ent.m_ExtentLe);
    a_info.m_bDir = DirEntIsDir(a_ent) ? 1 : 0;
    std::memcpy(a_info.m_Date, a_ent.m_Date, sizeof(a_info.m_Date));
}
} // namespace

// Finds an entry by folder and name; a null or empty name means the folder itself. The output is
// written only on success. NewFolderStep also uses this as a test for a taken name and then clears
// the error text a miss leaves behind.
int32_t CIsoOperations::LocateEntry(IsoDirRecord& a_OutDirEnt, const char* a_pszDirPath,
                                    const char* a_pszName)
{
    if (m_pEngine == nullptr)
        return 0;
    IsoDirRecord dir;
    if (!FindDir(a_pszDirPath, dir))
        return 0;
    const char* pszName = a_pszName != nullptr ? a_pszName : "";
    if (pszName[0] == 0)
    {
        a_OutDirEnt = dir;
        return 1;
    }
    IsoDirRecord found;
    if (m_pEngine->FindEntry(dir, pszName, found) < 0)
    {
        const std::string strWhere = ImagePathForMessage(a_pszDirPath, pszName);
        SetMessageError(kOpsMsgEntryNotFound, {strWhere});
        return 0;
    }
    a_OutDirEnt = found;
    return 1;
}

int32_t CIsoOperations::GetEntryInfo(IsoEntryInfo& a_OutInfo, const char* a_pszDirPath,
                                     const char* a_pszName)
{
    IsoDirRecord ent;
    if (!LocateEntry(ent, a_pszDirPath, a_pszName))
        return 0;
    // The zeros also terminate the name: strncpy copies at most one byte less than the field holds
    // and adds no terminator to a name that long.
    std::memset(&a_OutInfo, 0, sizeof(a_OutInfo));
    FillInfo(a_OutInfo, ent);
    const char* pszName = a_pszName != nullptr ? a_pszName : "";
    std::strncpy(a_OutInfo.m_szName, pszName, sizeof(a_OutInfo.m_szName) - 1);
    return 1;
}

// Only opens the listing; the first entry comes from the first FindNextEntry. The caller ends the
// listing with CloseFind.
IsoFindHandle* CIsoOperations::FindFirstEntry(const char* a_pszDirPath)
{
    IsoDirRecord dir;
    if (!FindDir(a_pszDirPath, dir))
        return nullptr;
    return OpenListing(dir);
}

// Lists a folder from the position and length found by an earlier lookup or listing, which saves
// the walk along its path.
IsoFindHandle* CIsoOperations::FindFirstEntryAt(const IsoEntryInfo& a_dir)
{
    if (m_pEngine == nullptr)
        return nullptr;
    if (a_dir.m_bDir == 0)
    {
        SetMessageError(kOpsMsgEntryNotFound, {a_dir.m_szName});
        return nullptr;
    }
    // The record fields a listing reads: where the folder is, how long, that it is one. The
    // engine checks them as it checks every record it reads.
    IsoDirRecord dir{};
    // The record's fixed part plus a name of one byte, matching m_uNameLength below.
    dir.m_uLength = static_cast<uint8_t>(sizeof(ISO_DirEnt) + 1);
    // ISO 9660 stores these numbers twice, little-endian and big-endian, so both forms are filled
    // with the same value.
    IsoPutLe32(dir.m_ExtentLe, a_dir.m_uLba);
    IsoPutBe32(dir.m_ExtentBe, a_dir.m_uLba);
    IsoPutLe32(dir.m_SizeLe, a_dir.m_uDataLen);
    IsoPutBe32(dir.m_SizeBe, a_dir.m_uDataLen);
    dir.m_uFlags = kIsoFlagDirectory;
    IsoPutLe16(dir.m_VolSeqLe, 1);
    IsoPutBe16(dir.m_VolSeqBe, 1);
    dir.m_uNameLength = 1;
    return OpenListing(dir);
}

IsoFindHandle* CIsoOperations::OpenListing(const IsoDirRecord& a_dir)
{
    IsoFindHandle* pHandle = new (std::nothrow) IsoFindHandle;
    if (pHandle == nullptr)
        return nullptr;
    // The listing starts after the parent's entry, which follows the directory's own.
    const int32_t nParentAt = m_pEngine != nullptr ? m_pEngine->ParentEntryOffset(a_dir) : -1;
    // The fixed offset is used when there is no engine or it reports no parent entry.
    pHandle->m_nOffset = nParentAt >= 0 ? nParentAt : kFirstListingOffset;
    pHandle->m_DirRecord = a_dir;
    try
    {
        FindHandleRegistry().m_handles.insert(pHandle);
        m_findHandles.push_back(pHandle);
    }
    catch (const std::bad_alloc&)
    {
        // Either container may throw. Erasing a pointer that was not inserted does nothing, so
        // after a failure the handle is in neither of them and can be deleted.
        FindHandleRegistry().m_handles.erase(pHandle);
        delete pHandle;
        return nullptr;
    }
    return pHandle;
}

// Returns 1 for an entry, 0 at the end and -1 on failure. The handle moves on only for an entry,
// so another call after the end or a failure reads at the same offset again.
int32_t CIsoOperations::ReadNextEntry(IsoFindHandle* a_pHandle, IsoEntryInfo& a_OutInfo,
                                      IsoDirRecord* a_pOutRecord)
{
    if (m_pEngine == nullptr || a_pHandle == nullptr)
        return -1;
    IsoDirRecord ent;
    const int32_t nOffset = m_pEngine->ReadDirEntry(a_pHandle->m_DirRecord, a_pHandle->m_nOffset,
                                                    true, ent, a_OutInfo.m_szName);
    if (nOffset < 0)
        return -1;
    if (ent.m_uLength == 0)
        return 0;
    a_pHandle->m_nOffset = nOffset;
    FillInfo(a_OutInfo, ent);
    // Listings, exports and patches use the name readers show: "EBOOT.BIN;1" is "EBOOT.BIN".
    const size_t uPlain = IsoPlainName(a_OutInfo.m_szName).size();
    // The name is cut in place: for "EBOOT.BIN;1" the plain length is 9, and the zero replaces the
    // semicolon.
    a_OutInfo.m_szName[uPlain] = 0;
    if (a_pOutRecord != nullptr)
        *a_pOutRecord = ent;
    return 1;
}

// Returns 0 for the end as well as for a failure, but sets the listing-end text only for the end.
// ReadNextEntry keeps the two apart.
int32_t CIsoOperations::FindNextEntry(IsoFindHandle* a_pHandle, IsoEntryInfo& a_OutInfo)
{
    const int32_t nRead = ReadNextEntry(a_pHandle, a_OutInfo);
    if (nRead == 0)
        SetError(kOpsTextListingEnd);
    return nRead > 0 ? 1 : 0;
}

void CIsoOperations::CloseFind(IsoFindHandle* a_pHandle)
{
    const auto it = std::find(m_findHandles.begin(), m_findHandles.end(), a_pHandle);
    // A null pointer, a handle already closed or one opened by another object is not in this list
    // and is ignored. The pointer is only compared up to here, not followed.
    if (it == m_findHandles.end())
        return;
    m_findHandles.erase(it);
    FindHandleRegistry().m_handles.erase(a_pHandle);
    delete a_pHandle;
}
