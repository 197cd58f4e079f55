// CZUNA_UMDDlg: the main window, a Qt view of the window core (ui/core/window_core.h). The
// core holds the open image, the state and busy rule, the current folder and its list, and runs
// every command as a job; this window shows what the core holds, turns clicks, keys and drops
// into the core's commands, answers its questions (IWindowQuery: boxes, pickers, the number box)
// and carries its posted calls onto the user-interface thread (IWindowView). No worker touches
// a widget: a job's result reaches the window through the core on the user-interface thread.
//
// The command groups live in files of their own: browsing (dlg_browse.cpp), the view's side of
// the core (dlg_tasks.cpp), context menu and drops (commands_context.cpp), the file commands
// (commands_files.cpp), patch and expand (commands_patch.cpp), about (commands_about.cpp),
// languages (dlg_language.cpp).
#pragma once

#include "localisation/zuna_langfile.h"
#include "operations/iso_operations.h"
#include "storage/zuna_msgtable.h"
#include "ui/core/window_core.h"
#include "ui/main/dlg_commands.h"
#include "ui/main/qt_settings_store.h"
#include "ui/common/zuna_file_dialog.h"

#include <QDialog>
#include <QIcon>
#include <QLocale>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CListCtrl_SortItems;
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
inline constexpr char kObjCompact[] = "btn_compact";    // cut the image, moving files if asked
inline constexpr char kObjApplyPatch[] = "btn_apply_patch_1012";
inline constexpr char kObjCreatePatch[] = "btn_create_patch_1013";
inline constexpr char kObjProgress[] = "progress_1015";     // activity of a running task
inline constexpr char kObjCancelTask[] = "btn_cancel_task"; // stops the running operation
inline constexpr char kObjRecent[] = "btn_recent_images";   // menu of the images opened last
inline constexpr char kObjChangeTitle[] = "btn_change_title"; // the game's title
inline constexpr char kObjGameIcon[] = "label_game_icon";    // the game's ICON0.PNG
inline constexpr char kObjStatus[] = "label_status";        // what the open image is
inline constexpr char kObjFilter[] = "edit_filter";         // filter of the list (Ctrl+F)

class CZUNA_UMDDlg : public QDialog, public IWindowView, public IWindowQuery
{
    Q_OBJECT

public:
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
    bool IsBusy() const { return m_core.IsBusy(); }
    // Column-0 texts of the selected rows of the file list, in list order, with a_bFilesOnly
    // those of file rows alone (user-interface thread only).
    std::vector<QString> SelectedRows(bool a_bFilesOnly = false) const;
    // The image names of the selected rows.
    std::vector<std::string> SelectedNames(bool a_bFilesOnly = false) const;
    void SetNoImageState();
    void SetReadOnlyState();
    void SetWriteState();

    // --- browsing (dlg_browse.cpp) ------------------------------------------------------
    // Opens an image and waits for it (the window keeps painting meanwhile); true when it is
    // open. A failed open keeps the image that was open.
    bool OpenIso(const QString& a_strPath, bool a_bWrite);
    void CloseIso();
    // Lists m_strCurDir again: as a job (a_bAsync), or at once on this thread.
    void RefreshList(bool a_bAsync);
    void StatsAndRefresh(bool a_bAsync);

    // --- figures and status line (dlg_status.cpp) ----------------------------------------
    // The locale of the window's language, numbers grouped.
    QLocale NumberLocale() const;
    // A file size with every digit, grouped as the window's language groups them, and in KB,
    // MB or GB.
    QString FormatSize(uint32_t a_uBytes) const;
    // The status line of the open image: plain or raw and which mode, read-only or writable,
    // the disk's free space; empty without an image.
    std::u16string FormatStatus() const;

    // --- the core's view (dlg_tasks.cpp) ------------------------------------------------
    void PostToUi(std::function<void()> a_fn) override;
    void ShowMessage(const CoreMessage& a_message) override;
    void OnStateChanged() override;
    void OnListChanged() override;
    void OnInfoChanged() override;
    void CloseWindow() override;
    CoreAnswer Ask(const CoreQuestion& a_question) override;
    std::optional<uint32_t> AskNumber(const CoreNumberQuestion& a_question) override;
    std::optional<std::u16string> AskText(const std::u16string& a_strTitle,
                                          const std::u16string& a_strPrompt,
                                          const std::u16string& a_strValue) override;
    std::optional<std::u16string> Pick(const CorePickerRequest& a_request) override;
    // On a job's worker before it lists a folder (a test holds jobs there).
    virtual void OnWorkerListing() {}
    // The Cancel button: the running operation stops at its next block.
    void OnCancelTask();

