/*
 * Prints what is known about an image, as one JSON object with --json or else as labelled rows.
 * PrintInfo fills three structures from CIsoOperations (game identity, image form, free space) and
 * then formats them. The two forms differ on missing game values: JSON keeps each key and writes
 * null, while the table leaves the row out. Container details appear only for a compressed image.
 */
#include "console/zuna_iso/cli.h"

#include "operations/iso_operations.h"
#include "storage/zuna_text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Any mode other than 1 and 2 is described as plain 2048-byte sectors. PrintInfo maps the modes to
// JSON text on its own, so a new mode has to be added in both places.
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

// The switch has no default, so a compiler can warn when a new container is not handled. PrintInfo
// asks for this name only when the image is compressed, so "none" does not reach the table.
const char* ContainerName(IsoContainer a_container)
{
    switch (a_container)
    {
    case IsoContainer::Cso1:
        return "CSO (raw DEFLATE blocks)";
    case IsoContainer::Cso2:
        return "CSO version 2 (DEFLATE and LZ4 blocks)";
    case IsoContainer::Zso:
        return "ZSO (LZ4 blocks)";
    case IsoContainer::None:
        break;
    }
    return "none";
}

// These short keys are values in the JSON output, so changing one changes what programs reading it
// see. The empty key for None is not printed, since PrintInfo writes null in that case.
const char* ContainerKey(IsoContainer a_container)
{
    switch (a_container)
    {
    case IsoContainer::Cso1:
        return "cso";
    case IsoContainer::Cso2:
        return "cso2";
    case IsoContainer::Zso:
        return "zso";
    case IsoContainer::None:
        break;
    }
    return "";
}

// "57.3% of the image (3449255 of 6047744 bytes)".
std::string RatioText(const IsoImageInfo& a_image)
{
    char szPercent[32];
    // The size test avoids dividing by zero when the image size is unknown or empty. 1500 file
    // bytes for an image of 4000 bytes give 37.5%; a file larger than its image gives more than
    // 100%.
    const double dRatio = a_image.m_nImageBytes > 0 ? 100.0 * static_cast<double>(a_image.m_nFileBytes) /
                                                          static_cast<double>(a_image.m_nImageBytes)
                                                    : 0.0;
    std::snprintf(szPercent, sizeof(szPercent), "%.1f%%", dRatio);
    return std::string(szPercent) + " of the image (" + std::to_string(a_image.m_nFileBytes) +
           " of " + std::to_string(a_image.m_nImageBytes) + " bytes)";
}

// The game's identity as JSON members (each null when the image lacks it).
std::string GameJson(const IsoGameInfo& a_game)
{
    // JsonString adds the quotes, so null has to bypass it. An empty text and a missing one both
    // come out as null.
    auto text = [](const std::string& a_str)
    { return a_str.empty() ? std::string("null") : JsonString(a_str); };
    // The text begins with a comma because it continues an object that already has members; it
    // cannot come first in one.
    return ", \"title\": " + text(a_game.m_strTitle) +
           ", \"disc_id\": " + text(a_game.m_strDiscId) +
           ", \"disc_version\": " + text(a_game.m_strDiscVersion) +
           ", \"system_version\": " + text(a_game.m_strSystemVersion) +
           ", \"region\": " +
           (a_game.m_bHasRegion ? std::to_string(a_game.m_uRegion) : std::string("null")) +
           ", \"category\": " + text(a_game.m_strCategory) +
           ", \"parental_level\": " +
           (a_game.m_bHasParentalLevel ? std::to_string(a_game.m_uParentalLevel)
                                       : std::string("null")) +
           ", \"sfo_problem\": " + text(ZunaU16ToUtf8(a_game.m_strSfoProblem));
}

