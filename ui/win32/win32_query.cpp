/*
 * Shows the window core's questions as modal Win32 boxes and hands back what the user chose. Each
 * of the four methods of CWin32Query first looks at its seam and, when one is set, returns that
 * answer without opening a box. Otherwise Ask builds a task dialog, Pick runs the system's file
 * dialog, and AskNumber and AskText run a dialog template whose procedure works on a state struct
 * on the caller's stack. For the last three, cancelling and failing to open both come back as
 * nullopt, so a caller can't tell them apart.
 */
#include "ui/win32/win32_query.h"

#include "ui/win32/win32_ids.h"
#include "ui/win32/win32_text.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <vector>

namespace
{
// Each picker keeps its own last folder: the system remembers it by the picker's identifier.
GUID PickerGuid(CorePicker a_picker)
{
    GUID guid = {0x5a4e5541, 0x554d, 0x4450, {0x9c, 0x1b, 0x6e, 0x2f, 0x30, 0x41, 0x52, 0x00}};
    // Only the last byte differs between pickers, and it is the enum value. Renumbering CorePicker
    // would therefore make a picker open in the folder remembered for another one.
    guid.Data4[7] = static_cast<unsigned char>(a_picker);
    return guid;
}

// Owns one COM reference: the creating call writes it into p, and the destructor gives it back on
// every early return. It must not be copied, since both copies would release the same reference.
template <class T> struct ComPtr
{
    T* p = nullptr;
    ~ComPtr()
    {
        if (p != nullptr)
            p->Release();
    }
    T* operator->() const { return p; }
};

// Runs one system dialog from creation to result; COM must already be initialised on this thread.
// Folders are picked with the open dialog too, so only NewPatch takes the save dialog.
std::optional<std::u16string> RunPicker(HWND a_hOwner, const CorePickerRequest& a_request)
{
    const bool bSave = a_request.m_picker == CorePicker::NewPatch;
    const bool bFolder = a_request.m_picker == CorePicker::ExportFolder ||
                         a_request.m_picker == CorePicker::AddFolder;
    ComPtr<IFileDialog> dialog;
    if (FAILED(::CoCreateInstance(bSave ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                  CLSCTX_INPROC_SERVER,
                                  bSave ? IID_IFileSaveDialog : IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(&dialog.p))))
        return std::nullopt;
    FILEOPENDIALOGOPTIONS uOptions = 0;
    dialog->GetOptions(&uOptions);
    // Added to the dialog's default options, not put in their place. FOS_FORCEFILESYSTEM limits
    // the choice to items with a disk path, which SIGDN_FILESYSPATH below relies on;
    // FOS_NOCHANGEDIR keeps browsing from moving the process's current directory.
    uOptions |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
    if (bFolder)
        uOptions |= FOS_PICKFOLDERS;
    else if (bSave)
        uOptions |= FOS_OVERWRITEPROMPT;
    else
        uOptions |= FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
    dialog->SetOptions(uOptions);
    dialog->SetClientGuid(PickerGuid(a_request.m_picker));
    dialog->SetTitle(WinText(a_request.m_strTitle));
    const auto filters = SplitPickerFilter(a_request.m_strFilter);
    // The specs hold bare pointers to text, so the strings in filters have to stay alive and
    // unchanged until SetFileTypes has run.
    std::vector<COMDLG_FILTERSPEC> specs;
    for (const auto& [strName, strPattern] : filters)
        specs.push_back({WinText(strName), WinText(strPattern)});
    if (!specs.empty())
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    if (!a_request.m_strDefExt.empty())
        dialog->SetDefaultExtension(WinText(a_request.m_strDefExt));
    if (!a_request.m_strStartIn.empty())
    {
        // SetFolder wins over the folder remembered for this picker. When the path is empty or
        // can't be resolved, the remembered one stays in force.
        ComPtr<IShellItem> folder;
        if (SUCCEEDED(::SHCreateItemFromParsingName(WinText(a_request.m_strStartIn), nullptr,
                                                    IID_IShellItem,
                                                    reinterpret_cast<void**>(&folder.p))))
            dialog->SetFolder(folder.p);
    }
    // Cancel arrives here as a failed HRESULT, so it takes the same way out as an error.
    if (FAILED(dialog->Show(a_hOwner)))
        return std::nullopt;
    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(&item.p)))
        return std::nullopt;
    PWSTR pszPath = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &pszPath)))
        return std::nullopt;
    // Copied first, because the shell's buffer belongs to us and is freed on the next line.
    std::u16string strPath = FromWinText(pszPath);
    ::CoTaskMemFree(pszPath);
    return strPath;
}

