// The window core: state, texts, messages, starting and finishing jobs, browsing.
#include "ui/core/window_core.h"

#include "storage/zuna_text.h"
#include "ui/core/core_jobs.h"
#include "ui/core/failure_split.h"
#include "ui/core/ui_texts.h"

#include <algorithm>
#include <system_error>

std::string CoreImageName(const std::u16string& a_strName)
{
    return ZunaU16ToUtf8(a_strName);
}

// Gives the last part of a path: "C:\games\a.iso" and "C:\games\a.iso\" both give "a.iso". The
// first character is not examined as a separator, so "a.iso" and "/a.iso" give an empty text, and
// the caller needs a fallback for it.
std::u16string CoreDiskName(const std::u16string& a_strPath)
{
    std::u16string strPath = a_strPath;
    while (strPath.size() > 1 && (strPath.back() == u'/' || strPath.back() == u'\\'))
        strPath.pop_back();
    // The text after the last separator, searched down to the second character.
    for (size_t i = strPath.size(); i-- > 1;)
        if (strPath[i] == u'/' || strPath[i] == u'\\')
            return strPath.substr(i + 1);
    return {};
}

std::u16string CoreBaseTitle()
{
    return std::u16string(kUiProgramName) + u" " + kUiRevision + u" v" + kUiVersion;
}

// With the path "C:\games\a.iso" the title starts with "a.iso - " before the program's name; the
// suffix goes last.
std::u16string CoreWindowTitle(const std::u16string& a_strImagePath,
                               const std::u16string& a_strSuffix)
{
    std::u16string strTitle = CoreBaseTitle();
    if (!a_strImagePath.empty())
    {
        // The file's own name, whichever separator the path uses.
        std::u16string strName = CoreDiskName(a_strImagePath);
        // CoreDiskName is empty for a path without a folder, so the whole path stands in.
        if (strName.empty())
            strName = a_strImagePath;
        strTitle = strName + u" - " + strTitle;
    }
    if (!a_strSuffix.empty())
        strTitle += u" " + a_strSuffix;
    return strTitle;
}

// m_pAlive holds a pointer to this core. Callbacks posted by the worker take only a weak reference
// to it, so they can tell whether the core still exists when they run.
CWindowCore::CWindowCore(IWindowView& a_view, IWindowQuery& a_query, ISettingsStore& a_settings)
    : m_view(a_view), m_query(a_query), m_settings(a_settings),
      m_pAlive(std::make_shared<CWindowCore*>(this))
{
    m_uiText.m_pMsgTable = UiTextTable();
    m_uiText.m_nMsgCount = kUiTextCount;
    m_recent.Load(m_settings);
    // Read after Load, or the stored images would not count until the next UpdateImageState.
    m_state.m_bHasRecent = !m_recent.Paths().empty();
    m_strOutDir = m_settings.GetText(kSettingExportDir);
    const std::u16string strColumn = m_settings.GetText(kSettingSortColumn, u"-1");
    // Only the exact texts "0", "1" and "2" choose a column. Anything else a store returns means
    // the directory's order, so the cast below gets only values of CoreSortColumn.
    const int nColumn = strColumn == u"0" ? 0 : strColumn == u"1" ? 1 : strColumn == u"2" ? 2 : -1;
    m_list.SetSort(static_cast<CoreSortColumn>(nColumn),
                   m_settings.GetText(kSettingSortAscending, u"1") != u"0");
}

// Clearing the pointer keeps a callback that is still queued from calling FinishJob on a destroyed
// core. The join then waits for a running job to end, since the worker uses m_iso and m_progress;
// nothing here asks it to cancel.
CWindowCore::~CWindowCore()
{
    *m_pAlive = nullptr;
    if (m_worker.joinable())
        m_worker.join();
}

std::u16string CWindowCore::Text(uint32_t a_nEntry) const
{
    return GetMessageText(m_uiText, a_nEntry);
}

std::u16string CWindowCore::Format(uint32_t a_nEntry,
                                   std::initializer_list<ZunaFmtArg> a_args) const
{
    return ZunaFormat(GetMessageText(m_uiText, a_nEntry), a_args);
}

bool CWindowCore::IsEnabled(CoreCommand a_command, const CoreSelection& a_selection) const
{
    return CommandEnabled(m_state, a_command, a_selection);
}

