// The image engine's message table (entry 0 is never raised).
#pragma once

#include <cstdint>

constexpr uint32_t kEngineMessageCount = 51;

const char16_t* const* EngineMessageTable();

// Messages of the rollback journal and of writing the image back, numbered on after the
// table. No language file replaces them.
enum : uint32_t
{
    kEngMsgJournalCreate = 51,     // %ls journal, %ls system text
    kEngMsgJournalWrite = 52,      // %ls journal, %ls system text
    kEngMsgJournalForeign = 53,    // %ls journal
    kEngMsgJournalDamaged = 54,    // %ls journal
    kEngMsgJournalRollback = 55,   // %ls journal, %ls system text
    kEngMsgImageWriteBack = 56,    // %ls system text
    kEngMsgJournalNeedsWrite = 57, // %ls journal, %ls system text
    kEngMsgJournalOff = 58,
};
constexpr uint32_t kEngineJournalMessageEnd = 59;

// The text of one of those messages; null for any other number.
const char16_t* EngineJournalMessage(uint32_t a_nMessage);
