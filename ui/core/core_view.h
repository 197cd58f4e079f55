// What the window core needs from a view (a Qt window, a Win32 dialog, a test): a way onto the
// user-interface thread, the boxes and the questions the user answers. The core calls every
// member on the user-interface thread, except PostToUi, which any thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The three kinds of message box of the window.
enum class CoreBoxKind
{
    Error, // caption "错误", error icon, brought to the foreground
    Hint,  // caption "提示", information icon
    Plain  // no icon; the caption given, or the application's title
};

// One message for the user. Texts use "\r\n" line ends, as the text tables do.
struct CoreMessage
{
    CoreBoxKind m_kind = CoreBoxKind::Plain;
    std::u16string m_strCaption; // empty: the kind's own caption
    std::u16string m_strText;
    std::u16string m_strDetails; // where the failure happened, behind a details part; may be empty
};

// Buttons of a question, combined with |.
enum : uint32_t
{
    kCoreAnswerYes = 1,
    kCoreAnswerYesToAll = 2,
    kCoreAnswerNo = 4,
    kCoreAnswerCancel = 8,
    kCoreAnswerOk = 16
};

// A question with buttons; kCoreAnswerCancel is also the answer of a closed box.
struct CoreQuestion
{
    std::u16string m_strCaption; // empty: the application's title
    std::u16string m_strText;
    uint32_t m_uButtons = kCoreAnswerYes | kCoreAnswerNo;
    bool m_bOfferDontAsk = false; // a "don't ask again" check box under the text
    std::u16string m_strDontAsk;  // its label
};

struct CoreAnswer
{
    uint32_t m_uButton = kCoreAnswerCancel;
    bool m_bDontAskAgain = false;
};

// The number box (offset, expansion): a value from 0 to m_uMax, typed in decimal or
// hexadecimal; a value out of range is refused with the range stated, never clamped.
struct CoreNumberQuestion
{
    std::u16string m_strTitle;
    std::u16string m_strPrompt;
    std::u16string m_strDecimalLabel;
    std::u16string m_strHexLabel;
    std::u16string m_strOk;
    std::u16string m_strCancel;
    std::u16string m_strOutOfRange; // what a box says when it refuses a value
    uint32_t m_uValue = 0;
    uint32_t m_uMax = 0;
};

// A number typed in a number box: decimal, or hexadecimal (with or without "0x") when a_bHex,
// blanks around it allowed; nothing when it is no number or exceeds a_uMax (refused, never
// clamped).
std::optional<uint32_t> ParseBoxNumber(const std::u16string& a_strText, bool a_bHex,
                                       uint32_t a_uMax);

// The pickers of the window. Each is kept by the view for the whole run, so that it remembers
// the folder its own command took last.
enum class CorePicker
{
    Image,        // open an image
    AddFile,      // a file to add
    ReplaceFile,  // the file that replaces the selected one
    OffsetFile,   // the file written at an offset
    Patch,        // a patch to apply
    BaseImage,    // the base image of a new patch
    NewPatch,     // the patch to create (a save picker)
    ExportFolder, // where exported files go (a folder picker)
    AddFolder     // a folder to add (a folder picker)
};

// What a picker shows: its title and filter ("description|pattern|...||"), both from the
// text table in the current language, and for a save picker the default extension.
struct CorePickerRequest
{
    CorePicker m_picker = CorePicker::Image;
    std::u16string m_strTitle;
    std::u16string m_strFilter;  // empty for folder pickers
    std::u16string m_strDefExt;  // save pickers
    std::u16string m_strStartIn; // folder pickers: the folder to start in; may be empty
};

// The questions the core asks while it makes a job. The view answers them modally.
class IWindowQuery
{
public:
    virtual ~IWindowQuery() = default;
    virtual CoreAnswer Ask(const CoreQuestion& a_question) = 0;
    // The value entered, or nothing when the user cancelled.
    virtual std::optional<uint32_t> AskNumber(const CoreNumberQuestion& a_question) = 0;
    // A text (a new name), or nothing when the user cancelled.
    virtual std::optional<std::u16string> AskText(const std::u16string& a_strTitle,
                                                  const std::u16string& a_strPrompt,
                                                  const std::u16string& a_strValue) = 0;
    // The path chosen (a file, or a folder for the folder pickers), or nothing.
    virtual std::optional<std::u16string> Pick(const CorePickerRequest& a_request) = 0;
};

// How the core reaches its view.
class IWindowView
{
public:
    virtual ~IWindowView() = default;
    // Any thread: runs a_fn on the user-interface thread later (a posted message). The core
    // keeps calls for a core that is gone from running.
    virtual void PostToUi(std::function<void()> a_fn) = 0;
    virtual void ShowMessage(const CoreMessage& a_message) = 0;
    // The image state, the busy flag or the enabled commands changed: buttons and title anew.
    virtual void OnStateChanged() = 0;
    // The listing, the path or the figures changed: the list and the texts anew.
    virtual void OnListChanged() = 0;
    // Only the information box's text changed (the image's figures came in).
    virtual void OnInfoChanged() { OnListChanged(); }
    // A close that waited for a job may go on: the view closes as its close button would
    // (QueryClose now allows it).
    virtual void CloseWindow() = 0;
};
