// The window part of ZUNA_UMD.exe's start-up: the program without arguments, or with one image
// to open (a drop on the program, "Open with"), runs the Win32 window until it closes.
#include "console/zuna_umd_app.h"
#include "localisation/zuna_progfolder.h"
#include "storage/zuna_disk_path.h"
#include "ui/win32/win32_main_dlg.h"
#include "ui/win32/win32_settings.h"

#include <commctrl.h>
#include <ole2.h>
#include <windows.h>

bool ZunaWindowBuilt()
{
    return true;
}

int RunZunaWindow(int argc, char** argv)
{
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS |
                                              ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    // The pickers are COM objects and drops need OLE: a single-threaded apartment.
    const HRESULT hrOle = ::OleInitialize(nullptr);
    int nExit = 1;
    {
        CIniSettings settings(DefaultSettingsPath());
        std::u16string strProgramFolder;
        GetProgramFolder(strProgramFolder);
        CWin32MainDlg dlg(settings, strProgramFolder);
        if (dlg.Create(::GetModuleHandleW(nullptr)))
        {
            ::ShowWindow(dlg.Handle(), SW_SHOWDEFAULT);
            if (argc == 2 && argv[1] != nullptr)
                dlg.Core().OpenImage(ZunaDiskPathToU16(argv[1]));
            nExit = dlg.RunLoop();
        }
        else
        {
            ::MessageBoxW(nullptr, L"The window cannot be created.", L"ZUNA_UMD",
                          MB_ICONERROR | MB_OK);
        }
        settings.Save();
    }
    if (SUCCEEDED(hrOle))
        ::OleUninitialize();
    return nExit;
}
