// The file list's context menus: the four menu tables, building them, choosing and showing one
// on a right click, dispatching the chosen command; and files dropped on the list.
#include "ui/main/zuna_umd_dlg.h"

#include "storage/zuna_msgtable.h"
#include "ui/common/zuna_sort_list.h"
#include "storage/zuna_text.h"
#include "ui/main/ui_texts.h"

#include <QAction>
#include <QMenu>

namespace
{
constexpr uint32_t kGrayedDisabled = kMenuFlagGrayed | kMenuFlagDisabled;
constexpr uint32_t kSeparatorDisabled = kMenuFlagSeparator | kMenuFlagDisabled;

// Exactly one file row selected, writable image.
const MenuItemDef g_menuOne[kMenuRows] = {
    {kUiTextMenuExport, &OnExportFiles, kMenuFlagString},
    {0, nullptr, kMenuFlagSeparator},
    {kUiTextMenuAddFolder, &OnAddFolder, kMenuFlagString},
    {kUiTextMenuAddFile, &OnAddFile, kMenuFlagString},
    {0, nullptr, kMenuFlagSeparator},
    {kUiTextMenuReplace, &OnReplaceFile, kMenuFlagString},
    {kUiTextMenuImportAtOffset, &OnImportAtOffset, kMenuFlagString},
    {0, nullptr, kMenuFlagSeparator},
    {kUiTextMenuNewFolder, &OnNewFolder, kMenuFlagString},
};

// Several rows or one folder row on a writable image, or rows on a read-only image: the
// one-file commands grayed.
const MenuItemDef g_menuMany[kMenuRows] = {
    {kUiTextMenuExport, &OnExportFiles, kMenuFlagString},
    {0, nullptr, kMenuFlagSeparator},
    {kUiTextMenuAddFolder, &OnAddFolder, kMenuFlagString},
    {kUiTextMenuAddFile, &OnAddFile, kMenuFlagString},
    {0, nullptr, kSeparatorDisabled},
    {kUiTextMenuReplace, nullptr, kGrayedDisabled},
    {kUiTextMenuImportAtOffset, nullptr, kGrayedDisabled},
    {0, nullptr, kMenuFlagSeparator},
    {kUiTextMenuNewFolder, &OnNewFolder, kMenuFlagString},
};

// Rows selected on a read-only image: export only; the writing commands are grayed, each with
// the reason as its tool tip (OnRClickFileList).
const MenuItemDef g_menuReadOnly[kMenuRows] = {
    {kUiTextMenuExport, &OnExportFiles, kMenuFlagString},
    {0, nullptr, kSeparatorDisabled},
    {kUiTextMenuAddFolder, nullptr, kGrayedDisabled},
    {kUiTextMenuAddFile, nullptr, kGrayedDisabled},
    {0, nullptr, kSeparatorDisabled},
    {kUiTextMenuReplace, nullptr, kGrayedDisabled},
    {kUiTextMenuImportAtOffset, nullptr, kGrayedDisabled},
    {0, nullptr, kSeparatorDisabled},
    {kUiTextMenuNewFolder, nullptr, kGrayedDisabled},
};

// Nothing selected, writable image: only the add commands.
const MenuItemDef g_menuNone[kMenuRows] = {
    {kUiTextMenuExport, &OnExportFiles, kMenuFlagGrayed},
    {0, nullptr, kMenuFlagSeparator},
    {kUiTextMenuAddFolder, &OnAddFolder, kMenuFlagString},
    {kUiTextMenuAddFile, &OnAddFile, kMenuFlagString},
    {0, nullptr, kMenuFlagSeparator},
    {kUiTextMenuReplace, &OnReplaceFile, kMenuFlagGrayed},
    {kUiTextMenuImportAtOffset, &OnImportAtOffset, kMenuFlagGrayed},
    {0, nullptr, kMenuFlagSeparator},
    {kUiTextMenuNewFolder, &OnNewFolder, kMenuFlagString},
};

PopupMenuFn& PopupFn()
{
    static PopupMenuFn s_fn;
    return s_fn;
}

// Fills a popup menu from a table, giving the rows the ids from a_nFirstId on, and records
// each id in the dialog's command table. False on a duplicate id.
bool BuildPopupMenu(CZUNA_UMDDlg& a_dlg, QMenu& a_menu, const MenuItemDef* a_pItems, int a_nCount,
                    int a_nFirstId)
{
    for (int i = 0; i < a_nCount; ++i)
    {
        const MenuItemDef& item = a_pItems[i];
        const int nId = a_nFirstId + i;
        if (nId > kLastMenuId || a_dlg.m_mapCommand.count(static_cast<uint16_t>(nId)) != 0)
            return false;
        // A later language change relabels the rows (ApplyUiTexts).
        QAction* pAction = (item.nFlags & kMenuFlagSeparator) != 0
                               ? a_menu.addSeparator()
                               : a_menu.addAction(a_dlg.UiText(item.nTextIndex));
        pAction->setData(nId);
        if ((item.nFlags & (kMenuFlagGrayed | kMenuFlagDisabled)) != 0)
            pAction->setEnabled(false);
        QObject::connect(pAction, &QAction::triggered, &a_dlg,
                         [&a_dlg, nId] { a_dlg.OnMenuCommand(nId); });
        a_dlg.m_mapCommand[static_cast<uint16_t>(nId)] = &item;
    }
    return true;
}
} // namespace

