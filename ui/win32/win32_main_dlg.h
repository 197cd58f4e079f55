// The main window on Windows: a dialog of native controls (buttons, a report list, the
// information box, progress with Cancel) from the resource template IDD_ZUNA_MAIN.
#pragma once

#include "ui/win32/win32_layout.h"

#include <windows.h>

class CWin32MainDlg
{
public:
    // Creates the dialog, hidden; false when the system refuses.
    bool Create(HINSTANCE a_hInstance);
    HWND Handle() const { return m_hDlg; }
    // Runs the message loop until the window closes; gives the exit code.
    int RunLoop();

private:
    static INT_PTR CALLBACK DialogProc(HWND a_hDlg, UINT a_uMsg, WPARAM a_wParam, LPARAM a_lParam);
    INT_PTR OnMessage(UINT a_uMsg, WPARAM a_wParam, LPARAM a_lParam);
    void OnInitDialog();

    HWND m_hDlg = nullptr;
    HWND m_hList = nullptr;
    CWin32Layout m_layout;
};
