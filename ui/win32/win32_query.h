// The window core's questions answered with Win32 boxes: questions as task dialogs (with a
// "don't ask again" check box where offered), the number box, the text box, and the system's
// file and folder pickers (IFileOpenDialog, IFileSaveDialog). A test puts its own answers in
// place of the pickers and questions through the seams.
#pragma once

#include "ui/core/core_view.h"

#include <functional>
#include <windows.h>

class CWin32Query : public IWindowQuery
{
public:
    CoreAnswer Ask(const CoreQuestion& a_question) override;
    std::optional<uint32_t> AskNumber(const CoreNumberQuestion& a_question) override;
    std::optional<std::u16string> AskText(const std::u16string& a_strTitle,
                                          const std::u16string& a_strPrompt,
                                          const std::u16string& a_strValue) override;
    std::optional<std::u16string> Pick(const CorePickerRequest& a_request) override;

    HWND m_hOwner = nullptr;        // the boxes' owner: the main window
    std::u16string m_strAppTitle;   // caption of questions that give none
    std::u16string m_strYesToAll;   // the label of "Yes to all"
    // Seams: when set, they answer instead of the boxes.
    std::function<std::optional<std::u16string>(const CorePickerRequest&)> m_pickSeam;
    std::function<CoreAnswer(const CoreQuestion&)> m_askSeam;
    std::function<std::optional<uint32_t>(const CoreNumberQuestion&)> m_numberSeam;
    std::function<std::optional<std::u16string>(const std::u16string&)> m_textSeam;
};

// The filter of a picker, "description|pattern|description|pattern||", as pairs.
std::vector<std::pair<std::u16string, std::u16string>> SplitPickerFilter(
    const std::u16string& a_strFilter);
