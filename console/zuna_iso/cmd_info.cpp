#include "console/zuna_iso/cli.h"

#include "operations/iso_operations.h"

#include <string>

namespace
{
const char* SectorFormName(int32_t a_nMode)
{
    switch (a_nMode)
    {
    case 1:
        return "raw mode 1 (2352-byte sectors)";
    case 2:
        return "raw mode 2 form 1 (2352-byte sectors)";
    default:
        return "2048-byte sectors";
    }
}

int PrintInfo(CIsoOperations& a_ops, const CliArgs& a_args)
{
    IsoImageInfo image;
    a_ops.GetImageInfo(image);
    IsoSpaceStats space;
    a_ops.GetSpaceStats(space);
    const bool bUmd = image.m_nKind == kIsoKindUmd;
    const std::string strKind = bUmd ? "UMD" : "generic CD";
    if (a_args.Flag("--json"))
    {
        PrintOut("{\"sector_form\": " +
                 JsonString(image.m_nMode == 0   ? "2048"
                            : image.m_nMode == 1 ? "raw mode 1"
                                                 : "raw mode 2 form 1") +
                 ", \"sector_size\": " + std::to_string(image.m_nSectorSize) +
                 ", \"volume_id\": " + JsonString(image.m_strVolumeId) +
                 ", \"kind\": " + JsonString(bUmd ? "umd" : "generic") +
                 ", \"writable\": " + (image.m_bWritable ? "true" : "false") +
                 ", \"total_blocks\": " + std::to_string(space.m_uTotalBlocks) +
                 ", \"free_blocks\": " + std::to_string(space.m_uFreeBlocks) +
                 ", \"free_runs\": " + std::to_string(space.m_uFreeRuns) +
                 ", \"largest_free_run\": " + std::to_string(space.m_uLargestFree) + "}\n");
        return kCliExitOk;
    }
    PrintOut(FormatColumns({{"Sector form:", SectorFormName(image.m_nMode)},
                            {"Volume identifier:", DisplayText(image.m_strVolumeId)},
                            {"Opens as:", strKind + " image"},
                            {"Total blocks:", std::to_string(space.m_uTotalBlocks)},
                            {"Free blocks:", std::to_string(space.m_uFreeBlocks)},
                            {"Free runs:", std::to_string(space.m_uFreeRuns)},
                            {"Largest free run:", std::to_string(space.m_uLargestFree)}},
                           {false, false}));
    return kCliExitOk;
}
} // namespace

int CmdInfo(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Read,
                      [&](CIsoOperations& a_ops) { return PrintInfo(a_ops, a_args); });
}