std::u16string CWindowCore::DisabledReason(CoreCommand a_command,
                                          const CoreSelection& a_selection) const
{
    // An empty result doesn't mean the command is enabled. It also covers a command disabled for
    // another cause, such as no open image, and one that doesn't write.
    if (IsEnabled(a_command, a_selection) || m_state.m_image != CoreImageState::ReadOnly ||
        !CommandWrites(a_command))
        return {};
    // The operations know why the file could not be opened for writing (in use, no access,
    // a journal left alone); without that, the plain refusal.
    if (!m_iso.m_strReadOnlyReason.empty())
        return SplitFailure(m_iso.m_strReadOnlyReason).m_strText;
    return Text(kUiTextNoWritePermission);
}

// Looks the name up among all entries of the folder, so a filter doesn't change the answer. A name
// that is not in the listing doesn't count as a single file.
CoreSelection CWindowCore::SelectionOf(const std::vector<std::string>& a_names) const
{
    CoreSelection selection;
    selection.m_nRows = static_cast<int>(a_names.size());
    if (a_names.size() == 1)
    {
        const CoreEntry* pEntry = m_list.FindEntry(a_names.front());
        selection.m_bSingleFile = pEntry != nullptr && !pEntry->m_bDir;
    }
    return selection;
}

// --- messages --------------------------------------------------------------------------------

void CWindowCore::Show(CoreBoxKind a_kind, const std::u16string& a_strText,
                       const std::u16string& a_strCaption, const std::u16string& a_strDetails)
{
    CoreMessage message;
    message.m_kind = a_kind;
    message.m_strText = a_strText;
    message.m_strCaption = a_strCaption;
    message.m_strDetails = a_strDetails;
    m_view.ShowMessage(message);
}

void CWindowCore::ShowFailure(CoreBoxKind a_kind, const std::u16string& a_strError,
                              const std::u16string& a_strPrefix, const std::u16string& a_strCaption,
                              const std::vector<std::u16string>& a_notes,
                              const CoreFailureWhat& a_what)
{
    const CoreFailureText text = SplitFailure(a_strError);
    std::u16string strText = text.m_strText;
    // The blank line goes in only when there is text to follow the prefix.
    if (!a_strPrefix.empty())
        strText = a_strPrefix + (strText.empty() ? u"" : u"\r\n\r\n") + strText;
    ShowWithNotes(a_kind, strText, a_notes, a_strCaption, FailureDetails(a_what, text));
}

std::u16string CWindowCore::FailureDetails(const CoreFailureWhat& a_what,
                                           const CoreFailureText& a_text) const
{
    // Without an operation there is nothing to label, so the details from SplitFailure go out as
    // they are.
    if (a_what.m_nOperation == 0)
        return a_text.m_strDetails;
    std::u16string strDetails = Format(kUiTextDetailOperation, {Text(a_what.m_nOperation)});
    // An image named by the failure wins over the open one, for jobs that worked on another file.
    const std::u16string& strImage = a_what.m_strImage.empty() ? m_strImagePath : a_what.m_strImage;
    if (!strImage.empty())
        strDetails += u"\r\n" + Format(kUiTextDetailImage, {strImage});
    if (!a_what.m_strItem.empty())
        strDetails += u"\r\n" + Format(kUiTextDetailItem, {a_what.m_strItem});
    if (!a_text.m_strText.empty())
        strDetails += u"\r\n" + Text(kUiTextDetailReason) + u"\r\n" + a_text.m_strText;
    if (!a_text.m_strDetails.empty())
        strDetails += u"\r\n" + Text(kUiTextDetailWhere) + u"\r\n" + a_text.m_strDetails;
    return strDetails;
}

