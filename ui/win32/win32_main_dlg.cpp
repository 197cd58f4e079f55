/*
 * Runs the main window as a modeless dialog around a CWindowCore, which holds the state behind it.
 * Window messages pass from DialogProc to OnMessage, and buttons, accelerators and menu rows meet
 * in OnCommand. OnStateChanged, OnListChanged and OnInfoChanged copy the core's state into the
 * controls, while PostToUi carries a function from a worker to the window's thread. The list holds
 * no rows itself and asks for their text through OnListNotify. m_hDlg is set from WM_INITDIALOG
 * until WM_DESTROY, and the view methods go by it.
 */
#include "ui/win32/win32_main_dlg.h"

#include "storage/zuna_text.h"
#include "ui/core/ui_texts.h"
#include "ui/win32/win32_ids.h"
#include "ui/win32/win32_text.h"
#include "zuna_version.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <iterator>

namespace
{
// A call the core posted from a worker: lParam holds a std::function<void()>* to run.
constexpr UINT kMsgPosted = WM_APP + 1;
constexpr UINT_PTR kProgressTimer = 1;
// At 100 ms a tick, UpdateProgress runs about ten times a second while a job is busy.
constexpr UINT kProgressMs = 100;
// The bar's range: per mille of the job's blocks.
constexpr int kProgressRange = 1000;

// What the about box names besides the program.
constexpr char16_t kAboutLicence[] = u"GPL-3.0-or-later";
constexpr char16_t kAboutLicenceAddress[] = u"https://www.gnu.org/licenses/gpl-3.0.html";
constexpr char16_t kAboutCredits[] = u"ZUNA_UMD contributors";

// Settings of the Win32 window (the core keeps its own).
constexpr char kSettingLanguage[] = "window/language"; // locale name; "-": the built-in texts
constexpr char kSettingPlace[] = "window/place";       // "left top right bottom maximised"
constexpr char kSettingColumns[] = "window/columns";   // the three column widths

// The width here is the default, used until kSettingColumns holds a usable one.
struct ColumnSpec
{
    uint32_t m_nText;
    int m_nWidth;
    int m_nFormat;
};
// The order also gives the subitem numbers their meaning: OnListNotify fills 0 with the name, 1
// with the LBA and 2 with the size, the saved widths follow it, and CoreSortColumn is cast to and
// from the same index. Moving a row here means changing all of these.
constexpr ColumnSpec kColumns[] = {{kUiTextColumnName, 260, LVCFMT_LEFT},
                                   {kUiTextColumnLba, 80, LVCFMT_RIGHT},
                                   {kUiTextColumnSize, 160, LVCFMT_RIGHT}};

// The buttons and the command of the core each follows.
struct ButtonSpec
{
    int m_nId;
    CoreCommand m_command;
    uint32_t m_nText;
};
// ApplyTexts and OnStateChanged both walk this table, so a button listed here gets its text and
// its enabled state without further code. Its click still needs a case in OnCommand.
constexpr ButtonSpec kButtons[] = {
    {IDC_ZUNA_OPEN, CoreCommand::OpenImage, kUiTextOpenIso},
    {IDC_ZUNA_APPLY_PATCH, CoreCommand::ApplyPatch, kUiTextApplyPatch},
    {IDC_ZUNA_CREATE_PATCH, CoreCommand::CreatePatch, kUiTextCreatePatch},
    {IDC_ZUNA_EXPAND, CoreCommand::Expand, kUiTextExpand},
    {IDC_ZUNA_COMPACT, CoreCommand::Compact, kUiTextCompact},
    {IDC_ZUNA_ABOUT, CoreCommand::About, kUiTextAbout},
    {IDC_ZUNA_LANGUAGE, CoreCommand::Language, kUiTextLanguageButton},
    {IDC_ZUNA_UP, CoreCommand::Up, kUiTextUp},
    {IDC_ZUNA_CANCEL, CoreCommand::CancelJob, kUiTextCancel},
};

// The context menu's rows.
struct MenuSpec
{
    int m_nId;
    CoreCommand m_command;
    uint32_t m_nText;
};
// The rows appear in this order. ShowContextMenu passes the chosen id to OnCommand, so a new row
// needs a case there too.
constexpr MenuSpec kMenu[] = {
    {IDM_ZUNA_EXPORT, CoreCommand::Export, kUiTextMenuExport},
    {IDM_ZUNA_ADD_FOLDER, CoreCommand::AddFolder, kUiTextMenuAddFolder},
    {IDM_ZUNA_ADD_FILE, CoreCommand::AddFile, kUiTextMenuAddFile},
    {IDM_ZUNA_NEW_FOLDER, CoreCommand::NewFolder, kUiTextMenuNewFolder},
    {IDM_ZUNA_REPLACE, CoreCommand::Replace, kUiTextMenuReplace},
    {IDM_ZUNA_IMPORT_AT_OFFSET, CoreCommand::ImportAtOffset, kUiTextMenuImportAtOffset},
    {IDM_ZUNA_DELETE, CoreCommand::Delete, kUiTextMenuDelete},
    {IDM_ZUNA_RENAME, CoreCommand::Rename, kUiTextMenuRename},
};

// Folds one UTF-16 unit at a time, so the length stays the same. FindRowFrom relies on this when
// it compares a folded prefix with an equally long start of a name.
std::u16string Lower(std::u16string a_str)
{
    for (char16_t& c : a_str)
        c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
    return a_str;
}

std::u16string Decimal(uint64_t a_uValue)
{
    return ZunaUtf8ToU16(std::to_string(a_uValue));
}

// The status line: what the open image is (plain, or raw and which mode), whether it can be
// written, and the room left on the disk under it.
std::u16string FormatStatus(const CWindowCore& a_core)
{
    IsoImageInfo info;
    // Without image information the text is empty, which clears the status line instead of leaving
    // that of an earlier image.
    if (!a_core.Iso().GetImageInfo(info))
        return {};
    const uint32_t nFormat = info.m_nMode == 1   ? kUiTextStatusRawMode1
                             : info.m_nMode == 2 ? kUiTextStatusRawMode2
                                                 : kUiTextStatusPlain;
    std::u16string strStatus = a_core.Text(nFormat) + u" | " +
                               a_core.Text(info.m_bWritable ? kUiTextStatusWritable
                                                            : kUiTextStatusReadOnly);
    std::u16string strFolder = a_core.ImagePath();
    const size_t nSlash = strFolder.find_last_of(u"\\/");
    // Keeps the separator at the end: in C:\isos\a.iso the last one is at index 7, so the first
    // eight characters, C:\isos\, remain. A bare file name means the current folder. If the query
    // below fails, the free space is left out.
    strFolder = nSlash == std::u16string::npos ? u"." : strFolder.substr(0, nSlash + 1);
    ULARGE_INTEGER free{};
    if (::GetDiskFreeSpaceExW(WinText(strFolder), &free, nullptr, nullptr))
        strStatus += u" | " + a_core.Format(kUiTextStatusDiskFree, {FormatSizeShort(free.QuadPart)});
    return strStatus;
}
} // namespace

