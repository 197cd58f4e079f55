// Every command of the window that reads or writes an image runs as a job: the core makes it on
// the user-interface thread with everything it needs (names, paths, answers), its Run works on a
// worker thread through the operations object alone, and its Apply brings the result back on
// the user-interface thread. A job that moves blocks follows them in a CJobProgress, which the
// view reads for its bar and through which Cancel reaches the running operation.
#pragma once

#include "operations/iso_operations.h"
#include "operations/iso_progress.h"
#include "ui/core/list_model.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CWindowCore;

// What the view's bar shows.
struct CoreProgress
{
    uint64_t m_uDone = 0;  // blocks moved so far (never more than m_uTotal)
    uint64_t m_uTotal = 0; // blocks the job will move; 0: not counted, an activity sweep
    bool m_bCancellable = false;
    bool m_bCancelRequested = false;
};

// The count of the running job; shared by its worker and the user-interface thread.
class CJobProgress
{
public:
    // A new job: no count, no cancel request.
    void Reset(bool a_bCancellable);
    // Worker: the bar follows a_pProgress towards a_uTotal blocks until Unfollow.
    void Follow(CIsoProgress* a_pProgress, uint64_t a_uTotal);
    void Unfollow();
    // Worker: more blocks are expected than first thought (the estimate was short).
    void AddToTotal(uint64_t a_uBlocks);
    // Any thread: the running operation stops at its next block.
    void RequestCancel();
    bool CancelRequested() const;
    CoreProgress Get() const;
    // A test's hook: run on the worker before a job lists a folder (set while no job runs).
    std::function<void()> m_beforeListing;

private:
    mutable std::mutex m_mutex;
    CIsoProgress* m_pProgress = nullptr;
    uint64_t m_uBase = 0; // blocks counted by counts followed before
    uint64_t m_uTotal = 0;
    bool m_bCancellable = false;
    bool m_bCancel = false;
};

// Worker: while it lives, the job's bar counts the blocks the images of a_ops move.
class CFollowBlocks
{
public:
    CFollowBlocks(CJobProgress& a_progress, std::initializer_list<CIsoOperations*> a_ops,
                  uint64_t a_uTotal);
    ~CFollowBlocks();
    CFollowBlocks(const CFollowBlocks&) = delete;
    CFollowBlocks& operator=(const CFollowBlocks&) = delete;

private:
    CJobProgress& m_progress;
    CIsoProgress m_count;
};

// One directory of the open image read on the worker, with the image's figures.
struct CoreListing
{
    bool m_bRead = false; // false: the directory could not be listed
    std::string m_strDir;
    std::vector<CoreEntry> m_entries;
    IsoSpaceStats m_space;
    bool m_bHaveSpace = false;
    IsoGameInfo m_game; // what the image says about its game, with the icon
};

// Reads a directory of the open image ("" the root, "/A/B"); on a job's worker with its count.
// Without a_bSpace the image's figures are left out: counting the free space of an image just
// opened walks its whole tree, which a folder of its own does not need to be shown.
CoreListing ReadListing(CIsoOperations& a_iso, const std::string& a_strDir,
                        const CJobProgress* a_pProgress = nullptr, bool a_bSpace = true);

// What a failure was about, for the Details of its box: the command (its text entry), the
// image (empty: the open one) and the file or folder in it or on the disk (may be empty).
struct CoreFailureWhat
{
    uint32_t m_nOperation = 0; // 0: Details hold only where in the program it happened
    std::u16string m_strImage;
    std::u16string m_strItem;
};

// How an operation of a job ended.
struct CoreOutcome
{
    bool m_bOk = true;
    bool m_bCancelled = false;  // stopped by Cancel and undone
    bool m_bLateCancel = false; // Cancel came when the change was complete: it was kept
    int32_t m_nImageModified = 0;
    std::u16string m_strError; // the operations' failure text
    CoreFailureWhat m_what;    // set by the job when it is made
};

class CWindowJob
{
public:
    virtual ~CWindowJob() = default;
    // Worker: the work, through a_iso only. No widget, no member of the core.
    virtual void Run(CIsoOperations& a_iso, CJobProgress& a_progress) = 0;
    // User-interface thread, after Run: the result into the core and the view.
    virtual void Apply(CWindowCore& a_core) = 0;
    // Whether the job counts blocks and takes Cancel.
    virtual bool Cancellable() const { return true; }
};

// Ends the outcome of an operation from its result, the flag and a_iso's failure text (which
// is taken and cleared). A failure after a Cancel request is a cancellation; a success after
// one is a late Cancel.
void EndOperation(CoreOutcome& a_outcome, int32_t a_nResult, int32_t a_nImageModified,
                  CIsoOperations& a_iso, const CJobProgress& a_progress);
