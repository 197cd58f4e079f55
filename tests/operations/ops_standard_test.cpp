// Images made by independent authoring tools stay standard for every reader after each kind
// of write: the independent checker finds no fault, and 7z, bsdtar (which reads the image in
// one pass and skips a directory that lies before its parent), the Python library and isoinfo
// read every file back with the expected bytes. One table of (image kind x operation) cases.
#include "ops_fixture.h"
#include "iso_standard_check.h"
#include "raw_frame.h"
#include "sector_check.h"

#include "Common/iso/zuna_iso_interface.h"
#include "storage/zuna_memfile.h"
#include "operations/iso_engine_access.h"

#include <filesystem>
#include <map>
#include <ostream>

namespace
{
namespace fs = std::filesystem;
using zuna_test::Bytes;
using zuna_test::PatternBytes;

enum class Producer
{
    GenisoRelaxed,        // genisoimage -XA -N: "EBOOT.BIN"
    GenisoVersions,       // genisoimage -XA: "EBOOT.BIN;1"
    GenisoMode1,          // -N, framed as raw mode-1 sectors
    GenisoMode2,          // without -N, framed as raw mode-2 form-1 sectors
    Pycdlib,              // a Python ISO library, interchange level 3, CD-XA records: "EBOOT.BIN;1"
    GenisoGeneric,        // -N, another volume identifier, opened as a generic CD image
    GenisoRockRidge,      // genisoimage -R -XA -N: Rock Ridge entries after the CD-XA record
    GenisoRockRidgeMode2, // -R -XA with versions, framed as raw mode-2 form-1 sectors
};

// The Python that carries the ISO library.
constexpr char kPython[] = "/usr/bin/python3";
// Makes an image of a disk folder: argv[1] the folder, argv[2] the image.
constexpr char kPycdlibMake[] = R"(
import io, os, sys, pycdlib
iso = pycdlib.PyCdlib()
iso.new(interchange_level=3, xa=True, sys_ident='PSP GAME', vol_ident='PSP GAME')
for top, dirs, files in os.walk(sys.argv[1]):
    rel = os.path.relpath(top, sys.argv[1])
    base = '' if rel == '.' else '/' + rel
    for d in sorted(dirs):
        iso.add_directory(base + '/' + d)
    for f in sorted(files):
        iso.add_file(os.path.join(top, f), base + '/' + f + ';1')
iso.write(sys.argv[2])
)";
// Reads every file of an image through the library: argv[1] the image, argv[2] the folder.
constexpr char kPycdlibRead[] = R"(
import os, sys, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
for top, dirs, files in iso.walk(iso_path='/'):
    for f in files:
        out = os.path.join(sys.argv[2] + top, f.split(';')[0])
        os.makedirs(os.path.dirname(out), exist_ok=True)
        iso.get_file_from_iso(out, iso_path=(top.rstrip('/') + '/' + f))
)";

// The same by the Rock Ridge names.
constexpr char kPycdlibReadRockRidge[] = R"(
import os, sys, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
for top, dirs, files in iso.walk(rr_path='/'):
    for f in files:
        out = os.path.join(sys.argv[2] + top, f)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        iso.get_file_from_iso(out, rr_path=(top.rstrip('/') + '/' + f))
)";

bool HavePycdlib()
{
    static const bool bHave =
        zuna_test::RunCommand({kPython, "-c", "import pycdlib"}, true).m_nStatus == 0;
    return bHave;
}

