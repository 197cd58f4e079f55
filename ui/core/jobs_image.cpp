// The whole-image commands of the window core: expand, compact, apply a patch, create a patch. Each
// asks on the user-interface thread and runs as a job with its progress and Cancel.
#include "operations/ops_output_file.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_file.h"
#include "storage/zuna_text.h"
#include "ui/core/failure_split.h"
#include "ui/core/ui_texts.h"
#include "ui/core/window_core.h"

namespace
{
// Blocks of the whole tree of the open image.
uint64_t WholeTreeBlocks(CIsoOperations& a_iso)
{
    // The top-level names are gathered first and the find handle is closed before the blocks are
    // counted. If no find handle is returned, the list stays empty.
    std::vector<std::string> names;
    if (IsoFindHandle* pFind = a_iso.FindFirstEntry(""))
    {
        IsoEntryInfo info{};
        while (a_iso.FindNextEntry(pFind, info))
            names.push_back(info.m_szName);
        a_iso.CloseFind(pFind);
    }
    return a_iso.ImageTreeBlocks("", names);
}

// Adds the chosen number of blocks to the image, then reads the folder listing again for the
// window.
class CExpandJob : public CWindowJob
{
public:
    CExpandJob(std::string a_strDir, uint32_t a_uBlocks)
        : m_strDir(std::move(a_strDir)), m_uBlocks(a_uBlocks)
    {
        m_outcome.m_what.m_nOperation = kUiTextExpand;
    }
    void Run(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        {
            // The inner block ends the life of the follower before ReadListing uses the same
            // progress object.
            CFollowBlocks follow(a_progress, {&a_iso}, m_uBlocks);
            int32_t nModified = 0;
            // The count goes on as a signed 32-bit number, so it must fit one. The limit set on
            // the question in CmdExpand is its upper bound.
            const int32_t nOk = a_iso.ExpandImage(static_cast<int32_t>(m_uBlocks), &nModified);
            EndOperation(m_outcome, nOk, nModified, a_iso, a_progress);
        }
        m_listing = ReadListing(a_iso, m_strDir, &a_progress);
    }
    void Apply(CWindowCore& a_core) override
    {
        // The success box needs both a good outcome and no late cancel, so a user who pressed
        // Cancel too late does not get the plain success message.
        if (a_core.ReportOutcome(m_outcome, CoreBoxKind::Error, kUiTextExpandFailed) &&
            !m_outcome.m_bLateCancel)
            a_core.Show(CoreBoxKind::Plain, a_core.Text(kUiTextExpandOk));
        if (a_core.Iso().IsImageOpen())
            a_core.ApplyListing(std::move(m_listing));
    }

private:
    std::string m_strDir;
    uint32_t m_uBlocks;
    CoreOutcome m_outcome;
    CoreListing m_listing;
};

// Compacting: what a cut and moving files would gain (nothing written), then the question,
// then the change.
class CCompactJob : public CWindowJob
{
public:
    // Used in two forms: CmdCompact starts the plan with a_bPlan true, and the plan's Apply starts
    // a second job with a_bPlan false and a_bMove set from the user's answer.
    CCompactJob(std::string a_strDir, bool a_bPlan, bool a_bMove)
        : m_strDir(std::move(a_strDir)), m_bPlan(a_bPlan), m_bMove(a_bMove)
    {
    }
    void Run(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        IsoCompactOptions options;
        options.m_bMove = m_bMove;
        options.m_bDryRun = m_bPlan;
        if (m_bPlan)
        {
            // The dry run fills the report and writes nothing, so the outcome is set by hand here
            // and no listing is read. The error text is kept now because Apply shows it later.
            m_outcome.m_bOk = a_iso.CompactImage(options, m_report) != 0;
            if (!m_outcome.m_bOk)
                m_outcome.m_strError = a_iso.m_strError.ToU16();
            return;
        }
        {
            uint64_t uBlocks = 0;
            // Sums the moves of the report carried over from the plan, counting their blocks
            // twice: moves of 100 and 50 blocks give a total of 300.
            for (const IsoCompactMove& move : m_report.m_moves)
                uBlocks += 2ull * move.m_uBlocks;
            // A cut without moves has a total of 0, even though the planned report may still list
            // moves.
            CFollowBlocks follow(a_progress, {&a_iso}, m_bMove ? uBlocks : 0);
            int32_t nModified = 0;
            const int32_t nOk = a_iso.CompactImage(options, m_report, &nModified);
            EndOperation(m_outcome, nOk, nModified, a_iso, a_progress);
        }
        m_listing = ReadListing(a_iso, m_strDir, &a_progress);
    }
    void Apply(CWindowCore& a_core) override
    {
        if (m_bPlan)
            AskAndCompact(a_core);
        else
            ShowDone(a_core);
    }
    // Filled by the plan, then copied into the second job, which needs its moves for the progress
    // total before it calls CompactImage.
    IsoCompactReport m_report;

private:
    void AskAndCompact(CWindowCore& a_core)
    {
        // A failed plan ends here, before the figures of its report are used.
        if (!m_outcome.m_bOk)
        {
            a_core.ShowFailure(CoreBoxKind::Error, m_outcome.m_strError,
                               a_core.Text(kUiTextCompactFailed));
            return;
        }
        const IsoCompactReport& r = m_report;
        // Sector counts become bytes for the texts: 1000 sectors of 2048 bytes give 2048000.
        const long long nNow = r.m_nSectorsNow * r.m_nSectorSize;
        const long long nCut = r.m_nSectorsCut * r.m_nSectorSize;
        const long long nMoved = r.m_nSectorsMoved * r.m_nSectorSize;
        CoreQuestion question;
        question.m_strCaption = a_core.Text(kUiTextCompact);
        bool bMove = false;
        // Three cases: files can be moved (Yes moves them, No only cuts), only a cut gains
        // something (a plain question), or nothing can be gained (a message and no second job).
        if (!r.m_moves.empty())
        {
            question.m_strText = a_core.Format(
                kUiTextCompactAsk, {nNow, nCut, static_cast<int>(r.m_moves.size()), nMoved});
            question.m_uButtons = kCoreAnswerYes | kCoreAnswerNo | kCoreAnswerCancel;
            const uint32_t uAnswer = a_core.Query().Ask(question).m_uButton;
            // No means cutting without moving, which is pointless when the cut gains nothing. With
            // 1000 sectors now and 900 after a cut, No goes on to the cut; with 1000 after a cut
            // it ends here.
            if (uAnswer == kCoreAnswerCancel || (uAnswer == kCoreAnswerNo && nCut >= nNow))
                return;
            bMove = uAnswer == kCoreAnswerYes;
        }
        else if (nCut < nNow)
        {
            // No file is to be moved here, so bMove stays false and the second job only cuts.
            question.m_strText = a_core.Format(kUiTextCompactAskCut, {nNow, nCut});
            if (a_core.Query().Ask(question).m_uButton != kCoreAnswerYes)
                return;
        }
        else
        {
            a_core.Show(CoreBoxKind::Plain, a_core.Text(kUiTextCompactNothing),
                        a_core.Text(kUiTextCompact));
            return;
        }
        auto pJob = std::make_unique<CCompactJob>(m_strDir, false, bMove);
        // Must be set before StartJob, since the new job's Run reads the moves from it.
        pJob->m_report = m_report;
        a_core.StartJob(std::move(pJob));
    }
    void ShowDone(CWindowCore& a_core)
    {
        if (a_core.ReportOutcome(m_outcome, CoreBoxKind::Error, kUiTextCompactFailed) &&
            !m_outcome.m_bLateCancel)
        {
            const IsoCompactReport& r = m_report;
            // The report holds a size for either way, and the one that matches this run is taken:
            // with moves, 700 sectors of 2048 bytes give 1433600.
            const long long nAfter = (m_bMove ? r.m_nSectorsMoved : r.m_nSectorsCut) *
                                     static_cast<long long>(r.m_nSectorSize);
            a_core.Show(CoreBoxKind::Plain,
                        a_core.Format(kUiTextCompactDone,
                                      {r.m_nSectorsNow * r.m_nSectorSize, nAfter,
                                       static_cast<int>(m_bMove ? r.m_moves.size() : 0)}),
                        a_core.Text(kUiTextCompact));
        }
        // Done after a failure too, so the list shows what the image holds now.
        if (a_core.Iso().IsImageOpen())
            a_core.ApplyListing(std::move(m_listing));
    }

