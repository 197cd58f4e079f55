/*
 * Decides from a snapshot of the window's state and the list's selection what the user may do,
 * without keeping any state of its own. Commands that need no image are settled first, then the
 * others by image state, with the selection or a single flag as a further condition where a
 * command needs one.
 */
#include "ui/core/window_state.h"

#include "ui/core/ui_texts.h"

bool CommandEnabled(const CoreWindowState& a_state, CoreCommand a_command,
                    const CoreSelection& a_selection)
{
    const bool bOpen = a_state.m_image != CoreImageState::None;
    const bool bWritable = a_state.m_image == CoreImageState::Writable;
    switch (a_command)
    {
    case CoreCommand::About:
    case CoreCommand::Language:
        return true;
    case CoreCommand::CancelJob:
        // The one command that depends on a running job; with m_bBusy false, a leftover
        // m_bCancellable has no effect.
        return a_state.m_bBusy && a_state.m_bCancellable;
    default:
        break;
    }
    switch (a_command)
    {
    case CoreCommand::OpenImage:
        return true;
    case CoreCommand::RecentImages:
        return a_state.m_bHasRecent;
    case CoreCommand::CreatePatch:
    case CoreCommand::Up:
    case CoreCommand::Refresh:
    case CoreCommand::Filter:
        return bOpen;
    case CoreCommand::Back:
        return bOpen && a_state.m_bCanGoBack;
    case CoreCommand::Export:
        return bOpen && a_selection.m_nRows > 0;
    case CoreCommand::ApplyPatch:
    case CoreCommand::Expand:
    case CoreCommand::Compact:
    case CoreCommand::AddFolder:
    case CoreCommand::AddFile:
    case CoreCommand::NewFolder:
    case CoreCommand::Drop:
        return bWritable;
    case CoreCommand::Replace:
    case CoreCommand::ImportAtOffset:
        // Stricter than Rename below: with one folder row selected, Rename is enabled but these
        // two are not.
        return bWritable && a_selection.m_bSingleFile;
    case CoreCommand::Delete:
        return bWritable && a_selection.m_nRows > 0;
    case CoreCommand::Rename:
        return bWritable && a_selection.SingleRow();
    case CoreCommand::ChangeTitle:
        return bWritable && a_state.m_bHasGameTitle;
    default:
        // A command added to the enum stays disabled until it is given a case in one of the two
        // switches.
        return false;
    }
}

// Lists the same commands that CommandEnabled ties to a writable image; a new writing command
// belongs in both. CreatePatch is in neither group, as it is enabled on a read-only image too.
bool CommandWrites(CoreCommand a_command)
{
    switch (a_command)
    {
    case CoreCommand::ApplyPatch:
    case CoreCommand::Expand:
    case CoreCommand::Compact:
    case CoreCommand::AddFolder:
    case CoreCommand::AddFile:
    case CoreCommand::Replace:
    case CoreCommand::ImportAtOffset:
    case CoreCommand::NewFolder:
    case CoreCommand::Delete:
    case CoreCommand::Rename:
    case CoreCommand::Drop:
    case CoreCommand::ChangeTitle:
        return true;
    default:
        return false;
    }
}

bool ListEnabled(const CoreWindowState& a_state)
{
    return a_state.m_image != CoreImageState::None && !a_state.m_bBusy;
}

uint32_t TitleSuffixEntry(CoreImageState a_image)
{
    switch (a_image)
    {
    case CoreImageState::Writable:
        return kUiTextWriteMode;
    case CoreImageState::ReadOnly:
        return kUiTextReadOnlyMode;
    default:
        // Stands for "no suffix", so a caller must test for 0 before looking up a text.
        return 0;
    }
}
