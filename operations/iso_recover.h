// The rollback journal beside an image, on the user's request: what it holds, rolling it back,
// discarding it. An open rolls back a journal it can trust by itself; these are for the ones
// it leaves alone (another owner, a link, damage, another image) and for a user who wants to
// see before deciding.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class IsoJournalState
{
    None,       // no journal beside the image
    Unfinished, // the change was interrupted: rolling back undoes it
    Committed,  // the change finished; only the journal's removal did not happen
    CutShort,   // the change stopped while the journal was being made: nothing to undo
    Foreign,    // the journal does not belong to this image (or the image was cut)
    Damaged,    // the journal does not check out
};

struct IsoJournalReport
{
    IsoJournalState m_state = IsoJournalState::None;
    std::string m_strJournal;      // its path
    bool m_bTrusted = true;        // an open would apply it by itself
    std::u16string m_strUntrusted; // why not, as a message of the engine's table
    std::string m_strOwner;        // its owner as the system names it
    uint32_t m_uVersion = 0;       // its format version (0 when its header is unread)
    int32_t m_nSectorSize = 0;     // bytes per sector of the image it was written for
    int64_t m_nOldSize = 0;        // the image's size before the change
    int64_t m_nImageSize = 0;      // the image's size now
    int64_t m_nBlocks = 0;         // old blocks it holds
    std::vector<std::pair<int64_t, int64_t>> m_runs; // those blocks: [first, first + count)
};

// The operations are members of CIsoOperations (iso_operations.h): InspectJournal,
// RollBackJournal, DiscardJournal.
