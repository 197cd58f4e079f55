// Compressed images (CSO, ZSO) made by an independent compressor written here in Python open,
// list and read like the plain image; every writing operation leaves a compressed image that
// an independent reader (Python's zlib for raw DEFLATE, the Debian lz4 module) decompresses to
// exactly what the same operation makes of the plain image; patches go between any two of
// plain, CSO and ZSO.
#include "ops_fixture.h"
#include "compressed_image.h"

#include "operations/iso_progress.h"
#include "operations/ops_messages.h"
#include "storage/zuna_memfile.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using zuna_test::Bytes;
using zuna_test::PatternBytes;

// Runs each writing operation on a plain image and on compressed copies of it, then compares the
// decompressed bytes, with the plain result as the reference. PrepareInputs makes the disk files
// and the patch and has to come before Run, which reads them; each copy then goes from Compress
// through Run to Decompressed. Two tests outside that fixture compare images of a peer compressor
// with the plain one and check that a cancelled conversion leaves no output. The enumerators count
// from 0 in the order of OpName's table, so the two have to change together.
enum class Op
{
    ReplaceSameSize,
    Grow,
    GrowImage,
    Add,
    NewDirectory,
    FolderImport,
    OffsetWrite,
    Expand,
    Patch,
};

// One way of storing the image. With a null format Compress only copies and Decompressed only
// reads, so block and shift go unused.
struct Variant
{
    const char* m_pszName;
    const char* m_pszFormat; // null for the plain image
    int m_nBlock;
    // CSO index entries hold block offsets shifted right by this many bits: with 2, a block can
    // start only at a multiple of 4 bytes, hence the padding.
    int m_nShift;
};
// The plain entry has to stay first: the test takes images[0] as the reference and starts
// comparing at index 1.
const Variant kVariants[] = {
    {"plain", nullptr, 0, 0},
    {"cso", "cso", 2048, 0},
    {"zso", "zso", 2048, 0},
    {"cso16k", "cso", 16384, 2}, // a larger block and padded offsets
};