const MenuItemDef* ContextMenuTable(int a_nMenu)
{
    switch (a_nMenu)
    {
    case 0:
        return g_menuOne;
    case 1:
        return g_menuMany;
    case 2:
        return g_menuReadOnly;
    case 3:
        return g_menuNone;
    default:
        return nullptr;
    }
}

std::optional<CoreCommand> MenuRowCommand(uint32_t a_nTextIndex)
{
    switch (a_nTextIndex)
    {
    case kUiTextMenuExport:
        return CoreCommand::Export;
    case kUiTextMenuAddFolder:
        return CoreCommand::AddFolder;
    case kUiTextMenuAddFile:
        return CoreCommand::AddFile;
    case kUiTextMenuNewFolder:
        return CoreCommand::NewFolder;
    case kUiTextMenuReplace:
        return CoreCommand::Replace;
    case kUiTextMenuImportAtOffset:
        return CoreCommand::ImportAtOffset;
    default:
        return std::nullopt;
    }
}

int ChooseContextMenu(int a_nSelected, bool a_bWritable, bool a_bFolderRow)
{
    if (!a_bWritable)
        return a_nSelected > 0 ? 2 : -1;
    if (a_nSelected == 0)
        return 3;
    return a_nSelected == 1 && !a_bFolderRow ? 0 : 1;
}

PopupMenuFn ZunaSetPopupMenuFn(PopupMenuFn a_fn)
{
    PopupMenuFn previous = std::move(PopupFn());
    PopupFn() = std::move(a_fn);
    return previous;
}

void ZunaTrackPopupMenu(QMenu& a_menu, const QPoint& a_posGlobal)
{
    if (PopupFn())
        PopupFn()(a_menu, a_posGlobal);
    else
        a_menu.exec(a_posGlobal); // the chosen row's action is triggered
}

bool CZUNA_UMDDlg::BuildContextMenus()
{
    m_menuContext = new QMenu(this);
    for (int nMenu = 0; nMenu < kMenuCount; ++nMenu)
    {
        m_menuPopup[nMenu] = new QMenu(QStringLiteral("?"), m_menuContext);
        m_menuPopup[nMenu]->setToolTipsVisible(true);
        const int nFirstId = kFirstMenuId + static_cast<int>(m_mapCommand.size());
        if (!BuildPopupMenu(*this, *m_menuPopup[nMenu], ContextMenuTable(nMenu), kMenuRows,
                            nFirstId))
            return false;
        m_menuContext->addMenu(m_menuPopup[nMenu]);
    }
    return true;
}

void CZUNA_UMDDlg::OnRClickFileList(const QPoint& a_pos)
{
    // No busy check: the list is disabled while a task runs. The menu depends only on how many
    // rows are selected, not on the row under the mouse.
    const QList<QTreeWidgetItem*> selected = m_listFiles->selectedItems();
    const bool bFolderRow =
        selected.size() == 1 && CListCtrl_Sortable::GetItemData(selected.front()) == 0;
    const int nMenu =
        ChooseContextMenu(static_cast<int>(selected.size()), IsImageWritable(), bFolderRow);
    if (nMenu < 0 || m_menuPopup[nMenu] == nullptr)
        return;
    // A grayed row says why it is not offered (the image cannot be written, and the reason).
    const CoreSelection selection = m_core.SelectionOf(SelectedNames());
    for (QAction* pAction : m_menuPopup[nMenu]->actions())
    {
        const auto it = m_mapCommand.find(static_cast<uint16_t>(pAction->data().toInt()));
        if (pAction->isSeparator() || it == m_mapCommand.end())
            continue;
        const std::optional<CoreCommand> command = MenuRowCommand(it->second->nTextIndex);
        pAction->setToolTip(pAction->isEnabled() || !command
                                ? QString()
                                : ZunaDisplayText(m_core.DisabledReason(*command, selection)));
    }
    ZunaTrackPopupMenu(*m_menuPopup[nMenu], m_listFiles->viewport()->mapToGlobal(a_pos));
}

void CZUNA_UMDDlg::OnMenuCommand(int a_nId)
{
    if (a_nId < 0 || a_nId > 0xFFFF)
        return;
    const auto it = m_mapCommand.find(static_cast<uint16_t>(a_nId));
    if (it != m_mapCommand.end() && it->second->pfnHandler != nullptr)
        it->second->pfnHandler(*this);
}

void CZUNA_UMDDlg::OnDropFiles(const QStringList& a_paths, const QString& a_strFolder)
{
    std::vector<std::u16string> paths;
    for (const QString& strPath : a_paths)
        paths.push_back(strPath.toStdU16String());
    // Into the folder dropped on, or the one shown at the drop.
    m_core.CmdDrop(paths, ZunaU16ToUtf8(a_strFolder.toStdU16String()));
}
