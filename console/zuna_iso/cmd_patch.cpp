#include "console/zuna_iso/cli.h"

#include "console/zuna_iso/cli_progress.h"
#include "operations/iso_operations.h"
#include "operations/iso_progress.h"
#include "operations/ops_output_file.h"
#include "storage/zuna_file.h"
#include "storage/zuna_text.h"

namespace
{
// The patch that turns the base image into the modified one, written to the third argument.
int MakePatchFile(CIsoOperations& a_base, CIsoOperations& a_modified, const CliArgs& a_args)
{
    const std::string& strPatch = a_args.m_positionals[2];
    // An existing patch file is replaced only by a complete patch.
    COutputFile patch;
    if (!patch.Create(strPatch))
    {
        PrintErr("zuna-iso: cannot create " + strPatch + ": " +
                 ZunaU16ToUtf8(patch.GetLastErrorText()) + "\n");
        return kCliExitFailed;
    }
    int32_t bOk;
    {
        // An unchanged file is read from both images; a changed one once more.
        IsoImageInfo base, modified;
        a_base.GetImageInfo(base);
        a_modified.GetImageInfo(modified);
        const uint64_t uTotal =
            static_cast<uint64_t>(base.m_nSectors) + static_cast<uint64_t>(modified.m_nSectors);
        CIsoProgress counter({&a_base, &a_modified});
        CliProgress progress("mkpatch", &counter, uTotal);
        bOk = a_modified.MakePatch(&a_base, &patch.File(), a_args.Flag("--crc") ? 1 : 0);
        progress.Finish(bOk != 0);
    }
    if (!bOk)
    {
        // A failed write of the patch file carries the system's reason.
        const CZUNA_File& file = patch.File();
        const std::string strReason = file.GetLastErrno() != 0
                                          ? " (" + ZunaU16ToUtf8(file.GetLastErrorText()) + ")"
                                          : std::string();
        patch.Discard();
        PrintOpsError(a_modified, "making the patch failed" + strReason);
        return kCliExitFailed;
    }
    if (!patch.Commit())
    {
        PrintErr("zuna-iso: cannot write " + strPatch + ": " +
                 ZunaU16ToUtf8(patch.GetLastErrorText()) + "\n");
        return kCliExitFailed;
    }
    return kCliExitOk;
}

int ApplyPatchFile(CIsoOperations& a_ops, CZUNA_File& a_patch)
{
    int32_t nModified = 0;
    int32_t bOk;
    {
        const int64_t nPatchBytes = a_patch.GetSize();
        CIsoProgress counter({&a_ops});
        CliProgress progress("applypatch", &counter,
                             nPatchBytes > 0 ? static_cast<uint64_t>(nPatchBytes) / 2048 : 0);
        bOk = a_ops.ApplyPatch(&a_patch, &nModified);
        progress.Finish(bOk != 0);
    }
    if (!bOk)
    {
        PrintOpsError(a_ops, nModified ? "applying the patch failed; the image may be damaged"
                                       : "applying the patch failed; the image is unchanged");
        return kCliExitFailed;
    }
    return kCliExitOk;
}
} // namespace

int CmdMkpatch(const CliArgs& a_args)
{
    // Both images are open before the patch file is made.
    const auto MakeWithBase = [&](CIsoOperations& a_base)
    {
        return RunOnImage(a_args, a_args.m_positionals[1], CliAccess::Read,
                          [&](CIsoOperations& a_modified)
                          { return MakePatchFile(a_base, a_modified, a_args); });
    };
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Read, MakeWithBase);
}

int CmdApplypatch(const CliArgs& a_args)
{
    // The patch file is opened before the image.
    const std::string& strPatch = a_args.m_positionals[1];
    CZUNA_File patch;
    if (!patch.OpenFile(ZunaUtf8ToU16(strPatch), OpenMode::Read))
    {
        PrintErr("zuna-iso: cannot open " + strPatch + ": " +
                 ZunaU16ToUtf8(patch.GetLastErrorText()) + "\n");
        return kCliExitFailed;
    }
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Write,
                      [&](CIsoOperations& a_ops) { return ApplyPatchFile(a_ops, patch); });
}