void CWindowCore::ShowWithNotes(CoreBoxKind a_kind, const std::u16string& a_strText,
                                const std::vector<std::u16string>& a_notes,
                                const std::u16string& a_strCaption,
                                const std::u16string& a_strDetails)
{
    std::u16string strText = a_strText;
    std::u16string strDetails = a_strDetails;
    const auto Append =
        [](std::u16string& a_str, const std::u16string& a_strPart, const char16_t* a_pszBetween)
    {
        if (!a_str.empty())
            a_str += a_pszBetween;
        a_str += a_strPart;
    };
    // The first note is set off from the text by a blank line, the later ones follow line by line.
    // Append leaves the separator out when nothing precedes it.
    for (size_t i = 0; i < a_notes.size() && i < kShownNotes; ++i)
        Append(strText, a_notes[i], i == 0 ? u"\r\n\r\n" : u"\r\n");
    // With three notes more than kShownNotes, the message ends with a line that counts 3 more, and
    // the details get the complete list, the shown notes included.
    if (a_notes.size() > kShownNotes)
    {
        Append(strText, Format(kUiTextMoreNotes, {static_cast<int>(a_notes.size() - kShownNotes)}),
               u"\r\n");
        std::u16string strAll;
        for (const std::u16string& strNote : a_notes)
            Append(strAll, strNote, u"\r\n");
        Append(strDetails, strAll, u"\r\n\r\n");
    }
    Show(a_kind, strText, a_strCaption, strDetails);
}

// Returns true only when the job succeeded, so a caller can go on with its next step. The order of
// the tests matters: success comes first, then a cancel, and only what is left is treated as a
// failure.
bool CWindowCore::ReportOutcome(const CoreOutcome& a_outcome, CoreBoxKind a_kind,
                                uint32_t a_nPrefix)
{
    if (a_outcome.m_bOk)
    {
        // The cancel came too late to stop anything, so the outcome still counts as a success.
        if (a_outcome.m_bLateCancel)
            Show(CoreBoxKind::Hint, Text(kUiTextLateCancel));
        return true;
    }
    if (a_outcome.m_bCancelled)
    {
        // Cancel is what the user asked for, not an error.
        ShowCancelled(SplitFailure(a_outcome.m_strError).m_strText);
        return false;
    }
    // The image was changed before the failure, so the open image and its listing can't be kept.
    // DropImage also empties m_strImagePath, the fallback of FailureDetails, so m_what must carry
    // the path itself for the details to name the image.
    if (a_outcome.m_nImageModified != 0)
        DropImage();
    ShowFailure(a_kind, a_outcome.m_strError, a_nPrefix != 0 ? Text(a_nPrefix) : std::u16string(),
                {}, {}, a_outcome.m_what);
    return false;
}

void CWindowCore::ShowCancelled(const std::u16string& a_strText,
                                const std::u16string& a_strCaption,
                                const std::vector<std::u16string>& a_notes)
{
    // When the window waits to close, a box here would hold it open, because FinishJob closes it
    // only after the job's Apply returns.
    if (!m_bCloseWhenIdle)
        ShowWithNotes(CoreBoxKind::Hint, a_strText, a_notes, a_strCaption);
}

// Returns true when the caller must stop; the user has then been told already, so the caller shows
// nothing more.
bool CWindowCore::RefuseWhenBusy()
{
    if (!m_state.m_bBusy)
        return false;
    Show(CoreBoxKind::Hint, Text(kUiTextBusyMessage));
    return true;
}

// --- state -----------------------------------------------------------------------------------

void CWindowCore::SetBusy(bool a_bBusy)
{
    m_state.m_bBusy = a_bBusy;
    // Reads m_pJob, so StartJob must store the job before it calls SetBusy(true).
    m_state.m_bCancellable = a_bBusy && m_pJob != nullptr && m_pJob->Cancellable();
    m_view.OnStateChanged();
}

// Derives the state from m_iso, m_recent and m_backDirs, so it has to run after a change to one of
// them. ListAsJob and CmdBack change m_backDirs without calling it; FinishJob catches up when the
// listing ends.
void CWindowCore::UpdateImageState()
{
    if (!m_iso.IsImageOpen())
        m_state.m_image = CoreImageState::None;
    else
        m_state.m_image =
            m_iso.IsImageWritable() ? CoreImageState::Writable : CoreImageState::ReadOnly;
    m_state.m_bHasRecent = !m_recent.Paths().empty();
    m_state.m_bCanGoBack = !m_backDirs.empty();
    m_view.OnStateChanged();
}

// Resets what belonged to the former image: its space figures, the current folder and the way
// back. The rows stay as they are until a listing is applied.
void CWindowCore::SetImage(const std::u16string& a_strPath)
{
    m_strImagePath = a_strPath;
    m_space = IsoSpaceStats();
    m_strCurDir.clear();
    m_backDirs.clear();
    m_recent.Remember(m_settings, a_strPath, true);
    UpdateImageState();
}

