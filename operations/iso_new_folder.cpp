// A new, empty folder in the image: the name rule, the image's upper-case names, and a name
// that is taken refused before anything is written.
#include "operations/iso_operations.h"

#include "operations/iso_engine_access.h"
#include "operations/ops_flag.h"
#include "operations/ops_messages.h"
#include "operations/ops_new_name.h"

#include <string>

int32_t CIsoOperations::NewFolder(int32_t* a_pImageModified, const char* a_pszDirPath,
                                  const char* a_pszName, bool a_bKeepExisting,
                                  std::string* a_pStrMade)
{
    const std::string strName = ImageNameUpper(a_pszName);
    const int32_t nOk =
        RunWrite(a_pImageModified, [&](int32_t* a_pFlag)
                 { return NewFolderStep(a_pFlag, a_pszDirPath, strName, a_bKeepExisting); });
    if (nOk && a_pStrMade != nullptr)
        *a_pStrMade = strName;
    return nOk;
}

int32_t CIsoOperations::NewFolderStep(int32_t* a_pImageModified, const char* a_pszDirPath,
                                      const std::string& a_strName, bool a_bKeepExisting)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    *pFlag = 0;
    if (!IsImageOpen())
        return 0;
    if (ImageNameOnlyDots(a_strName) || !IsValidName(a_strName.c_str()))
    {
        SetMessageError(kOpsMsgBadDirName, {a_strName});
        return 0;
    }
    IsoDirRecord dir;
    if (!FindDir(a_pszDirPath, dir))
        return 0;
    if (!a_bKeepExisting)
    {
        IsoDirRecord found;
        if (LocateEntry(found, a_pszDirPath, a_strName.c_str()))
        {
            SetMessageError(kOpsMsgNameExists, {a_strName});
            return 0;
        }
        // Not there: the lookup's text is no failure of this operation.
        m_strError.Clear();
    }
    return CreateDirStep(pFlag, a_pszDirPath, a_strName.c_str());
}