CWin32MainDlg::CWin32MainDlg(ISettingsStore& a_settings, std::u16string a_strProgramFolder)
    : m_settings(a_settings), m_strProgramFolder(std::move(a_strProgramFolder))
{
    // The core is handed this object before the window exists, so OnStateChanged, OnListChanged
    // and OnInfoChanged test m_hDlg before they touch a control.
    m_pCore = std::make_unique<CWindowCore>(*this, m_query, m_settings);
}

CWin32MainDlg::~CWin32MainDlg()
{
    // The window goes first (its last messages still reach the core), then the core, which
    // waits for a running worker; what that worker posts after the window is gone is dropped.
    if (m_hDlg != nullptr)
        ::DestroyWindow(m_hDlg);
    m_pCore.reset();
    if (m_hAccel != nullptr)
        ::DestroyAcceleratorTable(m_hAccel);
}

bool CWin32MainDlg::Create(HINSTANCE a_hInstance)
{
    // WM_INITDIALOG, and with it OnInitDialog, runs inside this call, so the window is already
    // filled when Create returns. The last argument is how DialogProc gets its object.
    m_hDlg = ::CreateDialogParamW(a_hInstance, MAKEINTRESOURCEW(IDD_ZUNA_MAIN), nullptr,
                                  &CWin32MainDlg::DialogProc, reinterpret_cast<LPARAM>(this));
    return m_hDlg != nullptr;
}

bool CWin32MainDlg::PreTranslate(MSG& a_msg)
{
    if (m_hDlg == nullptr)
        return false;
    // Accelerators go first, as IsDialogMessageW may take a key for its own navigation. When
    // either one returns true the message has been handled and must not be dispatched again.
    if (m_hAccel != nullptr && ::TranslateAcceleratorW(m_hDlg, m_hAccel, &a_msg))
        return true;
    return ::IsDialogMessageW(m_hDlg, &a_msg) != FALSE;
}

int CWin32MainDlg::RunLoop()
{
    MSG msg{};
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; testing for more than 0 ends the loop
    // on both.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        if (PreTranslate(msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // For WM_QUIT this is the value WM_DESTROY gave to PostQuitMessage, 0.
    return static_cast<int>(msg.wParam);
}

INT_PTR CALLBACK CWin32MainDlg::DialogProc(HWND a_hDlg, UINT a_uMsg, WPARAM a_wParam,
                                           LPARAM a_lParam)
{
    CWin32MainDlg* pThis = nullptr;
    if (a_uMsg == WM_INITDIALOG)
    {
        pThis = reinterpret_cast<CWin32MainDlg*>(a_lParam);
        ::SetWindowLongPtrW(a_hDlg, DWLP_USER, a_lParam);
        // Set here because CreateDialogParamW has not returned yet, while OnInitDialog already
        // needs the handle.
        pThis->m_hDlg = a_hDlg;
    }
    else
    {
        // Messages that come before WM_INITDIALOG, such as WM_SETFONT, find DWLP_USER still 0.
        // pThis is then null and they are left to the default handling.
        pThis = reinterpret_cast<CWin32MainDlg*>(::GetWindowLongPtrW(a_hDlg, DWLP_USER));
    }
    return pThis != nullptr ? pThis->OnMessage(a_uMsg, a_wParam, a_lParam) : FALSE;
}

// --- start-up ------------------------------------------------------------------------------

