// What the window tests share: a dialog seam that answers from a script and records every
// request, a main window whose listing task can be held at a gate, images made by
// genisoimage or by the test image builder, and readers of the window's controls.
#pragma once

#include "ui/common/dialog_seam.h"
#include "ui/common/zuna_sort_list.h"
#include "ui/main/zuna_umd_dlg.h"

#include "gated_dlg.h"
#include "script_seam.h"

#include "iso_builder.h"
#include "test_files.h"

#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

class WindowTest : public ::testing::Test
{
protected:
    WindowTest() : m_seamScope(m_seam) {}
    void TearDown() override;

    // Processes events until no task runs and the texts it posted are shown.
    bool WaitIdle(int a_nMs = 10000) { return WaitWindowIdle(m_dlg, a_nMs); }
    // Opens through the open button, answering the picker with the path.
    void OpenThroughButton(const std::string& a_strPath);

    // Image of the standard tree made by genisoimage -XA -N -V "PSP GAME":
    //   A.BIN (5000), PSP_GAME/, PSP_GAME/SYSDIR/EBOOT.BIN (3000), PSP_GAME/USRDIR/,
    //   PSP_GAME/USRDIR/DATA.BIN (70000), PSP_GAME/USRDIR/MOVIE/, UMD_DATA.BIN (31)
    std::string MakeGenisoImage();

    // Texts of the list: one row per entry, columns joined with "|", "D:" or "F:" first.
    std::vector<std::string> ListRows() const;
    std::string PathText() const;
    std::string InfoText() const;
    int BusyMessages() const;

    zuna_test::TempDir m_dir;
    CScriptSeam m_seam;
    CDialogSeamScope m_seamScope;
    CTestSettingsPlace m_settingsPlace{m_dir.Path()};
    CGatedDlg m_dlg;
};

std::string Utf8(const QString& a_str);