    std::string m_strDir;
    bool m_bPlan;
    bool m_bMove;
    CoreOutcome m_outcome;
    CoreListing m_listing;
};

// Applies a patch file to the open image. Apply tells four ends apart: patch not opened, success,
// cancelled, and failure with or without changes to the image.
class CApplyPatchJob : public CWindowJob
{
public:
    CApplyPatchJob(std::string a_strDir, std::u16string a_strPatch)
        : m_strDir(std::move(a_strDir)), m_strPatch(std::move(a_strPatch))
    {
    }
    void Run(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        CZUNA_File patch;
        if (!patch.OpenFile(m_strPatch, OpenMode::Read))
        {
            m_bNoFile = true; // as before: a patch that cannot be opened changes nothing
            return;
        }
        {
            // Progress is measured against the patch file on disk, not against the image.
            CFollowBlocks follow(a_progress, {&a_iso},
                                 CIsoOperations::DiskTreeBlocks(m_strPatch.c_str()));
            int32_t nModified = 0;
            const int32_t nOk = a_iso.ApplyPatch(&patch, &nModified);
            EndOperation(m_outcome, nOk, nModified, a_iso, a_progress);
        }
        patch.Close();
        m_listing = ReadListing(a_iso, m_strDir, &a_progress);
    }
    void Apply(CWindowCore& a_core) override
    {
        // Run stopped before touching the image and read no listing, so there is nothing to
        // refresh.
        if (m_bNoFile)
            return;
        // Success has its own box here instead of going through ReportOutcome, so the late cancel
        // hint is shown here as well.
        if (m_outcome.m_bOk)
        {
            a_core.Show(CoreBoxKind::Plain, a_core.Text(kUiTextPatchApplied));
            if (m_outcome.m_bLateCancel)
                a_core.Show(CoreBoxKind::Hint, a_core.Text(kUiTextLateCancel));
        }
        else if (m_outcome.m_bCancelled)
        {
            a_core.ReportOutcome(m_outcome, CoreBoxKind::Plain);
        }
        else
        {
            // Writing had begun and was not undone: the image may be damaged and is closed.
            const bool bDamaged = m_outcome.m_nImageModified != 0;
            // Must come before the IsImageOpen check at the end, so that the listing read from a
            // damaged image is not put in the window.
            if (bDamaged)
                a_core.DropImage();
            const CoreFailureText text = SplitFailure(m_outcome.m_strError);
            a_core.Show(CoreBoxKind::Plain,
                        a_core.Format(bDamaged ? kUiTextPatchFailedDamaged : kUiTextPatchFailed,
                                      {text.m_strText}),
                        {}, a_core.FailureDetails({kUiTextApplyPatch, {}, m_strPatch}, text));
        }
        // The patch may have added and moved files: the list and the figures follow.
        if (a_core.Iso().IsImageOpen())
            a_core.ApplyListing(std::move(m_listing));
    }

private:
    std::string m_strDir;
    std::u16string m_strPatch;
    bool m_bNoFile = false;
    CoreOutcome m_outcome;
    CoreListing m_listing;
};

// Compares the open image with a base image that the job opens itself, and writes the difference
// as a patch file. Failures to open go into m_nFailure, later ones into m_outcome.
class CMakePatchJob : public CWindowJob
{
public:
    CMakePatchJob(const CIsoOperations& a_window, std::u16string a_strBase,
                  std::u16string a_strPatch, int32_t a_nCheckBaseCrc)
        : m_strBase(std::move(a_strBase)), m_strPatch(std::move(a_strPatch)),
          m_nCheckBaseCrc(a_nCheckBaseCrc)
    {
        // The base image's messages in the window's language too.
        m_base.m_pMsgOverride = a_window.m_pMsgOverride;
        // Each table of messages is taken over together with its count, as the two belong
        // together.
        m_base.m_nMsgOverrideCount = a_window.m_nMsgOverrideCount;
        m_base.m_pEngineMsgOverride = a_window.m_pEngineMsgOverride;
        m_base.m_nEngineMsgOverrideCount = a_window.m_nEngineMsgOverrideCount;
    }
    void Run(CIsoOperations& a_iso, CJobProgress& a_progress) override
    {
        // Opened before the patch file is created, so a base that does not open leaves no output
        // begun.
        if (!m_base.OpenImage(m_strBase.c_str(), 0, kIsoKindUmd))
        {
            m_nFailure = kUiTextOpenBaseFailed;
            // Apply shows a fixed text and the path for this failure, so the detailed error is not
            // kept.
            m_base.m_strError.Clear();
            return;
        }
        // The patch is written beside the chosen file and replaces it only once complete. The
        // lock of the open images keeps either of them from being taken as the patch file.
        COutputFile patch;
        if (!patch.Create(ZunaU16ToDiskPath(m_strPatch)))
        {
            m_nFailure = kUiTextOpenPatchFailed;
            return;
        }
        // Declared outside the block because it is tested after the follower has ended. The total
        // is twice the blocks of the open image, the second half standing for the base: 1000
        // blocks give 2000.
        int32_t nOk = 0;
        {
            // Every file of the modified image is read, and the base's file of each path.
            CFollowBlocks follow(a_progress, {&a_iso, &m_base}, 2 * WholeTreeBlocks(a_iso));
            nOk = a_iso.MakePatch(&m_base, &patch.File(), m_nCheckBaseCrc);
            // The modified count is 0 because the open image is only read here.
            EndOperation(m_outcome, nOk, 0, a_iso, a_progress);
        }
        if (!nOk)
        {
            // Reached on failure and on cancel alike: the unfinished output is given up and does
            // not replace the chosen file.
            patch.Discard();
            return;
        }
        // The patch counts as made only once it is in place, so a failed commit turns a good
        // outcome into a failure with the file's own error text.
        if (!patch.Commit())
        {
            m_outcome.m_bOk = false;
            m_outcome.m_strError = patch.GetLastErrorText();
        }
    }
    void Apply(CWindowCore& a_core) override
    {
        // Tested first, because Run returned before filling m_outcome in this case.
        if (m_nFailure != 0)
        {
            // The box names the file that did not open: the base image or the patch.
            a_core.Show(CoreBoxKind::Plain, a_core.Text(m_nFailure),
                        m_nFailure == kUiTextOpenBaseFailed ? m_strBase : m_strPatch);
            return;
        }
        if (m_outcome.m_bOk)
        {
            a_core.Show(CoreBoxKind::Plain, a_core.Text(kUiTextPatchCreated), m_strPatch);
            if (m_outcome.m_bLateCancel)
                a_core.Show(CoreBoxKind::Hint, a_core.Text(kUiTextLateCancel));
            return;
        }
        if (m_outcome.m_bCancelled)
        {
            a_core.ShowCancelled(a_core.Text(kUiTextCancelled), m_strPatch);
            return;
        }
        const CoreFailureText text = SplitFailure(m_outcome.m_strError);
        a_core.Show(CoreBoxKind::Plain, a_core.Format(kUiTextPatchCreateFailed, {text.m_strText}),
                    m_strPatch, a_core.FailureDetails({kUiTextCreatePatch, {}, m_strBase}, text));
    }

private:
    // A second set of image operations owned by the job, so opening the base leaves the window's
    // image open beside it.
    CIsoOperations m_base;
    std::u16string m_strBase;
    std::u16string m_strPatch;
    int32_t m_nCheckBaseCrc;
    uint32_t m_nFailure = 0; // a text of the table when an image or the file did not open
    CoreOutcome m_outcome;
};
} // namespace

