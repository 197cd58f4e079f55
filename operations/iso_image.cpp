// The open image as a whole, for the front ends: its state, closing and flushing it, its
// figures, growing it and checking its sector frames.
#include "operations/iso_operations.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/ops_messages.h"

// Answers questions about the open image and runs the operations that concern it as a whole, all
// through the engine object behind m_pEngine. The pointer is null after CloseImage, so the
// functions test for an engine, mostly through IsImageOpen, before they use it. Queries reset
// their output first and then fill it, while growing goes through RunWrite. GetImageInfo hands the
// engine's kind number to the front ends unconverted, so the two sets of constants must agree.
static_assert(kIsoKindGeneric == kImageKindGeneric && kIsoKindUmd == kImageKindUmd);

namespace
{
IsoSectorFault ToIsoFault(SectorFault a_fault)
{
    switch (a_fault)
    {
    case SectorFault::None:
        return IsoSectorFault::None;
    case SectorFault::Unreadable:
        return IsoSectorFault::Unreadable;
    case SectorFault::Sync:
        return IsoSectorFault::Sync;
    case SectorFault::Address:
        return IsoSectorFault::Address;
    case SectorFault::Mode:
        return IsoSectorFault::Mode;
    case SectorFault::Edc:
        return IsoSectorFault::Edc;
    case SectorFault::Ecc:
        return IsoSectorFault::Ecc;
    }
    // There is no default case, so the compiler can warn about a new fault without a case. A value
    // outside the list ends here and counts as damage, not as None.
    return IsoSectorFault::Unreadable;
}
IsoContainer ToIsoContainer(ZunaCsoFormat a_format)
{
    switch (a_format)
    {
    case ZunaCsoFormat::Cso1:
        return IsoContainer::Cso1;
    case ZunaCsoFormat::Cso2:
        return IsoContainer::Cso2;
    case ZunaCsoFormat::Zso:
        return IsoContainer::Zso;
    }
    return IsoContainer::None;
}
} // namespace

bool CIsoOperations::IsImageOpen() const
{
    // Both tests are needed: OpenImage keeps its engine object when the open fails, so an engine
    // can exist without an image.
    return m_pEngine != nullptr && m_pEngine->IsImageOpen();
}

bool CIsoOperations::IsImageWritable() const
{
    return IsImageOpen() && m_pEngine->CanWrite();
}

bool CIsoOperations::CloseImage()
{
    // Reset before the early return, so a call without an engine does not leave the answer of an
    // earlier close.
    m_bCloseLostNothing = false;
    if (m_pEngine == nullptr)
        return true;
    // None is open between operations; one left open is undone here.
    const bool bPending = m_pEngine->InTransaction();
    // The rollback comes before the file is closed, because undoing a change has to write to that
    // file.
    const bool bUndone = m_pEngine->RollbackTransaction();
    const bool bClosed = m_pEngine->ImageFile().CloseChecked();
    // Copied now, since the file object and its text go away with the engine below.
    const std::u16string strReason = m_pEngine->ImageFile().GetLastErrorText();
    m_pEngine->Close();
    delete m_pEngine;
    // Cleared before a message is set: AppendEngineError would otherwise use the deleted engine.
    m_pEngine = nullptr;
    // Every change committed has been flushed and its close checked: a failure reported now
    // loses none of them, unless a change was still open (and could not be undone).
    m_bCloseLostNothing = !bClosed && (!bPending || bUndone);
    // If the close fails while a change was open and the rollback failed too, the flag is false
    // and the plain close failure is told. If the close fails with no change open, the flag is
    // true.
    if (m_bCloseLostNothing)
        SetMessageError(kOpsMsgCloseAfterCommit, {strReason});
    else if (!bClosed)
        SetMessageError(kOpsMsgCloseFailed, {strReason});
    return bClosed;
}

void CIsoOperations::SyncEngineMessageOverride()
{
    // Without an engine there is nothing to update, because OpenImage hands the same two fields to
    // each engine it creates.
    if (m_pEngine != nullptr)
        m_pEngine->SetMessageOverride(m_pEngineMsgOverride, m_nEngineMsgOverrideCount);
}

bool CIsoOperations::FlushImage()
{
    return IsImageOpen() && m_pEngine->ImageFile().Flush();
}