// Readers of Rock Ridge names (isoinfo -R, the Python library) show every file under its
// own name, not the identifier with its version or in upper case, with its bytes.
void ExpectRockRidgeNames(zuna_test::TempDir& a_tmp, const std::string& a_strImage, int a_nMode,
                          const std::map<std::string, Bytes>& a_expected)
{
    std::string strPlain = a_strImage;
    if (a_nMode != 0)
    {
        strPlain = a_tmp.File("rr_plain.iso");
        ASSERT_TRUE(zuna_test::WriteWholeFile(
            strPlain, zuna_test::StripRawFrames(zuna_test::ReadWholeFile(a_strImage), a_nMode)));
    }
    const std::string strIsoinfo =
        zuna_test::RunCommand({"isoinfo", "-R", "-f", "-i", strPlain}).m_strOut;
    for (const auto& [strPath, data] : a_expected)
    {
        EXPECT_NE(("\n" + strIsoinfo).find("\n" + strPath + "\n"), std::string::npos)
            << "isoinfo -R -f: " << strPath << "\n"
            << strIsoinfo;
        const zuna_test::CommandResult file =
            zuna_test::RunCommand({"isoinfo", "-R", "-i", strPlain, "-x", strPath});
        EXPECT_TRUE(Bytes(file.m_strOut.begin(), file.m_strOut.end()) == data)
            << "isoinfo -R -x " << strPath;
    }
    const std::string strOut = a_tmp.File("rr_out");
    fs::remove_all(strOut);
    const zuna_test::CommandResult result =
        zuna_test::RunCommand({kPython, "-c", kPycdlibReadRockRidge, strPlain, strOut}, true);
    ASSERT_EQ(result.m_nStatus, 0) << result.m_strOut;
    std::map<std::string, Bytes> got;
    for (const auto& [strRel, data] : zuna_test::ReadDiskTree(strOut))
        got["/" + strRel] = data;
    EXPECT_EQ(got.size(), a_expected.size());
    for (const auto& [strPath, data] : a_expected)
        EXPECT_TRUE(got.count(strPath) != 0 && got[strPath] == data)
            << "pycdlib Rock Ridge: " << strPath;
}

enum class Op
{
    ReplaceSameSize,
    Grow,
    GrowImage,
    Add,
    AddToFullDirectory,
    AddToFullRoot,
    NewDirectory,
    FolderImport,
    OffsetWrite,
    Expand,
    Patch,
};

struct CStandardCase
{
    const char* m_pszName;
    Producer m_producer;
    Op m_op;
};
void PrintTo(const CStandardCase& a_case, std::ostream* a_pOut)
{
    *a_pOut << a_case.m_pszName;
}

constexpr char kEboot[] = "/PSP_GAME/SYSDIR/EBOOT.BIN";

class StandardImage : public OpsTest, public ::testing::WithParamInterface<CStandardCase>
{
protected:
    std::map<std::string, Bytes> m_expected; // image path -> content
    int m_nMode = 0;                         // 0 plain, 1 or 2 raw
    bool m_bVersions = false;
    bool m_bPycdlib = false;
    bool m_bGeneric = false;
    bool m_bRockRidge = false;

    void SetUp() override
    {
        if (!zuna_test::HaveTool("genisoimage") || !zuna_test::HaveTool("7z") || !HavePycdlib())
            GTEST_SKIP() << "genisoimage, 7z or the Python ISO library is not installed";
        const Producer producer = GetParam().m_producer;
        m_bPycdlib = producer == Producer::Pycdlib;
        m_bGeneric = producer == Producer::GenisoGeneric;
        m_bRockRidge =
            producer == Producer::GenisoRockRidge || producer == Producer::GenisoRockRidgeMode2;
        m_bVersions = producer == Producer::GenisoVersions || producer == Producer::GenisoMode2 ||
                      producer == Producer::GenisoRockRidgeMode2 || m_bPycdlib;
        m_nMode = producer == Producer::GenisoMode1 ? 1
                  : producer == Producer::GenisoMode2 || producer == Producer::GenisoRockRidgeMode2
                      ? 2
                      : 0;
        m_expected["/UMD_DATA.BIN"] = PatternBytes(16, 1);
        m_expected["/PSP_GAME/PARAM.SFO"] = PatternBytes(300, 2);
        m_expected[kEboot] = PatternBytes(5000, 3);
        for (int i = 0; i < 40; ++i)
            m_expected["/PSP_GAME/USRDIR/F" + std::to_string(100 + i) + ".BIN"] =
                PatternBytes(static_cast<size_t>(10 + i), static_cast<uint32_t>(100 + i));
        m_strImage = MakeImage("src", m_expected, "game.iso");
    }

