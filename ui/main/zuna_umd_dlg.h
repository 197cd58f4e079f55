// CZUNA_UMDDlg: the main window. It shows one image at a time, lists one directory of it in
// the file list, moves into folders and back up, shows the current path and the free-space
// figures, and starts every command on the image.
//
// Threads: the handlers run on the user-interface thread. Listing a directory and the file
// commands run as background tasks on one worker thread at a time (BeginTask ... EndTask);
// while a task runs m_bBusy is set, every command handler refuses with the busy message
// (RefuseWhenBusy) and the window cannot be closed. The line between the two threads:
// a handler reads everything a task needs from the widgets into its TaskRecord before the
// worker starts; the widgets are private, and a worker reaches them only through RunOnUi (a
// blocking call carried out by the user-interface thread) and PostUpdateTexts. A listing is
// read on the worker (ReadDirectory) and shown on the user-interface thread (ShowDirectory).
//
// The command groups live in files of their own: browsing (dlg_browse.cpp), tasks
// (dlg_tasks.cpp), context menu and drops (commands_context.cpp), patch and expand
// (commands_patch.cpp), about (commands_about.cpp), languages (dlg_language.cpp).
#pragma once

#include "localisation/zuna_langfile.h"
#include "operations/iso_operations.h"
#include "storage/zuna_msgtable.h"
#include "ui/main/dlg_commands.h"
#include "ui/common/zuna_file_dialog.h"

#include <QDialog>
#include <QIcon>
#include <QLocale>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CIsoProgress;
class CListCtrl_SortItems;
class CTaskProgress;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;
class CZUNA_UMDDlg;

// Object names of the window's controls (the numbers are the control ids of the dialog).
inline constexpr char kObjFileList[] = "list_1000";     // file list
inline constexpr char kObjOpenIso[] = "btn_open_1001";  // open image
inline constexpr char kObjUp[] = "btn_up_1002";         // parent directory
inline constexpr char kObjPath[] = "edit_path_1003";    // current directory
inline constexpr char kObjInfo[] = "edit_info_1004";    // counts and free space
inline constexpr char kObjAbout[] = "btn_about_1006";   // about box
inline constexpr char kObjLanguage[] = "btn_lang_1007"; // language choice
inline constexpr char kObjExpand[] = "btn_expand_1010"; // grow the image
inline constexpr char kObjApplyPatch[] = "btn_apply_patch_1012";
inline constexpr char kObjCreatePatch[] = "btn_create_patch_1013";
inline constexpr char kObjProgress[] = "progress_1015";     // activity of a running task
inline constexpr char kObjCancelTask[] = "btn_cancel_task"; // stops the running operation
inline constexpr char kObjRecent[] = "btn_recent_images";   // menu of the images opened last
inline constexpr char kObjStatus[] = "label_status";        // what the open image is

// What a background task is given. Filled on the user-interface thread before the worker
// starts, handed to the worker and destroyed by EndTask. Fields a task does not use stay empty.
struct TaskRecord
{
    CZUNA_UMDDlg* pDlg = nullptr;
    std::string strDir;                   // image directory of the task: the current one
    std::string strName;                  // name inside the image
    std::u16string strDiskPath;           // file or folder on disk
    std::vector<std::u16string> arrPaths; // dropped paths, in drop order
    std::vector<QString> arrRows;         // names of the selected rows, in list order
    uint32_t uBlocks = 0;                 // blocks an expansion adds
    // The task's progress while its operation runs (task_progress.h); EndTask lets it go.
    std::unique_ptr<CTaskProgress> pProgress;

    TaskRecord();
    ~TaskRecord();
    // Counts the blocks the task moves from now on, shown as a share of a_uBlocks.
    void FollowProgress(uint64_t a_uBlocks);
};

// One entry of a directory listing, as read on the worker.
struct ListedEntry
{
    bool bDir;
    QString strName;
    uint32_t uLba;
    uint32_t uSize;
};

class CZUNA_UMDDlg : public QDialog
{
    Q_OBJECT

public:
    using TaskRoutine = void (*)(TaskRecord*);
    enum class BoxKind
    {
        Error, // caption "错误", error icon, brought to the foreground
        Plain  // no icon, the application's title as caption
    };

    explicit CZUNA_UMDDlg(QWidget* a_pParent = nullptr);
    ~CZUNA_UMDDlg() override;

    // Gives the Cancel result at once when the initialisation failed.
    int exec() override;
    bool IsInitOk() const { return m_bInitOk; }

    // --- texts -------------------------------------------------------------------------
    QString UiText(uint32_t a_nEntry) const;
    // Captions of the six buttons and the headings of the list from the text table.
    void ApplyUiTexts();
    // "ZUNA_UMD R48 v1.0.2011.07030": the title without the state suffix.
    static QString BaseTitle();

