/*
 * Counts the blocks a job moves, carries Cancel down to the operation at work, and turns a
 * directory or an operation's result into plain data for the window. The worker points the count
 * at a CIsoProgress, for instance by holding a CFollowBlocks while it works, and the
 * user-interface thread reads it through Get. One mutex guards the count, the followed pointer and
 * the cancel flag, so the two threads see them in step.
 */
#include "ui/core/window_job.h"

#include "operations/ops_messages.h"
#include "storage/zuna_text.h"

void CJobProgress::Reset(bool a_bCancellable)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_pProgress = nullptr;
    m_uBase = 0;
    m_uTotal = 0;
    m_bCancellable = a_bCancellable;
    m_bCancel = false;
}

void CJobProgress::Follow(CIsoProgress* a_pProgress, uint64_t a_uTotal)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_pProgress = a_pProgress;
    m_uBase = 0;
    m_uTotal = a_uTotal;
    // A Cancel that came while nothing was followed is passed on here; otherwise the operation now
    // starting would run on to its end.
    if (m_bCancel && m_pProgress != nullptr)
        m_pProgress->RequestCancel();
}

void CJobProgress::Unfollow()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Keeps the finished count: after 40 of 100 blocks Get still reports 40 once the pointer is
    // gone. The next Follow starts again from 0.
    if (m_pProgress != nullptr)
        m_uBase += m_pProgress->Done();
    m_pProgress = nullptr;
}

void CJobProgress::AddToTotal(uint64_t a_uBlocks)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_uTotal += a_uBlocks;
}

void CJobProgress::RequestCancel()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Dropping the request here keeps EndOperation from taking a failure of such a job for a
    // cancellation.
    if (!m_bCancellable)
        return;
    m_bCancel = true;
    if (m_pProgress != nullptr)
        m_pProgress->RequestCancel();
}

bool CJobProgress::CancelRequested() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_bCancel;
}

CoreProgress CJobProgress::Get() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    CoreProgress progress;
    progress.m_uTotal = m_uTotal;
    progress.m_uDone = m_uBase + (m_pProgress != nullptr ? m_pProgress->Done() : 0);
    // With a short estimate, 120 blocks done of 100 show as 100 until AddToTotal raises the total.
    // A total of 0 holds the figure at 0.
    if (progress.m_uDone > progress.m_uTotal)
        progress.m_uDone = progress.m_uTotal;
    progress.m_bCancellable = m_bCancellable;
    progress.m_bCancelRequested = m_bCancel;
    return progress;
}

CFollowBlocks::CFollowBlocks(CJobProgress& a_progress, std::initializer_list<CIsoOperations*> a_ops,
                             uint64_t a_uTotal)
    : m_progress(a_progress), m_count(a_ops)
{
    m_progress.Follow(&m_count, a_uTotal);
}

CFollowBlocks::~CFollowBlocks()
{
    // Must happen in the destructor's body: m_count is destroyed only after it, so no thread can
    // reach it through the shared pointer any more.
    m_progress.Unfollow();
}

CoreListing ReadListing(CIsoOperations& a_iso, const std::string& a_strDir,
                        const CJobProgress* a_pProgress, bool a_bSpace)
{
    if (a_pProgress != nullptr && a_pProgress->m_beforeListing)
        a_pProgress->m_beforeListing();
    CoreListing listing;
    listing.m_strDir = a_strDir;
    if (a_bSpace)
        listing.m_bHaveSpace = a_iso.GetSpaceStats(listing.m_space);
    if (!a_iso.IsImageOpen())
        return listing;
    IsoFindHandle* pFind = a_iso.FindFirstEntry(a_strDir.c_str());
    if (pFind == nullptr)
    {
        // The caller learns of the failure from m_bRead alone; text left here could turn up as the
        // error of a later operation.
        a_iso.m_strError.Clear();
        return listing;
    }
    // The whole directory is read before the first row goes in.
    IsoEntryInfo info{};
    while (a_iso.FindNextEntry(pFind, info))
    {
        CoreEntry entry;
        entry.m_bDir = info.m_bDir != 0;
        entry.m_strName = info.m_szName;
        entry.m_strShown = ZunaUtf8ToU16(entry.m_strName);
        entry.m_uLba = info.m_uLba;
        entry.m_uSize = info.m_uDataLen;
        listing.m_entries.push_back(std::move(entry));
    }
    a_iso.CloseFind(pFind);
    // A few small files: read with every listing, so that every change to them shows.
    a_iso.ReadGameInfo(listing.m_game, true);
    a_iso.m_strError.Clear();
    listing.m_bRead = true;
    return listing;
}

void EndOperation(CoreOutcome& a_outcome, int32_t a_nResult, int32_t a_nImageModified,
                  CIsoOperations& a_iso, const CJobProgress& a_progress)
{
    const bool bCancel = a_progress.CancelRequested();
    if (a_nResult != 0)
    {
        // Once set it stays set, so a job may pass the same outcome through here for several
        // operations.
        a_outcome.m_bLateCancel = a_outcome.m_bLateCancel || bCancel;
        a_iso.m_strError.Clear();
        return;
    }
    a_outcome.m_bOk = false;
    a_outcome.m_nImageModified = a_nImageModified;
    // A failure that left the image modified is reported as a failure even after Cancel, since
    // nothing may claim it was undone.
    a_outcome.m_bCancelled = bCancel && a_nImageModified == 0;
    a_outcome.m_strError = a_iso.m_strError.ToU16();
    a_iso.m_strError.Clear();
}