    // Writes the files under a disk folder and makes an image of it with the case's producer.
    std::string MakeImage(const std::string& a_strTree, const std::map<std::string, Bytes>& a_files,
                          const std::string& a_strName)
    {
        const std::string strTree = m_tmp.File(a_strTree);
        for (const auto& [strPath, data] : a_files)
            PutDiskFile(strTree + strPath, data);
        const std::string strImage = m_tmp.File(a_strName);
        std::vector<std::string> argv = {"genisoimage", "-quiet", "-XA", "-V",
                                         m_bGeneric ? "SOME CD" : "PSP GAME"};
        if (!m_bVersions)
            argv.push_back("-N");
        if (m_bRockRidge)
            argv.push_back("-R");
        argv.insert(argv.end(), {"-o", strImage, strTree});
        if (m_bPycdlib)
            argv = {kPython, "-c", kPycdlibMake, strTree, strImage};
        const zuna_test::CommandResult result = zuna_test::RunCommand(argv, true);
        EXPECT_EQ(result.m_nStatus, 0) << result.m_strOut;
        if (m_nMode != 0)
        {
            const Bytes plain = zuna_test::ReadWholeFile(strImage);
            EXPECT_TRUE(zuna_test::WriteWholeFile(strImage, zuna_test::FrameImage(plain, m_nMode)));
        }
        return strImage;
    }

    void PutDiskFile(const std::string& a_strPath, const Bytes& a_data)
    {
        fs::create_directories(fs::path(a_strPath).parent_path());
        ASSERT_TRUE(zuna_test::WriteWholeFile(a_strPath, a_data)) << a_strPath;
    }

    void Open(CIsoOperations& a_ops, const std::string& a_strImage)
    {
        ASSERT_TRUE(a_ops.OpenImage(U16(a_strImage).c_str(), 1,
                                    m_bGeneric ? kImageKindGeneric : kImageKindUmd))
            << Utf8(a_ops.m_strError);
    }

    // Imports a disk file of the given bytes as image path "/DIR/NAME".
    void Import(CIsoOperations& a_ops, const std::string& a_strPath, const Bytes& a_data)
    {
        const size_t uSep = a_strPath.rfind('/');
        const std::string strDisk = m_tmp.File("in/" + std::to_string(m_expected.size()) + "_" +
                                               a_strPath.substr(uSep + 1));
        PutDiskFile(strDisk, a_data);
        int32_t nModified = 0;
        ASSERT_TRUE(a_ops.ImportFile(&nModified, a_strPath.substr(0, uSep).c_str(),
                                     a_strPath.substr(uSep + 1).c_str(), U16(strDisk).c_str()))
            << a_strPath << "\n"
            << Utf8(a_ops.m_strError);
        m_expected[a_strPath] = a_data;
    }

