// The window's states and which commands each allows. Three image states (no image, read-only
// image, writable image) and the busy flag of a running job on top of them. One rule for every
// view: a button, a menu row or a key is enabled exactly when CommandEnabled says so.
#pragma once

#include <cstdint>

enum class CoreImageState
{
    None,
    ReadOnly,
    Writable
};

enum class CoreCommand
{
    OpenImage,
    RecentImages,
    ApplyPatch,
    CreatePatch,
    Expand,
    About,
    Language,
    Up,
    Back, // the folder shown before this one
    Refresh,
    Filter,
    Export,
    AddFolder,
    AddFile,
    Replace,
    ImportAtOffset,
    NewFolder,
    Delete,
    Rename,
    Drop,
    CancelJob,
    ChangeTitle, // the game's title in PSP_GAME/PARAM.SFO
    Compact,     // cut the image after its last used block, moving files down if asked
};

// What is selected in the list when a command is asked about.
struct CoreSelection
{
    int m_nRows = 0;            // selected rows
    bool m_bSingleFile = false; // exactly one row, and it is a file
    bool SingleRow() const { return m_nRows == 1; }
};

struct CoreWindowState
{
    CoreImageState m_image = CoreImageState::None;
    bool m_bBusy = false;
    bool m_bCancellable = false; // the running job counts its blocks and can stop
    bool m_bHasRecent = false;   // the recent images' list holds anything
    bool m_bCanGoBack = false;   // a folder was shown before the current one
    bool m_bHasGameTitle = false; // the image's PARAM.SFO is sound and has a title
};

// Whether the command can be chosen in the image state. A running job changes only the list
// (ListEnabled) and Cancel: the other commands stay enabled and refuse with the busy message.
bool CommandEnabled(const CoreWindowState& a_state, CoreCommand a_command,
                    const CoreSelection& a_selection = {});
// Whether the command writes into the image (a read-only image offers none of them).
bool CommandWrites(CoreCommand a_command);
// The file list takes clicks, keys and drops: an image is open and no job runs.
bool ListEnabled(const CoreWindowState& a_state);
// Text entry of the title's mode suffix: "[写模式]", "[只读模式]", or 0 without an image.
uint32_t TitleSuffixEntry(CoreImageState a_image);