void CWindowCore::ForgetRecent(const std::u16string& a_strPath)
{
    const std::vector<std::u16string>& paths = m_recent.Paths();
    // A path that is not in the list causes no write to the store and no state change.
    if (std::find(paths.begin(), paths.end(), a_strPath) == paths.end())
        return;
    m_recent.Remember(m_settings, a_strPath, false);
    UpdateImageState();
}

// m_iso is closed first so that UpdateImageState finds no image, and the view is told of the new
// list last, when path, text and rows are all empty. The window's filter and sort stay.
void CWindowCore::DropImage()
{
    m_iso.CloseImage();
    m_iso.m_strError.Clear();
    m_strImagePath.clear();
    m_strCurDir.clear();
    m_backDirs.clear();
    m_strPath.clear();
    m_strInfo.clear();
    m_game = IsoGameInfo();
    m_list.Clear();
    UpdateImageState();
    m_view.OnListChanged();
}

void CWindowCore::CloseImage()
{
    if (RefuseWhenBusy())
        return;
    DropImage();
}

void CWindowCore::ApplyListing(CoreListing&& a_listing)
{
    // A listing without figures leaves the last counted ones in place.
    if (a_listing.m_bHaveSpace)
        m_space = a_listing.m_space;
    if (!a_listing.m_bRead)
    {
        // A folder that cannot be listed: the list and the figures stay empty, the path keeps
        // its text.
        m_list.Clear();
        m_strInfo.clear();
        m_view.OnListChanged();
        return;
    }
    m_list.SetEntries(std::move(a_listing.m_entries));
    m_strPath = ZunaUtf8ToU16(a_listing.m_strDir);
    m_game = std::move(a_listing.m_game);
    const bool bHadTitle = m_state.m_bHasGameTitle;
    // Both are needed: the image has the file the title comes from, and reading it raised no
    // problem.
    m_state.m_bHasGameTitle = m_game.m_bHasSfo && m_game.m_strSfoProblem.empty();
    // Has to follow SetEntries and the new m_game, since the text takes the folder and file counts
    // and the game's lines from them.
    RefreshInfoText();
    // The view hears of a state change only when the flag really changed, not on every folder.
    if (bHadTitle != m_state.m_bHasGameTitle)
        m_view.OnStateChanged();
    m_view.OnListChanged();
}

void CWindowCore::ApplyOpenListing(CoreListing&& a_listing)
{
    // Set before ApplyListing, whose RefreshInfoText must already see that the figures are still
    // to come and leave the box empty.
    m_bSpacePending = m_iso.IsImageOpen() && !a_listing.m_bHaveSpace && a_listing.m_bRead;
    ApplyListing(std::move(a_listing));
    // If the counting job can't start, nothing else would end the waiting, so it is ended here
    // with the figures at hand.
    if (m_bSpacePending && !StartJob(MakeSpaceJob()))
        ApplySpace(false, m_space);
}

// a_bCounted false means the count gave no result: the earlier figures stay. The waiting ends
// either way, or the information box would stay empty.
void CWindowCore::ApplySpace(bool a_bCounted, const IsoSpaceStats& a_space)
{
    m_bSpacePending = false;
    if (a_bCounted)
        m_space = a_space;
    RefreshInfoText();
    m_view.OnInfoChanged();
}

void CWindowCore::RefreshInfoText()
{
    // Until the figures are counted the box stays empty rather than show zeros.
    if ((!m_iso.IsImageOpen() && m_strImagePath.empty()) || m_bSpacePending)
    {
        m_strInfo.clear();
        return;
    }
    // The order must match the %d places of kUiTextInfo: folders, files, all blocks, free blocks,
    // free runs, largest free run. The casts are there because %d takes a signed 32-bit number.
    m_strInfo = Format(kUiTextInfo, {m_list.Folders(), m_list.Files(),
                                     static_cast<int32_t>(m_space.m_uTotalBlocks),
                                     static_cast<int32_t>(m_space.m_uFreeBlocks),
                                     static_cast<int32_t>(m_space.m_uFreeRuns),
                                     static_cast<int32_t>(m_space.m_uLargestFree)});
    m_strInfo += CoreGameLines(m_game, m_uiText);
}