    void Run(Op a_op)
    {
        CIsoOperations ops;
        Open(ops, m_strImage);
        int32_t nModified = 0;
        switch (a_op)
        {
        case Op::ReplaceSameSize:
            Import(ops, kEboot, PatternBytes(5000, 50));
            break;
        case Op::Grow:
            Import(ops, kEboot, PatternBytes(20000, 51));
            break;
        case Op::GrowImage: // more than the free blocks at the end of the image
        {
            const int64_t nBefore = fs::file_size(m_strImage);
            Import(ops, kEboot, PatternBytes(700000, 52));
            EXPECT_GT(static_cast<int64_t>(fs::file_size(m_strImage)), nBefore);
            break;
        }
        case Op::Add:
            Import(ops, "/PSP_GAME/SYSDIR/NEW.BIN", PatternBytes(3000, 53));
            Import(ops, "/PSP_GAME/SYSDIR/A.BIN", PatternBytes(30, 54));
            break;
        case Op::AddToFullDirectory:
        {
            const IsoDirRecord before = LocateDir(ops, "PSP_GAME/USRDIR");
            for (int i = 0; i < 60; ++i) // interleaved with the names already there
                Import(ops, "/PSP_GAME/USRDIR/F" + std::to_string(100 + i) + "X.BIN",
                       PatternBytes(static_cast<size_t>(i + 1), static_cast<uint32_t>(200 + i)));
            EXPECT_GT(DirEntSize(LocateDir(ops, "PSP_GAME/USRDIR")), DirEntSize(before));
            break;
        }
        case Op::AddToFullRoot:
        {
            // The block after the root is PSP_GAME's: the root moves to grow. The free space
            // stays as a reopen finds it, and the reopened image takes more files.
            const IsoDirRecord before = LocateDir(ops, "");
            for (int i = 0; i < 45; ++i)
                Import(ops, "/R" + std::to_string(100 + i) + ".BIN",
                       PatternBytes(static_cast<size_t>(i + 1), static_cast<uint32_t>(300 + i)));
            EXPECT_NE(DirEntExtent(LocateDir(ops, "")), DirEntExtent(before));
            IsoSpaceStats moved;
            ASSERT_TRUE(ops.GetSpaceStats(moved));
            ASSERT_TRUE(ops.CloseImage());
            Open(ops, m_strImage);
            IsoSpaceStats reopened;
            ASSERT_TRUE(ops.GetSpaceStats(reopened));
            EXPECT_EQ(reopened.m_uFreeBlocks, moved.m_uFreeBlocks);
            EXPECT_EQ(reopened.m_uFreeRuns, moved.m_uFreeRuns);
            EXPECT_EQ(reopened.m_uLargestFree, moved.m_uLargestFree);
            Import(ops, "/AFTER.BIN", PatternBytes(5000, 350));
            Import(ops, "/PSP_GAME/USRDIR/AFTER.BIN", PatternBytes(70, 351));
            break;
        }
        case Op::NewDirectory:
            ASSERT_TRUE(ops.CreateDir(&nModified, "PSP_GAME", "NEWDIR")) << Utf8(ops.m_strError);
            ASSERT_TRUE(ops.CreateDir(&nModified, "", "AAA")) << Utf8(ops.m_strError);
            Import(ops, "/PSP_GAME/NEWDIR/IN.BIN", PatternBytes(100, 55));
            break;
        case Op::FolderImport:
        {
            std::map<std::string, Bytes> folder;
            for (int i = 0; i < 5; ++i)
                folder["/EXTRA/S" + std::to_string(i) + "/D.BIN"] =
                    PatternBytes(static_cast<size_t>(100 * i + 1), static_cast<uint32_t>(60 + i));
            folder["/EXTRA/TOP.BIN"] = PatternBytes(4097, 70);
            for (const auto& [strPath, data] : folder)
            {
                PutDiskFile(m_tmp.File("folder") + strPath, data);
                m_expected["/PSP_GAME" + strPath] = data;
            }
            ASSERT_TRUE(
                ops.Import(&nModified, U16(m_tmp.File("folder") + "/EXTRA").c_str(), "PSP_GAME"))
                << Utf8(ops.m_strError);
            break;
        }
        case Op::OffsetWrite:
        {
            const Bytes part = PatternBytes(50, 56);
            const std::string strDisk = m_tmp.File("part.bin");
            PutDiskFile(strDisk, part);
            ASSERT_TRUE(ops.WriteAtOffset(&nModified, "PSP_GAME/SYSDIR", "EBOOT.BIN", 100,
                                          U16(strDisk).c_str()))
                << Utf8(ops.m_strError);
            std::copy(part.begin(), part.end(), m_expected[kEboot].begin() + 100);
            break;
        }
        case Op::Expand:
            ASSERT_TRUE(ops.ExpandImage(100)) << Utf8(ops.m_strError);
            break;
        case Op::Patch:
        {
            // The modified image comes from the same producer; the patch is made from it
            // against a copy of the base and applied to the base.
            std::map<std::string, Bytes> modified = m_expected;
            modified[kEboot] = PatternBytes(9000, 57);
            modified["/PSP_GAME/USRDIR/F105.BIN"] = PatternBytes(3, 58);
            modified["/PSP_GAME/SYSDIR/NEW.BIN"] = PatternBytes(77, 59);
            const std::string strMod = MakeImage("mod", modified, "mod.iso");
            const std::string strBaseCopy = m_tmp.File("base_copy.iso");
            fs::copy_file(m_strImage, strBaseCopy);
            CIsoOperations base, mod;
            Open(base, strBaseCopy);
            Open(mod, strMod);
            CZUNA_memFile patch;
            ASSERT_TRUE(mod.MakePatch(&base, &patch, 1)) << Utf8(mod.m_strError);
            patch.Seek(0);
            ASSERT_TRUE(ops.ApplyPatch(&patch, &nModified)) << Utf8(ops.m_strError);
            m_expected = modified;
            break;
        }
        }
    }

    static IsoDirRecord LocateDir(CIsoOperations& a_ops, const char* a_pszPath)
    {
        IsoDirRecord dir{};
        EXPECT_TRUE(a_ops.FindDir(a_pszPath, dir));
        return dir;
    }

