// zuna-iso recover: what the rollback journal beside an image holds, and, on request, its
// rollback or its removal.
#include "console/zuna_iso/cli.h"
#include "console/zuna_iso/cli_language.h"

#include "operations/iso_operations.h"
#include "storage/zuna_text.h"

namespace
{
std::string Runs(const std::vector<std::pair<int64_t, int64_t>>& a_runs)
{
    std::string str;
    size_t nShown = 0;
    for (const auto& run : a_runs)
    {
        if (nShown++ == 8)
        {
            str += ", ... (" + std::to_string(a_runs.size()) + " runs in all)";
            break;
        }
        if (!str.empty())
            str += ", ";
        str += std::to_string(run.first);
        if (run.second > 1)
            str += "-" + std::to_string(run.first + run.second - 1);
    }
    return str;
}

std::string Describe(const IsoJournalReport& a_report, const std::string& a_strImage)
{
    std::string str = "journal: " + a_report.m_strJournal + "\n";
    str += "owner: " + DisplayText(a_report.m_strOwner);
    if (a_report.m_bTrusted)
        str += " (an open applies it by itself)\n";
    else
        str += "; not trusted: " + ZunaU16ToUtf8(a_report.m_strUntrusted) + "\n";
    switch (a_report.m_state)
    {
    case IsoJournalState::None:
        break;
    case IsoJournalState::CutShort:
        str += "state: the change stopped while its journal was being made; nothing of " +
               a_strImage + " was written, nothing is undone\n";
        return str;
    case IsoJournalState::Damaged:
        str += "state: damaged; it cannot be rolled back, and " + a_strImage +
               " may be left half changed\n";
        return str;
    case IsoJournalState::Committed:
        str += "state: the change finished; the journal is only left over\n";
        return str;
    case IsoJournalState::Foreign:
        str += "state: it does not belong to " + a_strImage +
               " (another image, or the image was "
               "cut below its old size)\n";
        break;
    case IsoJournalState::Unfinished:
        str += "state: an unfinished change\n";
        break;
    }
    str += "format version: " + std::to_string(a_report.m_uVersion) + ", " +
           std::to_string(a_report.m_nSectorSize) + "-byte sectors\n";
    str += "size of the image: " + std::to_string(a_report.m_nOldSize) +
           " bytes before the change, " + std::to_string(a_report.m_nImageSize) + " now\n";
    str += "old blocks held: " + std::to_string(a_report.m_nBlocks);
    if (!a_report.m_runs.empty())
        str += " (" + Runs(a_report.m_runs) + ")";
    str += "\n";
    return str;
}

// What discarding loses, in one sentence.
std::string Loss(const IsoJournalReport& a_report, const std::string& a_strImage)
{
    if (a_report.m_state != IsoJournalState::Unfinished &&
        a_report.m_state != IsoJournalState::Foreign)
        return "nothing is lost: the journal holds nothing to undo";
    std::string str =
        "the unfinished change can no longer be undone: " + std::to_string(a_report.m_nBlocks) +
        " blocks keep what it wrote over them";
    if (a_report.m_nImageSize != a_report.m_nOldSize)
        str += ", and " + a_strImage + " stays " + std::to_string(a_report.m_nImageSize) +
               " bytes instead of " + std::to_string(a_report.m_nOldSize);
    return str + "; the image may be left half changed";
}
} // namespace

int CmdRecover(const CliArgs& a_args)
{
    const std::string& strImage = a_args.m_positionals[0];
    const bool bRollBack = a_args.Flag("--rollback");
    const bool bDiscard = a_args.Flag("--discard");
    if (bRollBack && bDiscard)
    {
        PrintErr("zuna-iso: recover takes --rollback or --discard, not both\n");
        return kCliExitUsage;
    }
    CIsoOperations ops;
    ApplyCliLanguage(ops);
    const std::u16string strPath = ZunaUtf8ToU16(strImage);
    IsoJournalReport report;
    if (!ops.InspectJournal(strPath.c_str(), report))
    {
        PrintOpsError(ops, "cannot read the journal of " + strImage);
        return kCliExitFailed;
    }
    if (report.m_state == IsoJournalState::None)
    {
        PrintOut(strImage + " has no rollback journal; there is nothing to recover\n");
        return kCliExitOk;
    }
    PrintOut(Describe(report, strImage));
    if (bDiscard)
    {
        PrintOut("discarding the journal: " + Loss(report, strImage) + "\n");
        if (!ops.DiscardJournal(strPath.c_str()))
        {
            PrintOpsError(ops, "cannot delete the journal");
            return kCliExitFailed;
        }
        PrintOut("the journal is deleted\n");
        return kCliExitOk;
    }
    if (bRollBack)
    {
        if (!ops.RollBackJournal(strPath.c_str()))
        {
            PrintOpsError(ops, "cannot roll back " + strImage);
            return kCliExitFailed;
        }
        PrintOut(report.m_state == IsoJournalState::Unfinished
                     ? strImage + " is back as it was before the change; the journal is deleted\n"
                     : "nothing was undone; the journal is deleted\n");
        return kCliExitOk;
    }
    if (report.m_state == IsoJournalState::Unfinished)
        PrintOut("to undo the change:           zuna-iso recover " + strImage + " --rollback\n");
    PrintOut("to keep the image as it is:   zuna-iso recover " + strImage + " --discard (" +
             Loss(report, strImage) + ")\n");
    return kCliExitOk;
}
