// Writing a disk file into an existing image file at a byte offset.
#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_flag.h"
#include "operations/ops_image_path.h"
#include "operations/ops_messages.h"
#include "storage/zuna_file.h"

#include <string>

int32_t CIsoOperations::WriteAtOffsetStep(int32_t* a_pImageModified, const char* a_pszDirPath,
                                          const char* a_pszName, int32_t a_nOffset,
                                          const char16_t* a_pszDiskFile)
{
    int32_t* pFlag = FlagOrDummy(a_pImageModified);
    *pFlag = 0;
    IsoDirRecord ent;
    if (!LocateEntry(ent, a_pszDirPath, a_pszName))
        return 0;
    const char* pszName = a_pszName != nullptr ? a_pszName : "";
    if (DirEntIsDir(ent))
    {
        const std::string strWhere = ImagePathForMessage(a_pszDirPath, pszName);
        SetMessageError(kOpsMsgWriteImageDir, {strWhere});
        return 0;
    }
    const char16_t* pszDiskFile = a_pszDiskFile != nullptr ? a_pszDiskFile : u"";
    CZUNA_File file;
    if (!file.OpenFile(pszDiskFile, OpenMode::Read))
    {
        SetMessageErrorBecause(kOpsMsgOpenFile, {pszDiskFile}, ReasonText(file.GetLastErrno()));
        return 0;
    }
    // Checked before anything reaches the engine's write: a refusal here leaves the image
    // as it was, and the flag at 0.
    const int64_t nSize = file.GetSize();
    if (nSize >= 0 && nSize <= kIsoMax32 && !m_pEngine->OffsetWriteFits(ent, a_nOffset, nSize))
    {
        SetMessageError(kOpsMsgWriteToImage, {pszDiskFile});
        file.Close();
        return 0;
    }
    const int32_t nResult =
        WriteFileToImage(pFlag, pszDiskFile, &file, pszName, a_pszDirPath, a_nOffset, 0, nullptr);
    file.Close();
    return nResult;
}