    // The image is standard and readers see exactly the expected files.
    void ExpectStandardAndReadable()
    {
        std::string strPlain = m_strImage;
        if (m_nMode != 0)
        {
            const Bytes raw = zuna_test::ReadWholeFile(m_strImage);
            EXPECT_EQ(zuna_test::CheckRawImage(raw, m_nMode), "");
            strPlain = m_tmp.File("plain.iso");
            ASSERT_TRUE(
                zuna_test::WriteWholeFile(strPlain, zuna_test::StripRawFrames(raw, m_nMode)));
        }
        const Bytes image = zuna_test::ReadWholeFile(strPlain);
        for (const std::string& strFault : zuna_test::CheckStandardImage(image))
            ADD_FAILURE() << strFault;

        // 7z and the Python library (which also reads the path tables) extract every file.
        const struct
        {
            const char* m_pszReader;
            std::vector<std::string> m_argv; // the output folder is appended
        } readers[] = {{"7z", {"7z", "x", strPlain}},
                       {"pycdlib", {kPython, "-c", kPycdlibRead, strPlain}}};
        for (const auto& reader : readers)
        {
            const std::string strOut = m_tmp.File(std::string(reader.m_pszReader) + "_out");
            fs::remove_all(strOut);
            std::vector<std::string> argv = reader.m_argv;
            argv.push_back(reader.m_argv[0] == "7z" ? "-o" + strOut : strOut);
            const zuna_test::CommandResult result = zuna_test::RunCommand(argv, true);
            ASSERT_EQ(result.m_nStatus, 0) << reader.m_pszReader << ": " << result.m_strOut;
            std::map<std::string, Bytes> got;
            for (const auto& [strRel, data] : zuna_test::ReadDiskTree(strOut))
                got["/" + strRel] = data;
            EXPECT_EQ(got.size(), m_expected.size()) << reader.m_pszReader;
            for (const auto& [strPath, data] : m_expected)
                EXPECT_TRUE(got.count(strPath) != 0 && got[strPath] == data)
                    << reader.m_pszReader << ": " << strPath;
        }

        // bsdtar reads the image front to back and takes every directory where it finds it:
        // each must lie after its parent, or the whole of it is missing.
        if (zuna_test::HaveTool("bsdtar"))
        {
            std::string strMessages;
            const std::string strOut = m_tmp.File("bsdtar_out");
            fs::remove_all(strOut);
            const auto got = zuna_test::ExtractAllWithBsdtar(strPlain, strOut, &strMessages);
            EXPECT_EQ(strMessages, "") << "bsdtar";
            EXPECT_EQ(got.size(), m_expected.size()) << "bsdtar: " << strMessages;
            for (const auto& [strPath, data] : m_expected)
                EXPECT_TRUE(got.count(strPath) != 0 && got.at(strPath) == data)
                    << "bsdtar: " << strPath;
        }

        // isoinfo lists every file and reads by the identifier as stored.
        if (zuna_test::HaveTool("isoinfo"))
        {
            const std::string strList =
                zuna_test::RunCommand({"isoinfo", "-f", "-i", strPlain}).m_strOut;
            for (const auto& [strPath, data] : m_expected)
                EXPECT_NE(strList.find(strPath + (m_bVersions ? ";1\n" : "\n")), std::string::npos)
                    << "isoinfo -f: " << strPath;
            const std::string strId = std::string(kEboot) + (m_bVersions ? ";1" : "");
            const zuna_test::CommandResult eboot =
                zuna_test::RunCommand({"isoinfo", "-i", strPlain, "-x", strId});
            EXPECT_TRUE(Bytes(eboot.m_strOut.begin(), eboot.m_strOut.end()) == m_expected[kEboot])
                << "isoinfo -x " << strId;
        }
    }
};

TEST_P(StandardImage, StaysStandardForEveryReader)
{
    Run(GetParam().m_op);
    ExpectStandardAndReadable();
    if (m_bRockRidge)
        ExpectRockRidgeNames(m_tmp, m_strImage, m_nMode, m_expected);
}

