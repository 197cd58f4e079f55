// The commands of the main window that move files between the disk and the image: the four
// context menus of the file list with their command table, the five menu commands, the import
// of dropped files, and the pickers each command keeps for the whole run.
//
// The menu commands are handlers taking the dialog (MenuHandler); they ask the user what they
// need and start a background task (dlg_tasks.cpp) that does the image work.
#pragma once

#include "ui/common/zuna_file_dialog.h"
#include "ui/core/window_state.h"

#include <QPoint>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class CZUNA_UMDDlg;
class QMenu;

using MenuHandler = void (*)(CZUNA_UMDDlg& a_dlg);

// Extension the patch pickers add to a name typed without one.
inline constexpr char16_t kPatchExtension[] = u"zifp";

// One row of a context menu table.
struct MenuItemDef
{
    uint32_t nTextIndex;    // main window text entry; 0 for separators
    MenuHandler pfnHandler; // what the row runs, or none
    uint32_t nFlags;        // kMenuFlag... values
};

// Menu row flags, as the menu tables give them.
constexpr uint32_t kMenuFlagString = 0x000;
constexpr uint32_t kMenuFlagGrayed = 0x001;
constexpr uint32_t kMenuFlagDisabled = 0x002;
constexpr uint32_t kMenuFlagSeparator = 0x800;

constexpr int kMenuCount = 4; // menus 0-3 (see ChooseContextMenu)
constexpr int kMenuRows = 9;  // rows of each menu
constexpr int kFirstMenuId = 2000;
constexpr int kLastMenuId = 3000; // command ids 2000-3000 go to OnMenuCommand

// The four menu tables: 0 one file row selected on a writable image, 1 several rows or one
// folder row on a writable image, 2 a read-only image with rows selected (its writing rows
// grayed), 3 nothing selected on a writable image.
const MenuItemDef* ContextMenuTable(int a_nMenu);
// The core's command of a menu row, by its text entry.
std::optional<CoreCommand> MenuRowCommand(uint32_t a_nTextIndex);

// The menu for a right click: by the number of selected rows, whether the open image is
// writable and whether a single selected row is a folder (replace and import at an offset are
// for file rows only); -1 for no menu.
int ChooseContextMenu(int a_nSelected, bool a_bWritable, bool a_bFolderRow = false);

// Shows a context menu at a screen position and returns once it is closed; a chosen row
// triggers its action. QMenu::exec unless a test installed its own way (then it gives back
// the previous one).
using PopupMenuFn = std::function<void(QMenu& a_menu, const QPoint& a_posGlobal)>;
PopupMenuFn ZunaSetPopupMenuFn(PopupMenuFn a_fn);
void ZunaTrackPopupMenu(QMenu& a_menu, const QPoint& a_posGlobal);

// The menu commands (commands_files.cpp).
void OnExportFiles(CZUNA_UMDDlg& a_dlg);
void OnAddFolder(CZUNA_UMDDlg& a_dlg);
void OnAddFile(CZUNA_UMDDlg& a_dlg);
void OnNewFolder(CZUNA_UMDDlg& a_dlg);
void OnReplaceFile(CZUNA_UMDDlg& a_dlg);
void OnImportAtOffset(CZUNA_UMDDlg& a_dlg);

// Pickers of the commands, each made at its first use and kept until the window goes, so that
// each remembers the last file its own command took.
struct CCommandPickers
{
    std::unique_ptr<CZUNAFileDialog_Open> m_pImage; // image to open
    std::unique_ptr<CZUNAFileDialog_Open> m_pAddFile;
    std::unique_ptr<CZUNAFileDialog_Open> m_pReplaceFile;
    std::unique_ptr<CZUNAFileDialog_Open> m_pOffsetFile;
    std::unique_ptr<CZUNAFileDialog_Open> m_pPatch;     // patch to apply
    std::unique_ptr<CZUNAFileDialog_Open> m_pBaseImage; // base image of a new patch
    std::unique_ptr<CZUNAFileDialog_Save> m_pNewPatch;  // patch to create
};

// The picker a command keeps in a_pPicker, made from a_args (filter, default extension) at
// its first use.
template <class Picker, class... Args>
Picker& KeptPicker(std::unique_ptr<Picker>& a_pPicker, const Args&... a_args)
{
    if (!a_pPicker)
        a_pPicker = std::make_unique<Picker>(a_args...);
    return *a_pPicker;
}
