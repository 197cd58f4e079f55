// zuna-iso compact: cut an image after its last used block, and with --move first move files
// down into the free runs before them.
#include "console/zuna_iso/cli.h"

#include "console/zuna_iso/cli_progress.h"
#include "operations/iso_operations.h"
#include "operations/iso_progress.h"

#include <string>

namespace
{
// The product is formed in 64 bits because a_nSectors is; 1000 sectors of 2048 bytes give "2048000
// bytes (1000 sectors)".
std::string SizeText(int64_t a_nSectors, int32_t a_nSectorSize)
{
    return std::to_string(a_nSectors * a_nSectorSize) + " bytes (" + std::to_string(a_nSectors) +
           " sectors)";
}

// The report carries the size after a cut alone and the size after moving as well. nAfter takes
// the one that matches the options, and both output forms use it.
void PrintReport(const IsoCompactReport& a_report, const IsoCompactOptions& a_options, bool a_bJson)
{
    const int32_t nSize = a_report.m_nSectorSize;
    const int64_t nAfter = a_options.m_bMove ? a_report.m_nSectorsMoved : a_report.m_nSectorsCut;
    if (a_bJson)
    {
        // The separator goes in front of each move except the first, which the still empty string
        // tells apart.
        std::string strMoves;
        for (const IsoCompactMove& move : a_report.m_moves)
            strMoves += std::string(strMoves.empty() ? "" : ", ") +
                        "{\"path\": " + JsonString(move.m_strPath) +
                        ", \"old_lba\": " + std::to_string(move.m_uOldLba) +
                        ", \"new_lba\": " + std::to_string(move.m_uNewLba) +
                        ", \"blocks\": " + std::to_string(move.m_uBlocks) + "}";
        // Both possible sizes are given whatever the options, but the list of moves stays empty
        // without --move, since no file changes its place then.
        PrintOut("{\"sector_size\": " + std::to_string(nSize) +
                 ", \"bytes_before\": " + std::to_string(a_report.m_nSectorsNow * nSize) +
                 ", \"bytes_after\": " + std::to_string(nAfter * nSize) +
                 ", \"bytes_after_cut\": " + std::to_string(a_report.m_nSectorsCut * nSize) +
                 ", \"bytes_after_move\": " + std::to_string(a_report.m_nSectorsMoved * nSize) +
                 ", \"move\": " + (a_options.m_bMove ? "true" : "false") +
                 ", \"dry_run\": " + (a_options.m_bDryRun ? "true" : "false") + ", \"moves\": [" +
                 (a_options.m_bMove ? strMoves : std::string()) + "]}\n");
        return;
    }
    std::string strOut;
    if (a_options.m_bMove)
        for (const IsoCompactMove& move : a_report.m_moves)
            strOut += DisplayText(move.m_strPath) + " " + std::to_string(move.m_uOldLba) + " -> " +
                      std::to_string(move.m_uNewLba) + "\n";
    std::vector<std::vector<std::string>> rows = {
        {"Size before:", SizeText(a_report.m_nSectorsNow, nSize)},
        {a_options.m_bDryRun ? "Size it would have:" : "Size after:", SizeText(nAfter, nSize)}};
    // Without --move the report's moves are only a proposal: their number and the resulting size
    // show what the option would gain.
    if (!a_options.m_bMove)
        rows.push_back(
            {"With --move:", SizeText(a_report.m_nSectorsMoved, nSize) + ", " +
                                 std::to_string(a_report.m_moves.size()) +
                                 (a_report.m_moves.size() == 1 ? " file moves" : " files move")});
    strOut += FormatColumns(rows, {false, false});
    if (a_options.m_bDryRun)
        strOut += "Nothing was written (--dry-run).\n";
    PrintOut(strOut);
}

int Compact(CIsoOperations& a_ops, const CliArgs& a_args)
{
    IsoCompactOptions options;
    options.m_bMove = a_args.Flag("--move");
    options.m_bDryRun = a_args.Flag("--dry-run");
    IsoCompactReport report;
    // A dry run only computes the report, so it needs neither the separate plan nor a progress
    // bar.
    if (options.m_bDryRun)
    {
        if (!a_ops.CompactImage(options, report))
        {
            PrintOpsError(a_ops, "cannot compact " + a_args.m_positionals[0]);
            return kCliExitFailed;
        }
        PrintReport(report, options, a_args.Flag("--json"));
        return kCliExitOk;
    }
    // The plan first, for the progress: every block that moves is read and written once.
    IsoCompactOptions plan = options;
    plan.m_bDryRun = true;
    // Stays 0 without --move or when the plan fails, and the bar then has no percentage. A failed
    // plan is not reported here; the real call below decides the outcome. Moves of 100 and 50
    // blocks give 300.
    uint64_t uTotal = 0;
    if (options.m_bMove && a_ops.CompactImage(plan, report))
        for (const IsoCompactMove& move : report.m_moves)
            uTotal += 2ull * move.m_uBlocks;
    int32_t bOk;
    {
        // The inner block ends the bar before anything else is printed. The declaration order
        // matters: progress is destroyed first, and its thread reads counter until it is joined.
        CIsoProgress counter({&a_ops});
        CliProgress progress("compact", &counter, uTotal);
        bOk = a_ops.CompactImage(options, report);
        // Called explicitly to pass on the outcome, because the destructor would finish as done
        // even after a failure.
        progress.Finish(bOk != 0);
    }
    if (!bOk)
    {
        PrintOpsError(a_ops, "cannot compact " + a_args.m_positionals[0]);
        return kCliExitFailed;
    }
    PrintReport(report, options, a_args.Flag("--json"));
    return kCliExitOk;
}
} // namespace

int CmdCompact(const CliArgs& a_args)
{
    // A dry run asks for read access only, so it also works on an image that cannot be written,
    // and RunOnImage skips its check of the close. The image argument is read without a test here,
    // so the command's description must require it.
    return RunOnImage(a_args, a_args.m_positionals[0],
                      a_args.Flag("--dry-run") ? CliAccess::Read : CliAccess::Write,
                      [&](CIsoOperations& a_ops) { return Compact(a_ops, a_args); });
}