    // --- command handlers ----------------------------------------------------------------
    void OnBnClickedOpenIso();
    void OnBnClickedUp();
    void OnItemActivateFileList(QTreeWidgetItem* a_pItem);
    // True when the window may close now; it then ends with the Cancel result. While a task
    // runs the core asks whether to stop it, and closes the window once it has ended.
    bool OnClose();
    // commands_patch.cpp
    void OnBnClickedApplyPatch();
    void OnBnClickedCreatePatch();
    void OnBnClickedExpand();
    // commands_about.cpp
    void OnBnClickedAbout();
    // dlg_language.cpp
    void OnLanguage();
    // commands_context.cpp
    void OnRClickFileList(const QPoint& a_pos);
    void OnMenuCommand(int a_nId);
    // Dropped files and folders, into the folder row a_strFolder when dropped on one.
    void OnDropFiles(const QStringList& a_paths, const QString& a_strFolder = {});

    // --- remembered settings (dlg_settings.cpp) -----------------------------------------
    // Read when the window is made, written when it goes.
    void LoadSettings();
    void SaveSettings();
    // The recent images' menu: opens the image chosen; one that fails to open leaves the list.
    void OnRecentImage(const QString& a_strPath);
    QStringList RecentImages() const;

    // --- data ----------------------------------------------------------------------------
    // The languages found at start (dlg_language.h). Declared before the core, whose
    // overrides point into it, so that it is destroyed after them.
    CLanguageSet m_languages;
    CQtSettingsStore m_settingsStore;
    CWindowCore m_core;
    // The core's parts under the names the window's code uses.
    CIsoOperations& m_iso;
    ZunaMsgTableRef& m_uiText;
    std::string& m_strCurDir; // "" for the root, else "/A/B"
    int32_t& m_nLastOffset;
    std::u16string& m_strOutDir; // last export folder, ends with "/" once set
    QIcon m_hIcon;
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
    QStringList m_shownRecent; // what the menu shows
    // The size column again in the current language's grouping.
    void RegroupSizes();
    // Every message box of the window goes through here.
    QMessageBox::StandardButton ShowBox(const QString& a_strCaption, const QString& a_strText,
                                        QMessageBox::Icon a_nIcon,
                                        QMessageBox::StandardButtons a_nButtons, bool a_bForeground,
                                        const QString& a_strDetails = {});
    void OnTimer();
    // The core's listing into the list, in the core's order, with the sort mark.
    void ShowRows();

    bool m_bInitOk = false;
    uint32_t m_nTitleSuffix = 0; // text entry of the title's mode suffix; 0 for none
    // The widgets, touched on the user-interface thread only.
    CListCtrl_SortItems* m_listFiles = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_pBtnCancelTask = nullptr;
    bool m_bShownBusy = false;    // the busy state the controls show
    bool m_bHadImage = false;     // an image was open in this window
    bool m_bListHadFocus = false; // the list had the focus when the running job started
    QLineEdit* m_pEditFilter = nullptr;
    // The keys of the window: Backspace and Alt+Up, Alt+Left, F5, Ctrl+O, Ctrl+F, Esc.
    void CreateShortcuts();
    void OnEscape();
    QString m_strColumnHeadings[3];
    QPushButton* m_pBtnOpenIso = nullptr;
    QToolButton* m_pBtnRecent = nullptr; // beside the open button
    QMenu* m_pMenuRecent = nullptr;
    QPushButton* m_pBtnApplyPatch = nullptr;
    QPushButton* m_pBtnCreatePatch = nullptr;
    QPushButton* m_pBtnExpand = nullptr;
    QPushButton* m_pBtnCompact = nullptr;
    QPushButton* m_pBtnAbout = nullptr;
    QPushButton* m_pBtnLanguage = nullptr;
    QPushButton* m_pBtnUp = nullptr;
    QLineEdit* m_pEditPath = nullptr;
    QPlainTextEdit* m_pEditInfo = nullptr;
    QPushButton* m_pBtnChangeTitle = nullptr;
    QLabel* m_pGameIcon = nullptr; // beside the information box; hidden without a picture
    // The information box's text, and the game's picture beside it.
    void ShowInfo();
    QLabel* m_pStatus = nullptr;
    QTimer m_timer; // timer 1: 50 ms animation of the progress bar
};

// Text for a control or a message box: "\r\n" line ends become "\n".
QString ZunaDisplayText(const std::u16string& a_str);
QString ZunaDisplayText(const char16_t* a_psz);
