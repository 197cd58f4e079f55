#include "journal_fixture.h"

#include "operations/iso_operations.h"
#include "storage/zuna_text.h"
#include "tests/support/iso_view.h"
#include "tests/support/sector_check.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The journal tests flush files again and again: on a memory file system, where that is
// cheap, they stay fast. Their temporary folders go there when there is one.
const bool g_bFastScratch = []
{
    if (::access("/dev/shm", W_OK) == 0)
        ::setenv("TMPDIR", "/dev/shm", 1);
    // The programs run here speak English whatever the locale of the one who runs the tests.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    return true;
}();

void AddTree(const Bytes& a_image, const zuna_test::RecordView& a_dir, const std::string& a_strPath,
             std::map<std::string, Bytes>& a_tree, int a_nDepth)
{
    if (a_nDepth > 16)
        return;
    for (const zuna_test::RecordView& rec :
         zuna_test::ReadDirectory(a_image, a_dir.m_uExtent, a_dir.m_uDataLength))
    {
        if (rec.m_strName == std::string(1, '\0') || rec.m_strName == std::string(1, '\1'))
            continue;
        const std::string strPath = a_strPath + "/" + rec.m_strName;
        if (rec.IsDir())
        {
            a_tree[strPath + "/"] = Bytes();
            AddTree(a_image, rec, strPath, a_tree, a_nDepth + 1);
        }
        else
        {
            a_tree[strPath] = zuna_test::ReadImageFile(a_image, strPath).value_or(Bytes{0xEE});
        }
    }
}
} // namespace

std::map<std::string, Bytes> ImageTree(const Bytes& a_image, zuna_test::SectorForm a_form)
{
    const Bytes plain =
        a_form == zuna_test::SectorForm::Plain
            ? a_image
            : zuna_test::StripRawFrames(a_image, a_form == zuna_test::SectorForm::Mode1 ? 1 : 2);
    std::map<std::string, Bytes> tree;
    if (const auto root = zuna_test::LookupPath(plain, "/"))
        AddTree(plain, *root, "", tree, 0);
    return tree;
}

Bytes SmallImage(zuna_test::SectorForm a_form, bool a_bFullRoot)
{
    zuna_test::IsoBuilder b;
    const auto game = b.AddDir(zuna_test::IsoBuilder::kRoot, "PSP_GAME");
    const auto sys = b.AddDir(game, "SYSDIR");
    const auto usr = b.AddDir(game, "USRDIR");
    b.AddFile(sys, "EBOOT.BIN", zuna_test::PatternBytes(20000, 1));
    b.AddFile(usr, "DATA.BIN", zuna_test::PatternBytes(9000, 2));
    b.AddFile(zuna_test::IsoBuilder::kRoot, "UMD_DATA.BIN", zuna_test::PatternBytes(64, 3));
    b.m_nMinTotalBlocks = 80;  // the files end near block 42: the rest is free
    b.At(usr).m_nEndAt = 2000; // USRDIR is full: a new file there makes it grow and move
    if (a_bFullRoot)
        b.At(zuna_test::IsoBuilder::kRoot).m_nEndAt = 2000;
    return b.Image(a_form);
}

bool FileExists(const std::string& a_strPath)
{
    struct stat st;
    return ::lstat(a_strPath.c_str(), &st) == 0;
}

FaultRun Zuna(std::vector<std::string> a_args, const std::string& a_strFault,
              FaultCounts* a_pCounts)
{
    a_args.insert(a_args.begin(), ZUNA_ISO_BIN);
    return RunWithFault(a_args, a_strFault, a_pCounts);
}

std::string OpenAndClose(const std::string& a_strImage)
{
    CIsoOperations ops;
    if (ops.OpenImage(ZunaUtf8ToU16(a_strImage).c_str(), 1, 2))
        return ops.CloseImage() ? std::string() : ZunaU16ToUtf8(ops.m_strError.ToU16());
    return ZunaU16ToUtf8(ops.m_strError.ToU16());
}
