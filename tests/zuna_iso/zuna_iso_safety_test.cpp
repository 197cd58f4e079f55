// zuna-iso as a process on damaged or hostile input: nothing is lost, destroyed or shown raw.
#include "iso_builder.h"
#include "test_files.h"
#include "zuna_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
std::vector<std::string> FolderNames(const std::string& a_strFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(a_strFolder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ZunaIsoSafety, FailedMkpatchKeepsTheOldPatch)
{
    TempDir dir;
    auto build = [&](const std::string& a_strName, bool a_bModified)
    {
        IsoBuilder b;
        const auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
        b.AddFile(game, "A.BIN", PatternBytes(3000, a_bModified ? 2 : 1));
        // A folder in the modified image where the base has a file: no patch can be made.
        if (a_bModified)
            b.AddFile(b.AddDir(game, "NEWDIR"), "F.BIN", PatternBytes(10, 3));
        else
            b.AddFile(game, "NEWDIR", PatternBytes(10, 4));
        b.WriteTo(dir.File(a_strName));
        return dir.File(a_strName);
    };
    const std::string strBase = build("base.iso", false);
    const std::string strMod = build("mod.iso", true);
    const std::string strPatch = dir.File("old.zifp");
    const Bytes old = PatternBytes(2500, 9);
    ASSERT_TRUE(WriteWholeFile(strPatch, old));
    const std::vector<std::string> names = FolderNames(dir.Path());

    CommandResult r = Zuna({"mkpatch", strBase, strMod, strPatch});
    EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
    EXPECT_EQ(ReadWholeFile(strPatch), old);
    EXPECT_EQ(FolderNames(dir.Path()), names);

    // The patch file is one of the open images: refused with the reason, the image kept.
    const Bytes base = ReadWholeFile(strBase);
    r = Zuna({"mkpatch", strBase, strBase, strBase});
    EXPECT_EQ(r.m_nStatus, 1);
    EXPECT_NE(r.m_strOut.find("in use by another program"), std::string::npos) << r.m_strOut;
    EXPECT_EQ(ReadWholeFile(strBase), base);

    // A patch that can be made replaces the old one whole.
    r = Zuna({"mkpatch", strBase, strBase, strPatch});
    EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;
    EXPECT_EQ(ReadWholeFile(strPatch).size(), 2088u + 32u); // the header and the checksum
    EXPECT_EQ(FolderNames(dir.Path()), names);
}

} // namespace

namespace
{
TEST(ZunaIsoSafety, ExtractLosesNoFile)
{
    TempDir dir;
    CommandResult r;
#ifndef _WIN32
    // Names that are not UTF-8 reach the disk as the bytes they are. (On Windows they become
    // lone surrogates, which Wine's file names cannot hold.)
    IsoBuilder b;
    b.AddFile(IsoBuilder::kRoot, "A\xFF.BIN", PatternBytes(100, 1));
    b.AddFile(IsoBuilder::kRoot, "A\xFE.BIN", PatternBytes(100, 2));
    b.WriteTo(dir.File("names.iso"));
    r = Zuna({"extract", dir.File("names.iso"), "/", "-o", dir.File("out")});
    EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;
    EXPECT_EQ(ReadWholeFile(dir.File("out/A\xFF.BIN")), PatternBytes(100, 1));
    EXPECT_EQ(ReadWholeFile(dir.File("out/A\xFE.BIN")), PatternBytes(100, 2));
#endif

    // Two records of one name in a damaged image: a failure, not a file silently replaced.
    IsoBuilder d;
    d.AddFile(IsoBuilder::kRoot, "DUP.BIN", PatternBytes(100, 1));
    d.AddFile(IsoBuilder::kRoot, "DUP.BIN", PatternBytes(100, 2));
    d.WriteTo(dir.File("dup.iso"));
    r = Zuna({"extract", dir.File("dup.iso"), "/", "-o", dir.File("dup")});
    EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
    EXPECT_EQ(ReadWholeFile(dir.File("dup/DUP.BIN")), PatternBytes(100, 1));
}
} // namespace