std::u16string CWindowCore::WindowTitle() const
{
    const uint32_t nSuffix = TitleSuffix();
    // The path may be set while no image is open; the title names it only when one is.
    return CoreWindowTitle(m_iso.IsImageOpen() ? m_strImagePath : std::u16string(),
                           nSuffix != 0 ? Text(nSuffix) : std::u16string());
}

void CWindowCore::SetFilter(const std::u16string& a_strFilter)
{
    m_list.SetFilter(a_strFilter);
    m_view.OnListChanged();
}

void CWindowCore::ClickHeading(CoreSortColumn a_column)
{
    m_list.ClickHeading(a_column);
    const int nColumn = static_cast<int>(m_list.SortColumn());
    // Written as the constructor reads it back: None as "-1", the others as one digit, so Size
    // becomes "2". A column numbered 10 or more would not fit this form.
    m_settings.SetText(kSettingSortColumn,
                       nColumn < 0 ? u"-1"
                                   : std::u16string(1, static_cast<char16_t>(u'0' + nColumn)));
    m_settings.SetText(kSettingSortAscending, m_list.SortAscending() ? u"1" : u"0");
    m_view.OnListChanged();
}

// --- jobs ------------------------------------------------------------------------------------

bool CWindowCore::StartJob(std::unique_ptr<CWindowJob> a_pJob)
{
    // Runs a_pJob on a worker thread: Run there, then FinishJob through PostToUi, which calls the
    // job's Apply. True means only that the job started; its result comes later. On false the user
    // has already seen a message.
    if (RefuseWhenBusy())
        return false;
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined first.
    if (m_worker.joinable())
        m_worker.join();
    m_pJob = std::move(a_pJob);
    // Progress and busy state are set before the thread exists, so the worker never meets the last
    // job's cancel request and no second job can slip in.
    m_progress.Reset(m_pJob->Cancellable());
    SetBusy(true);
    std::weak_ptr<CWindowCore*> alive = m_pAlive;
    // The worker gets a plain pointer; m_pJob keeps the object alive until FinishJob has joined
    // the worker.
    CWindowJob* pJob = m_pJob.get();
    try
    {
        m_worker = std::thread(
            [this, alive, pJob]
            {
                if (m_beforeRun)
                    m_beforeRun(m_progress);
                pJob->Run(m_iso, m_progress);
                m_view.PostToUi(
                    [alive]
                    {
                        // The core may have gone while this call was queued. The lock keeps only
                        // the shared pointer cell alive, so the pointer inside has to be tested
                        // too.
                        const std::shared_ptr<CWindowCore*> pCore = alive.lock();
                        if (pCore && *pCore != nullptr)
                            (*pCore)->FinishJob();
                    });
            });
    }
    catch (const std::system_error& e)
    {
        // No worker: nothing else would end the job.
        m_pJob.reset();
        // Comes after the reset, so the view is told of an idle window without a job.
        SetBusy(false);
        Show(CoreBoxKind::Error, ZunaUtf8ToU16(e.what()));
        return false;
    }
    return true;
}

// Runs after the worker has posted its end, so the join has little left to wait for. It must come
// before the job object is released, since the worker ran on it.
void CWindowCore::FinishJob()
{
    if (m_worker.joinable())
        m_worker.join();
    // Taken out of the member because Apply may call StartJob, which stores a new job in m_pJob;
    // the old one would otherwise be destroyed inside its own Apply.
    std::unique_ptr<CWindowJob> pJob = std::move(m_pJob);
    // Idle before the result is applied: a box the result shows finds the window free, and the
    // result may start the next job.
    SetBusy(false);
    if (pJob)
        pJob->Apply(*this);
    // Apply may have opened, changed or closed the image, so the state is derived anew.
    UpdateImageState();
    // A close that waited for the job: the view closes now, through its usual path.
    if (m_bCloseWhenIdle && !m_state.m_bBusy)
    {
        // Cleared before the view closes. If Apply started another job, such as the count of free
        // space after opening, the window is busy again and the close waits for that job's
        // FinishJob.
        m_bCloseWhenIdle = false;
        m_view.CloseWindow();
    }
}

void CWindowCore::CancelJob()
{
    // Only a request: the job goes on until it notices it, and may still finish. The outcome
    // reaches the user through FinishJob, as a cancel or as a late one.
    if (m_state.m_bBusy)
        m_progress.RequestCancel();
    m_view.OnStateChanged();
}