void CWin32MainDlg::OnInitDialog()
{
    const HINSTANCE hInstance = ::GetModuleHandleW(nullptr);
    ::SendMessageW(m_hDlg, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(::LoadImageW(
                       hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                       ::GetSystemMetrics(SM_CYICON), 0)));
    ::SendMessageW(m_hDlg, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(::LoadImageW(
                       hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                       ::GetSystemMetrics(SM_CYSMICON), 0)));
    m_query.m_hOwner = m_hDlg;

    m_hList = ::GetDlgItem(m_hDlg, IDC_ZUNA_LIST);
    // The list asks for its rows (LVS_OWNERDATA in the template): a folder of any size fills
    // at once.
    ListView_SetExtendedListViewStyle(m_hList, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER |
                                                   LVS_EX_HEADERDRAGDROP);
    ::SetWindowSubclass(m_hList, &CWin32MainDlg::ListSubclassProc, 1,
                        reinterpret_cast<DWORD_PTR>(this));
    // Folder and file icons from the system's small image list.
    SHFILEINFOW info{};
    // With SHGFI_USEFILEATTRIBUTES no such folder or file has to exist; the name and attributes
    // alone decide the icon. The list returned belongs to the system, and iIcon is an index into
    // it, for the folder here and for the file in the next call.
    m_hImages = reinterpret_cast<HIMAGELIST>(::SHGetFileInfoW(
        L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
        SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    m_nFolderIcon = info.iIcon;
    ::SHGetFileInfoW(L"file", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                     SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    m_nFileIcon = info.iIcon;
    if (m_hImages != nullptr)
        ListView_SetImageList(m_hList, m_hImages, LVSIL_SMALL);

    const std::vector<std::u16string> widths = m_settings.GetList(kSettingColumns);
    for (size_t i = 0; i < std::size(kColumns); ++i)
    {
        LVCOLUMNW lvc{};
        lvc.mask = LVCF_WIDTH | LVCF_FMT;
        lvc.cx = kColumns[i].m_nWidth;
        if (i < widths.size())
        {
            // wcstol gives 0 for text that is no number, and only 9 to 3999 is accepted. So "200"
            // is taken, while "5", "x" or a missing entry leaves the default width.
            const int nWidth = static_cast<int>(std::wcstol(WinText(widths[i]), nullptr, 10));
            if (nWidth > 8 && nWidth < 4000)
                lvc.cx = nWidth;
        }
        lvc.fmt = i == 0 ? LVCFMT_LEFT : kColumns[i].m_nFormat;
        // The mask leaves out the heading's text: ApplyTexts sets it, at start and again after a
        // change of language.
        ListView_InsertColumn(m_hList, static_cast<int>(i), &lvc);
    }

    // Attach has to see the template's size, as the anchors and MinTrackSize are measured from it.
    // RestoreWindowPlace, further down, may resize the window; the WM_SIZE this brings then moves
    // the controls from the places taken here.
    m_layout.Attach(m_hDlg);
    m_layout.Add(IDC_ZUNA_EXPAND, kAnchorRight | kAnchorTop);
    m_layout.Add(IDC_ZUNA_COMPACT, kAnchorRight | kAnchorTop);
    m_layout.Add(IDC_ZUNA_ABOUT, kAnchorRight | kAnchorTop);
    m_layout.Add(IDC_ZUNA_LANGUAGE, kAnchorRight | kAnchorTop);
    m_layout.Add(IDC_ZUNA_PATH, kAnchorLeft | kAnchorRight | kAnchorTop);
    m_layout.Add(IDC_ZUNA_FILTER, kAnchorRight | kAnchorTop);
    // The one control tied to all four edges, so it takes up the room gained in both directions.
    // The lines below it keep their height and follow the bottom edge.
    m_layout.Add(IDC_ZUNA_LIST, kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom);
    m_layout.Add(IDC_ZUNA_INFO, kAnchorLeft | kAnchorRight | kAnchorBottom);
    m_layout.Add(IDC_ZUNA_STATUS, kAnchorLeft | kAnchorRight | kAnchorBottom);
    m_layout.Add(IDC_ZUNA_PROGRESS, kAnchorLeft | kAnchorRight | kAnchorBottom);
    m_layout.Add(IDC_ZUNA_CANCEL, kAnchorRight | kAnchorBottom);

    // Keys of the whole window; the list's own keys are in ListSubclassProc.
    ACCEL keys[] = {
        {FCONTROL | FVIRTKEY, 'O', IDC_ZUNA_OPEN},
        {FCONTROL | FVIRTKEY, 'F', IDM_ZUNA_FIND},
        {FVIRTKEY, VK_F5, IDM_ZUNA_REFRESH},
        {FALT | FVIRTKEY, VK_UP, IDC_ZUNA_UP},
        {FALT | FVIRTKEY, VK_LEFT, IDM_ZUNA_BACK},
        {FCONTROL | FSHIFT | FVIRTKEY, 'N', IDM_ZUNA_NEW_FOLDER},
    };
    // An accelerator arrives as WM_COMMAND with its id, so a key runs the same OnCommand case as
    // the button or menu row. The destructor frees the table.
    m_hAccel = ::CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
    ::DragAcceptFiles(m_hDlg, TRUE);

    // The order counts from here on: the files are scanned before a language is picked, the core
    // has its language before ApplyTexts reads texts from it, and the two refreshes come last,
    // when the columns, the layout and the texts are in place.
    m_languages.Scan(m_strProgramFolder);
    m_languages.Apply(
        m_languages.StartLanguage(m_settings.GetText(kSettingLanguage), UserLocaleName()), *m_pCore);
    ApplyTexts();
    RestoreWindowPlace();
    OnStateChanged();
    OnListChanged();
}

void CWin32MainDlg::ApplyLanguage(uint32_t a_lcid)
{
    m_languages.Apply(a_lcid, *m_pCore);
    // Read back after Apply, so the setting names the language in effect and not merely the one
    // asked for. RefreshInfoText then comes before OnListChanged, which copies the info text to
    // its control.
    const std::u16string strLocale = CWin32Languages::LocaleName(m_languages.Current());
    m_settings.SetText(kSettingLanguage, strLocale.empty() ? u"-" : strLocale);
    m_pCore->RefreshInfoText();
    ApplyTexts();
    OnStateChanged();
    OnListChanged();
}

void CWin32MainDlg::ApplyTexts()
{
    const CWindowCore& core = *m_pCore;
    for (const ButtonSpec& button : kButtons)
        ::SetDlgItemTextW(m_hDlg, button.m_nId, WinText(core.Text(button.m_nText)));
    for (size_t i = 0; i < std::size(kColumns); ++i)
    {
        const std::u16string strText = core.Text(kColumns[i].m_nText);
        LVCOLUMNW lvc{};
        lvc.mask = LVCF_TEXT;
        // The structure wants a writable pointer, though setting a column only reads the text.
        // strText lives until the call is over.
        lvc.pszText = const_cast<wchar_t*>(WinText(strText));
        ListView_SetColumn(m_hList, static_cast<int>(i), &lvc);
    }
    m_query.m_strAppTitle = kUiAppTitle;
    m_query.m_strYesToAll = core.Text(kUiTextYesToAll);
    UpdateTitle();
}

void CWin32MainDlg::UpdateTitle()
{
    SetWindowTextU16(m_hDlg, m_pCore->WindowTitle());
}

// --- the view of the core ----------------------------------------------------------------------

void CWin32MainDlg::PostToUi(std::function<void()> a_fn)
{
    // The message can carry only a pointer, so the function goes to the heap. Once it is posted,
    // OnMessage owns it and frees it after running it; with no window, or when posting fails, it
    // is freed here and not run.
    auto* pFn = new std::function<void()>(std::move(a_fn));
    if (m_hDlg == nullptr || !::PostMessageW(m_hDlg, kMsgPosted, 0, reinterpret_cast<LPARAM>(pFn)))
        delete pFn;
}

void CWin32MainDlg::CloseWindow()
{
    // Through the message loop, as the close button does: the job's end is applied first.
    if (m_hDlg != nullptr)
        ::PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
}

void CWin32MainDlg::ShowMessage(const CoreMessage& a_message)
{
    // When set, the seam gets the message and no box is shown.
    if (m_messageSeam)
    {
        m_messageSeam(a_message);
        return;
    }
    const CWindowCore& core = *m_pCore;
    std::u16string strCaption = a_message.m_strCaption;
    PCWSTR pszIcon = nullptr;
    // The kind decides the icon and fills in a caption only where the message brings none. An
    // error also asks for the foreground before its box opens.
    switch (a_message.m_kind)
    {
    case CoreBoxKind::Error:
        pszIcon = TD_ERROR_ICON;
        if (strCaption.empty())
            strCaption = core.Text(kUiTextErrorCaption);
        ::SetForegroundWindow(m_hDlg);
        break;
    case CoreBoxKind::Hint:
        pszIcon = TD_INFORMATION_ICON;
        if (strCaption.empty())
            strCaption = core.Text(kUiTextHintCaption);
        break;
    case CoreBoxKind::Plain:
        if (strCaption.empty())
            strCaption = kUiAppTitle;
        break;
    }
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = m_hDlg;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    // The config holds bare pointers, so strCaption and the strings of a_message have to live
    // until TaskDialogIndirect returns.
    config.pszWindowTitle = WinText(strCaption);
    config.pszMainIcon = pszIcon;
    config.pszContent = WinText(a_message.m_strText);
    // Where the failure happened, behind the box's Details part.
    if (!a_message.m_strDetails.empty())
        config.pszExpandedInformation = WinText(a_message.m_strDetails);
    if (FAILED(::TaskDialogIndirect(&config, nullptr, nullptr, nullptr)))
    {
        // The plain box used when the task dialog fails has no part to unfold, so the details
        // follow the text after an empty line.
        std::u16string strText = a_message.m_strText;
        if (!a_message.m_strDetails.empty())
            strText += u"\r\n\r\n" + a_message.m_strDetails;
        const UINT uIcon = a_message.m_kind == CoreBoxKind::Error  ? MB_ICONERROR
                           : a_message.m_kind == CoreBoxKind::Hint ? MB_ICONINFORMATION
                                                                   : 0;
        ::MessageBoxW(m_hDlg, WinText(strText), WinText(strCaption), MB_OK | uIcon);
    }
}

void CWin32MainDlg::OnStateChanged()
{
    if (m_hDlg == nullptr)
        return;
    const CWindowCore& core = *m_pCore;
    const CoreWindowState& state = core.State();
    for (const ButtonSpec& button : kButtons)
        ::EnableWindow(::GetDlgItem(m_hDlg, button.m_nId), core.IsEnabled(button.m_command));
    // Read before the list is disabled, because disabling the window that has the focus can take
    // the focus away. The end of this method uses it to decide whether to give it back.
    const bool bListWasFocused = ::GetFocus() == m_hList;
    ::EnableWindow(m_hList, ListEnabled(state));
    // Progress and Cancel take the status line's place while a job runs.
    ::ShowWindow(::GetDlgItem(m_hDlg, IDC_ZUNA_STATUS), state.m_bBusy ? SW_HIDE : SW_SHOW);
    ::ShowWindow(::GetDlgItem(m_hDlg, IDC_ZUNA_PROGRESS), state.m_bBusy ? SW_SHOW : SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hDlg, IDC_ZUNA_CANCEL), state.m_bBusy ? SW_SHOW : SW_HIDE);
    // m_bTimer keeps a further state change in the same job from setting the timer again. Calling
    // UpdateProgress directly shows the new job's figures at once instead of after the first tick.
    if (state.m_bBusy && !m_bTimer)
    {
        m_bTimer = ::SetTimer(m_hDlg, kProgressTimer, kProgressMs, nullptr) != 0;
        UpdateProgress();
    }
    else if (!state.m_bBusy && m_bTimer)
    {
        ::KillTimer(m_hDlg, kProgressTimer);
        m_bTimer = false;
    }
    // The focus stays in the list: back to it when a job that took it away ends.
    if (!state.m_bBusy && ListEnabled(state))
    {
        const HWND hFocus = ::GetFocus();
        // The list takes the focus if it had it before, if no control has it, or if the one that
        // has it is disabled. Someone typing in the filter box is left there.
        if (bListWasFocused || hFocus == nullptr || !::IsWindowEnabled(hFocus))
            ::SetFocus(m_hList);
    }
    UpdateTitle();
}

void CWin32MainDlg::OnListChanged()
{
    if (m_hDlg == nullptr)
        return;
    const CWindowCore& core = *m_pCore;
    const int nRows = static_cast<int>(core.List().Rows().size());
    // The control keeps selection and focus by row number, so without this they would pass to
    // whatever entries now have those numbers. The index -1 stands for all rows.
    ListView_SetItemState(m_hList, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // The count is all the filling this list needs; OnListNotify supplies the rows when they are
    // drawn.
    ListView_SetItemCountEx(m_hList, nRows, 0);
    if (nRows > 0)
    {
        ListView_SetItemState(m_hList, 0, LVIS_FOCUSED, LVIS_FOCUSED);
        ListView_EnsureVisible(m_hList, 0, FALSE);
    }
    ::InvalidateRect(m_hList, nullptr, FALSE);
    // An empty path is shown as "/" while an image is open and stays empty otherwise.
    SetWindowTextU16(::GetDlgItem(m_hDlg, IDC_ZUNA_PATH),
                     core.PathText().empty() && core.Iso().IsImageOpen() ? u"/" : core.PathText());
    SetWindowTextU16(::GetDlgItem(m_hDlg, IDC_ZUNA_INFO), core.InfoText());
    SetWindowTextU16(::GetDlgItem(m_hDlg, IDC_ZUNA_STATUS), FormatStatus(core));
    UpdateSortMarks();
    UpdateTitle();
}

void CWin32MainDlg::OnInfoChanged()
{
    if (m_hDlg == nullptr)
        return;
    SetWindowTextU16(::GetDlgItem(m_hDlg, IDC_ZUNA_INFO), m_pCore->InfoText());
    SetWindowTextU16(::GetDlgItem(m_hDlg, IDC_ZUNA_STATUS), FormatStatus(*m_pCore));
}

void CWin32MainDlg::UpdateSortMarks()
{
    const HWND hHeader = ListView_GetHeader(m_hList);
    const CListModel& list = m_pCore->List();
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
    {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(hHeader, i, &item);
        // Clears both arrows, then sets one on the sorted column alone. The other format bits,
        // such as the alignment, go back as Header_GetItem read them.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (static_cast<int>(list.SortColumn()) == i)
            item.fmt |= list.SortAscending() ? HDF_SORTUP : HDF_SORTDOWN;
        Header_SetItem(hHeader, i, &item);
    }
}

void CWin32MainDlg::UpdateProgress()
{
    const HWND hBar = ::GetDlgItem(m_hDlg, IDC_ZUNA_PROGRESS);
    const CoreProgress progress = m_pCore->Progress();
    // The style tells which mode the bar is in now, so the change between sweep and measured bar
    // is made only when the mode really changes and not on each tick.
    const LONG_PTR nStyle = ::GetWindowLongPtrW(hBar, GWL_STYLE);
    if (progress.m_uTotal == 0)
    {
        // Not counted: a sweep that shows the job is alive.
        if (!(nStyle & PBS_MARQUEE))
        {
            ::SetWindowLongPtrW(hBar, GWL_STYLE, nStyle | PBS_MARQUEE);
            ::SendMessageW(hBar, PBM_SETMARQUEE, TRUE, 0);
        }
    }
    else
    {
        // The sweep is stopped while the bar still has the marquee style, and only then is the
        // style removed; after that range and position count again.
        if (nStyle & PBS_MARQUEE)
        {
            ::SendMessageW(hBar, PBM_SETMARQUEE, FALSE, 0);
            ::SetWindowLongPtrW(hBar, GWL_STYLE, nStyle & ~PBS_MARQUEE);
        }
        ::SendMessageW(hBar, PBM_SETRANGE32, 0, kProgressRange);
        // Capped so that the position cannot pass the end: 300 of 1200 gives 300 * 1000 / 1200 =
        // 250, and 1300 of 1200 gives 1000. The total is not 0 in this branch, so the division
        // holds.
        const uint64_t uDone = std::min(progress.m_uDone, progress.m_uTotal);
        ::SendMessageW(hBar, PBM_SETPOS,
                       static_cast<WPARAM>(uDone * kProgressRange / progress.m_uTotal), 0);
    }
    ::EnableWindow(::GetDlgItem(m_hDlg, IDC_ZUNA_CANCEL),
                   progress.m_bCancellable && !progress.m_bCancelRequested);
}

// --- commands ------------------------------------------------------------------------------------

std::vector<std::string> CWin32MainDlg::SelectedNames() const
{
    std::vector<std::string> names;
    const std::vector<CoreEntry>& rows = m_pCore->List().Rows();
    // Starting at -1 makes the search include row 0, and -1 comes back after the last selected
    // row. Rows past the core's list are skipped, since the control learns of a new count only in
    // OnListChanged.
    int nRow = -1;
    while ((nRow = ListView_GetNextItem(m_hList, nRow, LVNI_SELECTED)) >= 0)
        if (nRow < static_cast<int>(rows.size()))
            names.push_back(rows[static_cast<size_t>(nRow)].m_strName);
    return names;
}

void CWin32MainDlg::OpenRow(int a_nRow)
{
    const std::vector<CoreEntry>& rows = m_pCore->List().Rows();
    // Also turns away the -1 that ListView_GetNextItem gives when no row has the focus.
    if (a_nRow < 0 || a_nRow >= static_cast<int>(rows.size()))
        return;
    m_pCore->EnterFolder(rows[static_cast<size_t>(a_nRow)].m_strName);
}

void CWin32MainDlg::OnCommand(int a_nId)
{
    CWindowCore& core = *m_pCore;
    // A copy of the names, taken before the switch, so a command that reloads the list still works
    // with the selection it was called for.
    const std::vector<std::string> names = SelectedNames();
    // Filled only when exactly one row is selected. With none or several it is empty, and Replace
    // and ImportAtOffset then do nothing.
    const std::string strOne = names.size() == 1 ? names.front() : std::string();
    switch (a_nId)
    {
    case IDC_ZUNA_OPEN:
        core.CmdOpen();
        break;
    case IDC_ZUNA_APPLY_PATCH:
        core.CmdApplyPatch();
        break;
    case IDC_ZUNA_CREATE_PATCH:
        core.CmdCreatePatch();
        break;
    case IDC_ZUNA_EXPAND:
        core.CmdExpand();
        break;
    case IDC_ZUNA_COMPACT:
        core.CmdCompact();
        break;
    case IDC_ZUNA_ABOUT:
        ShowAbout();
        break;
    case IDC_ZUNA_LANGUAGE:
    {
        // Never refused, not even while a job runs: only the texts change.
        const uint32_t lcid = m_languages.RunDialog(m_hDlg, core);
        // A cancelled dialog returns the current language, so a cancel changes neither the texts
        // nor the setting.
        if (lcid != m_languages.Current())
            ApplyLanguage(lcid);
        break;
    }
    case IDC_ZUNA_UP:
        core.CmdUp();
        break;
    case IDM_ZUNA_BACK:
        core.CmdBack();
        break;
    case IDM_ZUNA_REFRESH:
        core.CmdRefresh();
        break;
    case IDC_ZUNA_CANCEL:
        core.CancelJob();
        // Brings the Cancel button up to date right away, without waiting for the next tick.
        UpdateProgress();
        break;
    case IDM_ZUNA_FIND:
        ShowFilter(true);
        break;
    case IDM_ZUNA_ESCAPE:
        // Esc does one thing at a time: with the filter box open during a job, the first press
        // closes the box and only the next one can cancel the job.
        if (::IsWindowVisible(::GetDlgItem(m_hDlg, IDC_ZUNA_FILTER)))
            ShowFilter(false);
        else if (core.IsBusy() && core.State().m_bCancellable)
            OnCommand(IDC_ZUNA_CANCEL);
        break;
    case IDM_ZUNA_EXPORT:
        core.CmdExport(names);
        break;
    case IDM_ZUNA_ADD_FOLDER:
        core.CmdAddFolder();
        break;
    case IDM_ZUNA_ADD_FILE:
        core.CmdAddFile();
        break;
    case IDM_ZUNA_DELETE:
        // Also a key: nothing without a writable image and a selection, as the grayed row.
        if (core.IsEnabled(CoreCommand::Delete, core.SelectionOf(names)))
            core.CmdDelete(names);
        break;
    case IDM_ZUNA_RENAME:
        // names.front() needs at least one name, so this relies on IsEnabled refusing Rename for
        // an empty selection.
        if (core.IsEnabled(CoreCommand::Rename, core.SelectionOf(names)))
            core.CmdRename(names.front());
        break;
    case IDM_ZUNA_NEW_FOLDER:
        // Also a key: nothing without a writable image, as the grayed menu row.
        if (core.IsEnabled(CoreCommand::NewFolder))
            core.CmdNewFolder();
        break;
    case IDM_ZUNA_REPLACE:
        if (!strOne.empty())
            core.CmdReplace(strOne);
        break;
    case IDM_ZUNA_IMPORT_AT_OFFSET:
        if (!strOne.empty())
            core.CmdImportAtOffset(strOne);
        break;
    default:
        // ShowRecentMenu gives entry i the id IDM_ZUNA_RECENT_FIRST + i. With three recent images
        // the offsets 0 to 2 are accepted and lead back to the same entries; another unknown id
        // does nothing.
        if (a_nId >= IDM_ZUNA_RECENT_FIRST &&
            a_nId < IDM_ZUNA_RECENT_FIRST + static_cast<int>(core.RecentImages().size()))
        {
            // A copy, so that the path does not depend on the list of recent images while
            // OpenImage runs.
            const std::u16string strPath =
                core.RecentImages()[static_cast<size_t>(a_nId - IDM_ZUNA_RECENT_FIRST)];
            core.OpenImage(strPath);
        }
        break;
    }
}

void CWin32MainDlg::ShowFilter(bool a_bShow)
{
    const HWND hFilter = ::GetDlgItem(m_hDlg, IDC_ZUNA_FILTER);
    ::ShowWindow(hFilter, a_bShow ? SW_SHOW : SW_HIDE);
    // Ctrl+F with the box already open selects its text, so typing replaces the old filter.
    if (a_bShow)
    {
        ::SetFocus(hFilter);
        ::SendMessageW(hFilter, EM_SETSEL, 0, -1);
    }
    else
    {
        ::SetWindowTextW(hFilter, L"");
        // Drops the core's filter directly instead of counting on an EN_CHANGE from emptying the
        // box.
        m_pCore->SetFilter({});
        ::SetFocus(m_hList);
    }
}

void CWin32MainDlg::ShowContextMenu(POINT a_ptScreen, bool a_bOnRow)
{
    const CWindowCore& core = *m_pCore;
    if (!ListEnabled(core.State()))
        return;
    // Away from a row the commands are judged against an empty selection.
    const CoreSelection selection = core.SelectionOf(a_bOnRow ? SelectedNames() : std::vector<std::string>());
    const HMENU hMenu = ::CreatePopupMenu();
    std::u16string strReason;
    for (const MenuSpec& row : kMenu)
    {
        const std::u16string strText = core.Text(row.m_nText);
        const UINT uFlags = MF_STRING | (core.IsEnabled(row.m_command, selection) ? 0 : MF_GRAYED);
        ::AppendMenuW(hMenu, uFlags, static_cast<UINT_PTR>(row.m_nId), WinText(strText));
        // Keeps the first reason found, in the order of kMenu.
        if (strReason.empty())
            strReason = core.DisabledReason(row.m_command, selection);
    }
    // Grayed writing commands of a read-only image: the last row says why.
    if (!strReason.empty())
    {
        // One line: a menu row shows no line breaks.
        strReason.erase(std::remove(strReason.begin(), strReason.end(), u'\r'), strReason.end());
        // With the carriage returns gone, each line feed becomes one space: "a\r\nb" is shown as
        // "a b".
        std::replace(strReason.begin(), strReason.end(), u'\n', u' ');
        ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(hMenu, MF_STRING | MF_GRAYED, IDM_ZUNA_REASON, WinText(strReason));
    }
    // WM_CONTEXTMENU carries -1, -1 when it comes from the menu key or Shift+F10 instead of the
    // mouse.
    if (a_ptScreen.x == -1 && a_ptScreen.y == -1)
    {
        // From the keyboard: under the focused row.
        RECT rc{};
        const int nRow = ListView_GetNextItem(m_hList, -1, LVNI_FOCUSED);
        // With no focused row, or none whose rectangle can be had, the client area stands in and
        // the menu opens at the list's lower left corner.
        if (nRow < 0 || !ListView_GetItemRect(m_hList, nRow, &rc, LVIR_LABEL))
            ::GetClientRect(m_hList, &rc);
        a_ptScreen = {rc.left, rc.bottom};
        ::ClientToScreen(m_hList, &a_ptScreen);
    }
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, and 0 when
    // the menu is dismissed. The command runs once the menu is destroyed.
    const int nId = ::TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON, a_ptScreen.x,
                                     a_ptScreen.y, 0, m_hDlg, nullptr);
    ::DestroyMenu(hMenu);
    if (nId != 0)
        OnCommand(nId);
}

void CWin32MainDlg::ShowRecentMenu()
{
    const CWindowCore& core = *m_pCore;
    const std::vector<std::u16string>& paths = core.RecentImages();
    if (paths.empty() || !core.IsEnabled(CoreCommand::RecentImages))
        return;
    const HMENU hMenu = ::CreatePopupMenu();
    // The ids count up from IDM_ZUNA_RECENT_FIRST, and OnCommand turns them back into an index.
    for (size_t i = 0; i < paths.size(); ++i)
        ::AppendMenuW(hMenu, MF_STRING, IDM_ZUNA_RECENT_FIRST + i, WinText(paths[i]));
    // The menu hangs from the lower left corner of the Open button. GetWindowRect gives screen
    // coordinates, which TrackPopupMenu expects.
    RECT rc{};
    ::GetWindowRect(::GetDlgItem(m_hDlg, IDC_ZUNA_OPEN), &rc);
    const int nId = ::TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                     rc.left, rc.bottom, 0, m_hDlg, nullptr);
    ::DestroyMenu(hMenu);
    if (nId != 0)
        OnCommand(nId);
}

void CWin32MainDlg::OnDrop(const std::vector<std::u16string>& a_paths, POINT a_pt)
{
    CWindowCore& core = *m_pCore;
    if (a_paths.empty())
        return;
    // Without an open image only a single path is taken; two or more dropped together do nothing.
    if (!core.Iso().IsImageOpen())
    {
        // No image yet: a dropped image opens.
        if (a_paths.size() == 1)
            core.OpenImage(a_paths.front());
        return;
    }
    // A drop on a folder row goes into that folder.
    std::string strFolder;
    // The drop point counts from the dialog's client area, the hit test from the list's, so it is
    // converted first.
    POINT pt = a_pt;
    ::MapWindowPoints(m_hDlg, m_hList, &pt, 1);
    LVHITTESTINFO hit{};
    hit.pt = pt;
    const int nRow = ListView_HitTest(m_hList, &hit);
    const std::vector<CoreEntry>& rows = core.List().Rows();
    // Beside the rows or on a file strFolder stays empty, and CmdDrop gets the empty name.
    if (nRow >= 0 && nRow < static_cast<int>(rows.size()) && (hit.flags & LVHT_ONITEM) &&
        rows[static_cast<size_t>(nRow)].m_bDir)
        strFolder = rows[static_cast<size_t>(nRow)].m_strName;
    core.CmdDrop(a_paths, strFolder);
}

void CWin32MainDlg::ShowAbout()
{
    const CWindowCore& core = *m_pCore;
    // Named locals, because the config and the button keep only pointers to these strings and use
    // them until TaskDialogIndirect returns.
    const std::u16string strTitle = core.Text(kUiTextAbout);
    const std::u16string strName =
        CoreBaseTitle();
    const std::u16string strText =
        core.Text(kUiTextAboutVersion) + u" : " + ZunaUtf8ToU16(ZUNA_VERSION) + u"\n" +
        core.Text(kUiTextAboutLicence) + u" : <a href=\"" + kAboutLicenceAddress + u"\">" +
        kAboutLicence + u"</a>";
    const std::u16string strFooter = core.Text(kUiTextProgrammedBy) + u" " + kAboutCredits;
    const std::u16string strClose = core.Text(kUiTextClose);
    // With IDCANCEL as its id, the Close button ends the dialog in the same way as Esc.
    const TASKDIALOG_BUTTON close = {IDCANCEL, WinText(strClose)};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = m_hDlg;
    config.hInstance = ::GetModuleHandleW(nullptr);
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW |
                     TDF_ENABLE_HYPERLINKS;
    config.pszWindowTitle = WinText(strTitle);
    // An icon from the program's own resources, which is why config.hInstance is set here and not
    // in ShowMessage.
    config.pszMainIcon = MAKEINTRESOURCEW(1);
    config.pszMainInstruction = WinText(strName);
    config.pszContent = WinText(strText);
    config.pszFooter = WinText(strFooter);
    config.cButtons = 1;
    config.pButtons = &close;
    // A task dialog reports a clicked link but does not open it; a_lParam is the address from the
    // href. The lambda captures nothing, since it has to convert to a plain function pointer.
    config.pfCallback = [](HWND, UINT a_uNotification, WPARAM, LPARAM a_lParam, LONG_PTR) -> HRESULT
    {
        if (a_uNotification == TDN_HYPERLINK_CLICKED)
            ::ShellExecuteW(nullptr, L"open", reinterpret_cast<PCWSTR>(a_lParam), nullptr,
                            nullptr, SW_SHOWNORMAL);
        return S_OK;
    };
    if (FAILED(::TaskDialogIndirect(&config, nullptr, nullptr, nullptr)))
        ::MessageBoxW(m_hDlg, WinText(strName), WinText(strTitle), MB_OK);
}

// --- window place --------------------------------------------------------------------------------

void CWin32MainDlg::SaveWindowPlace()
{
    WINDOWPLACEMENT place{};
    place.length = sizeof(place);
    if (::GetWindowPlacement(m_hDlg, &place))
    {
        // The normal position is the restored one even while the window is maximised, so a
        // maximised window keeps the size it returns to. A minimised window is stored with "0",
        // like a normal one.
        const RECT& rc = place.rcNormalPosition;
        const std::u16string strPlace =
            ZunaUtf8ToU16(std::to_string(rc.left) + " " + std::to_string(rc.top) + " " +
                          std::to_string(rc.right) + " " + std::to_string(rc.bottom) + " " +
                          (place.showCmd == SW_SHOWMAXIMIZED ? "1" : "0"));
        m_settings.SetText(kSettingPlace, strPlace);
    }
    std::vector<std::u16string> widths;
    // Goes by column index and not by the order the headings were dragged into, which is how
    // OnInitDialog reads the widths back.
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        widths.push_back(Decimal(static_cast<uint64_t>(ListView_GetColumnWidth(m_hList, i))));
    m_settings.SetList(kSettingColumns, widths);
}

void CWin32MainDlg::RestoreWindowPlace()
{
    const std::string strPlace = ZunaU16ToUtf8(m_settings.GetText(kSettingPlace));
    long values[5] = {};
    // All five numbers must be there: "100 80 900 680 0" is a window of 800 by 600, not maximised.
    // An empty or cut setting leaves the window as the template made it.
    if (std::sscanf(strPlace.c_str(), "%ld %ld %ld %ld %ld", &values[0], &values[1], &values[2],
                    &values[3], &values[4]) != 5)
        return;
    RECT rc = {values[0], values[1], values[2], values[3]};
    // Only a place that is still on a monitor, and no smaller than the template.
    if (::MonitorFromRect(&rc, MONITOR_DEFAULTTONULL) == nullptr ||
        rc.right - rc.left < m_layout.MinTrackSize().cx ||
        rc.bottom - rc.top < m_layout.MinTrackSize().cy)
        return;
    WINDOWPLACEMENT place{};
    place.length = sizeof(place);
    place.rcNormalPosition = rc;
    // SW_HIDE sets the place without showing the window; a maximised one appears with this call.
    place.showCmd = values[4] != 0 ? SW_SHOWMAXIMIZED : SW_HIDE;
    ::SetWindowPlacement(m_hDlg, &place);
}

// --- the list --------------------------------------------------------------------------------------

int CWin32MainDlg::FindRowFrom(const std::u16string& a_strPrefix, int a_nStart) const
{
    const std::vector<CoreEntry>& rows = m_pCore->List().Rows();
    const int nRows = static_cast<int>(rows.size());
    // An empty prefix would match the first row looked at, so it counts as not found.
    if (nRows == 0 || a_strPrefix.empty())
        return -1;
    const std::u16string strPrefix = Lower(a_strPrefix);
    for (int i = 0; i < nRows; ++i)
    {
        // Starts at a_nStart and wraps round: with 5 rows and a start of 3 the order is 3, 4, 0,
        // 1, 2. A negative start counts as 0, and the modulo brings one past the end back into
        // range.
        const int nRow = (std::max(a_nStart, 0) + i) % nRows;
        const std::u16string& strName = rows[static_cast<size_t>(nRow)].m_strShown;
        if (strName.size() >= strPrefix.size() && Lower(strName.substr(0, strPrefix.size())) == strPrefix)
            return nRow;
    }
    return -1;
}

LRESULT CWin32MainDlg::OnListNotify(NMHDR* a_pHdr)
{
    CWindowCore& core = *m_pCore;
    const std::vector<CoreEntry>& rows = core.List().Rows();
    switch (a_pHdr->code)
    {
    case LVN_GETDISPINFOW:
    {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(a_pHdr)->item;
        // The control may ask for a row the core no longer has, until OnListChanged gives it the
        // new count.
        if (item.iItem < 0 || item.iItem >= static_cast<int>(rows.size()))
            return 0;
        const CoreEntry& entry = rows[static_cast<size_t>(item.iItem)];
        if (item.mask & LVIF_IMAGE)
            item.iImage = entry.m_bDir ? m_nFolderIcon : m_nFileIcon;
        if ((item.mask & LVIF_TEXT) && item.pszText != nullptr && item.cchTextMax > 0)
        {
            // Stays empty for a folder's LBA and size, so those cells are blank.
            std::u16string strText;
            if (item.iSubItem == 0)
                strText = entry.m_strShown;
            else if (!entry.m_bDir && item.iSubItem == 1)
                strText = Decimal(entry.m_uLba);
            else if (!entry.m_bDir && item.iSubItem == 2)
                strText = FormatSizeColumn(entry.m_uSize);
            // cchTextMax includes the closing zero: with room for 260, at most 259 units are
            // copied and the zero lands at index 259 or before. Longer text is cut.
            const size_t nCopy = std::min(strText.size(), static_cast<size_t>(item.cchTextMax - 1));
            std::copy_n(WinText(strText), nCopy, item.pszText);
            item.pszText[nCopy] = L'\0';
        }
        return 0;
    }
    case LVN_ODFINDITEMW:
    {
        // Type-ahead: the next row whose name starts with what was typed.
        auto* pFind = reinterpret_cast<NMLVFINDITEMW*>(a_pHdr);
        if (!(pFind->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || pFind->lvfi.psz == nullptr)
            return -1;
        // An owner-data list has no names to search, so it asks here. The answer is the row
        // number, or -1 for none.
        return FindRowFrom(FromWinText(pFind->lvfi.psz), pFind->iStart);
    }
    case LVN_COLUMNCLICK:
    {
        // iSubItem remains the column's own index after headings are dragged about, so the cast
        // still names the column clicked.
        const int nColumn = reinterpret_cast<NMLISTVIEW*>(a_pHdr)->iSubItem;
        core.ClickHeading(static_cast<CoreSortColumn>(nColumn));
        return 0;
    }
    // A double click arrives here. Enter does not, since ListSubclassProc handles that key before
    // the list sees it.
    case LVN_ITEMACTIVATE:
        OpenRow(reinterpret_cast<NMITEMACTIVATE*>(a_pHdr)->iItem);
        return 0;
    case NM_RCLICK:
    {
        const auto* pItem = reinterpret_cast<NMITEMACTIVATE*>(a_pHdr);
        POINT pt = pItem->ptAction;
        ::ClientToScreen(m_hList, &pt);
        ShowContextMenu(pt, pItem->iItem >= 0);
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT CALLBACK CWin32MainDlg::ListSubclassProc(HWND a_hWnd, UINT a_uMsg, WPARAM a_wParam,
                                                 LPARAM a_lParam, UINT_PTR, DWORD_PTR a_pData)
{
    auto* pThis = reinterpret_cast<CWin32MainDlg*>(a_pData);
    // a_lParam holds the pending message when the dialog asks about a particular key. Claiming
    // Enter alone leaves Tab and Esc to the dialog.
    if (a_uMsg == WM_GETDLGCODE && a_lParam != 0)
    {
        // Enter opens the focused folder instead of pressing the default button.
        const auto* pMsg = reinterpret_cast<const MSG*>(a_lParam);
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
            return DLGC_WANTMESSAGE;
    }
    if (a_uMsg == WM_KEYDOWN)
    {
        const bool bCtrl = ::GetKeyState(VK_CONTROL) < 0;
        const bool bAlt = ::GetKeyState(VK_MENU) < 0;
        // A key handled here returns without DefSubclassProc, so the list does not act on it as
        // well; for Enter that would open the row a second time through LVN_ITEMACTIVATE.
        switch (a_wParam)
        {
        case VK_BACK:
            pThis->OnCommand(IDC_ZUNA_UP);
            return 0;
        case VK_DELETE:
            pThis->OnCommand(IDM_ZUNA_DELETE);
            return 0;
        case VK_F2:
            pThis->OnCommand(IDM_ZUNA_RENAME);
            return 0;
        case VK_RETURN:
            pThis->OpenRow(ListView_GetNextItem(a_hWnd, -1, LVNI_FOCUSED));
            return 0;
        case 'A':
            // AltGr arrives as Ctrl with Alt and may be typing a character, so only Ctrl without
            // Alt selects all rows.
            if (bCtrl && !bAlt)
            {
                ListView_SetItemState(a_hWnd, -1, LVIS_SELECTED, LVIS_SELECTED);
                return 0;
            }
            break;
        }
    }
    if (a_uMsg == WM_CHAR && (a_wParam == VK_BACK || a_wParam == VK_RETURN))
        return 0; // handled at WM_KEYDOWN; no type-ahead beep
    return ::DefSubclassProc(a_hWnd, a_uMsg, a_wParam, a_lParam);
}

// --- messages --------------------------------------------------------------------------------------

INT_PTR CWin32MainDlg::OnMessage(UINT a_uMsg, WPARAM a_wParam, LPARAM a_lParam)
{
    switch (a_uMsg)
    {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case kMsgPosted:
    {
        // Takes over the function allocated in PostToUi, which is freed when this case ends, even
        // if the call throws.
        std::unique_ptr<std::function<void()>> pFn(reinterpret_cast<std::function<void()>*>(a_lParam));
        if (pFn && *pFn)
            (*pFn)();
        return TRUE;
    }
    case WM_TIMER:
        if (a_wParam == kProgressTimer)
            UpdateProgress();
        return TRUE;
    case WM_SIZE:
        // A minimised window has no client area to lay out for; the controls keep their places,
        // and restoring the window brings another WM_SIZE.
        if (a_wParam != SIZE_MINIMIZED)
            m_layout.Apply();
        return TRUE;
    case WM_GETMINMAXINFO:
    {
        auto* pInfo = reinterpret_cast<MINMAXINFO*>(a_lParam);
        pInfo->ptMinTrackSize.x = m_layout.MinTrackSize().cx;
        pInfo->ptMinTrackSize.y = m_layout.MinTrackSize().cy;
        return TRUE;
    }
    case WM_DROPFILES:
    {
        const HDROP hDrop = reinterpret_cast<HDROP>(a_wParam);
        std::vector<std::u16string> paths;
        const UINT uCount = ::DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < uCount; ++i)
        {
            // The length asked for first leaves out the closing zero, hence the + 1. For C:\a it
            // is 4, the buffer holds 5, and uLen, again 4, keeps the zero out of the path.
            std::wstring str(::DragQueryFileW(hDrop, i, nullptr, 0) + 1, L'\0');
            const UINT uLen = ::DragQueryFileW(hDrop, i, str.data(), static_cast<UINT>(str.size()));
            paths.push_back(std::u16string(reinterpret_cast<const char16_t*>(str.data()), uLen));
        }
        // The point has to be read before DragFinish frees the handle. The paths are copies by
        // then, so OnDrop can run afterwards.
        POINT pt{};
        ::DragQueryPoint(hDrop, &pt);
        ::DragFinish(hDrop);
        OnDrop(paths, pt);
        return TRUE;
    }
    case WM_NOTIFY:
    {
        auto* pHdr = reinterpret_cast<NMHDR*>(a_lParam);
        // What a dialog procedure returns only says whether the message was handled. The list's
        // real answer, such as the row found by type-ahead, has to go through DWLP_MSGRESULT.
        if (pHdr->idFrom == IDC_ZUNA_LIST)
        {
            ::SetWindowLongPtrW(m_hDlg, DWLP_MSGRESULT, OnListNotify(pHdr));
            return TRUE;
        }
        if (pHdr->idFrom == IDC_ZUNA_OPEN && pHdr->code == BCN_DROPDOWN)
        {
            ShowRecentMenu();
            return TRUE;
        }
        return FALSE;
    }
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(a_wParam) == m_hList)
        {
            ShowContextMenu({GET_X_LPARAM(a_lParam), GET_Y_LPARAM(a_lParam)},
                            ListView_GetSelectedCount(m_hList) > 0);
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND:
    {
        const int nId = LOWORD(a_wParam);
        // The box filters the list as its text changes. Its other notifications end here and do
        // not reach OnCommand.
        if (nId == IDC_ZUNA_FILTER)
        {
            if (HIWORD(a_wParam) == EN_CHANGE)
                m_pCore->SetFilter(WindowText(::GetDlgItem(m_hDlg, IDC_ZUNA_FILTER)));
            return TRUE;
        }
        if (nId == IDCANCEL)
        {
            // Esc: closes the filter box, or cancels the running job; the window stays.
            OnCommand(IDM_ZUNA_ESCAPE);
            return TRUE;
        }
        if (nId == IDOK)
        {
            // Enter outside the list (the filter box): to the list's first row.
            if (::GetFocus() == ::GetDlgItem(m_hDlg, IDC_ZUNA_FILTER))
                ::SetFocus(m_hList);
            return TRUE;
        }
        OnCommand(nId);
        return TRUE;
    }
    case WM_CLOSE:
        // The core may refuse, and the window then stays. Otherwise the place goes into the
        // settings before they are saved, and both happen while the window and its list still
        // exist to be measured.
        if (!m_pCore->QueryClose())
            return TRUE;
        SaveWindowPlace();
        m_settings.Save();
        ::DestroyWindow(m_hDlg);
        return TRUE;
    case WM_DESTROY:
        if (m_bTimer)
            ::KillTimer(m_hDlg, kProgressTimer);
        m_bTimer = false;
        // From here on the view methods find no window and return, PostToUi drops what it is
        // given, and the destructor does not destroy the window again. The quit message below ends
        // RunLoop.
        m_hDlg = nullptr;
        ::PostQuitMessage(0);
        return TRUE;
    default:
        return FALSE;
    }
}
