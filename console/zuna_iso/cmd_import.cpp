#include "console/zuna_iso/cli.h"

#include "console/zuna_iso/cli_progress.h"
#include "operations/iso_operations.h"
#include "operations/iso_progress.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"

#include <filesystem>
#include <system_error>

namespace
{
// Blocks the disk files below a path will take, for the progress bar only.
uint64_t DiskBlocks(const std::string& a_strPath)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(a_strPath, ec))
        return (fs::file_size(a_strPath, ec) + 2047) / 2048;
    uint64_t uBlocks = 0;
    for (fs::recursive_directory_iterator it(a_strPath, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file(ec))
            uBlocks += (it->file_size(ec) + 2047) / 2048;
    return uBlocks;
}

// The import names the file or folder after the last separator, so a bare name gets "./".
std::string AsImportPath(std::string a_strPath)
{
    while (a_strPath.size() > 1 &&
           ZunaIsPathSeparator(static_cast<unsigned char>(a_strPath.back())))
        a_strPath.pop_back();
    if (ZunaLastPathSeparator(a_strPath) == std::string::npos)
        a_strPath = "./" + a_strPath;
    return a_strPath;
}

// Imports every disk path after the image into the --dir directory, stopping at a failure.
int ImportInto(CIsoOperations& a_ops, const CliArgs& a_args)
{
    const std::string strDir = a_args.Value("--dir");
    uint64_t uTotal = 0;
    for (size_t i = 1; i < a_args.m_positionals.size(); ++i)
        uTotal += DiskBlocks(a_args.m_positionals[i]);

    CIsoProgress counter({&a_ops});
    CliProgress progress("import", &counter, uTotal);
    for (size_t i = 1; i < a_args.m_positionals.size(); ++i)
    {
        const std::u16string strPath = ZunaUtf8ToU16(AsImportPath(a_args.m_positionals[i]));
        int32_t nModified = 0;
        if (!a_ops.Import(&nModified, strPath.c_str(), strDir.c_str()))
        {
            PrintOpsError(a_ops, "cannot import " + a_args.m_positionals[i] +
                                     (nModified ? " (the image was partly written)" : ""));
            return kCliExitFailed;
        }
    }
    return kCliExitOk;
}
} // namespace

int CmdImport(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Write,
                      [&](CIsoOperations& a_ops) { return ImportInto(a_ops, a_args); });
}
