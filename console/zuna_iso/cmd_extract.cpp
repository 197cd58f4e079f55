/*
 * Copies files and directories from an image into a disk folder. ExtractFrom makes the folder,
 * then turns each path after the image into a job and adds up the blocks for the progress bar, and
 * only then starts to export. A path that cannot be found therefore stops the command before
 * anything is extracted. Jobs run in argument order, and the first failure ends the command
 * without removing what earlier jobs wrote.
 */
#include "console/zuna_iso/cli.h"

#include "console/zuna_iso/cli_progress.h"
#include "operations/iso_operations.h"
#include "operations/ops_disk_name.h"
#include "operations/ops_image_path.h"
#include "operations/iso_progress.h"
#include "storage/zuna_disk_path.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"
#include "storage/zuna_blocks.h"

namespace
{
// Blocks below an image directory, for the progress bar only.
uint64_t BlocksBelow(CIsoOperations& a_ops, const std::string& a_strDir, int a_nDepth)
{
    // a_strDir must end in a slash, because entry names are appended to it directly. A directory
    // that cannot be opened counts as 0, which only makes the total of the bar too small.
    IsoFindHandle* pFind = a_ops.FindFirstEntry(a_strDir.c_str());
    // The depth limit ends the recursion if directories lead back to themselves. The handle is
    // already open when the depth is tested, so it has to be closed on this way out too.
    if (pFind == nullptr || a_nDepth > 64)
    {
        if (pFind)
            a_ops.CloseFind(pFind);
        return 0;
    }
    uint64_t uBlocks = 0;
    std::vector<std::string> subdirs;
    IsoEntryInfo info;
    while (a_ops.FindNextEntry(pFind, info))
    {
        if (info.m_bDir)
            subdirs.push_back(a_strDir + info.m_szName + "/");
        else
            uBlocks += BlocksFor<uint64_t>(info.m_uDataLen);
    }
    // Closing before the recursion keeps one find handle open at a time, however deep the tree is.
    a_ops.CloseFind(pFind);
    for (const std::string& strSub : subdirs)
        uBlocks += BlocksBelow(a_ops, strSub, a_nDepth + 1);
    // A subdirectory that could not be counted must not fail the command, so any error text it
    // left is wiped before a later message could show it.
    a_ops.m_strError.Assign(u"");
    return uBlocks;
}

// Copies the paths named after the image into the -o folder.
int ExtractFrom(CIsoOperations& a_ops, const CliArgs& a_args)
{
    std::string strFolder = a_args.Value("-o");
    // "out//" becomes "out", while a lone "/" is kept because of the size test.
    while (strFolder.size() > 1 &&
           ZunaIsPathSeparator(static_cast<unsigned char>(strFolder.back())))
        strFolder.pop_back();
    if (strFolder.empty())
        strFolder = ".";
    const int nMade = ZunaMakeFolder(strFolder);
    if (nMade != 0 && nMade != kZunaErrExists)
    {
        PrintErr("zuna-iso: cannot create the folder " + strFolder + "\n");
        return kCliExitFailed;
    }

    struct Job
    {
        std::string m_strDir, m_strName;
        bool m_bDir;
        uint32_t m_uSize;
    };
    std::vector<Job> jobs;
    uint64_t uTotal = 0;
    for (size_t i = 1; i < a_args.m_positionals.size(); ++i)
    {
        Job job;
        SplitImagePath(a_args.m_positionals[i], job.m_strDir, job.m_strName);
        // The root has no entry to look up. Its name stays empty, which later makes the target the
        // -o folder itself, so the contents of the root land directly in it.
        if (job.m_strName.empty() || job.m_strName == "/")
        {
            job.m_strDir = "/";
            job.m_strName.clear();
            job.m_bDir = true;
            job.m_uSize = 0;
        }
        else
        {
            IsoEntryInfo info;
            if (!a_ops.GetEntryInfo(info, job.m_strDir.c_str(), job.m_strName.c_str()))
            {
                PrintOpsError(a_ops, "cannot find " + a_args.m_positionals[i]);
                return kCliExitFailed;
            }
            job.m_bDir = info.m_bDir != 0;
            job.m_uSize = info.m_uDataLen;
        }
        // The joined path can hold repeated slashes: the root job gives "///", and a directory b
        // in "/a" gives "/a/b/".
        uTotal += job.m_bDir ? BlocksBelow(a_ops, job.m_strDir + "/" + job.m_strName + "/", 0)
                             : BlocksFor<uint64_t>(job.m_uSize);
        jobs.push_back(job);
    }

    CIsoProgress counter({&a_ops});
    CliProgress progress("extract", &counter, uTotal);
    for (const Job& job : jobs)
    {
        // A device name of Windows is extracted under another name, on every system.
        const std::string strDiskName = DiskNameFor(job.m_strName);
        std::vector<std::u16string> notes;
        if (strDiskName != job.m_strName)
        {
            const std::string strShown =
                job.m_strDir + (job.m_strDir.empty() || job.m_strDir.back() != '/' ? "/" : "") +
                job.m_strName;
            notes.push_back(a_ops.DiskNameNote(strShown, strDiskName));
        }
        const std::string strTarget =
            job.m_strName.empty() ? strFolder : strFolder + "/" + strDiskName;
        const std::u16string strTarget16 = ZunaDiskPathToU16(strTarget);
        int32_t bOk;
        if (job.m_bDir)
            bOk =
                a_ops.ExportDir(strTarget16.c_str(), (job.m_strDir + "/" + job.m_strName).c_str());
        else
            bOk = a_ops.ExportFile(strTarget16.c_str(), (job.m_strDir + "/").c_str(),
                                   job.m_strName.c_str());
        if (!bOk)
        {
            progress.Finish(false);
            PrintOpsError(a_ops, "cannot extract " + job.m_strDir + "/" + job.m_strName);
            return kCliExitFailed;
        }
        // m_notes is read only after a directory export; for a single file the one possible note
        // is the one made above.
        if (job.m_bDir)
            notes.insert(notes.end(), a_ops.m_notes.begin(), a_ops.m_notes.end());
        for (const std::u16string& strNote : notes)
            PrintErr("zuna-iso: " + ZunaU16ToUtf8(strNote) + "\n");
    }
    return kCliExitOk;
}
} // namespace

int CmdExtract(const CliArgs& a_args)
{
    return RunOnImage(a_args, a_args.m_positionals[0], CliAccess::Read,
                      [&](CIsoOperations& a_ops) { return ExtractFrom(a_ops, a_args); });
}
