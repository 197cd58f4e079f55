#include "storage/zuna_sync.h"

#include "storage/zuna_fs.h"

int ZunaSyncFolderOf(const std::string& a_strPath)
{
    return ZunaFlushFolderOf(a_strPath);
}

std::u16string ZunaErrnoText(int a_nErrno)
{
    return ZunaSystemErrorText(a_nErrno);
}
