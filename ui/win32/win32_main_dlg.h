// The main window on Windows: a dialog of native controls (buttons, a report list, the
// information box, progress with Cancel) from the resource template IDD_ZUNA_MAIN, and the
// view of the window core. Every command goes to the core; the dialog shows what the core
// holds, answers its questions (CWin32Query) and carries its posted calls onto this thread.
#pragma once

#include "ui/core/window_core.h"
#include "ui/win32/win32_language.h"
#include "ui/win32/win32_layout.h"
#include "ui/win32/win32_query.h"

#include <memory>
#include <string>
#include <vector>
#include <windows.h>
#include <commctrl.h>

class CWin32MainDlg : public IWindowView
{
public:
    // a_settings: where the window keeps what it remembers; a_strProgramFolder: where the
    // language files are looked for.
    CWin32MainDlg(ISettingsStore& a_settings, std::u16string a_strProgramFolder);
    ~CWin32MainDlg() override;

    // Creates the dialog, hidden; false when the system refuses.
    bool Create(HINSTANCE a_hInstance);
    HWND Handle() const { return m_hDlg; }
    HWND List() const { return m_hList; }
    // Runs the message loop until the window closes; gives the exit code.
    int RunLoop();
    // Handles one message of the loop (accelerators, dialog keys); false when it was not one.
    bool PreTranslate(MSG& a_msg);

    CWindowCore& Core() { return *m_pCore; }
    CWin32Query& Query() { return m_query; }
    CWin32Languages& Languages() { return m_languages; }

    // The commands as the buttons, menus and keys give them (tests call them too).
    void OnCommand(int a_nId);
    void OpenRow(int a_nRow);
    // The names of the selected rows, as the image stores them.
    std::vector<std::string> SelectedNames() const;
    // Dropped disk paths at a point of the dialog's client area.
    void OnDrop(const std::vector<std::u16string>& a_paths, POINT a_pt);
    void ApplyLanguage(uint32_t a_lcid);
    // The message boxes shown, for tests: when set, a message goes here instead of a box.
    std::function<void(const CoreMessage&)> m_messageSeam;

    // IWindowView
    void PostToUi(std::function<void()> a_fn) override;
    void ShowMessage(const CoreMessage& a_message) override;
    void OnStateChanged() override;
    void OnListChanged() override;
    void OnInfoChanged() override;
    void CloseWindow() override;

private:
    static INT_PTR CALLBACK DialogProc(HWND a_hDlg, UINT a_uMsg, WPARAM a_wParam, LPARAM a_lParam);
    static LRESULT CALLBACK ListSubclassProc(HWND a_hWnd, UINT a_uMsg, WPARAM a_wParam,
                                             LPARAM a_lParam, UINT_PTR a_uId, DWORD_PTR a_pData);
    INT_PTR OnMessage(UINT a_uMsg, WPARAM a_wParam, LPARAM a_lParam);
    void OnInitDialog();
    LRESULT OnListNotify(NMHDR* a_pHdr);
    void ShowContextMenu(POINT a_ptScreen, bool a_bOnRow);
    void ShowRecentMenu();
    void ApplyTexts();
    void UpdateTitle();
    void UpdateSortMarks();
    void UpdateProgress();
    void ShowFilter(bool a_bShow);
    void ShowAbout();
    void SaveWindowPlace();
    void RestoreWindowPlace();
    int FindRowFrom(const std::u16string& a_strPrefix, int a_nStart) const;

    ISettingsStore& m_settings;
    std::u16string m_strProgramFolder;
    CWin32Query m_query;
    CWin32Languages m_languages;
    std::unique_ptr<CWindowCore> m_pCore;
    HWND m_hDlg = nullptr;
    HWND m_hList = nullptr;
    HACCEL m_hAccel = nullptr;
    HIMAGELIST m_hImages = nullptr;
    int m_nFolderIcon = 0;
    int m_nFileIcon = 0;
    CWin32Layout m_layout;
    bool m_bTimer = false;
    std::wstring m_strCell; // the text handed to the list for one cell
};
