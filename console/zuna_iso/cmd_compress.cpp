/*
 * Writes the content of an image to a second path, compressed or decompressed, behind a progress
 * bar. Both commands open the source for reading through RunOnImage and take the output path from
 * the second positional argument. Compress checks its options first, so that a bad one ends as a
 * usage error before CompressImage is called.
 */
#include "console/zuna_iso/cli.h"

#include "console/zuna_iso/cli_progress.h"
#include "operations/iso_operations.h"
#include "operations/iso_progress.h"
#include "storage/zuna_text.h"
#include "storage/zuna_blocks.h"

#include <cerrno>
#include <cstdlib>

namespace
{
// A decimal number option; false (with the usage message printed) when it is not one.
bool NumberOption(const CliArgs& a_args, const std::string& a_strName, int64_t& a_nValue)
{
    // A missing option leaves a_nValue alone, so the default in the settings stands.
    if (!a_args.HasValue(a_strName))
        return true;
    const std::string strText = a_args.Value(a_strName);
    char* pEnd = nullptr;
    // strtoll reports overflow through errno but does not reset it on success, so an old value
    // would look like a failure.
    errno = 0;
    const long long n = std::strtoll(strText.c_str(), &pEnd, 10);
    // strtoll itself would accept a leading space or plus sign. "12k" stops at the 'k' and is
    // refused by the *pEnd test, while "-1" passes and is left to CheckCompressSettings.
    if (strText.empty() || *pEnd != 0 || errno != 0 || strText[0] == '+' || strText[0] == ' ')
    {
        PrintErr("zuna-iso " + a_args.m_strCommand + ": " + a_strName +
                 " must be a decimal number\n");
        return false;
    }
    a_nValue = n;
    return true;
}

// The image's 2048-byte blocks, for the progress bar only.
uint64_t ImageBlocks(const CIsoOperations& a_ops)
{
    IsoImageInfo image;
    a_ops.GetImageInfo(image);
    const int64_t nBytes = image.m_container != IsoContainer::None
                               ? image.m_nImageBytes
                               : image.m_nSectors * image.m_nSectorSize;
    // Tested before the cast, which would turn a negative size into a huge total; 0 makes the bar
    // run without a percentage.
    return nBytes > 0 ? BlocksFor(static_cast<uint64_t>(nBytes)) : 0;
}

int Compress(CIsoOperations& a_ops, const CliArgs& a_args)
{
    IsoCompressSettings settings;
    if (a_args.HasValue("--format") &&
        !a_ops.ParseContainerName(a_args.Value("--format").c_str(), settings.m_format))
    {
        PrintOpsError(a_ops, "compress");
        return kCliExitUsage;
    }
    if (!NumberOption(a_args, "--block", settings.m_nBlockSize) ||
        !NumberOption(a_args, "--level", settings.m_nLevel))
        return kCliExitUsage;
    if (!a_ops.CheckCompressSettings(settings))
    {
        PrintOpsError(a_ops, "compress");
        return kCliExitUsage;
    }
    const std::string& strOut = a_args.m_positionals[1];
    int32_t bOk;
    {
        // The closing brace joins the drawing thread before the result is handled, and progress
        // goes before the counter it reads.
        CIsoProgress counter({&a_ops});
        CliProgress progress("compress", &counter, ImageBlocks(a_ops));
        bOk = a_ops.CompressImage(ZunaUtf8ToU16(strOut).c_str(), settings);
    }
    if (!bOk)
    {
        PrintOpsError(a_ops, "cannot compress into " + strOut);
        return kCliExitFailed;
    }
    return kCliExitOk;
}

int Decompress(CIsoOperations& a_ops, const CliArgs& a_args)
{
    const std::string& strOut = a_args.m_positionals[1];
    int32_t bOk;
    {
        CIsoProgress counter({&a_ops});
        CliProgress progress("decompress", &counter, ImageBlocks(a_ops));
        // The converted path is a temporary that lives until the call returns, so the pointer is
        // valid throughout.
        bOk = a_ops.DecompressImage(ZunaUtf8ToU16(strOut).c_str());
    }
    if (!bOk)
    {
        PrintOpsError(a_ops, "cannot decompress into " + strOut);
        return kCliExitFailed;
    }
    return kCliExitOk;
}
} // namespace

int CmdCompress(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Read,
                      [&](CIsoOperations& a_ops) { return Compress(a_ops, a_args); });
}

int CmdDecompress(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Read,
                      [&](CIsoOperations& a_ops) { return Decompress(a_ops, a_args); });
}