namespace
{
// An image of a few files with free blocks after them (the volume counts 200 blocks).
std::string SmallImage(TempDir& a_dir, const std::string& a_strName, SectorForm a_form)
{
    IsoBuilder b;
    // Records in ISO 9660 order: LAST.BIN before PSP_GAME.
    b.AddFile(IsoBuilder::kRoot, "LAST.BIN", PatternBytes(3000, 2));
    const auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    b.AddFile(game, "A.BIN", PatternBytes(5000, 1));
    b.m_nMinTotalBlocks = 200;
    b.WriteTo(a_dir.File(a_strName), a_form);
    return a_dir.File(a_strName);
}

void Truncate(const std::string& a_strPath, size_t a_uSize)
{
    Bytes data = ReadWholeFile(a_strPath);
    data.resize(a_uSize);
    WriteWholeFile(a_strPath, data);
}

TEST(ZunaIsoSafety, VerifyChecksTheWholeVolume)
{
    TempDir dir;
    for (const SectorForm form : {SectorForm::Plain, SectorForm::Mode1})
    {
        const size_t uSector = form == SectorForm::Plain ? 2048 : 2352;
        SCOPED_TRACE(uSector);
        const std::string strSound = SmallImage(dir, "sound.iso", form);
        EXPECT_EQ(Zuna({"verify", strSound}).m_nStatus, 0);

        // Cut short inside its volume, after the last file's data.
        const std::string strShort = SmallImage(dir, "short.iso", form);
        Truncate(strShort, 150 * uSector);
        CommandResult r = Zuna({"verify", strShort});
        EXPECT_EQ(r.m_nStatus, 1);
        EXPECT_NE(r.m_strOut.find("holds 150 sectors but the volume has 200"), std::string::npos)
            << r.m_strOut;

        // Cut short inside a file: its extent runs past the end of the file.
        const std::string strCut = SmallImage(dir, "cut.iso", form);
        Truncate(strCut, 25 * uSector);
        r = Zuna({"verify", strCut});
        EXPECT_EQ(r.m_nStatus, 1);
        EXPECT_NE(r.m_strOut.find("lie past the end of the image file"), std::string::npos)
            << r.m_strOut;

        // A partial sector at the end.
        const std::string strPartial = SmallImage(dir, "partial.iso", form);
        Bytes data = ReadWholeFile(strPartial);
        data.resize(data.size() + 100, 0);
        WriteWholeFile(strPartial, data);
        r = Zuna({"verify", strPartial});
        EXPECT_EQ(r.m_nStatus, 1);
        EXPECT_NE(r.m_strOut.find("partial sector of 100 bytes"), std::string::npos) << r.m_strOut;
    }
}
} // namespace

namespace
{
TEST(ZunaIsoSafety, ImageNamesCannotSteerTheTerminal)
{
    TempDir dir;
    IsoBuilder b;
    b.m_pvd.m_uFileStructureVersion = 1; // a generic CD image: any volume identifier
    b.m_pvd.m_strVolumeId = "PSP GAME\x1b]0;T\x07";
    b.AddFile(IsoBuilder::kRoot, "A\x1b[2JB.BIN", PatternBytes(10, 1));
    b.AddFile(IsoBuilder::kRoot,
              "C\xC2\x9B"
              "1mD.BIN",
              PatternBytes(10, 2)); // C1 "CSI"
    const std::string strImage = dir.File("hostile.iso");
    b.WriteTo(strImage);

    auto noControls = [](const std::string& a_str)
    {
        return a_str.find('\x1b') == std::string::npos &&
               a_str.find("\xC2\x9B") == std::string::npos &&
               a_str.find('\x07') == std::string::npos;
    };
    CommandResult r = Zuna({"ls", strImage, "--generic"});
    EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;
    EXPECT_TRUE(noControls(r.m_strOut)) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find("A\\x1B[2JB.BIN"), std::string::npos) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find("C\\xC2\\x9B1mD.BIN"), std::string::npos) << r.m_strOut;

    r = Zuna({"ls", strImage, "--generic", "--json"});
    EXPECT_TRUE(noControls(r.m_strOut)) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find("A\\u001b[2JB.BIN"), std::string::npos) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find("C\\u009b1mD.BIN"), std::string::npos) << r.m_strOut;

    r = Zuna({"info", strImage, "--generic"});
    EXPECT_TRUE(noControls(r.m_strOut)) << r.m_strOut;

    // An error text naming the file: making a patch refuses the name.
    IsoBuilder base;
    base.m_pvd.m_uFileStructureVersion = 1;
    base.m_pvd.m_strVolumeId = b.m_pvd.m_strVolumeId;
    base.WriteTo(dir.File("base.iso"));
    r = Zuna({"mkpatch", dir.File("base.iso"), strImage, dir.File("p.zifp"), "--generic"});
    EXPECT_EQ(r.m_nStatus, 1);
    EXPECT_TRUE(noControls(r.m_strOut)) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find("\\x1B[2JB.BIN"), std::string::npos) << r.m_strOut;
}
} // namespace

namespace
{
TEST(ZunaIsoSafety, AnImageInUseIsRefusedWithTheReason)
{
    TempDir dir;
    IsoBuilder b;
    b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    b.m_nMinTotalBlocks = 100;
    const std::string strImage = dir.File("held.iso");
    b.WriteTo(strImage);
    WriteWholeFile(dir.File("NEW.BIN"), PatternBytes(100, 1));
    const Bytes before = ReadWholeFile(strImage);
    // This process reads the image and holds it, as every reader does: a shared lock, or on
    // Windows a share mode that lets others read only.
#ifdef _WIN32
    const HANDLE h = ::CreateFileW(DiskPath(strImage).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
#else
    const int fd = ::open(strImage.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
#endif
    const CommandResult r = Zuna({"import", strImage, dir.File("NEW.BIN")});
    EXPECT_EQ(r.m_nStatus, 1);
    EXPECT_NE(r.m_strOut.find("in use by another program"), std::string::npos) << r.m_strOut;
#ifdef _WIN32
    ::CloseHandle(h);
#else
    ::close(fd);
#endif
    EXPECT_EQ(ReadWholeFile(strImage), before);
}
} // namespace