bool CIsoOperations::GetImageInfo(IsoImageInfo& a_info) const
{
    a_info = IsoImageInfo();
    if (!IsImageOpen())
        return false;
    a_info.m_nKind = m_pEngine->Type();
    a_info.m_nMode = m_pEngine->Mode();
    a_info.m_nSectorSize = m_pEngine->SectorSize();
    a_info.m_nSectors = m_pEngine->GetSectorCount();
    a_info.m_bWritable = m_pEngine->CanWrite();
    // The volume ID is a field of exactly 32 characters, padded and without a terminator, so the
    // length is given. "GAME" followed by 28 spaces becomes "GAME" below; an all-blank field
    // becomes an empty string, and inner spaces stay.
    std::string strVolume(reinterpret_cast<const char*>(m_pEngine->PvdBytes() + kPvdVolumeId), 32);
    while (!strVolume.empty() && (strVolume.back() == ' ' || strVolume.back() == '\0'))
        strVolume.pop_back();
    a_info.m_strVolumeId = strVolume;
    // For a plain image the container fields and both byte counts keep the defaults from the reset
    // above.
    if (m_pEngine->ImageFile().IsCompressed())
    {
        const ZunaCsoInfo& info = m_pEngine->ImageFile().Compressed()->GetInfo();
        a_info.m_container = ToIsoContainer(info.m_format);
        a_info.m_uContainerBlock = info.m_uBlockSize;
        a_info.m_nImageBytes = static_cast<int64_t>(info.m_uTotalBytes);
        a_info.m_nFileBytes = static_cast<int64_t>(info.m_uStoredBytes);
    }
    return true;
}

bool CIsoOperations::GetSpaceStats(IsoSpaceStats& a_stats) const
{
    a_stats = IsoSpaceStats();
    if (m_pEngine == nullptr || !m_pEngine->IsImageOpen())
        return false;
    const CZUNA_LbaMap* pMap = m_pEngine->GetLbaMap();
    a_stats.m_uTotalBlocks = pMap != nullptr ? pMap->GetTotal() : 0;
    LbaFreeStats free;
    // On this failure the total set above stays in a_stats, and ExpandLimit makes use of that.
    if (!m_pEngine->GetFreeStats(free))
        return false;
    a_stats.m_uFreeBlocks = free.m_uTotalFree;
    a_stats.m_uFreeRuns = free.m_uFreeRuns;
    a_stats.m_uLargestFree = free.m_uLargestFree;
    return true;
}

int32_t CIsoOperations::ExpandImage(int32_t a_nBlocks, int32_t* a_pImageModified)
{
    return RunWrite(a_pImageModified,
                    [&](int32_t* a_pFlag) -> int32_t
                    {
                        *a_pFlag = 0;
                        if (!IsImageOpen())
                        {
                            // With no image open the operation fails with an empty text, so no
                            // earlier message is shown for it.
                            m_strError.Assign(u"");
                            return 0;
                        }
                        *a_pFlag = 1;
                        // The flag is already 1 here, so a growth that fails part way is still
                        // reported as a possible change to the image.
                        const bool bOk = m_pEngine->ExpandImage(a_nBlocks);
                        if (!bOk)
                            m_strError.Assign(m_pEngine->LastError().ToU16());
                        // Cleared after the text was copied, so that a later failure does not
                        // append it again.
                        m_pEngine->ClearLastError();
                        return bOk ? 1 : 0;
                    });
}

// Returns 1 once the check has run, even if sectors are damaged; the findings are in the report. 0
// means that no image is open.
int32_t CIsoOperations::VerifySectors(IsoVerifyReport& a_report, size_t a_nKeep)
{
    a_report = IsoVerifyReport();
    if (!IsImageOpen())
        return 0;
    const int64_t nSectors = m_pEngine->GetSectorCount();
    a_report.m_nSectors = nSectors;
    // Runs of sectors are read at once and checked on every core.
    const int64_t nLast = nSectors < 0x80000000ll ? nSectors : 0x80000000ll;
    std::vector<SectorFault> faults(kVerifyRun);
    for (int64_t nFirst = 0; nFirst < nLast; nFirst += kVerifyRun)
    {
        const int32_t nRun =
            static_cast<int32_t>(nLast - nFirst < kVerifyRun ? nLast - nFirst : kVerifyRun);
        // The last run may be shorter, so only the first nRun items of faults are valid
        // afterwards. The cap on nLast keeps nFirst below 0x80000000, so the cast to a signed
        // 32-bit number fits.
        m_pEngine->VerifySectors(static_cast<int32_t>(nFirst), nRun, faults.data());
        if (m_pEngine->Counter() != nullptr)
            m_pEngine->Counter()->m_uRead.fetch_add(static_cast<uint64_t>(nRun),
                                                    std::memory_order_relaxed);
        for (int32_t k = 0; k < nRun; ++k)
        {
            if (faults[k] == SectorFault::None)
                continue;
            // Only the first a_nKeep faults are listed, but each one is counted: with a_nKeep 10
            // and 25 damaged sectors, m_first holds 10 and m_nDamaged is 25.
            if (a_report.m_first.size() < a_nKeep)
                a_report.m_first.push_back({nFirst + k, ToIsoFault(faults[k])});
            ++a_report.m_nDamaged;
        }
    }
    return 1;
}

uint32_t CIsoOperations::ExpandLimit() const
{
    IsoSpaceStats space;
    GetSpaceStats(space);
    // Tested before the subtraction, which is unsigned and would wrap to a huge limit if the total
    // were above kIsoMax32.
    if (!IsImageOpen() || space.m_uTotalBlocks >= static_cast<uint32_t>(kIsoMax32))
        return 0;
    return static_cast<uint32_t>(kIsoMax32) - space.m_uTotalBlocks;
}
