#include "Common/iso/zuna_umd.h"

#include <cstring>

namespace
{
const char kUmdVolumeId[] = "PSP GAME                        "; // padded with spaces to 32
static_assert(sizeof(kUmdVolumeId) == 33);
} // namespace

bool CZUNA_UMD::Open(const char16_t* a_pszPath, bool a_bWantWrite)
{
    if (OpenVolume(a_pszPath, a_bWantWrite))
    {
        const uint8_t uVersion = m_pvd[kPvdFileStructureVersion];
        if (uVersion != 1 && uVersion != 2)
            ZUNA_RAISE(kEngMsgUmdVersion);
        else if (std::memcmp(m_pvd + kPvdVolumeId, kUmdVolumeId, 32) != 0)
            ZUNA_RAISE(kEngMsgNotUmd);
        else
            return true;
    }
    Close();
    return false;
}