void CWindowCore::CmdExpand()
{
    if (RefuseWhenBusy() || !m_iso.IsImageWritable())
        return;
    IsoImageInfo image;
    m_iso.GetImageInfo(image);
    CoreNumberQuestion question;
    question.m_strTitle = Text(kUiTextExpand);
    // The largest number the question accepts comes from the image itself.
    question.m_uMax = m_iso.ExpandLimit();
    question.m_strPrompt = Format(kUiTextExpandPrompt, {image.m_nSectorSize});
    question.m_strDecimalLabel = Text(kUiTextExpandDecimal);
    question.m_strHexLabel = Text(kUiTextExpandHex);
    const std::optional<uint32_t> blocks = AskNumber(question);
    // Giving up the question and answering 0 both leave the image as it is.
    if (!blocks || *blocks == 0)
        return;
    StartJob(std::make_unique<CExpandJob>(m_strCurDir, *blocks));
}

void CWindowCore::CmdCompact()
{
    if (RefuseWhenBusy() || !m_iso.IsImageWritable())
        return;
    // Starts with the plan only. The question and the real change follow from that job's Apply.
    StartJob(std::make_unique<CCompactJob>(m_strCurDir, true, false));
}

void CWindowCore::CmdApplyPatch()
{
    if (RefuseWhenBusy() || !m_iso.IsImageWritable())
        return;
    // Picking no file ends the command before a job is started.
    const std::optional<std::u16string> patch = Pick(CorePicker::Patch);
    if (!patch)
        return;
    StartJob(std::make_unique<CApplyPatchJob>(m_strCurDir, *patch));
}

void CWindowCore::CmdCreatePatch()
{
    // The open image, read-only or writable, is the modified one; the user picks the base.
    if (RefuseWhenBusy() || !m_iso.IsImageOpen())
        return;
    // The base, the new patch and the check are asked in this order before the job starts, and
    // giving up at any of them starts nothing.
    const std::optional<std::u16string> base = Pick(CorePicker::BaseImage);
    if (!base)
        return;
    const std::optional<std::u16string> patch = Pick(CorePicker::NewPatch);
    if (!patch)
        return;
    CoreQuestion question;
    question.m_strText = Text(kUiTextAskBaseCrc);
    question.m_uButtons = kCoreAnswerYes | kCoreAnswerNo | kCoreAnswerCancel;
    const uint32_t uAnswer = m_query.Ask(question).m_uButton;
    if (uAnswer != kCoreAnswerYes && uAnswer != kCoreAnswerNo)
        return; // Cancel, or the box closed
    // Yes becomes 1 and No becomes 0, which MakePatch receives as its check value. The job takes
    // the message tables from m_iso when it is built.
    StartJob(
        std::make_unique<CMakePatchJob>(m_iso, *base, *patch, uAnswer == kCoreAnswerYes ? 1 : 0));
}
