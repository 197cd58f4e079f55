// zuna-iso at the edges of what it can write: an image file cut inside its volume, and a
// disk without room for a grown image. Each refusal leaves the image byte-identical.
#include "iso_builder.h"
#include "test_files.h"
#include "zuna_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/statvfs.h>
#endif

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
// A UMD image of a few files; the volume counts 200 blocks, LAST.BIN lies after A.BIN.
std::string SmallImage(const std::string& a_strPath, SectorForm a_form)
{
    IsoBuilder b;
    const auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    b.AddFile(game, "A.BIN", PatternBytes(5000, 1));
    b.AddFile(IsoBuilder::kRoot, "LAST.BIN", PatternBytes(30000, 2));
    b.m_nMinTotalBlocks = 200;
    b.WriteTo(a_strPath, a_form);
    return a_strPath;
}

// An image cut inside its volume (a copy that stopped early) opens and reads what it holds,
// but no write goes into it, and a file whose blocks are missing is never made up of zeros.
TEST(ZunaIsoLimits, ACutImageIsReadButNeverWritten)
{
    TempDir dir;
    for (const SectorForm form : {SectorForm::Plain, SectorForm::Mode2})
    {
        const size_t uSector = form == SectorForm::Plain ? 2048 : 2352;
        SCOPED_TRACE(uSector);
        const std::string strImage = SmallImage(dir.File("cut.iso"), form);
        // LAST.BIN's 15 blocks start after the tree and A.BIN: cut in the middle of them.
        const std::string strSound = SmallImage(dir.File("sound.iso"), form);
        const CommandResult ls = Zuna({"ls", strSound, "--json"});
        const size_t nLba = ls.m_strOut.find("\"LAST.BIN\"");
        ASSERT_NE(nLba, std::string::npos) << ls.m_strOut;
        const size_t nAt = ls.m_strOut.find("\"lba\":", nLba);
        ASSERT_NE(nAt, std::string::npos) << ls.m_strOut;
        const size_t uLastLba = std::stoul(ls.m_strOut.substr(nAt + 6));
        Bytes data = ReadWholeFile(strImage);
        data.resize((uLastLba + 5) * uSector);
        ASSERT_TRUE(WriteWholeFile(strImage, data));
        WriteWholeFile(dir.File("NEW.BIN"), PatternBytes(4000, 7));
        WriteWholeFile(dir.File("part.bin"), PatternBytes(10, 8));
        ASSERT_EQ(Zuna({"mkpatch", strSound, strSound, dir.File("empty.zifp")}).m_nStatus, 0);

        const std::vector<std::vector<std::string>> writes = {
            {"import", strImage, dir.File("NEW.BIN")},
            {"--no-journal", "import", strImage, dir.File("NEW.BIN")},
            {"mkdir", strImage, "/", "NEWDIR"},
            {"write-at", strImage, "PSP_GAME/A.BIN", "0", dir.File("part.bin")},
            {"expand", strImage, "10"},
            {"applypatch", strImage, dir.File("empty.zifp")},
        };
        for (const auto& args : writes)
        {
            const CommandResult r = ZunaInLocale("en_US.UTF-8", args);
            EXPECT_EQ(r.m_nStatus, 1) << args[0] << "\n" << r.m_strOut;
            EXPECT_NE(r.m_strOut.find("holds only " + std::to_string(uLastLba + 5) +
                                      " of the 200 "
                                      "sectors of its volume: it was cut short"),
                      std::string::npos)
                << args[0] << "\n"
                << r.m_strOut;
            EXPECT_EQ(ReadWholeFile(strImage), data) << args[0];
        }

        // What the file holds is still read; the file cut off is reported, not made up.
        EXPECT_EQ(Zuna({"ls", strImage}).m_nStatus, 0);
        CommandResult r = Zuna({"extract", strImage, "PSP_GAME/A.BIN", "-o", dir.File("a")});
        EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;
        EXPECT_EQ(ReadWholeFile(dir.File("a/A.BIN")), PatternBytes(5000, 1));
        r = Zuna({"extract", strImage, "LAST.BIN", "-o", dir.File("last")});
        EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
        EXPECT_NE(r.m_strOut.find("LAST.BIN"), std::string::npos) << r.m_strOut;
        EXPECT_FALSE(fs::exists(DiskPath(dir.File("last/LAST.BIN"))));
        EXPECT_EQ(ReadWholeFile(strImage), data);
    }
}

