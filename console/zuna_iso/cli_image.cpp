#include "console/zuna_iso/cli.h"
#include "console/zuna_iso/cli_language.h"

#include "operations/iso_operations.h"
#include "storage/zuna_text.h"

namespace
{
// Prints the failure and returns false when the image cannot be opened, or when write access
// was asked for and the image is read-only.
bool OpenCliImage(CIsoOperations& a_ops, const std::string& a_strPath, bool a_bWrite,
                  const CliArgs& a_args)
{
    const std::u16string strPath = ZunaUtf8ToU16(a_strPath);
    ApplyCliLanguage(a_ops);
    a_ops.m_bUseJournal = a_args.Flag("--no-journal") ? 0 : 1;
    if (!a_ops.OpenImage(strPath.c_str(), a_bWrite ? 1 : 0, a_args.ImageKind()))
    {
        PrintOpsError(a_ops, "cannot open " + a_strPath);
        // A generic CD image opened as a UMD image: say which option opens it. An image that
        // opens as a UMD image for reading is one (its write was refused for another reason).
        CIsoOperations probe;
        CIsoOperations asUmd;
        if (a_args.ImageKind() == kIsoKindUmd &&
            probe.OpenImage(strPath.c_str(), 0, kIsoKindGeneric) &&
            (!a_bWrite || !asUmd.OpenImage(strPath.c_str(), 0, kIsoKindUmd)))
            PrintErr("zuna-iso: " + a_strPath +
                     " is a generic CD image, not a UMD game image; --generic opens it\n");
        return false;
    }
    // An interrupted change that was undone, or a journal left alone: the user hears of it.
    if (!a_ops.m_strOpenNotice.empty())
        PrintErr("zuna-iso: " + ZunaU16ToUtf8(a_ops.m_strOpenNotice) + "\n");
    if (a_bWrite && a_ops.m_openJournal == IsoOpenJournal::Untrusted)
        return false; // the notice says why and what to do
    if (a_bWrite && !a_ops.IsImageWritable())
    {
        PrintErr("zuna-iso: " + a_strPath + " can only be opened for reading: " +
                 ZunaU16ToUtf8(a_ops.m_strReadOnlyReason) + "\n");
        return false;
    }
    return true;
}
} // namespace

int RunOnImage(const CliArgs& a_args, const std::string& a_strImage, CliAccess a_access,
               const std::function<int(CIsoOperations&)>& a_fnRun)
{
    const bool bWrite = a_access == CliAccess::Write;
    CIsoOperations ops;
    if (!OpenCliImage(ops, a_strImage, bWrite, a_args))
        return kCliExitFailed;
    const int nResult = a_fnRun(ops);
    // Each writing operation has flushed the image and checked it before it reported
    // success (a failed one was undone and reported already); what is left is the close.
    if (bWrite && nResult == kCliExitOk && !ops.CloseImage())
    {
        // The change was on the disk before the close: a warning, not a failure (a retry
        // would make the change twice).
        if (ops.m_bCloseLostNothing)
        {
            PrintOpsError(ops, "warning: closing " + a_strImage + " failed");
            return kCliExitOk;
        }
        PrintOpsError(ops, "closing " + a_strImage + " failed");
        return kCliExitFailed;
    }
    return nResult;
}
