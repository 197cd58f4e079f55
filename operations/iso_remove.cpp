// Removing and renaming entries of the image, each as one writing operation: the path and the
// new name are checked (the name rule, upper case, a name the folder holds already) before
// anything is written.
#include "operations/iso_operations.h"

#include "Common/iso/iso_names.h"
#include "operations/iso_engine_access.h"
#include "operations/ops_flag.h"
#include "operations/ops_image_path.h"
#include "operations/ops_messages.h"
#include "operations/ops_new_name.h"

#include <cstring>
#include <string>

namespace
{
// The folder and the name a path names; false (m_strError says why) for the root or for "."
// or "..", which name no entry that can be removed or renamed.
bool SplitEntryPath(CIsoOperations& a_ops, const char* a_pszPath, std::string& a_strDir,
                    std::string& a_strName)
{
    const std::string strPath = a_pszPath != nullptr ? a_pszPath : "";
    SplitImagePath(strPath, a_strDir, a_strName);
    if (a_strName.empty() || ImageNameOnlyDots(a_strName))
    {
        a_ops.SetMessageError(kOpsMsgNotAnEntry, {strPath.empty() ? std::string("/") : strPath});
        return false;
    }
    return true;
}
} // namespace

int32_t CIsoOperations::Remove(int32_t* a_pImageModified, const char* a_pszPath,
                               bool a_bWithContents)
{
    return RunWrite(a_pImageModified, [&](int32_t* a_pFlag)
                    { return RemoveStep(a_pFlag, a_pszPath, a_bWithContents); });
}

int32_t CIsoOperations::Rename(int32_t* a_pImageModified, const char* a_pszPath,
                               const char* a_pszNewName, std::string* a_pStrMade)
{
    const std::string strNew = ImageNameUpper(a_pszNewName);
    const int32_t nOk = RunWrite(a_pImageModified, [&](int32_t* a_pFlag)
                                 { return RenameStep(a_pFlag, a_pszPath, strNew); });
    if (nOk && a_pStrMade != nullptr)
        *a_pStrMade = strNew;
    return nOk;
}

bool CIsoOperations::RefuseChangeOf(uint32_t a_nMessage, const std::string& a_strShown)
{
    if (IsImageWritable())
        return false;
    SetMessageErrorBecause(a_nMessage, {a_strShown},
                           m_strReadOnlyReason.empty()
                               ? std::u16string(GetMessageText(kOpsMsgOpenedReadOnly))
                               : m_strReadOnlyReason);
    return true;
}

int32_t CIsoOperations::RemoveStep(int32_t* a_pImageModified, const char* a_pszPath,
                                   bool a_bWithContents)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    *pFlag = 0;
    if (!IsImageOpen())
    {
        SetMessageError(kOpsMsgImageNotOpen);
        return 0;
    }
    std::string strDir, strName;
    IsoDirRecord dir, found;
    if (!SplitEntryPath(*this, a_pszPath, strDir, strName) || !FindDir(strDir.c_str(), dir) ||
        !LocateEntry(found, strDir.c_str(), strName.c_str()))
        return 0;
    const std::string strShown = ImagePathForMessage(strDir.c_str(), strName.c_str());
    if (!a_bWithContents && DirEntIsDir(found))
    {
        IsoFindHandle* pFind = OpenListing(found);
        IsoEntryInfo info{};
        const int32_t nNext = ReadNextEntry(pFind, info);
        CloseFind(pFind);
        if (nNext < 0)
        {
            SetMessageError(kOpsMsgListingFailed, {strShown});
            return 0;
        }
        if (nNext > 0)
        {
            SetMessageError(kOpsMsgFolderNotEmpty, {strShown});
            return 0;
        }
    }
    if (RefuseChangeOf(kOpsMsgRemoveFailed, strShown))
        return 0;
    *pFlag = 1;
    if (!m_pEngine->RemoveEntry(dir, strName.c_str()))
    {
        SetMessageError(kOpsMsgRemoveFailed, {strShown});
        return 0;
    }
    return 1;
}

int32_t CIsoOperations::RenameStep(int32_t* a_pImageModified, const char* a_pszPath,
                                   const std::string& a_strNew)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    *pFlag = 0;
    if (!IsImageOpen())
    {
        SetMessageError(kOpsMsgImageNotOpen);
        return 0;
    }
    std::string strDir, strName;
    IsoDirRecord dir, found;
    if (!SplitEntryPath(*this, a_pszPath, strDir, strName) || !FindDir(strDir.c_str(), dir) ||
        !LocateEntry(found, strDir.c_str(), strName.c_str()))
        return 0;
    // The new name follows the rule of the entry's kind, as a new file or folder's would.
    const bool bDir = DirEntIsDir(found);
    if (ImageNameOnlyDots(a_strNew) || !IsValidName(a_strNew.c_str()))
    {
        SetMessageError(bDir ? kOpsMsgBadDirName : kOpsMsgBadFileName, {a_strNew});
        return 0;
    }
    if (a_strNew.size() > kImageMaxNameBytes)
    {
        SetMessageError(kOpsMsgNameTooLong, {a_strNew});
        return 0;
    }
    // Another entry's name, in any case, is taken; the entry's own (in another case) is not.
    IsoDirRecord other;
    if (!IsoSameName(strName, a_strNew) && LocateEntry(other, strDir.c_str(), a_strNew.c_str()))
    {
        SetMessageError(kOpsMsgNameExists, {a_strNew});
        return 0;
    }
    // Not there: the lookup's text is no failure of this operation.
    m_strError.Clear();
    const std::string strShown = ImagePathForMessage(strDir.c_str(), strName.c_str());
    if (RefuseChangeOf(kOpsMsgRenameFailed, strShown))
        return 0;
    *pFlag = 1;
    if (!m_pEngine->RenameEntry(dir, strName.c_str(), a_strNew.c_str()))
    {
        SetMessageError(kOpsMsgRenameFailed, {strShown});
        return 0;
    }
    return 1;
}