// verify reads the path tables and every directory's records against the tree: a table that
// points elsewhere, a garbage table, a wrong size, two records of one name and records out of
// order each fail with a sentence that names the fault. Each image is damaged here, by hand.
TEST(ZunaIsoLimits, VerifyChecksPathTablesAndNames)
{
    TempDir dir;
    auto build = [](IsoBuilder& a_b)
    {
        const auto game = a_b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
        a_b.AddFile(game, "A.BIN", PatternBytes(100, 1));
        a_b.AddDir(game, "USRDIR");
        a_b.AddDir(IsoBuilder::kRoot, "UMD_DATA");
    };
    struct Case
    {
        const char* m_pszName;
        void (*m_damage)(IsoBuilder&);
        const char* m_pszExpected;
    } cases[] = {
        {"L table points elsewhere",
         [](IsoBuilder& a_b)
         {
             // Record 2 (PSP_GAME) of the L table at block 19: its extent, 4 bytes after its
             // start at byte 10 (the root's record takes 10 bytes).
             a_b.Block(19)[12] ^= 0x40;
         },
         "the type L path table at block 19 does not match the directory tree: record 2 is "
         "PSP_GAME"},
        {"M table parent", [](IsoBuilder& a_b) { a_b.Block(20)[10 + 7] = 9; },
         "the type M path table at block 20 does not match the directory tree: record 2 is "
         "PSP_GAME (block"},
        {"M table garbage",
         [](IsoBuilder& a_b)
         {
             const Bytes junk = PatternBytes(2048, 5);
             std::copy(junk.begin(), junk.end(), a_b.Block(20).begin());
         },
         "the type M path table at block 20"},
        {"L table records swapped",
         [](IsoBuilder& a_b)
         {
             // PSP_GAME (8 bytes of name) and UMD_DATA (8) are records 2 and 3, 16 bytes each.
             auto block = a_b.Block(19);
             std::swap_ranges(block.begin() + 10, block.begin() + 26, block.begin() + 26);
         },
         "record 2 is UMD_DATA"},
        {"table size",
         [](IsoBuilder& a_b)
         {
             // Both copies of the size, as the engine refuses a disagreement at open.
             auto pvd = a_b.Block(16);
             pvd[132] = static_cast<uint8_t>(pvd[132] - 2);
             pvd[139] = static_cast<uint8_t>(pvd[139] - 2);
         },
         "the volume descriptor gives the path tables"},
        {"optional L copy",
         [](IsoBuilder& a_b)
         {
             // A copy at block 21 (unused by the builder) that differs from the table.
             auto pvd = a_b.Block(16);
             pvd[144] = 21;
             auto copy = a_b.Block(21);
             auto table = a_b.Block(19);
             std::copy(table.begin(), table.end(), copy.begin());
             copy[10 + 8] = 'Q';
         },
         "the optional type L path table at block 21 does not match the directory tree: record "
         "2 is QSP_GAME"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        IsoBuilder b;
        build(b);
        b.Build();
        c.m_damage(b);
        const std::string strImage = dir.File("damaged.iso");
        b.WriteTo(strImage);
        const CommandResult r = Zuna({"verify", strImage});
        EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
        EXPECT_NE(r.m_strOut.find(c.m_pszExpected), std::string::npos) << r.m_strOut;
        EXPECT_NE(r.m_strOut.find("the volume is damaged"), std::string::npos) << r.m_strOut;
    }

    // The same tree undamaged passes, with a sound copy of the L table too.
    IsoBuilder sound;
    build(sound);
    sound.Build();
    sound.Block(16)[144] = 21;
    std::copy(sound.Block(19).begin(), sound.Block(19).end(), sound.Block(21).begin());
    sound.WriteTo(dir.File("sound.iso"));
    CommandResult r = Zuna({"verify", dir.File("sound.iso")});
    EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;

    // Two records of one name, and records out of order.
    IsoBuilder dup;
    dup.AddFile(IsoBuilder::kRoot, "DUP.BIN", PatternBytes(100, 1));
    dup.AddFile(IsoBuilder::kRoot, "DUP.BIN", PatternBytes(100, 2));
    dup.WriteTo(dir.File("dup.iso"));
    r = Zuna({"verify", dir.File("dup.iso")});
    EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find("/: two records of the name DUP.BIN"), std::string::npos)
        << r.m_strOut;
    IsoBuilder order;
    const auto game = order.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    order.AddFile(game, "B.BIN", PatternBytes(100, 1));
    order.AddFile(game, "A.BIN", PatternBytes(100, 2));
    order.WriteTo(dir.File("order.iso"));
    r = Zuna({"verify", dir.File("order.iso")});
    EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
    EXPECT_NE(r.m_strOut.find("/PSP_GAME: the record B.BIN comes before A.BIN"), std::string::npos)
        << r.m_strOut;
}

