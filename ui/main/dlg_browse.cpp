// The main window's browsing: opening and closing an image, listing the current folder,
// entering folders and going up, all through the window core.
#include "ui/main/zuna_umd_dlg.h"

#include "storage/zuna_text.h"
#include "ui/common/zuna_sort_list.h"
#include "ui/core/ui_texts.h"

#include <QCoreApplication>

void CZUNA_UMDDlg::OnBnClickedOpenIso()
{
    m_core.CmdOpen();
}

bool CZUNA_UMDDlg::OpenIso(const QString& a_strPath, bool a_bWrite)
{
    const std::u16string strPath = a_strPath.toStdU16String();
    if (!m_core.OpenImage(strPath, a_bWrite))
        return false;
    while (m_core.IsBusy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return IsImageOpen() && m_core.ImagePath() == strPath;
}

void CZUNA_UMDDlg::CloseIso()
{
    m_core.CloseImage();
}

void CZUNA_UMDDlg::RefreshList(bool a_bAsync)
{
    if (a_bAsync)
    {
        if (!RefuseWhenBusy())
            m_core.CmdRefresh();
        return;
    }
    // At once, on this thread (no job runs, or the caller would not be here).
    if (IsBusy())
        return;
    m_core.ApplyListing(ReadListing(m_iso, m_strCurDir));
}

void CZUNA_UMDDlg::StatsAndRefresh(bool a_bAsync)
{
    RefreshList(a_bAsync);
}

std::vector<QString> CZUNA_UMDDlg::SelectedRows(bool a_bFilesOnly) const
{
    std::vector<QString> names;
    for (int i = 0; i < m_listFiles->topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* pItem = m_listFiles->topLevelItem(i);
        if (pItem->isSelected() && (!a_bFilesOnly || CListCtrl_Sortable::GetItemData(pItem) != 0))
            names.push_back(pItem->text(0));
    }
    return names;
}

std::vector<std::string> CZUNA_UMDDlg::SelectedNames(bool a_bFilesOnly) const
{
    std::vector<std::string> names;
    for (const QString& strRow : SelectedRows(a_bFilesOnly))
        names.push_back(ZunaU16ToUtf8(strRow.toStdU16String()));
    return names;
}

void CZUNA_UMDDlg::OnItemActivateFileList(QTreeWidgetItem* a_pItem)
{
    if (RefuseWhenBusy())
        return;
    if (a_pItem == nullptr || CListCtrl_Sortable::GetItemData(a_pItem) != 0)
        return; // files do nothing
    m_core.EnterFolder(ZunaU16ToUtf8(a_pItem->text(0).toStdU16String()));
}

void CZUNA_UMDDlg::OnBnClickedUp()
{
    m_core.CmdUp();
}
