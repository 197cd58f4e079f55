// The main window's browsing: opening and closing an image, listing the current directory,
// the free-space figures, entering folders and going up.
#include "ui/main/zuna_umd_dlg.h"

#include "storage/zuna_format.h"
#include "storage/zuna_text.h"
#include "ui/common/zuna_sort_list.h"
#include "ui/main/ui_texts.h"

namespace
{
// "%d" of a 32-bit field, as the list shows it.
QString Decimal(uint32_t a_uValue)
{
    return QString::number(static_cast<int32_t>(a_uValue));
}
} // namespace

void CZUNA_UMDDlg::OnBnClickedOpenIso()
{
    if (RefuseWhenBusy())
        return;
    CZUNAFileDialog_Open& picker = KeptPicker(m_pickers.m_pImage, UiText(kUiTextIsoFilter));
    picker.SetFilter(UiText(kUiTextIsoFilter));
    if (picker.DoModal(this) != kZunaIdOk)
        return;
    OpenIso(picker.GetPathName(), true);
}

bool CZUNA_UMDDlg::OpenIso(const QString& a_strPath, bool a_bWrite)
{
    if (RefuseWhenBusy())
        return false;
    CloseIso();
    const std::u16string strPath = a_strPath.toStdU16String();
    if (!m_iso.OpenImage(strPath.c_str(), a_bWrite ? 1 : 0, kIsoKindUmd))
    {
        ShowLastError(BoxKind::Error);
        return false;
    }
    m_strCurDir.clear();
    m_strImagePath = strPath;
    RememberImage(a_strPath, true);
    if (IsImageWritable())
        SetWriteState();
    else
        SetReadOnlyState();
    if (!RefuseWhenBusy())
    {
        UpdateStats();
        RefreshList(true);
    }
    return true;
}

void CZUNA_UMDDlg::CloseIso()
{
    SetNoImageState();
    m_iso.CloseImage();
    m_strImagePath.clear();
    m_strCurDir.clear();
    m_strPath.clear();
    ListDirectory();
    // Empty but enabled; inside a task EndTask enables it.
    if (!m_bBusy)
        RunOnUi([&] { m_listFiles->setEnabled(true); });
}

void CZUNA_UMDDlg::ListDirectory()
{
    RunOnUi([&] { m_listFiles->ClearItems(); });
    m_strInfo.clear();
    m_strStatus = FormatStatus();

    std::vector<ListedEntry> entries;
    if (ReadDirectory(m_strCurDir, entries))
    {
        int nFolders = 0;
        int nFiles = 0;
        RunOnUi([&] { ShowDirectory(entries, nFolders, nFiles); });

        m_nListedFolders = nFolders;
        m_nListedFiles = nFiles;
        m_strInfo = FormatInfo();
        m_strPath = ZunaUtf8ToU16(m_strCurDir);
    }
    PostUpdateTexts();
}

std::u16string CZUNA_UMDDlg::FormatInfo() const
{
    IsoSpaceStats space;
    m_iso.GetSpaceStats(space);
    return ZunaFormat(GetMessageText(m_uiText, kUiTextInfo),
                      {m_nListedFolders, m_nListedFiles, static_cast<int32_t>(space.m_uTotalBlocks),
                       static_cast<int32_t>(m_nFreeLbaTotal),
                       static_cast<int32_t>(m_nFreeBlockCount),
                       static_cast<int32_t>(m_nMaxFreeBlock)});
}

bool CZUNA_UMDDlg::ReadDirectory(const std::string& a_strDir, std::vector<ListedEntry>& a_entries)
{
    if (!IsImageOpen())
        return false;
    IsoFindHandle* pFind = m_iso.FindFirstEntry(a_strDir.c_str());
    if (pFind == nullptr)
        return false;
    // The whole directory is read before the first row goes in.
    IsoEntryInfo info{};
    while (m_iso.FindNextEntry(pFind, info))
        a_entries.push_back({info.m_bDir != 0,
                             QString::fromStdU16String(ZunaUtf8ToU16(info.m_szName)), info.m_uLba,
                             info.m_uDataLen});
    m_iso.CloseFind(pFind);
    return true;
}

void CZUNA_UMDDlg::ShowDirectory(const std::vector<ListedEntry>& a_entries, int& a_nFolders,
                                 int& a_nFiles)
{
    m_listFiles->setUpdatesEnabled(false);
    const QIcon iconFolder = ZunaFolderIcon();
    const QIcon iconFile = ZunaFileIcon();
    for (const ListedEntry& entry : a_entries)
    {
        if (!entry.bDir)
            continue;
        QTreeWidgetItem* pItem = m_listFiles->AddRow({entry.strName}, 0);
        pItem->setIcon(0, iconFolder);
        ++a_nFolders;
    }
    for (const ListedEntry& entry : a_entries)
    {
        if (entry.bDir)
            continue;
        QTreeWidgetItem* pItem =
            m_listFiles->AddRow({entry.strName, Decimal(entry.uLba), FormatSize(entry.uSize)}, 1);
        // The size sorts by its value, whatever the grouping.
        pItem->setData(2, CListCtrl_SortItems::kSortKeyRole, static_cast<qulonglong>(entry.uSize));
        pItem->setIcon(0, iconFile);
        ++a_nFiles;
    }
    m_listFiles->setUpdatesEnabled(true);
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

void CZUNA_UMDDlg::RefreshList(bool a_bAsync)
{
    if (!a_bAsync)
    {
        ListDirectory();
        return;
    }
    if (RefuseWhenBusy())
        return;
    StartTask(new TaskRecord, &CZUNA_UMDDlg::ListThread);
}

void CZUNA_UMDDlg::UpdateStats()
{
    if (!IsImageOpen())
        return;
    IsoSpaceStats space;
    if (!m_iso.GetSpaceStats(space))
        return;
    m_nMaxFreeBlock = space.m_uLargestFree;
    m_nFreeLbaTotal = space.m_uFreeBlocks;
    m_nFreeBlockCount = space.m_uFreeRuns;
}

void CZUNA_UMDDlg::StatsAndRefresh(bool a_bAsync)
{
    if (a_bAsync && RefuseWhenBusy())
        return;
    UpdateStats();
    RefreshList(a_bAsync);
}

void CZUNA_UMDDlg::OnItemActivateFileList(QTreeWidgetItem* a_pItem)
{
    if (RefuseWhenBusy())
        return;
    if (a_pItem == nullptr || CListCtrl_Sortable::GetItemData(a_pItem) != 0)
        return; // files do nothing
    const std::string strName = ZunaU16ToUtf8(a_pItem->text(0).toStdU16String());
    if (m_strCurDir.empty() || m_strCurDir.back() != '/')
        m_strCurDir += '/';
    m_strCurDir += strName;
    RefreshList(true);
}

void CZUNA_UMDDlg::OnBnClickedUp()
{
    if (RefuseWhenBusy())
        return;
    // "/" never occurs inside a multi-byte character of UTF-8.
    const size_t nSlash = m_strCurDir.rfind('/');
    if (nSlash != std::string::npos)
        m_strCurDir.erase(nSlash);
    RefreshList(true);
}