// The game's identity as rows, each only when the image has it.
void AddGameRows(const IsoGameInfo& a_game, std::vector<std::vector<std::string>>& a_rows)
{
    // An empty value adds no row, so callers need no test of their own for text.
    auto add = [&](const char* a_pszLabel, const std::string& a_strValue)
    {
        if (!a_strValue.empty())
            a_rows.push_back({a_pszLabel, DisplayText(a_strValue)});
    };
    add("Title:", a_game.m_strTitle);
    add("Disc ID:", a_game.m_strDiscId);
    add("Disc version:", a_game.m_strDiscVersion);
    add("Required system version:", a_game.m_strSystemVersion);
    // Zero may be a real region or level, so the flag decides whether there is a row, not the
    // number.
    if (a_game.m_bHasRegion)
        add("Region:", std::to_string(a_game.m_uRegion));
    add("Category:", a_game.m_strCategory);
    if (a_game.m_bHasParentalLevel)
        add("Parental level:", std::to_string(a_game.m_uParentalLevel));
    // This row carries the text of a problem, not a value, so it shows only when there is one to
    // report.
    add("PARAM.SFO:", ZunaU16ToUtf8(a_game.m_strSfoProblem));
}

// All three structures are filled before the form is chosen, so the table and the JSON draw on the
// same data.
int PrintInfo(CIsoOperations& a_ops, const CliArgs& a_args)
{
    IsoGameInfo game;
    a_ops.ReadGameInfo(game);
    IsoImageInfo image;
    a_ops.GetImageInfo(image);
    IsoSpaceStats space;
    a_ops.GetSpaceStats(space);
    // Each kind other than UMD is shown as a generic CD.
    const bool bUmd = image.m_nKind == kIsoKindUmd;
    const std::string strKind = bUmd ? "UMD" : "generic CD";
    const bool bCompressed = image.m_container != IsoContainer::None;
    if (a_args.Flag("--json"))
    {
        // This fragment is placed right after the "container" key, so its first part is the value
        // of that key and the rest become further members of the same object: "container": "cso",
        // "container_block_size": 2048 and so on. For an uncompressed image the value is null and
        // the other three keys are absent.
        const std::string strContainer =
            bCompressed ? JsonString(ContainerKey(image.m_container)) +
                              ", \"container_block_size\": " +
                              std::to_string(image.m_uContainerBlock) +
                              ", \"image_bytes\": " + std::to_string(image.m_nImageBytes) +
                              ", \"file_bytes\": " + std::to_string(image.m_nFileBytes)
                        : std::string("null");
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
                 ", \"largest_free_run\": " + std::to_string(space.m_uLargestFree) +
                 ", \"container\": " + strContainer + GameJson(game) + "}\n");
        return kCliExitOk;
    }
    std::vector<std::vector<std::string>> rows;
    // The game rows go in first, so the title heads the table when the image has one.
    AddGameRows(game, rows);
    const std::vector<std::vector<std::string>> imageRows = {
        {"Sector form:", SectorFormName(image.m_nMode)},
        {"Volume identifier:", DisplayText(image.m_strVolumeId)},
        {"Opens as:", strKind + " image"},
        {"Total blocks:", std::to_string(space.m_uTotalBlocks)},
        {"Free blocks:", std::to_string(space.m_uFreeBlocks)},
        {"Free runs:", std::to_string(space.m_uFreeRuns)},
        {"Largest free run:", std::to_string(space.m_uLargestFree)}};
    rows.insert(rows.end(), imageRows.begin(), imageRows.end());
    if (bCompressed)
    {
        rows.push_back({"Compressed as:", ContainerName(image.m_container)});
        rows.push_back(
            {"Compressed block:", std::to_string(image.m_uContainerBlock) + " bytes of image"});
        rows.push_back({"File size:", RatioText(image)});
    }
    PrintOut(FormatColumns(rows, {false, false}));
    return kCliExitOk;
}
} // namespace

int CmdInfo(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Read,
                      [&](CIsoOperations& a_ops) { return PrintInfo(a_ops, a_args); });
}
