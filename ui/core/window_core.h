// CWindowCore: the window without a toolkit. It holds the open image (through CIsoOperations),
// the window's state and busy rule, the current folder and its list, the texts, the recent
// images and settings, and runs every command as a job (window_job.h). A view (Qt, Win32, a
// test) shows what the core holds, turns the user's clicks and keys into its commands, answers
// its questions (IWindowQuery) and carries its posted calls onto the user-interface thread
// (IWindowView).
//
// Threads: every member is for the user-interface thread. While a job runs (IsBusy) its worker
// alone uses the operations object; commands refuse with the busy message, and the core
// touches the image only again when the job's Apply runs.
#pragma once

#include "operations/iso_operations.h"
#include "storage/zuna_format.h"
#include "storage/zuna_msgtable.h"
#include "ui/core/failure_split.h"
#include "ui/core/core_view.h"
#include "ui/core/list_model.h"
#include "ui/core/settings_store.h"
#include "ui/core/window_job.h"
#include "ui/core/window_state.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CWindowCore
{
public:
    CWindowCore(IWindowView& a_view, IWindowQuery& a_query, ISettingsStore& a_settings);
    // Waits for a running job's worker (its result is dropped).
    ~CWindowCore();
    CWindowCore(const CWindowCore&) = delete;
    CWindowCore& operator=(const CWindowCore&) = delete;

    // --- texts ---------------------------------------------------------------------------
    // The window's text table; a language file's texts replace entries through its override.
    ZunaMsgTableRef m_uiText;
    std::u16string Text(uint32_t a_nEntry) const;
    std::u16string Format(uint32_t a_nEntry, std::initializer_list<ZunaFmtArg> a_args) const;

    // --- state -----------------------------------------------------------------------------
    CIsoOperations& Iso() { return m_iso; }
    const CIsoOperations& Iso() const { return m_iso; }
    const CoreWindowState& State() const { return m_state; }
    bool IsBusy() const { return m_state.m_bBusy; }
    bool IsEnabled(CoreCommand a_command, const CoreSelection& a_selection = {}) const;
    // Why the command is not offered, for a view to show beside it (a tool tip, a menu row):
    // a writing command on a read-only image gives the reason the image could not be written.
    // Empty when the command is enabled, or when the state says enough (no image, no selection).
    std::u16string DisabledReason(CoreCommand a_command, const CoreSelection& a_selection = {}) const;
    // The selection of rows named (as the image stores them) in the current list.
    CoreSelection SelectionOf(const std::vector<std::string>& a_names) const;
    // "" for the root, else "/A/B".
    const std::string& CurrentDir() const { return m_strCurDir; }
    std::string& CurrentDirRef() { return m_strCurDir; }
    const std::u16string& ImagePath() const { return m_strImagePath; }
    CListModel& List() { return m_list; }
    const CListModel& List() const { return m_list; }
    // The path box and the information box of the folder listed last; empty without one.
    const std::u16string& PathText() const { return m_strPath; }
    const std::u16string& InfoText() const { return m_strInfo; }
    // The information box again in the current language (after a language change).
    void RefreshInfoText();
    // What the open image says about its game, as the last listing read it (the icon's bytes
    // included); empty without an image.
    const IsoGameInfo& GameInfo() const { return m_game; }
    // The title's mode suffix entry (0 without an image).
    uint32_t TitleSuffix() const { return TitleSuffixEntry(m_state.m_image); }
    // The window's title: the open image's file name first, then the program and its
    // version, then the mode suffix in the current language.
    std::u16string WindowTitle() const;
    const std::vector<std::u16string>& RecentImages() const { return m_recent.Paths(); }
    ISettingsStore& Settings() { return m_settings; }
    CoreProgress Progress() const { return m_progress.Get(); }
    int32_t m_nLastOffset = 0;  // last offset entered
    std::u16string m_strOutDir; // last export folder, ends with "/" once set

    // --- commands (user-interface thread) -------------------------------------------------
    // The busy message, and true, while a job runs.
    bool RefuseWhenBusy();
    void CmdOpen();
    // Opens a_strPath as a job; the image open until then stays open when this one fails.
    bool OpenImage(const std::u16string& a_strPath, bool a_bWrite = true);
    void CloseImage();
    bool EnterFolder(const std::string& a_strName);
    void CmdUp();
    void CmdBack();
    void CmdRefresh();
    void CmdExport(const std::vector<std::string>& a_names);
    void CmdAddFolder();
    void CmdAddFile();
    void CmdReplace(const std::string& a_strName);
    void CmdImportAtOffset(const std::string& a_strName);
    // Asks for a name and makes a new, empty folder of it in the current folder (stored in
    // upper case, as the image's names are).
    void CmdNewFolder();
    // Asks whether the named entries of the current folder go (folders with everything in
    // them), then removes them as a job.
    void CmdDelete(const std::vector<std::string>& a_names);
    // Asks for a new name of the named entry of the current folder (its name offered), then
    // renames it as a job (stored in upper case).
    void CmdRename(const std::string& a_strName);
    // Dropped disk paths, into the current folder or into its folder a_strFolder.
    void CmdDrop(const std::vector<std::u16string>& a_paths, const std::string& a_strFolder = {});
    void CmdExpand();
    // Finds what compacting would gain (a job), asks whether to move files (with the warning
    // that a game reading a file by its sector number may break) or only cut, and compacts as
    // a job.
    void CmdCompact();
    void CmdApplyPatch();
    void CmdCreatePatch();
    // Asks for the game's new title and writes it into PSP_GAME/PARAM.SFO as a job.
    void CmdChangeTitle();
    // Cancel of the running job: it stops at its next block.
    void CancelJob();
    // Whether the window may close now. While a job that takes Cancel runs, the user is asked
    // whether to stop it and close: No leaves it running; Yes presses Cancel, and once the job
    // has ended (its change undone) the view is told to close (CloseWindow). A job that takes
    // no Cancel (a listing, an open) is waited for without a question. False until then.
    bool QueryClose();
    // The window closes once the running job has ended.
    bool IsClosing() const { return m_bCloseWhenIdle; }
    void SetFilter(const std::u16string& a_strFilter);
    void ClickHeading(CoreSortColumn a_column);

    // --- for jobs and views ----------------------------------------------------------------
    // Starts a job, or refuses with the busy message. A job that cannot get a worker thread
    // fails with a message and leaves the window idle.
    bool StartJob(std::unique_ptr<CWindowJob> a_pJob);
    // A listing read by a job: the list, the path and the figures anew.
    void ApplyListing(CoreListing&& a_listing);
    // The root listing of an image just opened, read without the image's figures: it is shown
    // at once, and the figures are counted by a job of their own (the information box waits
    // for them) and applied when it ends.
    void ApplyOpenListing(CoreListing&& a_listing);
    void ApplySpace(bool a_bCounted, const IsoSpaceStats& a_space);
    // The image closed after a failure that may have left it damaged.
    void DropImage();
    // Messages: a text of the table; a failure text of the operations split into its
    // messages and the details (where it happened), after an optional text of the table.
    void Show(CoreBoxKind a_kind, const std::u16string& a_strText,
              const std::u16string& a_strCaption = {}, const std::u16string& a_strDetails = {});
    // a_what, when it names a command, gives the Details (FailureDetails).
    void ShowFailure(CoreBoxKind a_kind, const std::u16string& a_strError,
                     const std::u16string& a_strPrefix = {},
                     const std::u16string& a_strCaption = {},
                     const std::vector<std::u16string>& a_notes = {},
                     const CoreFailureWhat& a_what = {});
    // The Details of a failure: the command, the image, the file or folder it was about, the
    // reason, and then where in the program it happened. With no command in a_what, only
    // the last.
    std::u16string FailureDetails(const CoreFailureWhat& a_what,
                                  const CoreFailureText& a_text) const;
    // A text followed by the notes an operation left beside its outcome (names exported under
    // another name): up to kShownNotes of them in the text, and with more, a line that says
    // how many more there are and all of them in the details.
    static constexpr size_t kShownNotes = 10;
    void ShowWithNotes(CoreBoxKind a_kind, const std::u16string& a_strText,
                       const std::vector<std::u16string>& a_notes,
                       const std::u16string& a_strCaption = {},
                       const std::u16string& a_strDetails = {});
    // The end of a writing job on the user-interface thread: a cancellation is told as one,
    // not as an error; a late Cancel says the change was kept; a failure is shown in a box of
    // a_kind (after a_nPrefix's text, when given). True when the operation succeeded.
    bool ReportOutcome(const CoreOutcome& a_outcome, CoreBoxKind a_kind, uint32_t a_nPrefix = 0);
    // A job stopped by Cancel says so in a hint (with the notes it left), unless the window is
    // closing: the user who asked to stop and close has been told already.
    void ShowCancelled(const std::u16string& a_strText, const std::u16string& a_strCaption = {},
                       const std::vector<std::u16string>& a_notes = {});
    void SetImage(const std::u16string& a_strPath);
    // The picker's title and filter in the current language, and what the view answered.
    CorePickerRequest PickerRequest(CorePicker a_picker) const;
    std::optional<std::u16string> Pick(CorePicker a_picker, const std::u16string& a_strStart = {});
    IWindowQuery& Query();
    // Asks for a number from 0 to a_question.m_uMax: the prompt gets the range, the box its
    // buttons and what it says when it refuses a value. A value out of range that a view hands
    // back is refused here with that text. Nothing when the user cancelled or was refused.
    std::optional<uint32_t> AskNumber(CoreNumberQuestion a_question);
    // Run on a job's worker before it lists a folder (a view's or a test's hook; set it while
    // no job runs).
    void SetListingHook(std::function<void()> a_fn)
    {
        m_progress.m_beforeListing = std::move(a_fn);
    }
    // Takes an image out of the recent list (one that no longer opens).
    void ForgetRecent(const std::u16string& a_strPath);
    // A test's hook, run on the worker before every job's Run with the job's count (through
    // which it may press Cancel).
    std::function<void(CJobProgress&)> m_beforeRun;

private:
    void SetBusy(bool a_bBusy);
    void UpdateImageState();
    void FinishJob();
    void ListAsJob(const std::string& a_strDir, bool a_bRememberBack);
    bool CanStartWriting();
    // a_nOperation: the command's text entry (add file or replace), for a failure's Details.
    void PutFile(const std::string& a_strName, const std::u16string& a_strDiskPath,
                 uint32_t a_nOperation);

    IWindowView& m_view;
    IWindowQuery& m_query;
    ISettingsStore& m_settings;
    CIsoOperations m_iso;
    CoreWindowState m_state;
    CListModel m_list;
    CRecentImages m_recent;
    std::string m_strCurDir;
    std::vector<std::string> m_backDirs; // folders shown before, for Back
    std::u16string m_strImagePath;
    std::u16string m_strPath;
    std::u16string m_strInfo;
    IsoSpaceStats m_space;
    bool m_bSpacePending = false; // the open image's figures are being counted
    IsoGameInfo m_game;
    CJobProgress m_progress;
    std::unique_ptr<CWindowJob> m_pJob;
    std::thread m_worker;
    bool m_bAskingClose = false;   // the question of QueryClose is shown
    bool m_bCloseWhenIdle = false; // the view closes once the running job has ended
    // Calls posted by a worker check it before they touch the core.
    std::shared_ptr<CWindowCore*> m_pAlive;
};

// The lines the information box shows about the game after its figures, each starting with
// "\r\n": the title and disc ID, then the other keys ("-" for those the image lacks), or why
// the table could not be read. Nothing when the image has neither table nor disc ID.
std::u16string CoreGameLines(const IsoGameInfo& a_game, const ZunaMsgTableRef& a_texts);
// The image name of a shown or disk name (UTF-16 to the image's 8-bit form).
std::string CoreImageName(const std::u16string& a_strName);
// The last component of a disk path ("/a/b/" gives "b"); empty for a root.
std::u16string CoreDiskName(const std::u16string& a_strPath);
// The program's name, revision and version: the title without an image.
std::u16string CoreBaseTitle();
// "game.iso - ZUNA_UMD R48 v1.0 [mode]": the image's file name (none without an image), the
// base title and the suffix (none when empty).
std::u16string CoreWindowTitle(const std::u16string& a_strImagePath,
                               const std::u16string& a_strSuffix);
// Replaces a replaced file larger than this without asking only when the user said so.
inline constexpr uint64_t kCoreLargeReplaceBytes = 8ull * 1024 * 1024;
