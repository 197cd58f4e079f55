// Compacting the open image: the sizes a cut and moving files would reach, and the change
// itself as one writing operation.
#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_messages.h"

namespace
{
void FillReport(const CZUNA_ISO_Base::CompactPlan& a_plan, int32_t a_nSectorSize,
                IsoCompactReport& a_report)
{
    a_report.m_nSectorSize = a_nSectorSize;
    a_report.m_nSectorsNow = a_plan.m_nSectorsNow;
    a_report.m_nSectorsCut = a_plan.m_uCutEnd;
    a_report.m_nSectorsMoved = a_plan.m_uMovedEnd;
    a_report.m_moves.clear();
    for (const CZUNA_ISO_Base::CompactMove& move : a_plan.m_moves)
        a_report.m_moves.push_back(
            IsoCompactMove{move.m_strPath, move.m_uOld, move.m_uNew, move.m_uBlocks});
}
} // namespace

int32_t CIsoOperations::CompactImage(const IsoCompactOptions& a_options, IsoCompactReport& a_report,
                                     int32_t* a_pImageModified)
{
    a_report = IsoCompactReport();
    int32_t nDummy = 0;
    int32_t* pFlag = a_pImageModified != nullptr ? a_pImageModified : &nDummy;
    *pFlag = 0;
    if (!IsImageOpen())
    {
        SetMessageError(kOpsMsgImageNotOpen);
        return 0;
    }
    CZUNA_ISO_Base::CompactPlan plan;
    if (a_options.m_bDryRun || !m_pEngine->CanWrite())
    {
        if (!m_pEngine->PlanCompact(plan))
        {
            SetMessageError(kOpsMsgCompactNoMap);
            return 0;
        }
        FillReport(plan, m_pEngine->SectorSize(), a_report);
        if (a_options.m_bDryRun)
            return 1;
        SetMessageError(kOpsMsgOpenedReadOnly);
        return 0;
    }
    return RunWrite(pFlag,
                    [&](int32_t* a_pFlag) -> int32_t
                    {
                        *a_pFlag = 1;
                        if (!m_pEngine->CompactVolume(a_options.m_bMove, plan))
                        {
                            SetMessageError(m_pEngine->BuiltLbaMap() != nullptr
                                                ? kOpsMsgCompactFailed
                                                : kOpsMsgCompactNoMap);
                            return 0;
                        }
                        FillReport(plan, m_pEngine->SectorSize(), a_report);
                        a_report.m_bMoved = a_options.m_bMove && !plan.m_moves.empty();
                        const int64_t nEnd = a_options.m_bMove ? plan.m_uMovedEnd : plan.m_uCutEnd;
                        a_report.m_bWritten =
                            a_report.m_bMoved || !plan.m_empty.empty() || nEnd < plan.m_nSectorsNow;
                        return 1;
                    });
}
