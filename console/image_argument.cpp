#include "console/image_argument.h"

#include "operations/iso_operations.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"

#include <string>

bool IsWindowImageArgument(int argc, char** argv)
{
    if (argc != 2 || argv[1] == nullptr || argv[1][0] == '\0' || argv[1][0] == '-')
        return false;
    const std::string strPath = argv[1];
    ZunaPathInfo info;
    if (ZunaGetPathInfo(strPath, info) != 0 || info.m_kind != ZunaPathKind::File)
        return false;
    const std::u16string strImage = ZunaUtf8ToU16(strPath);
    CIsoOperations iso;
    const bool bImage = iso.OpenImage(strImage.c_str(), 0, kIsoKindUmd) != 0 ||
                        iso.OpenImage(strImage.c_str(), 0, kIsoKindGeneric) != 0;
    iso.CloseImage();
    return bImage;
}
