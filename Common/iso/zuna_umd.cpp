#include "Common/iso/zuna_umd.h"

#include <cstring>

namespace
{
const char kUmdVolumeId[] = "PSP GAME                        "; // padded with spaces to 32
static_assert(sizeof(kUmdVolumeId) == sizeof(ISO_PrimaryDescriptor::m_VolumeId) + 1);
} // namespace

bool CZUNA_UMD::Open(const char16_t* a_pszPath, bool a_bWantWrite)
{
    if (OpenVolume(a_pszPath, a_bWantWrite))
    {
        const uint8_t uVersion = Pvd().m_uFileStructureVersion;
        if (uVersion != 1 && uVersion != 2)
            ZUNA_RAISE(kEngMsgUmdVersion);
        else if (std::memcmp(Pvd().m_VolumeId, kUmdVolumeId, sizeof(Pvd().m_VolumeId)) != 0)
            ZUNA_RAISE(kEngMsgNotUmd);
        else
            return true;
    }
    Close();
    return false;
}