std::vector<CStandardCase> AllCases()
{
    const std::pair<Producer, const char*> producers[] = {
        {Producer::GenisoRelaxed, "Relaxed"},
        {Producer::GenisoVersions, "Versions"},
        {Producer::GenisoMode1, "RawMode1"},
        {Producer::GenisoMode2, "RawMode2Versions"},
        {Producer::Pycdlib, "Pycdlib"},
        {Producer::GenisoGeneric, "Generic"},
        {Producer::GenisoRockRidge, "RockRidge"},
        {Producer::GenisoRockRidgeMode2, "RockRidgeRawMode2Versions"}};
    const std::pair<Op, const char*> ops[] = {{Op::ReplaceSameSize, "ReplaceSameSize"},
                                              {Op::Grow, "Grow"},
                                              {Op::GrowImage, "GrowImage"},
                                              {Op::Add, "Add"},
                                              {Op::AddToFullDirectory, "AddToFullDirectory"},
                                              {Op::AddToFullRoot, "AddToFullRoot"},
                                              {Op::NewDirectory, "NewDirectory"},
                                              {Op::FolderImport, "FolderImport"},
                                              {Op::OffsetWrite, "OffsetWrite"},
                                              {Op::Expand, "Expand"},
                                              {Op::Patch, "Patch"}};
    static std::vector<std::string> names;
    std::vector<CStandardCase> cases;
    names.reserve(std::size(producers) * std::size(ops));
    for (const auto& [producer, pszProducer] : producers)
        for (const auto& [op, pszOp] : ops)
        {
            // A generic CD image differs in what the volume may be, not in how it is written:
            // the writes that change directories are enough for it.
            if (producer == Producer::GenisoGeneric && op != Op::AddToFullRoot &&
                op != Op::AddToFullDirectory && op != Op::NewDirectory)
                continue;
            names.push_back(std::string(pszProducer) + "_" + pszOp);
            cases.push_back(CStandardCase{names.back().c_str(), producer, op});
        }
    return cases;
}

// Names in lower case live only in the Rock Ridge entries: a replaced file keeps its name, and a
// new one is shown under the name it was given, by the readers of those names.
TEST_F(OpsTest, RockRidgeNamesStayThroughWrites)
{
    if (!zuna_test::HaveTool("genisoimage") || !zuna_test::HaveTool("isoinfo") || !HavePycdlib())
        GTEST_SKIP() << "genisoimage, isoinfo or the Python ISO library is not installed";
    std::map<std::string, Bytes> expected = {{"/PSP_GAME/SYSDIR/EBOOT.BIN", PatternBytes(5000, 3)},
                                             {"/docs/read_me.txt", PatternBytes(700, 4)},
                                             {"/docs/keep_me.txt", PatternBytes(10, 5)}};
    const std::string strTree = m_tmp.File("tree");
    for (const auto& [strPath, data] : expected)
    {
        fs::create_directories(fs::path(strTree + strPath).parent_path());
        ASSERT_TRUE(zuna_test::WriteWholeFile(strTree + strPath, data));
    }
    m_strImage = m_tmp.File("rr.iso");
    const zuna_test::CommandResult made = zuna_test::RunCommand(
        {"genisoimage", "-quiet", "-R", "-XA", "-V", "PSP GAME", "-o", m_strImage, strTree}, true);
    ASSERT_EQ(made.m_nStatus, 0) << made.m_strOut;
    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd))
        << Utf8(m_ops.m_strError);
    const auto Put = [&](const std::string& a_strName, const Bytes& a_data)
    {
        const std::string strDisk = m_tmp.File("in/" + a_strName);
        fs::create_directories(fs::path(strDisk).parent_path());
        EXPECT_TRUE(zuna_test::WriteWholeFile(strDisk, a_data));
        int32_t nModified = 0;
        EXPECT_TRUE(m_ops.ImportFile(&nModified, "docs", a_strName.c_str(), U16(strDisk).c_str()))
            << a_strName << ": " << Utf8(m_ops.m_strError);
        expected["/docs/" + a_strName] = a_data;
    };
    Put("read_me.txt", PatternBytes(9000, 6)); // moves to a larger run
    Put("new_name.txt", PatternBytes(30, 7));
    int32_t nModified = 0;
    ASSERT_TRUE(m_ops.CreateDir(&nModified, "docs", "more")) << Utf8(m_ops.m_strError);
    ASSERT_TRUE(m_ops.CloseImage());
    ExpectRockRidgeNames(m_tmp, m_strImage, 0, expected);
    const std::string strList =
        zuna_test::RunCommand({"isoinfo", "-R", "-f", "-i", m_strImage}).m_strOut;
    EXPECT_NE(strList.find("\n/docs/more\n"), std::string::npos) << strList;
    for (const std::string& strFault :
         zuna_test::CheckStandardImage(zuna_test::ReadWholeFile(m_strImage)))
        ADD_FAILURE() << strFault;
}

INSTANTIATE_TEST_SUITE_P(Operations, StandardImage, ::testing::ValuesIn(AllCases()),
                         [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

} // namespace
