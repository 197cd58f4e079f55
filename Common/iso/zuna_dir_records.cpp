// The contents of one directory as a whole: the naming its files follow.
#include "Common/iso/iso_names.h"
#include "Common/iso/zuna_iso_base.h"

bool CZUNA_ISO_Base::FilesCarryVersions(const ISO_DirEnt& a_DirEnt)
{
    char szName[256];
    ISO_DirEnt rec;
    for (int32_t nOffset = ReadDirEntry(a_DirEnt, IsoXaRecordLength(1), true, rec, szName);
         nOffset >= 0 && rec.m_uLength != 0;
         nOffset = ReadDirEntry(a_DirEnt, nOffset, true, rec, szName))
    {
        if (!DirEntIsDir(rec))
            return IsoHasVersion(szName);
    }
    return m_nVersionedNames > 0;
}
