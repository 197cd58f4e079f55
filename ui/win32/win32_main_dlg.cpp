#include "ui/win32/win32_main_dlg.h"

#include "ui/win32/win32_ids.h"

#include <commctrl.h>

namespace
{
// The title until the window core names the image: the program, its revision and version.
constexpr wchar_t kBaseTitle[] = L"ZUNA_UMD R48 v1.0.2011.07030";
} // namespace

bool CWin32MainDlg::Create(HINSTANCE a_hInstance)
{
    m_hDlg = ::CreateDialogParamW(a_hInstance, MAKEINTRESOURCEW(IDD_ZUNA_MAIN), nullptr,
                                  &CWin32MainDlg::DialogProc, reinterpret_cast<LPARAM>(this));
    return m_hDlg != nullptr;
}

int CWin32MainDlg::RunLoop()
{
    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        if (m_hDlg != nullptr && ::IsDialogMessageW(m_hDlg, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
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
        pThis->m_hDlg = a_hDlg;
    }
    else
    {
        pThis = reinterpret_cast<CWin32MainDlg*>(::GetWindowLongPtrW(a_hDlg, DWLP_USER));
    }
    return pThis != nullptr ? pThis->OnMessage(a_uMsg, a_wParam, a_lParam) : FALSE;
}

void CWin32MainDlg::OnInitDialog()
{
    ::SetWindowTextW(m_hDlg, kBaseTitle);
    const HINSTANCE hInstance = ::GetModuleHandleW(nullptr);
    ::SendMessageW(m_hDlg, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(::LoadImageW(
                       hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                       ::GetSystemMetrics(SM_CYICON), 0)));
    ::SendMessageW(m_hDlg, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(::LoadImageW(
                       hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                       ::GetSystemMetrics(SM_CYSMICON), 0)));

    m_hList = ::GetDlgItem(m_hDlg, IDC_ZUNA_LIST);
    ListView_SetExtendedListViewStyle(m_hList, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    const wchar_t* columns[] = {L"File name", L"LBA", L"Size"};
    const int widths[] = {260, 80, 160};
    for (int i = 0; i < 3; ++i)
    {
        LVCOLUMNW lvc{};
        lvc.mask = LVCF_TEXT | LVCF_WIDTH;
        lvc.pszText = const_cast<wchar_t*>(columns[i]);
        lvc.cx = widths[i];
        ListView_InsertColumn(m_hList, i, &lvc);
    }

    m_layout.Attach(m_hDlg);
    m_layout.Add(IDC_ZUNA_EXPAND, kAnchorRight | kAnchorTop);
    m_layout.Add(IDC_ZUNA_ABOUT, kAnchorRight | kAnchorTop);
    m_layout.Add(IDC_ZUNA_LANGUAGE, kAnchorRight | kAnchorTop);
    m_layout.Add(IDC_ZUNA_PATH, kAnchorLeft | kAnchorRight | kAnchorTop);
    m_layout.Add(IDC_ZUNA_FILTER, kAnchorRight | kAnchorTop);
    m_layout.Add(IDC_ZUNA_LIST, kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom);
    m_layout.Add(IDC_ZUNA_INFO, kAnchorLeft | kAnchorRight | kAnchorBottom);
    m_layout.Add(IDC_ZUNA_STATUS, kAnchorLeft | kAnchorRight | kAnchorBottom);
    m_layout.Add(IDC_ZUNA_PROGRESS, kAnchorLeft | kAnchorRight | kAnchorBottom);
    m_layout.Add(IDC_ZUNA_CANCEL, kAnchorRight | kAnchorBottom);
}

INT_PTR CWin32MainDlg::OnMessage(UINT a_uMsg, WPARAM a_wParam, LPARAM a_lParam)
{
    switch (a_uMsg)
    {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_SIZE:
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
    case WM_COMMAND:
        // Esc in a dialog: the window stays; the close button closes it.
        return LOWORD(a_wParam) == IDCANCEL ? TRUE : FALSE;
    case WM_CLOSE:
        ::DestroyWindow(m_hDlg);
        return TRUE;
    case WM_DESTROY:
        m_hDlg = nullptr;
        ::PostQuitMessage(0);
        return TRUE;
    default:
        return FALSE;
    }
}
