// What the language tests share: a dialog seam that records message boxes, a main window
// whose listing task can be held at a gate, language folders written by the test, and
// readers of the window's captions.
#pragma once

#include "localisation/sel_lang.h"
#include "ui/common/dialog_seam.h"
#include "ui/main/zuna_umd_dlg.h"

#include "gated_dlg.h"
#include "script_seam.h"

#include "test_files.h"

#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// The window tests' seam: records message boxes, cancels pickers and number boxes.
using CRecordingSeam = CScriptSeam;

using CHeldListDlg = CGatedDlg;

// Locale identifiers of the languages the tests use.
uint32_t LcidEnUs();
uint32_t LcidZhCn();
uint32_t LcidDeDe();

extern const std::string kBomUtf8;
// The shipped English translation.
std::string ShippedEnglish();

class LanguageWindowTest : public ::testing::Test
{
protected:
    LanguageWindowTest() : m_seamScope(m_seam) {}
    void TearDown() override;

    // Writes lang/<name> of the test folder.
    void WriteLang(const std::string& a_strName, const std::string& a_bytes);
    // Makes the window's languages those of the test folder and applies the user's one.
    void UseTestLanguages();
    // Processes events until no task runs.
    bool WaitIdle(int a_nMs = 10000) { return WaitWindowIdle(m_dlg, a_nMs); }
    // A small UMD image with a folder and two files.
    std::string MakeImage();

    // Captions of buttons 1001, 1012, 1013, 1010, 1006 and 1002, in this order.
    std::vector<std::string> ButtonTexts() const;
    std::vector<std::string> ColumnHeadings() const;
    std::string InfoText() const;

    // Clicks the Language button; a_fn runs on the language dialog while it is shown. The
    // dialog is cancelled afterwards unless a_fn closed it.
    void ChooseLanguage(const std::function<void(CSelLang&)>& a_fn);

    zuna_test::TempDir m_dir;
    CRecordingSeam m_seam;
    CDialogSeamScope m_seamScope;
    CTestSettingsPlace m_settingsPlace{m_dir.Path()};
    CHeldListDlg m_dlg;
};

// Texts of the dialog's rows: the three columns joined with "|".
std::vector<std::string> LanguageRows(const CSelLang& a_dlg);
// Index of the selected rows.
std::vector<int> SelectedRows(const CSelLang& a_dlg);
// Columns of the dialog's list too narrow for one of their texts: "column:text" each.
std::vector<std::string> ClippedNames(const CSelLang& a_dlg);
// Index of the row of a_lcid; -1 without one.
int RowOf(const CSelLang& a_dlg, uint32_t a_lcid);
// Makes the row current and selected, then presses OK.
void PickRow(CSelLang& a_dlg, int a_nRow);

extern const std::vector<std::string> kEnglishButtons;
extern const std::vector<std::string> kChineseButtons;