bool CWindowCore::QueryClose()
{
    // Returns true when the window may close now. False means that it stays, or that FinishJob
    // will close it later through m_bCloseWhenIdle.
    if (!m_state.m_bBusy)
        return true;
    // Asked already: the answer stands (No) or the close waits for the job (Yes).
    if (m_bAskingClose || m_bCloseWhenIdle)
        return false;
    // A job that can't be cancelled gets no question; the close just waits for its end.
    if (m_state.m_bCancellable)
    {
        CoreQuestion question;
        question.m_strText = Text(kUiTextAskStopAndClose);
        question.m_uButtons = kCoreAnswerYes | kCoreAnswerNo;
        // Marks the time the question is shown, so that a second close request arriving meanwhile
        // doesn't ask again.
        m_bAskingClose = true;
        const CoreAnswer answer = m_query.Ask(question);
        m_bAskingClose = false;
        // Any answer but Yes keeps the window open and the job running.
        if (answer.m_uButton != kCoreAnswerYes)
            return false;
        // The job may have ended while the question was shown.
        if (!m_state.m_bBusy)
            return true;
        // The same path as the Cancel button: the job stops at its next block and undoes
        // what it changed; the window closes when its end has been applied.
        m_progress.RequestCancel();
    }
    m_bCloseWhenIdle = true;
    m_view.OnStateChanged();
    return false;
}

// --- browsing --------------------------------------------------------------------------------

void CWindowCore::ListAsJob(const std::string& a_strDir, bool a_bRememberBack)
{
    // Tested before the history changes, so a refused listing leaves m_backDirs and m_strCurDir
    // alone.
    if (RefuseWhenBusy())
        return;
    // Keeps the folder being left, so it must come before m_strCurDir is overwritten.
    if (a_bRememberBack)
        m_backDirs.push_back(m_strCurDir);
    // Moves on before the folder has been read, while m_strPath follows only when ApplyListing
    // gets a listing that was read.
    m_strCurDir = a_strDir;
    StartJob(MakeListJob(a_strDir));
}

void CWindowCore::CmdRefresh()
{
    // The busy test stands first so that m_iso isn't asked while a worker may be using it.
    if (RefuseWhenBusy() || !m_iso.IsImageOpen())
        return;
    ListAsJob(m_strCurDir, false);
}

// True says that the name is a folder and a listing was asked for, not that the folder could be
// read.
bool CWindowCore::EnterFolder(const std::string& a_strName)
{
    if (RefuseWhenBusy())
        return false;
    const CoreEntry* pEntry = m_list.FindEntry(a_strName);
    if (pEntry == nullptr || !pEntry->m_bDir)
        return false; // files do nothing
    std::string strDir = m_strCurDir;
    // The root may be empty or "/": from either, "DATA" gives "/DATA", and "SUB" inside it gives
    // "/DATA/SUB".
    if (strDir.empty() || strDir.back() != '/')
        strDir += '/';
    ListAsJob(strDir + a_strName, true);
    return true;
}

void CWindowCore::CmdUp()
{
    if (RefuseWhenBusy())
        return;
    std::string strDir = m_strCurDir;
    // "/" never occurs inside a multi-byte character of UTF-8.
    const size_t nSlash = strDir.rfind('/');
    // "/DATA/SUB" becomes "/DATA", and "/DATA" becomes the empty root. An empty path has no slash
    // and stays.
    if (nSlash != std::string::npos)
        strDir.erase(nSlash);
    // At the root the folder is only listed again; the comparison keeps it from being added to the
    // way back.
    ListAsJob(strDir, strDir != m_strCurDir);
}

void CWindowCore::CmdBack()
{
    if (RefuseWhenBusy() || m_backDirs.empty())
        return;
    // Copied, since pop_back destroys the element.
    const std::string strDir = m_backDirs.back();
    m_backDirs.pop_back();
    // False, or going back would store the folder just left and the next Back would return to it.
    ListAsJob(strDir, false);
}

void CWindowCore::CmdOpen()
{
    if (RefuseWhenBusy())
        return;
    // No path from the picker means nothing is opened and the current image stays.
    if (const std::optional<std::u16string> path = Pick(CorePicker::Image))
        OpenImage(*path, true);
}

