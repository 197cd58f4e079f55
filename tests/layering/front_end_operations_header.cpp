// Built as a front end: what front ends include and use compiles
// (Layering.FrontEndIncludesOperations).
#include "operations/iso_operations.h"
#include "operations/iso_progress.h"
#include "storage/zuna_text.h"

int ProbeOperations()
{
    CIsoOperations ops;
    IsoEntryInfo info{};
    int nEntries = 0;
    if (IsoFindHandle* pFind = ops.FindFirstEntry("/"))
    {
        while (ops.FindNextEntry(pFind, info) != 0)
            ++nEntries;
        ops.CloseFind(pFind);
    }
    return ops.DirExists("PSP_GAME") ? nEntries : -1;
}