// --- the number box and the text box (dialog templates in res/zuna_umd.rc) -----------------

struct NumberBoxState
{
    // The question is borrowed from AskNumber's caller, which is fine while the box is modal.
    // m_uValue changes only on an accepted OK, and m_bHex tells in which base the text now in the
    // edit field is to be read.
    const CoreNumberQuestion* m_pQuestion;
    uint32_t m_uValue;
    bool m_bHex;
};

void ShowBoxNumber(HWND a_hDlg, uint32_t a_uValue, bool a_bHex)
{
    // The longest text is 4294967295, ten digits and the terminator, so 16 units are enough.
    wchar_t sz[16] = {};
    ::wsprintfW(sz, a_bHex ? L"%X" : L"%u", a_uValue);
    ::SetDlgItemTextW(a_hDlg, IDC_ZUNA_BOX_EDIT, sz);
}

INT_PTR CALLBACK NumberBoxProc(HWND a_hDlg, UINT a_uMsg, WPARAM a_wParam, LPARAM a_lParam)
{
    // Null until WM_INITDIALOG has stored the pointer; messages that come earlier must not use it.
    auto* pState = reinterpret_cast<NumberBoxState*>(::GetWindowLongPtrW(a_hDlg, DWLP_USER));
    switch (a_uMsg)
    {
    case WM_INITDIALOG:
    {
        ::SetWindowLongPtrW(a_hDlg, DWLP_USER, a_lParam);
        pState = reinterpret_cast<NumberBoxState*>(a_lParam);
        const CoreNumberQuestion& q = *pState->m_pQuestion;
        ::SetWindowTextW(a_hDlg, WinText(q.m_strTitle));
        ::SetDlgItemTextW(a_hDlg, IDC_ZUNA_BOX_PROMPT, WinText(q.m_strPrompt));
        ::SetDlgItemTextW(a_hDlg, IDC_ZUNA_BOX_DECIMAL, WinText(q.m_strDecimalLabel));
        ::SetDlgItemTextW(a_hDlg, IDC_ZUNA_BOX_HEX, WinText(q.m_strHexLabel));
        ::SetDlgItemTextW(a_hDlg, IDOK, WinText(q.m_strOk));
        ::SetDlgItemTextW(a_hDlg, IDCANCEL, WinText(q.m_strCancel));
        ::CheckRadioButton(a_hDlg, IDC_ZUNA_BOX_DECIMAL, IDC_ZUNA_BOX_HEX, IDC_ZUNA_BOX_DECIMAL);
        // Decimal agrees with the radio button checked above and with the false that AskNumber
        // puts in m_bHex; the three must change together.
        ShowBoxNumber(a_hDlg, q.m_uValue, false);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(a_wParam))
        {
        case IDC_ZUNA_BOX_DECIMAL:
        case IDC_ZUNA_BOX_HEX:
        {
            // The number typed so far, shown in the other base.
            const bool bHex = LOWORD(a_wParam) == IDC_ZUNA_BOX_HEX;
            // A click on the base already in use leaves the text as typed.
            if (bHex != pState->m_bHex)
            {
                // Read in the old base and against the full 32-bit range, not m_uMax, so that a
                // number too large for the question still converts; 255 becomes FF. The question's
                // own limit is applied on OK.
                const auto value = ParseBoxNumber(WindowText(::GetDlgItem(a_hDlg, IDC_ZUNA_BOX_EDIT)),
                                                  pState->m_bHex, 0xFFFFFFFFu);
                // Switched even when the text didn't parse: it then stays as typed and is read in
                // the new base from here on.
                pState->m_bHex = bHex;
                if (value)
                    ShowBoxNumber(a_hDlg, *value, bHex);
            }
            return TRUE;
        }
        case IDOK:
        {
            const uint32_t uMax = pState->m_pQuestion->m_uMax;
            const auto value = ParseBoxNumber(WindowText(::GetDlgItem(a_hDlg, IDC_ZUNA_BOX_EDIT)),
                                              pState->m_bHex, uMax);
            if (!value)
            {
                // Out of range: refused, never clamped, and the box says so.
                const CoreNumberQuestion& q = *pState->m_pQuestion;
                ::MessageBoxW(a_hDlg, WinText(q.m_strOutOfRange), WinText(q.m_strTitle),
                              MB_OK | MB_ICONWARNING);
                ::SetFocus(::GetDlgItem(a_hDlg, IDC_ZUNA_BOX_EDIT));
                ::SendDlgItemMessageW(a_hDlg, IDC_ZUNA_BOX_EDIT, EM_SETSEL, 0, -1);
                // Returning without EndDialog keeps the box open, with the refused text selected
                // for retyping.
                return TRUE;
            }
            pState->m_uValue = *value;
            ::EndDialog(a_hDlg, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            ::EndDialog(a_hDlg, IDCANCEL);
            return TRUE;
        }
        break;
    }
    // FALSE hands the message to the system's own dialog handling.
    return FALSE;
}

struct TextBoxState
{
    const std::u16string* m_pTitle;
    const std::u16string* m_pPrompt;
    // The box's own copy: the starting text going in, the typed text coming out after OK.
    std::u16string m_strValue;
};

INT_PTR CALLBACK TextBoxProc(HWND a_hDlg, UINT a_uMsg, WPARAM a_wParam, LPARAM a_lParam)
{
    auto* pState = reinterpret_cast<TextBoxState*>(::GetWindowLongPtrW(a_hDlg, DWLP_USER));
    switch (a_uMsg)
    {
    case WM_INITDIALOG:
        ::SetWindowLongPtrW(a_hDlg, DWLP_USER, a_lParam);
        pState = reinterpret_cast<TextBoxState*>(a_lParam);
        ::SetWindowTextW(a_hDlg, WinText(*pState->m_pTitle));
        ::SetDlgItemTextW(a_hDlg, IDC_ZUNA_BOX_PROMPT, WinText(*pState->m_pPrompt));
        ::SetDlgItemTextW(a_hDlg, IDC_ZUNA_BOX_EDIT, WinText(pState->m_strValue));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(a_wParam) == IDOK)
        {
            // Taken over without any check. An empty text is still an answer; only nullopt means
            // that none was given.
            pState->m_strValue = WindowText(::GetDlgItem(a_hDlg, IDC_ZUNA_BOX_EDIT));
            ::EndDialog(a_hDlg, IDOK);
            return TRUE;
        }
        if (LOWORD(a_wParam) == IDCANCEL)
        {
            ::EndDialog(a_hDlg, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
} // namespace

// Cuts the filter at each bar up to the first empty part or the end, then joins the parts two by
// two. "A|*.a||" gives the parts "A" and "*.a"; the next search starts at index 6, finds a bar
// right there and stops, leaving one pair. A description without a pattern at the end is dropped.
std::vector<std::pair<std::u16string, std::u16string>> SplitPickerFilter(
    const std::u16string& a_strFilter)
{
    std::vector<std::u16string> parts;
    size_t nStart = 0;
    while (nStart < a_strFilter.size())
    {
        const size_t nBar = a_strFilter.find(u'|', nStart);
        const size_t nEnd = nBar == std::u16string::npos ? a_strFilter.size() : nBar;
        if (nEnd == nStart)
            break; // "||": the end
        parts.push_back(a_strFilter.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    // Written as i + 1 < size() because size() - 1 would wrap round for an empty list.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

CoreAnswer CWin32Query::Ask(const CoreQuestion& a_question)
{
    if (m_askSeam)
        return m_askSeam(a_question);
    // Buttons by their core number; the system gives the standard ones their texts.
    std::vector<TASKDIALOG_BUTTON> custom;
    TASKDIALOG_COMMON_BUTTON_FLAGS uCommon = 0;
    if (a_question.m_uButtons & kCoreAnswerYes)
        uCommon |= TDCBF_YES_BUTTON;
    // The task dialog has no common button for this answer, so it is a custom one whose identifier
    // comes back in nButton.
    if (a_question.m_uButtons & kCoreAnswerYesToAll)
        custom.push_back({IDC_ZUNA_YES_TO_ALL, WinText(m_strYesToAll)});
    if (a_question.m_uButtons & kCoreAnswerNo)
        uCommon |= TDCBF_NO_BUTTON;
    if (a_question.m_uButtons & kCoreAnswerOk)
        uCommon |= TDCBF_OK_BUTTON;
    if (a_question.m_uButtons & kCoreAnswerCancel)
        uCommon |= TDCBF_CANCEL_BUTTON;
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = m_hOwner;
    // Cancellation lets Esc and the close button end the box even if the question offers no
    // Cancel, so a caller must be ready for kCoreAnswerCancel from any question.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = uCommon;
    const std::u16string& strCaption =
        a_question.m_strCaption.empty() ? m_strAppTitle : a_question.m_strCaption;
    config.pszWindowTitle = WinText(strCaption);
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = WinText(a_question.m_strText);
    config.cButtons = static_cast<UINT>(custom.size());
    config.pButtons = custom.empty() ? nullptr : custom.data();
    if (a_question.m_bOfferDontAsk)
        config.pszVerificationText = WinText(a_question.m_strDontAsk);
    int nButton = IDCANCEL;
    BOOL bChecked = FALSE;
    CoreAnswer answer;
    if (FAILED(::TaskDialogIndirect(&config, &nButton, nullptr, &bChecked)))
        return answer; // no box: as if closed
    switch (nButton)
    {
    case IDYES:
        answer.m_uButton = kCoreAnswerYes;
        break;
    case IDC_ZUNA_YES_TO_ALL:
        answer.m_uButton = kCoreAnswerYesToAll;
        break;
    case IDNO:
        answer.m_uButton = kCoreAnswerNo;
        break;
    case IDOK:
        answer.m_uButton = kCoreAnswerOk;
        break;
    default:
        answer.m_uButton = kCoreAnswerCancel;
        break;
    }
    // A tick counts only together with a real answer; otherwise closing the box would be
    // remembered as the choice.
    answer.m_bDontAskAgain = bChecked != FALSE && answer.m_uButton != kCoreAnswerCancel;
    return answer;
}

std::optional<uint32_t> CWin32Query::AskNumber(const CoreNumberQuestion& a_question)
{
    if (m_numberSeam)
        return m_numberSeam(a_question);
    NumberBoxState state{&a_question, a_question.m_uValue, false};
    // Blocks until EndDialog, which keeps the pointer to the local state valid. A box that can't
    // be created returns 0 or -1, neither of them IDOK.
    const INT_PTR nResult =
        ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ZUNA_NUMBER), m_hOwner,
                          NumberBoxProc, reinterpret_cast<LPARAM>(&state));
    if (nResult != IDOK)
        return std::nullopt;
    return state.m_uValue;
}

std::optional<std::u16string> CWin32Query::AskText(const std::u16string& a_strTitle,
                                                   const std::u16string& a_strPrompt,
                                                   const std::u16string& a_strValue)
{
    // The seam gets only the starting text, not the title or the prompt.
    if (m_textSeam)
        return m_textSeam(a_strValue);
    TextBoxState state{&a_strTitle, &a_strPrompt, a_strValue};
    const INT_PTR nResult =
        ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ZUNA_TEXT), m_hOwner,
                          TextBoxProc, reinterpret_cast<LPARAM>(&state));
    if (nResult != IDOK)
        return std::nullopt;
    return state.m_strValue;
}

std::optional<std::u16string> CWin32Query::Pick(const CorePickerRequest& a_request)
{
    if (m_pickSeam)
        return m_pickSeam(a_request);
    return RunPicker(m_hOwner, a_request);
}
