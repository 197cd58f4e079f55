// The window part of ZUNA_UMD.exe's start-up: the program without arguments, or with one image
// to open (a drop on the program, "Open with"), runs the Win32 window until it closes.
#include "console/zuna_umd_app.h"
#include "ui/win32/win32_main_dlg.h"

#include <commctrl.h>
#include <ole2.h>
#include <windows.h>

int RunZunaWindow(int, char**)
{
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS |
                                              ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    // The pickers are COM objects and drops need OLE: a single-threaded apartment.
    const HRESULT hrOle = ::OleInitialize(nullptr);
    int nExit = 1;
    {
        CWin32MainDlg dlg;
        if (dlg.Create(::GetModuleHandleW(nullptr)))
        {
            ::ShowWindow(dlg.Handle(), SW_SHOWDEFAULT);
            nExit = dlg.RunLoop();
        }
        else
        {
            ::MessageBoxW(nullptr, L"The window cannot be created.", L"ZUNA_UMD",
                          MB_ICONERROR | MB_OK);
        }
    }
    if (SUCCEEDED(hrOle))
        ::OleUninitialize();
    return nExit;
}