class CompressedImage : public OpsTest, public ::testing::WithParamInterface<Op>
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the body needs no check of its
        // own.
        if (!zuna_test::HavePythonCodecs())
            GTEST_SKIP() << "python3 with zlib and lz4 (python3-lz4) is needed";
        BuildStandard(zuna_test::SectorForm::Plain, 120);
    }

    // Returns the path of the copy even when compression failed. The failure is only recorded,
    // because a fatal assertion cannot be used in a function that returns a value.
    std::string Compress(const std::string& a_strPlain, const Variant& a_variant,
                         const std::string& a_strName)
    {
        const std::string strOut = m_tmp.File(a_strName);
        if (a_variant.m_pszFormat == nullptr)
        {
            // A repeated try uses the same names again; without overwrite_existing, copy_file
            // would throw on the file left by the try before.
            fs::copy_file(a_strPlain, strOut, fs::copy_options::overwrite_existing);
            return strOut;
        }
        EXPECT_EQ(zuna_test::PyCompressImage(a_strPlain, strOut, a_variant.m_pszFormat,
                                             a_variant.m_nBlock, a_variant.m_nShift),
                  "");
        return strOut;
    }

    // Compressed variants are unpacked by the Python reader into a neighbouring file, so the code
    // under test has no part in judging its own output.
    Bytes Decompressed(const std::string& a_strImage, const Variant& a_variant)
    {
        if (a_variant.m_pszFormat == nullptr)
            return zuna_test::ReadWholeFile(a_strImage);
        const std::string strOut = a_strImage + ".plain";
        EXPECT_EQ(zuna_test::PyDecompressImage(a_strImage, strOut), "") << a_strImage;
        return zuna_test::ReadWholeFile(strOut);
    }

    // The ASSERT returns from Open alone: the caller carries on with the failure recorded.
    void Open(CIsoOperations& a_ops, const std::string& a_strImage)
    {
        ASSERT_TRUE(a_ops.OpenImage(U16(a_strImage).c_str(), 1, kImageKindUmd))
            << Utf8(a_ops.m_strError);
    }

    // The operation on one image, with the same disk files every time.
    void Run(Op a_op, const std::string& a_strImage)
    {
        CIsoOperations ops;
        Open(ops, a_strImage);
        int32_t nModified = 0;
        // A failed ASSERT leaves only the lambda, so Run still goes on to the flag check and
        // CloseImage.
        auto import = [&](const char* a_pszDir, const char* a_pszName, const std::string& a_strDisk)
        {
            ASSERT_TRUE(ops.ImportFile(&nModified, a_pszDir, a_pszName, U16(a_strDisk).c_str()))
                << Utf8(ops.m_strError);
        };
        switch (a_op)
        {
        case Op::ReplaceSameSize:
            import("PSP_GAME/SYSDIR", "EBOOT.BIN", m_strSame);
            break;
        case Op::Grow:
            import("PSP_GAME/SYSDIR", "EBOOT.BIN", m_strBigger);
            break;
        case Op::GrowImage:
            import("PSP_GAME/SYSDIR", "EBOOT.BIN", m_strHuge);
            break;
        case Op::Add:
            import("PSP_GAME", "NEW.BIN", m_strBigger);
            break;
        case Op::NewDirectory:
            // The directory has to exist before the import, whose path is walked inside the image.
            ASSERT_TRUE(ops.CreateDir(&nModified, "PSP_GAME", "NEWDIR")) << Utf8(ops.m_strError);
            import("PSP_GAME/NEWDIR", "IN.BIN", m_strSame);
            break;
        case Op::FolderImport:
            ASSERT_TRUE(ops.Import(&nModified, U16(m_strFolder).c_str(), "PSP_GAME"))
                << Utf8(ops.m_strError);
            break;
        case Op::OffsetWrite:
            // The write starts off a sector boundary: 4000 is 1952 bytes into the file's second
            // 2048-byte sector, so just the last 96 bytes of that sector change. The 5000 bytes
            // end at offset 8999, inside the fifth sector.
            ASSERT_TRUE(ops.WriteAtOffset(&nModified, "PSP_GAME/SYSDIR", "EBOOT.BIN", 4000,
                                          U16(m_strSame).c_str()))
                << Utf8(ops.m_strError);
            break;
        case Op::Expand:
            ASSERT_TRUE(ops.ExpandImage(77)) << Utf8(ops.m_strError);
            break;
        case Op::Patch:
        {
            // All variants share this one memory file, whose position is wherever MakePatch or the
            // previous run left it, so each run rewinds it first.
            m_patch.Seek(0);
            ASSERT_TRUE(ops.ApplyPatch(&m_patch, &nModified)) << Utf8(ops.m_strError);
            break;
        }
        }
        // ExpandImage takes no flag, so for Expand the initial 0 remains; the other operations
        // must have set it to 1.
        EXPECT_EQ(nModified, a_op == Op::Expand ? 0 : 1);
        // The caller reads the result back from disk, so the image has to be closed first, and a
        // failure to close counts as a failure of the operation.
        ASSERT_TRUE(ops.CloseImage()) << Utf8(ops.m_strError);
    }

    // Changes are made to copies, never to m_strImage, which the test compresses afterwards.
    void PrepareInputs()
    {
        // The three sizes take 3, 15 and 293 sectors of 2048 bytes, and the different seeds give
        // each file its own content.
        m_strSame = DiskFile("same.bin", PatternBytes(5000, 41));
        m_strBigger = DiskFile("bigger.bin", PatternBytes(30000, 42));
        m_strHuge = DiskFile("huge.bin", PatternBytes(600000, 43));
        m_strFolder = m_tmp.File("EXTRA");
        fs::create_directories(m_strFolder + "/SUB");
        DiskFile("EXTRA/A.BIN", PatternBytes(3000, 44));
        DiskFile("EXTRA/SUB/B.BIN", PatternBytes(7000, 45));
        // A patch from the standard image to one with a changed EBOOT.BIN and a new file.
        const std::string strBase = m_tmp.File("patch_base.iso");
        const std::string strMod = m_tmp.File("patch_mod.iso");
        fs::copy_file(m_strImage, strBase);
        fs::copy_file(m_strImage, strMod);
        CIsoOperations mod, base;
        Open(mod, strMod);
        int32_t nModified = 0;
        ASSERT_TRUE(mod.ImportFile(&nModified, "PSP_GAME/SYSDIR", "EBOOT.BIN", U16(m_strBigger).c_str()));
        ASSERT_TRUE(mod.ImportFile(&nModified, "", "ROOT.BIN", U16(m_strSame).c_str()));
        Open(base, strBase);
        // At this point mod holds both imports while base is still as copied, so the patch carries
        // exactly that difference.
        ASSERT_TRUE(mod.MakePatch(&base, &m_patch, 1)) << Utf8(mod.m_strError);
    }

    std::string m_strSame, m_strBigger, m_strHuge, m_strFolder;
    CZUNA_memFile m_patch;
};

