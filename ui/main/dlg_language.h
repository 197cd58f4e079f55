// Languages of the main window: the language files found beside the program at start, making
// one of them current, and the Language button (OnLanguage).
#pragma once

#include <cstdint>
#include <string>

// The locale identifier that stands for the built-in texts (Chinese) in ApplyLanguage.
inline constexpr uint32_t kBuiltInLanguage = 0;

class CZUNA_UMDDlg;

// Makes the loaded language of a_lcid current, or with kBuiltInLanguage the built-in texts: its
// engine, image operations and window texts replace the built-in ones (slots it leaves empty keep
// them). A locale without a loaded language changes nothing. Either way the six buttons are
// re-labelled from the window's text table and the list headings are stored for columns made later.
// While a task runs, the open image's engine object receives the new texts when the task has ended.
void ApplyLanguage(uint32_t a_lcid, CZUNA_UMDDlg& a_dlg);

// Drops the window's languages (back to the built-in texts, no current language) and loads
// those of a_strProgramFolder's language folder (LanguageFolders). Refused (false) while a task
// runs; otherwise false when no language folder could be searched.
bool ScanLanguages(CZUNA_UMDDlg& a_dlg, const std::u16string& a_strProgramFolder);
// The same for the folder of the running program; false when that folder is unknown.
bool ScanLanguages(CZUNA_UMDDlg& a_dlg);