#ifndef _WIN32
// Free bytes of the file system holding the path.
uint64_t FreeBytes(const std::string& a_strPath)
{
    struct statvfs st
    {
    };
    return ::statvfs(a_strPath.c_str(), &st) == 0 ? uint64_t(st.f_bavail) * st.f_frsize : 0;
}

// Growing an image takes its disk space at once: on a disk without room, expand fails with a
// sentence that says so and the image stays as it was, with no space kept from the disk.
// A small file system is a tmpfs of 4 MiB where this test may mount one (as root); otherwise
// a file size limit stands in for the full disk.
TEST(ZunaIsoLimits, ExpandOnADiskWithoutRoomIsRefused)
{
    TempDir dir;
    const std::string strMount = dir.File("small");
    fs::create_directory(strMount);
    const bool bMounted =
        RunCommand({"mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", strMount}).m_nStatus == 0;
    struct Unmount
    {
        bool m_bMounted;
        std::string m_strMount;
        ~Unmount()
        {
            if (m_bMounted)
                RunCommand({"umount", m_strMount});
        }
    } unmount{bMounted, strMount};
    for (const SectorForm form : {SectorForm::Plain, SectorForm::Mode1})
    {
        SCOPED_TRACE(form == SectorForm::Plain ? "plain" : "mode 1");
        const std::string strImage = SmallImage(strMount + "/game.iso", form);
        const Bytes before = ReadWholeFile(strImage);
        const uint64_t uFree = FreeBytes(strMount);
        std::vector<std::string> args = {ZUNA_ISO_BIN, "expand", strImage, "10000"};
        if (!bMounted)
        {
            // About 4 MB may be written by the command, the file growing to 20 MB or more.
            args.insert(args.begin(),
                        {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 8192; exec \"$0\" \"$@\""});
        }
        CommandResult r = RunCommand(args, true, {"", {"LC_ALL=en_US.UTF-8"}});
        EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
        EXPECT_NE(r.m_strOut.find("The disk has no room for the"), std::string::npos) << r.m_strOut;
        EXPECT_EQ(ReadWholeFile(strImage), before);
        struct stat st
        {
        };
        ASSERT_EQ(::stat(strImage.c_str(), &st), 0);
        EXPECT_LE(uint64_t(st.st_blocks) * 512, before.size() + 4096);
        if (bMounted)
        {
            EXPECT_EQ(FreeBytes(strMount), uFree);
        }
        EXPECT_FALSE(fs::exists(strImage + ".zuna-journal"));

        // What fits is taken whole: the file holds all of its blocks, not a sparse promise.
        r = RunCommand({ZUNA_ISO_BIN, "expand", strImage, "100"}, true);
        EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;
        ASSERT_EQ(::stat(strImage.c_str(), &st), 0);
        EXPECT_EQ(uint64_t(st.st_size),
                  before.size() + 100 * (form == SectorForm::Plain ? 2048 : 2352));
        EXPECT_GE(uint64_t(st.st_blocks) * 512, uint64_t(st.st_size));
        fs::remove(strImage);
    }
}
#endif
} // namespace