// The same operation on the plain image and its compressed copies, all within one second of
// the clock (records carry the time of the change); a run that straddles a second is repeated.
TEST_P(CompressedImage, DecompressesToWhatTheOperationMakesOfThePlainImage)
{
    PrepareInputs();
    // Kept to show later that the operation changed anything at all; otherwise variants left
    // untouched would agree with each other and pass.
    const Bytes original = zuna_test::ReadWholeFile(m_strImage);
    for (int nTry = 0; nTry < 5; ++nTry)
    {
        std::vector<std::string> images;
        // Run changes the copies in place, so each try starts from new ones.
        for (const Variant& v : kVariants)
            images.push_back(Compress(m_strImage, v, std::string("img_") + v.m_pszName));
        // Every copy opens and reads as the plain image before the change.
        for (size_t n = 0; n < images.size(); ++n)
        {
            CIsoOperations ops;
            Open(ops, images[n]);
            IsoImageInfo info;
            ASSERT_TRUE(ops.GetImageInfo(info));
            EXPECT_TRUE(info.m_bWritable) << kVariants[n].m_pszName;
            // The count is in sectors of uncompressed data, so a compressed copy has to report the
            // plain size whatever its own file size is.
            EXPECT_EQ(info.m_nSectors * 2048, static_cast<int64_t>(original.size()));
        }
        // Just the runs lie between the two clock readings; compressing before and decompressing
        // after may take as long as they like.
        const std::time_t start = std::time(nullptr);
        for (const std::string& strImage : images)
            Run(GetParam(), strImage);
        // If the plain run ended in one second and the ZSO run in the next, their records could
        // carry different times and the bytes would differ with nothing wrong. Such a try is
        // dropped before comparing.
        if (std::time(nullptr) != start)
            continue;
        const Bytes plain = Decompressed(images[0], kVariants[0]);
        EXPECT_FALSE(plain == original);
        for (size_t n = 1; n < images.size(); ++n)
        {
            EXPECT_TRUE(Decompressed(images[n], kVariants[n]) == plain) << kVariants[n].m_pszName;
            // The peer compressor reads what was written, too.
            if (const std::string strPeer = zuna_test::MaxcsoPath(); !strPeer.empty())
            {
                const std::string strOut = images[n] + ".peer";
                const zuna_test::CommandResult r = zuna_test::RunCommand(
                    {strPeer, "--quiet", "--decompress", images[n], "-o", strOut}, true);
                EXPECT_EQ(r.m_nStatus, 0) << r.m_strOut;
                EXPECT_TRUE(zuna_test::ReadWholeFile(strOut) == plain) << kVariants[n].m_pszName;
            }
            // Neither working file may remain beside the image after a successful close.
            EXPECT_FALSE(fs::exists(images[n] + ".zuna-new"));
            EXPECT_FALSE(fs::exists(images[n] + ".zuna-journal"));
        }
        return;
    }
    FAIL() << "every run straddled a second";
}

// Every entry below a directory: "path kind lba size" lines, depth first.
void ListTree(CIsoOperations& a_ops, const std::string& a_strDir, std::vector<std::string>& a_lines)
{
    IsoFindHandle* pFind = a_ops.FindFirstEntry(a_strDir.c_str());
    ASSERT_NE(pFind, nullptr) << Utf8(a_ops.m_strError);
    IsoEntryInfo info;
    // Subdirectories are collected here and walked only after CloseFind, so the recursion holds
    // one find handle at a time. A directory's own entries therefore come before those of its
    // children.
    std::vector<std::string> subdirs;
    while (a_ops.FindNextEntry(pFind, info))
    {
        // With extent and length in the line, comparing two listings also catches an entry that
        // has the right name but the wrong place or size.
        a_lines.push_back(a_strDir + "/" + info.m_szName + (info.m_bDir ? " d " : " f ") +
                          std::to_string(info.m_uLba) + " " + std::to_string(info.m_uDataLen));
        if (info.m_bDir)
            subdirs.push_back(a_strDir + "/" + info.m_szName);
    }
    a_ops.CloseFind(pFind);
    for (const std::string& strSub : subdirs)
        ListTree(a_ops, strSub, a_lines);
}