    // --- message boxes (callable from any thread) -------------------------------------
    void ErrorBox(const QString& a_strText, const QString& a_strDetails = {});
    void HintBox(const QString& a_strText);
    // An empty caption gives the application's title.
    QMessageBox::StandardButton PlainBox(const QString& a_strText, const QString& a_strCaption = {},
                                         QMessageBox::StandardButtons a_nButtons = QMessageBox::Ok,
                                         const QString& a_strDetails = {});
    // A failure text of the operations (failure_text.h) in a box of the kind: its messages
    // as the text, the engine's source locations behind the details part.
    void FailureBox(BoxKind a_kind, const QString& a_strError, const QString& a_strCaption = {});
    void BusyMessage();
    // While a task runs: the busy message, and true (the caller refuses).
    bool RefuseWhenBusy();
    // Shows m_iso's last error text in the box of the kind and clears it.
    void ShowLastError(BoxKind a_kind);

    // --- image state -------------------------------------------------------------------
    bool IsImageOpen() const;
    bool IsImageWritable() const;
    bool IsBusy() const { return m_bBusy.load(); }
    // Column-0 texts of the selected rows of the file list, in list order, with a_bFilesOnly
    // those of file rows alone (user-interface thread only).
    std::vector<QString> SelectedRows(bool a_bFilesOnly = false) const;
    void SetNoImageState();
    void SetReadOnlyState();
    void SetWriteState();

    // --- browsing (dlg_browse.cpp) ------------------------------------------------------
    bool OpenIso(const QString& a_strPath, bool a_bWrite);
    void CloseIso();
    // Lists m_strCurDir into the list; runs on the user-interface thread or on a worker:
    // clears the list, reads the entries (ReadDirectory) where it runs, shows them
    // (ShowDirectory) on the user-interface thread, and posts the texts.
    virtual void ListDirectory();
    void RefreshList(bool a_bAsync);
    void UpdateStats();
    // The information box's text for the directory listed last, in the current language.
    std::u16string FormatInfo() const;
    void StatsAndRefresh(bool a_bAsync);

    // --- figures and status line (dlg_status.cpp) ----------------------------------------
    // The locale of the window's language, numbers grouped.
    QLocale NumberLocale() const;
    // A file size with every digit, grouped as the window's language groups them.
    QString FormatSize(uint32_t a_uBytes) const;
    // The status line of the open image: plain or raw and which mode, read-only or writable,
    // the disk's free space; empty without an image. Where the engine may be used.
    std::u16string FormatStatus() const;

    // --- background tasks (dlg_tasks.cpp) -----------------------------------------------
    void BeginTask();
    // The task's last step, on its worker; destroys the record.
    void EndTask(TaskRecord* a_pRecord);
    // BeginTask, then the routine on a new worker thread that is never waited for.
    void StartTask(TaskRecord* a_pRecord, TaskRoutine a_pfnRoutine);
    // The tail of a task that may have changed the image: flush (a_bFlush), statistics,
    // listing, EndTask.
    void FinishTask(TaskRecord* a_pRecord, bool a_bFlush = true);
    // After a failed operation inside a task: closes the image when writing had begun, then
    // shows and clears the last error text.
    void TaskFailed(int32_t a_nImageModified, BoxKind a_kind);
    static void ListThread(TaskRecord* a_pRecord);
    // Makes the user-interface thread show m_strPath and m_strInfo (a queued call).
    void PostUpdateTexts();
    // User-interface thread: the bar shows the blocks a_pProgress counted as a percentage of
    // a_uBlocks, with the Cancel button beside it; null goes back to the plain activity sweep.
    void ShowTaskProgress(CIsoProgress* a_pProgress, uint64_t a_uBlocks);
    // The Cancel button: the running operation stops at its next block.
    void OnCancelTask();

    // Runs a_fn on the user-interface thread and waits for it; at once when called there.
    template <class Fn> void RunOnUi(Fn&& a_fn)
    {
        if (QThread::currentThread() == thread())
            a_fn();
        else
            QMetaObject::invokeMethod(this, std::forward<Fn>(a_fn), Qt::BlockingQueuedConnection);
    }

    // --- command handlers ----------------------------------------------------------------
    void OnBnClickedOpenIso();
    void OnBnClickedUp();
    void OnItemActivateFileList(QTreeWidgetItem* a_pItem);
    // True when the window may close (no task runs); it then ends with the Cancel result.
    bool OnClose();
    // commands_patch.cpp
    void OnBnClickedApplyPatch();
    void OnBnClickedCreatePatch();
    void OnBnClickedExpand();
    static void ExpandThread(TaskRecord* a_pRecord);
    // commands_about.cpp
    void OnBnClickedAbout();
    // dlg_language.cpp
    void OnLanguage();
    // commands_context.cpp
    void OnRClickFileList(const QPoint& a_pos);
    void OnMenuCommand(int a_nId);
    void OnDropFiles(const QStringList& a_paths);

