// The context menu's file commands: export files, add folder, add file, new folder, replace
// file and import a file at an offset. Each hands the selected rows to the window core, which asks
// what it needs (pickers, questions) and runs the image work as a job in the current folder.
#include "ui/main/zuna_umd_dlg.h"

void OnExportFiles(CZUNA_UMDDlg& a_dlg)
{
    if (a_dlg.RefuseWhenBusy())
        return;
    a_dlg.m_core.CmdExport(a_dlg.SelectedNames());
}

void OnAddFolder(CZUNA_UMDDlg& a_dlg)
{
    a_dlg.m_core.CmdAddFolder();
}

void OnAddFile(CZUNA_UMDDlg& a_dlg)
{
    a_dlg.m_core.CmdAddFile();
}

void OnNewFolder(CZUNA_UMDDlg& a_dlg)
{
    a_dlg.m_core.CmdNewFolder();
}

void OnReplaceFile(CZUNA_UMDDlg& a_dlg)
{
    if (a_dlg.RefuseWhenBusy())
        return;
    // The first selected file row in list order: a folder is never replaced by a file.
    const std::vector<std::string> names = a_dlg.SelectedNames(true);
    if (!names.empty())
        a_dlg.m_core.CmdReplace(names.front());
    else
        a_dlg.m_core.CmdReplace({});
}

void OnImportAtOffset(CZUNA_UMDDlg& a_dlg)
{
    if (a_dlg.RefuseWhenBusy())
        return;
    const std::vector<std::string> names = a_dlg.SelectedNames(true);
    if (!names.empty())
        a_dlg.m_core.CmdImportAtOffset(names.front());
}
