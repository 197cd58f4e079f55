#include "console/zuna_iso/cli.h"

#include "console/zuna_iso/cli_progress.h"
#include "operations/iso_operations.h"
#include "operations/iso_progress.h"
#include "operations/iso_volume_check.h"
#include "storage/zuna_blocks.h"

namespace
{
const char* FaultName(IsoSectorFault a_fault)
{
    switch (a_fault)
    {
    case IsoSectorFault::Unreadable:
        return "cannot be read";
    case IsoSectorFault::Sync:
        return "bad sync pattern";
    case IsoSectorFault::Address:
        return "header address does not match the sector number";
    case IsoSectorFault::Mode:
        return "mode byte differs from the image's mode";
    case IsoSectorFault::Edc:
        return "EDC mismatch";
    case IsoSectorFault::Ecc:
        return "P/Q parity mismatch";
    default:
        return "ok";
    }
}
constexpr int kReportedFaults = 10;

const char* TableName(int a_nTable)
{
    static const char* const s_names[] = {"the type L path table", "the optional type L path table",
                                          "the type M path table",
                                          "the optional type M path table"};
    return s_names[a_nTable & 3];
}

// "PSP_GAME (block 23, parent record 1)", or "no record" for a record that is not there.
std::string PathRecordText(const VolumePathRecord& a_rec)
{
    if (!a_rec.m_bPresent)
        return "no record";
    const std::string strName =
        a_rec.m_strId == std::string(1, '\0') ? "the root" : DisplayText(a_rec.m_strId);
    return strName + " (block " + std::to_string(a_rec.m_uExtent) + ", parent record " +
           std::to_string(a_rec.m_uParent) + ")";
}

// The volume against the image file: size and extents. Prints each fault; true when none.
bool ReportVolumeFaults(CIsoOperations& a_ops)
{
    const std::vector<VolumeFault> faults = CheckVolume(a_ops);
    for (const VolumeFault& fault : faults)
    {
        std::string strLine;
        switch (fault.m_kind)
        {
        case VolumeFault::Kind::ShortFile:
            strLine = "the image file holds " + std::to_string(fault.m_nFirst) +
                      " sectors but the volume has " + std::to_string(fault.m_nEnd);
            break;
        case VolumeFault::Kind::PartialSector:
            strLine = "the image file ends with a partial sector of " +
                      std::to_string(fault.m_nFirst) + " bytes";
            break;
        case VolumeFault::Kind::ExtentPastEnd:
            strLine = DisplayText(fault.m_strPath) + ": blocks " + std::to_string(fault.m_nFirst) +
                      " to " + std::to_string(fault.m_nEnd - 1) +
                      " lie past the end of the image file";
            break;
        case VolumeFault::Kind::Unreadable:
            strLine = DisplayText(fault.m_strPath) + ": the directory cannot be read";
            break;
        case VolumeFault::Kind::DuplicateName:
            strLine = DisplayText(fault.m_strPath) + ": two records of the name " +
                      DisplayText(fault.m_strName) + "; readers show only one of them";
            break;
        case VolumeFault::Kind::RecordOrder:
            strLine = DisplayText(fault.m_strPath) + ": the record " +
                      DisplayText(fault.m_strName) + " comes before " +
                      DisplayText(fault.m_strOther) +
                      ", out of ISO 9660 order; readers that search the directory miss names";
            break;
        case VolumeFault::Kind::PathTableSize:
            strLine = "the volume descriptor gives the path tables " +
                      std::to_string(fault.m_nFirst) + " bytes, but the directory tree needs " +
                      std::to_string(fault.m_nEnd);
            break;
        case VolumeFault::Kind::PathTableBlock:
            strLine = std::string(TableName(fault.m_nTable)) + " at block " +
                      std::to_string(fault.m_nFirst) + " cannot be read from the image file";
            break;
        case VolumeFault::Kind::PathTableDamaged:
            strLine = std::string(TableName(fault.m_nTable)) + " at block " +
                      std::to_string(fault.m_nFirst) + " is damaged: record " +
                      std::to_string(fault.m_nEnd) + " runs past the table's size";
            break;
        case VolumeFault::Kind::PathTableRecord:
            strLine = std::string(TableName(fault.m_nTable)) + " at block " +
                      std::to_string(fault.m_nFirst) +
                      " does not match the directory tree: record " + std::to_string(fault.m_nEnd) +
                      " is " + PathRecordText(fault.m_found) + " where the tree has " +
                      PathRecordText(fault.m_expected);
            break;
        }
        PrintErr(strLine + "\n");
    }
    if (!faults.empty())
        PrintErr("zuna-iso: the volume is damaged; readers may show a different tree or none\n");
    return faults.empty();
}

// Every block of a compressed image decompresses to exactly its size (the index was checked
// by the open).
int VerifyContainer(CIsoOperations& a_ops, const IsoImageInfo& a_image, bool a_bVolumeOk)
{
    IsoBlockReport report;
    int32_t bRead;
    {
        CIsoProgress counter({&a_ops});
        CliProgress progress("verify", &counter,
                             BlocksFor(static_cast<uint64_t>(a_image.m_nImageBytes)));
        bRead = a_ops.VerifyContainerBlocks(report, kReportedFaults);
    }
    if (!bRead)
    {
        PrintOpsError(a_ops, "cannot check the blocks of the compressed image");
        return kCliExitFailed;
    }
    const std::string strBlocks = std::to_string(report.m_nBlocks);
    if (report.m_nDamaged == 0)
    {
        const std::string strSound = "every one of the " + strBlocks + " blocks of " +
                                     std::to_string(a_image.m_uContainerBlock) +
                                     " bytes decompresses to exactly its size";
        if (!a_bVolumeOk)
        {
            PrintErr("zuna-iso: the compressed image is sound: " + strSound + "\n");
            return kCliExitFailed;
        }
        PrintOut("volume ok; compressed image ok: " + strSound + "\n");
        return kCliExitOk;
    }
    std::string strReport;
    for (const int64_t nBlock : report.m_first)
        strReport += "block " + std::to_string(nBlock) +
                     ": does not decompress to exactly its size\n";
    PrintErr(strReport);
    if (report.m_nDamaged > kReportedFaults)
        PrintErr("... and " + std::to_string(report.m_nDamaged - kReportedFaults) + " more\n");
    PrintErr("zuna-iso: " + std::to_string(report.m_nDamaged) + " of " + strBlocks +
             " blocks of the compressed image are damaged\n");
    return kCliExitFailed;
}

int VerifyImage(CIsoOperations& a_ops)
{
    IsoImageInfo image;
    a_ops.GetImageInfo(image);
    const int64_t nSectors = image.m_nSectors;
    const bool bVolumeOk = ReportVolumeFaults(a_ops);
    if (image.m_container != IsoContainer::None)
        return VerifyContainer(a_ops, image, bVolumeOk);
    if (!bVolumeOk && image.m_nMode == 0)
        return kCliExitFailed;
    if (image.m_nMode == 0)
    {
        PrintOut("volume ok; plain 2048-byte sectors have no frames to check (" +
                 std::to_string(nSectors) + " sectors)\n");
        return kCliExitOk;
    }
    IsoVerifyReport report;
    {
        CIsoProgress counter({&a_ops});
        CliProgress progress("verify", &counter, static_cast<uint64_t>(nSectors));
        a_ops.VerifySectors(report, kReportedFaults);
    }
    const std::string strForm = image.m_nMode == 1 ? "raw mode 1" : "raw mode 2 form 1";
    if (report.m_nDamaged == 0 && !bVolumeOk)
    {
        PrintErr("zuna-iso: " + std::to_string(nSectors) + " " + strForm +
                 " sectors in the file are sound\n");
        return kCliExitFailed;
    }
    if (report.m_nDamaged == 0)
    {
        PrintOut("volume ok; " + std::to_string(nSectors) + " " + strForm + " sectors ok\n");
        return kCliExitOk;
    }
    std::string strReport;
    for (const IsoSectorDamage& damage : report.m_first)
        strReport +=
            "sector " + std::to_string(damage.m_nSector) + ": " + FaultName(damage.m_fault) + "\n";
    PrintErr(strReport);
    if (report.m_nDamaged > kReportedFaults)
        PrintErr("... and " + std::to_string(report.m_nDamaged - kReportedFaults) + " more\n");
    PrintErr("zuna-iso: " + std::to_string(report.m_nDamaged) + " of " + std::to_string(nSectors) +
             " " + strForm + " sectors are damaged\n");
    return kCliExitFailed;
}
} // namespace

int CmdVerify(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Read,
                      [](CIsoOperations& a_ops) { return VerifyImage(a_ops); });
}