// Images the peer compressor made, in each of its formats, open, list and export exactly as
// the plain image does.
TEST_F(OpsTest, PeerCompressedImagesListAndExportExactly)
{
    const std::string strPeer = zuna_test::MaxcsoPath();
    if (strPeer.empty())
        GTEST_SKIP() << "maxcso is not installed (scripts/deps.sh installs it with npm)";
    BuildStandard(zuna_test::SectorForm::Plain, 120);
    auto listAndExport = [&](const std::string& a_strImage, const std::string& a_strFolder)
    {
        CIsoOperations ops;
        EXPECT_TRUE(ops.OpenImage(U16(a_strImage).c_str(), 0, kImageKindUmd)) << Utf8(ops.m_strError);
        std::vector<std::string> lines;
        ListTree(ops, "", lines);
        EXPECT_TRUE(ops.ExportDir(U16(a_strFolder).c_str(), "")) << Utf8(ops.m_strError);
        return std::make_pair(lines, zuna_test::ReadDiskTree(a_strFolder));
    };
    const auto plain = listAndExport(m_strImage, m_tmp.File("plain_out"));
    // Guards against two empty listings comparing equal. The standard tree gives five lines:
    // UMD_DATA.BIN, PSP_GAME, PARAM.SFO, SYSDIR and EBOOT.BIN.
    ASSERT_GT(plain.first.size(), 4u);
    const std::vector<std::vector<std::string>> options = {
        {"--format=cso1"}, {"--format=cso2"}, {"--format=zso"}, {"--format=cso1", "--block=16384"}};
    for (const std::vector<std::string>& option : options)
    {
        // The index is the element's distance from the start of the vector, giving peer0 to peer3.
        // This needs the loop variable to be a reference, as a copy would have an unrelated
        // address.
        const std::string strName = "peer" + std::to_string(&option - options.data());
        // The ZSO image gets this ending too, so the name says nothing about the format.
        const std::string strImage = m_tmp.File(strName + ".cso");
        std::vector<std::string> argv = {strPeer, "--quiet", "--threads=2"};
        argv.insert(argv.end(), option.begin(), option.end());
        argv.insert(argv.end(), {m_strImage, "-o", strImage});
        const zuna_test::CommandResult r = zuna_test::RunCommand(argv, true);
        ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
        const auto peer = listAndExport(strImage, m_tmp.File(strName + "_out"));
        EXPECT_EQ(peer.first, plain.first) << option[0];
        EXPECT_TRUE(peer.second == plain.second) << option[0];
    }
}

// A cancel request stops compress and decompress before the output takes its name: no file of
// either name is left, and the image stays open and as it was.
TEST_F(OpsTest, ConversionsStopOnCancelAndLeaveNoFile)
{
    if (!zuna_test::HavePythonCodecs())
        GTEST_SKIP() << "python3 with zlib and lz4 (python3-lz4) is needed";
    BuildStandard(zuna_test::SectorForm::Plain, 120);
    const std::string strCso = m_tmp.File("umd.cso");
    ASSERT_EQ(zuna_test::PyCompressImage(m_strImage, strCso, "cso"), "");
    const Bytes before = zuna_test::ReadWholeFile(strCso);
    ASSERT_TRUE(m_ops.OpenImage(U16(strCso).c_str(), 0, kImageKindUmd)) << Error();
    const std::string strCancelled = ZunaU16ToUtf8(OpsMessageTable()[kOpsMsgCancelled]);
    for (const bool bCompress : {true, false})
    {
        const std::string strOut = m_tmp.File("out.img");
        {
            // The inner scope ends the request together with progress, so the same call further
            // down can succeed on the same open image.
            CIsoProgress progress({&m_ops});
            progress.RequestCancel();
            const int32_t bOk = bCompress ? m_ops.CompressImage(U16(strOut).c_str(), {})
                                          : m_ops.DecompressImage(U16(strOut).c_str());
            EXPECT_EQ(bOk, 0);
            // rfind from position 0 can match only at the start, so this checks a prefix and lets
            // further text follow.
            EXPECT_EQ(Error().rfind(strCancelled, 0), 0u) << Error();
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_tmp.Path()))
            names.push_back(entry.path().filename().string());
        // directory_iterator promises no order. Comparing the whole folder also reveals a
        // temporary file of any other name.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"umd.cso", "umd.iso"}));
        // Without the request the same call writes the file.
        EXPECT_EQ(bCompress ? m_ops.CompressImage(U16(strOut).c_str(), {})
                            : m_ops.DecompressImage(U16(strOut).c_str()),
                  1)
            << Error();
        EXPECT_TRUE(fs::exists(strOut));
        // Removed so that the second round again starts with just the two images in the folder.
        fs::remove(strOut);
    }
    EXPECT_TRUE(zuna_test::ReadWholeFile(strCso) == before);
}

// Gives each instance a readable suffix, for which GoogleTest takes only letters, digits and
// underscores. The enumerator's value is the index: OffsetWrite is 6 and picks the seventh name.
// An enumerator without an entry would read past the table.
std::string OpName(const ::testing::TestParamInfo<Op>& a_info)
{
    static const char* const s_names[] = {"ReplaceSameSize", "Grow",        "GrowImage",
                                          "Add",             "NewDirectory", "FolderImport",
                                          "OffsetWrite",     "Expand",      "Patch"};
    return s_names[static_cast<int>(a_info.param)];
}

// An Op missing from this list still compiles but is never run.
INSTANTIATE_TEST_SUITE_P(Operations, CompressedImage,
                         ::testing::Values(Op::ReplaceSameSize, Op::Grow, Op::GrowImage, Op::Add,
                                           Op::NewDirectory, Op::FolderImport, Op::OffsetWrite,
                                           Op::Expand, Op::Patch),
                         OpName);

} // namespace