    // --- remembered settings (dlg_settings.cpp) -----------------------------------------
    // Read when the window is made, written when it goes.
    void LoadSettings();
    void SaveSettings();
    // Puts a_strPath first in the recent images (a_bOpened), or takes it out; saved at once.
    void RememberImage(const QString& a_strPath, bool a_bOpened);
    // The recent images' menu: opens the image chosen; one that fails to open leaves the list.
    void OnRecentImage(const QString& a_strPath);
    const QStringList& RecentImages() const { return m_recentImages; }

    // --- data ----------------------------------------------------------------------------
    // The languages found at start (dlg_language.h). Declared before m_iso and m_uiText,
    // whose overrides point into it, so that it is destroyed after them.
    CLanguageSet m_languages;
    CIsoOperations m_iso;
    ZunaMsgTableRef m_uiText;
    int32_t m_nLastOffset = 0;
    std::u16string m_strOutDir;    // last export folder, ends with "/" once set
    std::u16string m_strInfo;      // text of the information box
    std::u16string m_strPath;      // text of the path box
    std::u16string m_strStatus;    // text of the status line
    std::u16string m_strImagePath; // the open image's file
    std::string m_strCurDir;       // "" for the root, else "/A/B"
    QIcon m_hIcon;
    std::atomic<bool> m_bBusy{false};
    uint32_t m_nMaxFreeBlock = 0;
    uint32_t m_nFreeLbaTotal = 0;
    uint32_t m_nFreeBlockCount = 0;
    int32_t m_nListedFolders = 0; // counts of the directory listed last
    int32_t m_nListedFiles = 0;
    // Context menus of the file list (commands_context.cpp): the container whose submenus
    // 0-3 are the four menus, the menus themselves, and command id -> menu row.
    QMenu* m_menuContext = nullptr;
    QMenu* m_menuPopup[kMenuCount] = {};
    std::map<uint16_t, const MenuItemDef*> m_mapCommand;
    CCommandPickers m_pickers; // pickers of the open, file and patch commands

public slots:
    // Enter and Esc never close the window.
    void accept() override {}
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* a_pEvent) override;
    bool eventFilter(QObject* a_pWatched, QEvent* a_pEvent) override;

private:
    void CreateControls();
    bool OnInitDialog();
    // dlg_language.cpp: loads the languages and applies the current one.
    void InitLanguages();
    // commands_context.cpp: builds the context menus; false ends the dialog.
    bool BuildContextMenus();
    void SetImageState(bool a_bOpen, bool a_bWritable, uint32_t a_nTitleSuffix);
    // The title with the mode suffix of the current state, in the current language.
    void ShowTitle();
    // The recent images into their menu; its button is enabled when there are any.
    void ShowRecentImages();
    // The size column again in the current language's grouping.
    void RegroupSizes();
    // Every message box of the window goes through here.
    QMessageBox::StandardButton ShowBox(const QString& a_strCaption, const QString& a_strText,
                                        QMessageBox::Icon a_nIcon,
                                        QMessageBox::StandardButtons a_nButtons, bool a_bForeground,
                                        const QString& a_strDetails = {});
    void OnTimer();
    void ShowTexts(const QString& a_strPath, const QString& a_strInfo, const QString& a_strStatus);
    // The worker part of a listing: the entries of a_strDir, read without touching a widget.
    // False when the directory cannot be listed.
    bool ReadDirectory(const std::string& a_strDir, std::vector<ListedEntry>& a_entries);
    // The user-interface part: the entries into the cleared list, folders first; the numbers
    // of folders and files shown.
    void ShowDirectory(const std::vector<ListedEntry>& a_entries, int& a_nFolders, int& a_nFiles);

    bool m_bInitOk = false;
    uint32_t m_nTitleSuffix = 0; // text entry of the title's mode suffix; 0 for none
    // The widgets, touched on the user-interface thread only.
    CListCtrl_SortItems* m_listFiles = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_pBtnCancelTask = nullptr;
    CIsoProgress* m_pTaskProgress = nullptr; // the running task's count, while it has one
    uint64_t m_uTaskBlocks = 0;              // the blocks it is expected to move
    QString m_strColumnHeadings[3];
    QPushButton* m_pBtnOpenIso = nullptr;
    QToolButton* m_pBtnRecent = nullptr; // beside the open button
    QMenu* m_pMenuRecent = nullptr;
    QStringList m_recentImages; // most recent first, absolute paths
    QPushButton* m_pBtnApplyPatch = nullptr;
    QPushButton* m_pBtnCreatePatch = nullptr;
    QPushButton* m_pBtnExpand = nullptr;
    QPushButton* m_pBtnAbout = nullptr;
    QPushButton* m_pBtnLanguage = nullptr;
    QPushButton* m_pBtnUp = nullptr;
    QLineEdit* m_pEditPath = nullptr;
    QPlainTextEdit* m_pEditInfo = nullptr;
    QLabel* m_pStatus = nullptr;
    QTimer m_timer; // timer 1: 50 ms animation of the progress bar
};

// Text for a control or a message box: "\r\n" line ends become "\n".
QString ZunaDisplayText(const std::u16string& a_str);
QString ZunaDisplayText(const char16_t* a_psz);
