// Whole-image commands of the main window: apply a patch, create a patch, expand the image.
// The window core asks what each needs and runs it as a job with its progress and Cancel.
#include "ui/main/zuna_umd_dlg.h"

void CZUNA_UMDDlg::OnBnClickedApplyPatch()
{
    m_core.CmdApplyPatch();
}

void CZUNA_UMDDlg::OnBnClickedCreatePatch()
{
    m_core.CmdCreatePatch();
}

void CZUNA_UMDDlg::OnBnClickedExpand()
{
    m_core.CmdExpand();
}
