/*
 * Runs the commands that change an image: make a directory, remove, rename, write a disk file into
 * the image at an offset, and grow the image. Each Cmd function gives RunOnImage the image path,
 * write access and a lambda; the lambda calls a helper that makes the change through
 * CIsoOperations and turns the result into an exit code. Numbers are parsed before RunOnImage is
 * called, so a malformed one ends the command before the image is involved. Positional arguments
 * are indexed directly, so their count must be settled by the caller.
 */
#include "console/zuna_iso/cli.h"

#include "console/zuna_iso/cli_progress.h"
#include "operations/iso_operations.h"
#include "operations/ops_image_path.h"
#include "operations/iso_progress.h"
#include "storage/zuna_text.h"

#include <cerrno>
#include <cstdlib>

namespace
{
// A non-negative 32-bit number, decimal or hexadecimal with "0x".
bool ParseCount(const std::string& a_strText, int64_t a_nMax, int32_t& a_nOut)
{
    // strtoll would take a leading sign, and would turn empty text into 0 without an error, so
    // both are refused first.
    if (a_strText.empty() || a_strText[0] == '-' || a_strText[0] == '+')
        return false;
    // A bare "0x" is too short to count as hexadecimal; it is parsed as decimal, stops at the x
    // and is refused below.
    const bool bHex =
        a_strText.size() > 2 && a_strText[0] == '0' && (a_strText[1] == 'x' || a_strText[1] == 'X');
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* pEnd = nullptr;
    const long long n = std::strtoll(a_strText.c_str() + (bHex ? 2 : 0), &pEnd, bHex ? 16 : 10);
    // The whole text must be used up: "12k" stops at the k and is refused. a_nMax must itself fit
    // in int32_t for the cast below. On failure a_nOut keeps its old value.
    if (errno != 0 || pEnd == nullptr || *pEnd != 0 || n < 0 || n > a_nMax)
        return false;
    a_nOut = static_cast<int32_t>(n);
    return true;
}
// IMAGE PATH, or IMAGE DIR NAME.
int MakeDir(CIsoOperations& a_ops, const CliArgs& a_args)
{
    std::string strDir, strName;
    // The count includes the image, so two means a single path to split; otherwise the directory
    // and the name are taken as typed.
    if (a_args.m_positionals.size() == 2)
        SplitImagePath(a_args.m_positionals[1], strDir, strName);
    else
    {
        strDir = a_args.m_positionals[1];
        strName = a_args.m_positionals[2];
    }
    int32_t nModified = 0;
    if (!a_ops.NewFolder(&nModified, strDir.c_str(), strName.c_str(), true))
    {
        PrintOpsError(a_ops, "cannot create the directory " + strName);
        return kCliExitFailed;
    }
    return kCliExitOk;
}

int RemovePath(CIsoOperations& a_ops, const CliArgs& a_args)
{
    const std::string& strPath = a_args.m_positionals[1];
    int32_t nModified = 0;
    if (!a_ops.Remove(&nModified, strPath.c_str(), a_args.Flag("-r")))
    {
        PrintOpsError(a_ops, "cannot remove " + strPath);
        return kCliExitFailed;
    }
    return kCliExitOk;
}

int RenamePath(CIsoOperations& a_ops, const CliArgs& a_args)
{
    const std::string& strPath = a_args.m_positionals[1];
    int32_t nModified = 0;
    if (!a_ops.Rename(&nModified, strPath.c_str(), a_args.m_positionals[2].c_str()))
    {
        PrintOpsError(a_ops, "cannot rename " + strPath);
        return kCliExitFailed;
    }
    return kCliExitOk;
}

// a_nOffset was parsed from positional 2 by CmdWriteAt, which is why the disk file is positional
// 3. Only the disk path is converted to UTF-16; the image path stays narrow.
int WriteAt(CIsoOperations& a_ops, const CliArgs& a_args, int32_t a_nOffset)
{
    std::string strDir, strName;
    SplitImagePath(a_args.m_positionals[1], strDir, strName);
    const std::u16string strDisk = ZunaUtf8ToU16(a_args.m_positionals[3]);
    int32_t nModified = 0;
    if (!a_ops.WriteAtOffset(&nModified, strDir.c_str(), strName.c_str(), a_nOffset,
                             strDisk.c_str()))
    {
        PrintOpsError(a_ops, "cannot write into " + a_args.m_positionals[1]);
        return kCliExitFailed;
    }
    return kCliExitOk;
}

int Expand(CIsoOperations& a_ops, int32_t a_nBlocks)
{
    const uint32_t uLimit = a_ops.ExpandLimit();
    // ParseCount has ruled out negative counts, so the cast keeps the value. A count equal to the
    // limit is accepted.
    if (static_cast<uint32_t>(a_nBlocks) > uLimit)
    {
        PrintErr("zuna-iso: expand: the image can grow by at most " + std::to_string(uLimit) +
                 " blocks\n");
        return kCliExitUsage;
    }
    // bOk lives outside the block so that the result outlasts the progress bar, which is gone
    // before an error is printed.
    int32_t bOk;
    {
        CIsoProgress counter({&a_ops});
        CliProgress progress("expand", &counter, static_cast<uint64_t>(a_nBlocks));
        bOk = a_ops.ExpandImage(a_nBlocks);
        progress.Finish(bOk != 0);
    }
    if (!bOk)
    {
        // The engine's own account, without a message of the operations layer.
        PrintOpsError(a_ops, "expanding the image failed");
        return kCliExitFailed;
    }
    return kCliExitOk;
}
} // namespace

int CmdMkdir(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Write,
                      [&](CIsoOperations& a_ops) { return MakeDir(a_ops, a_args); });
}

int CmdRm(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Write,
                      [&](CIsoOperations& a_ops) { return RemovePath(a_ops, a_args); });
}

int CmdMv(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Write,
                      [&](CIsoOperations& a_ops) { return RenamePath(a_ops, a_args); });
}

int CmdWriteAt(const CliArgs& a_args)
{
    int32_t nOffset = 0;
    if (!ParseCount(a_args.m_positionals[2], kIsoMaxValue, nOffset))
    {
        PrintErr("zuna-iso: write-at: OFFSET must be a number from 0 to 2147483647\n");
        return kCliExitUsage;
    }
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Write,
                      [&](CIsoOperations& a_ops) { return WriteAt(a_ops, a_args, nOffset); });
}

// ParseCount only checks the 32-bit range here; the limit of the image itself can be asked for
// only once it is open, so Expand checks that.
int CmdExpand(const CliArgs& a_args)
{
    int32_t nBlocks = 0;
    if (!ParseCount(a_args.m_positionals[1], kIsoMaxValue, nBlocks))
    {
        PrintErr("zuna-iso: expand: BLOCKS must be a number from 0 to 2147483647\n");
        return kCliExitUsage;
    }
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Write,
                      [&](CIsoOperations& a_ops) { return Expand(a_ops, nBlocks); });
}
