#include "console/zuna_iso/cli.h"

#include "console/zuna_iso/cli_progress.h"
#include "operations/iso_operations.h"
#include "operations/iso_progress.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"
#include "storage/zuna_blocks.h"

#include <vector>

namespace
{
// Blocks the disk files below a path will take, for the progress bar only. Through the
// storage layer, which reads any name (the standard library's narrow paths on Windows go
// through the ANSI code page). Links are followed as the import follows them, except back
// into a folder on the way down.
uint64_t DiskBlocks(const std::string& a_strPath, std::vector<ZunaPathInfo>& a_chain)
{
    ZunaPathInfo info;
    if (ZunaGetPathInfo(a_strPath, info) != 0)
        return 0;
    if (info.m_kind == ZunaPathKind::File)
        return BlocksFor(info.m_uSize);
    if (info.m_kind != ZunaPathKind::Folder)
        return 0;
    for (const ZunaPathInfo& folder : a_chain)
        if (folder.SameFile(info))
            return 0;
    CZunaFolderReader reader;
    if (reader.Open(a_strPath, info) != 0)
        return 0;
    a_chain.push_back(info);
    uint64_t uBlocks = 0;
    std::string strName;
    int nError = 0;
    while (reader.Next(strName, nError))
        uBlocks += DiskBlocks(a_strPath + "/" + strName, a_chain);
    a_chain.pop_back();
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

// Imports every disk path after the image into the --dir directory, as one change: a failure
// of any leaves the image as it was.
int ImportInto(CIsoOperations& a_ops, const CliArgs& a_args)
{
    const std::string strDir = a_args.Value("--dir");
    uint64_t uTotal = 0;
    std::vector<ZunaPathInfo> chain;
    for (size_t i = 1; i < a_args.m_positionals.size(); ++i)
        uTotal += DiskBlocks(a_args.m_positionals[i], chain);

    CIsoProgress counter({&a_ops});
    CliProgress progress("import", &counter, uTotal);
    std::vector<std::u16string> paths;
    for (size_t i = 1; i < a_args.m_positionals.size(); ++i)
        paths.push_back(ZunaUtf8ToU16(AsImportPath(a_args.m_positionals[i])));
    int32_t nModified = 0;
    int32_t nFailed = -1;
    if (!a_ops.ImportPaths(&nModified, paths, strDir.c_str(), &nFailed))
    {
        progress.Finish(false);
        const std::string strWhat =
            nFailed >= 0 ? a_args.m_positionals[static_cast<size_t>(nFailed) + 1] : strDir;
        PrintOpsError(
            a_ops, "cannot import " + strWhat +
                       (nModified ? " (the image was partly written)" : "; nothing was imported"));
        return kCliExitFailed;
    }
    return kCliExitOk;
}
} // namespace

int CmdImport(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Write,
                      [&](CIsoOperations& a_ops) { return ImportInto(a_ops, a_args); });
}
