#include "Common/iso/zuna_psxiso.h"

bool CZUNA_PsxISO::Open(const char16_t* a_pszPath, bool a_bWantWrite)
{
    if (OpenVolume(a_pszPath, a_bWantWrite))
    {
        if (Pvd().m_uFileStructureVersion == 1)
            return true;
        ZUNA_RAISE(kEngMsgPsxVersion);
    }
    Close();
    return false;
}