// True means the opening has started, not that it worked. A different path leaves the current
// image in place here; for the same path it is dropped first, so a failed open then leaves the
// window without an image.
bool CWindowCore::OpenImage(const std::u16string& a_strPath, bool a_bWrite)
{
    if (RefuseWhenBusy())
        return false;
    // The same image again: the open one lets go of its file first, or its lock would leave
    // the new open only reading.
    if (!m_strImagePath.empty() && a_strPath == m_strImagePath)
        DropImage();
    return StartJob(MakeOpenJob(m_iso, a_strPath, a_bWrite));
}

// --- pickers ---------------------------------------------------------------------------------

CorePickerRequest CWindowCore::PickerRequest(CorePicker a_picker) const
{
    CorePickerRequest request;
    request.m_picker = a_picker;
    // The two folder pickers get a title only, as there are no files to filter.
    switch (a_picker)
    {
    case CorePicker::Image:
        request.m_strTitle = Text(kUiTextOpenImageTitle);
        request.m_strFilter = Text(kUiTextIsoFilter);
        break;
    case CorePicker::AddFile:
        request.m_strTitle = Text(kUiTextAddFileTitle);
        request.m_strFilter = Text(kUiTextFilterAllFiles);
        break;
    case CorePicker::ReplaceFile:
        request.m_strTitle = Text(kUiTextPickFileTitle);
        request.m_strFilter = Text(kUiTextFilterAllFiles);
        break;
    case CorePicker::OffsetFile:
        request.m_strTitle = Text(kUiTextImportFileTitle);
        request.m_strFilter = Text(kUiTextFilterAllFiles);
        break;
    case CorePicker::Patch:
        request.m_strTitle = Text(kUiTextApplyPatchTitle);
        request.m_strFilter = Text(kUiTextFilterPatch);
        break;
    case CorePicker::BaseImage:
        request.m_strTitle = Text(kUiTextBaseImageTitle);
        request.m_strFilter = Text(kUiTextIsoFilter);
        break;
    case CorePicker::NewPatch:
        request.m_strTitle = Text(kUiTextNewPatchTitle);
        request.m_strFilter = Text(kUiTextFilterPatch);
        // Matches the pattern of kUiTextFilterPatch, without the dot.
        request.m_strDefExt = u"zifp";
        break;
    case CorePicker::ExportFolder:
        request.m_strTitle = Text(kUiTextExportTitle);
        break;
    case CorePicker::AddFolder:
        request.m_strTitle = Text(kUiTextImportFolderTitle);
        break;
    }
    return request;
}

std::optional<std::u16string> CWindowCore::Pick(CorePicker a_picker,
                                                const std::u16string& a_strStart)
{
    CorePickerRequest request = PickerRequest(a_picker);
    request.m_strStartIn = a_strStart;
    return m_query.Pick(request);
}

std::optional<uint32_t> CWindowCore::AskNumber(CoreNumberQuestion a_question)
{
    // The texts print the limit with %d, so it is capped at the largest signed value: a maximum of
    // 3,000,000,000 is shown as 2,147,483,647.
    const int32_t nMax = static_cast<int32_t>(std::min<uint32_t>(a_question.m_uMax, INT32_MAX));
    // The box states its range, and refuses a value outside it instead of clamping it.
    a_question.m_strPrompt += u"\r\n" + Format(kUiTextNumberRange, {nMax});
    a_question.m_strOutOfRange = Format(kUiTextNumberOutOfRange, {nMax});
    a_question.m_strOk = Text(kUiTextOk);
    a_question.m_strCancel = Text(kUiTextCancel);
    // Keeps the preset value inside the range: 500 with a maximum of 300 starts the box at 300.
    a_question.m_uValue = std::min(a_question.m_uValue, a_question.m_uMax);
    const std::optional<uint32_t> value = m_query.AskNumber(a_question);
    // Checks the answer again, whatever the view's box let through. The refusal looks like a
    // cancel to the caller, so a returned number is never above m_uMax.
    if (value && *value > a_question.m_uMax)
    {
        Show(CoreBoxKind::Plain, a_question.m_strOutOfRange, a_question.m_strTitle);
        return std::nullopt;
    }
    return value;
}

IWindowQuery& CWindowCore::Query()
{
    return m_query;
}
