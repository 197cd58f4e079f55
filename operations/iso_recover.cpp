// The rollback journal beside a closed image, on the user's request.
#include "operations/iso_operations.h"

#include "Common/iso/engine_messages.h"
#include "Common/iso/zuna_journal.h"
#include "storage/zuna_file.h"
#include "storage/zuna_msgtable.h"
#include "storage/zuna_sync.h"
#include "storage/zuna_text.h"

namespace
{
// Turns the result of a look-only Recover into the state the report shows. InspectJournal deals
// with Failed before it calls this, so the default branch is for results where a journal was read
// and a_found has to tell the cases apart.
IsoJournalState StateOf(JournalRecovery a_result, const JournalReport& a_found)
{
    switch (a_result)
    {
    case JournalRecovery::None:
        return IsoJournalState::None;
    case JournalRecovery::Foreign:
        return IsoJournalState::Foreign;
    case JournalRecovery::Damaged:
        return IsoJournalState::Damaged;
    default:
        break;
    }
    // Tested before the commit flag: a journal whose header is cut reports CutShort whatever
    // m_bCommitted holds.
    if (a_found.m_bCutHeader)
        return IsoJournalState::CutShort;
    return a_found.m_bCommitted ? IsoJournalState::Committed : IsoJournalState::Unfinished;
}
} // namespace

// Looks in three places in turn: the override table, the journal's own messages, then the engine's
// table. An id at or past the override count, or one whose slot is null, falls through: with a
// count of 10, message 10 is never read from the override.
const char16_t* CIsoOperations::GetEngineText(uint32_t a_nMessage) const
{
    if (a_nMessage < m_nEngineMsgOverrideCount && m_pEngineMsgOverride != nullptr &&
        m_pEngineMsgOverride[a_nMessage] != nullptr)
        return m_pEngineMsgOverride[a_nMessage];
    if (const char16_t* pszJournal = EngineJournalMessage(a_nMessage))
        return pszJournal;
    return ::GetMessageText(EngineMessageTable(), kEngineMessageCount, nullptr, 0, a_nMessage);
}

int32_t CIsoOperations::InspectJournal(const char16_t* a_pszImage, IsoJournalReport& a_report)
{
    // Cleared first, so a report object used for a second image keeps nothing of the first. The
    // journal's path is filled in before the image is opened and so is there even when this
    // returns 0.
    a_report = IsoJournalReport();
    const std::string strImage = ZunaU16ToUtf8(a_pszImage != nullptr ? a_pszImage : u"");
    a_report.m_strJournal = CZUNA_Journal::PathFor(strImage);
    CZUNA_File image;
    if (!image.OpenFile(ZunaUtf8ToU16(strImage), OpenMode::Read))
    {
        m_strError.Assign(image.GetLastErrorText());
        return 0;
    }
    JournalRecoverOptions options;
    // Recover only describes the journal here, which is why opening the image for reading is
    // enough.
    options.m_bLookOnly = true;
    JournalReport found;
    int nErrno = 0;
    const JournalRecovery result = CZUNA_Journal::Recover(image, strImage, nErrno, options, &found);
    if (result == JournalRecovery::Failed)
    {
        m_strError.Assign(
            ZunaFormat(GetEngineText(kEngMsgJournalRollback),
                       {ZunaUtf8ToU16(a_report.m_strJournal), ZunaErrnoText(nErrno)}));
        return 0;
    }
    a_report.m_state = StateOf(result, found);
    // No journal is a success: the other fields keep their defaults, m_bTrusted among them as
    // true.
    if (a_report.m_state == IsoJournalState::None)
        return 1;
    // What the open's own check says (it also looks at what holds the name).
    std::string strOwner;
    const ZunaTrust trust = CZUNA_Journal::CheckTrust(image, strImage, strOwner);
    // Both verdicts must be Trusted, the one CheckTrust gives and the one Recover left in found.
    // When both object, the message is for the CheckTrust one.
    a_report.m_bTrusted = trust == ZunaTrust::Trusted && found.m_trust == ZunaTrust::Trusted;
    if (!a_report.m_bTrusted)
        a_report.m_strUntrusted =
            GetEngineText(JournalTrustMessage(trust != ZunaTrust::Trusted ? trust : found.m_trust));
    a_report.m_strOwner = !found.m_strOwner.empty() ? found.m_strOwner : strOwner;
    a_report.m_uVersion = found.m_uVersion;
    a_report.m_nSectorSize = found.m_nSectorSize;
    a_report.m_nOldSize = found.m_nOldSize;
    a_report.m_nImageSize = found.m_nImageSize;
    a_report.m_nBlocks = found.m_nBlocks;
    a_report.m_runs = found.m_runs;
    return 1;
}

// Returns 1 when there was no journal too, since nothing then needs undoing. On 0, m_strError
// holds the reason.
int32_t CIsoOperations::RollBackJournal(const char16_t* a_pszImage)
{
    const std::string strImage = ZunaU16ToUtf8(a_pszImage != nullptr ? a_pszImage : u"");
    const std::u16string strJournal = ZunaUtf8ToU16(CZUNA_Journal::PathFor(strImage));
    CZUNA_File image;
    if (!image.OpenFile(ZunaUtf8ToU16(strImage), OpenMode::ReadWrite))
    {
        m_strError.Assign(ZunaFormat(GetEngineText(kEngMsgJournalNeedsWrite),
                                     {strJournal, image.GetLastErrorText()}));
        return 0;
    }
    JournalRecoverOptions options;
    // The user's request stands in for the trust check, so a journal that an open leaves alone for
    // its owner can still be applied.
    options.m_bIgnoreTrust = true;
    int nErrno = 0;
    switch (CZUNA_Journal::Recover(image, strImage, nErrno, options))
    {
    case JournalRecovery::None:
    case JournalRecovery::RolledBack:
    case JournalRecovery::Found:
    case JournalRecovery::Untrusted:
        break;
    case JournalRecovery::Foreign:
        m_strError.Assign(ZunaFormat(GetEngineText(kEngMsgJournalForeign), {strJournal}));
        return 0;
    case JournalRecovery::Damaged:
        m_strError.Assign(ZunaFormat(GetEngineText(kEngMsgJournalDamaged), {strJournal}));
        return 0;
    case JournalRecovery::Failed:
        m_strError.Assign(
            ZunaFormat(GetEngineText(kEngMsgJournalRollback), {strJournal, ZunaErrnoText(nErrno)}));
        return 0;
    }
    // Closing is part of the rollback: an error met here makes the call fail, where leaving the
    // close to the destructor would lose it.
    if (!image.CloseChecked())
    {
        m_strError.Assign(
            ZunaFormat(GetEngineText(kEngMsgImageWriteBack), {image.GetLastErrorText()}));
        return 0;
    }
    return 1;
}

int32_t CIsoOperations::DiscardJournal(const char16_t* a_pszImage)
{
    const std::string strImage = ZunaU16ToUtf8(a_pszImage != nullptr ? a_pszImage : u"");
    // Discard returns 0 for success and an error number otherwise, the reverse of this method's
    // own 1 and 0. The image itself is not opened.
    if (const int nError = CZUNA_Journal::Discard(strImage))
    {
        m_strError.Assign(
            ZunaFormat(u"%hs: %ls", {CZUNA_Journal::PathFor(strImage), ZunaErrnoText(nError)}));
        return 0;
    }
    return 1;
}
