// zuna-iso compress and decompress: what compress writes decompresses, by an independent reader
// (Python's zlib and lz4 modules) and by the peer compressor, to exactly the plain image;
// decompress gives back exactly what the peer compressed; refused settings and outputs leave
// nothing behind; info and verify describe and check the container.
#include "compressed_image.h"
#include "iso_builder.h"
#include "test_files.h"
#include "zuna_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
// A UMD image with random (incompressible) and patterned data; a_nBlocks 2048-byte blocks at
// least.
Bytes TestImage(int a_nBlocks, SectorForm a_form = SectorForm::Plain)
{
    IsoBuilder b;
    const auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    Bytes noise(300000);
    uint32_t u = 12345;
    for (uint8_t& c : noise)
    {
        u = u * 1103515245u + 12345u;
        c = static_cast<uint8_t>(u >> 24);
    }
    b.AddFile(game, "EBOOT.BIN", PatternBytes(70000, 3));
    b.AddFile(game, "NOISE.BIN", noise);
    b.AddFile(game, "PARAM.SFO", PatternBytes(300, 2));
    b.AddFile(IsoBuilder::kRoot, "UMD_DATA.BIN", PatternBytes(64, 1));
    b.m_nMinTotalBlocks = a_nBlocks;
    return b.Image(a_form);
}

bool Exists(const std::string& a_strPath)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(a_strPath, error));
}

// Files in the folder other than the named ones (temporary files left behind).
std::vector<std::string> Others(const std::string& a_strFolder,
                                const std::vector<std::string>& a_known)
{
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(a_strFolder))
    {
        const std::string strName = entry.path().filename().string();
        if (std::find(a_known.begin(), a_known.end(), strName) == a_known.end())
            others.push_back(strName);
    }
    return others;
}

struct RoundTrip
{
    const char* m_pszName;
    std::vector<std::string> m_options;
    int m_nBlocks; // of the plain image
};

class CompressRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(CompressRoundTrip, DecompressesByEveryReaderToThePlainImage)
{
    if (!HavePythonCodecs())
        GTEST_SKIP() << "python3 with zlib and lz4 (python3-lz4) is needed";
    TempDir dir;
    const std::string strPlain = dir.File("game.iso");
    const Bytes plain = TestImage(GetParam().m_nBlocks);
    ASSERT_TRUE(WriteWholeFile(strPlain, plain));
    const std::string strOut = dir.File("game.out");
    std::vector<std::string> args = {"compress", strPlain, strOut};
    args.insert(args.end(), GetParam().m_options.begin(), GetParam().m_options.end());
    const CommandResult r = Zuna(args);
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    EXPECT_EQ(r.m_strOut, "");
    EXPECT_TRUE(ReadWholeFile(strPlain) == plain);
    EXPECT_LT(fs::file_size(strOut), plain.size());
    EXPECT_EQ(Others(dir.Path(), {"game.iso", "game.out"}), std::vector<std::string>());

    ASSERT_EQ(PyDecompressImage(strOut, dir.File("py.iso")), "");
    EXPECT_TRUE(ReadWholeFile(dir.File("py.iso")) == plain);
    const CommandResult back = Zuna({"decompress", strOut, dir.File("back.iso")});
    ASSERT_EQ(back.m_nStatus, 0) << back.m_strOut;
    EXPECT_TRUE(ReadWholeFile(dir.File("back.iso")) == plain);
    if (const std::string strPeer = MaxcsoPath(); !strPeer.empty())
    {
        const CommandResult peer =
            RunCommand({strPeer, "--quiet", "--decompress", strOut, "-o", dir.File("peer.iso")}, true);
        ASSERT_EQ(peer.m_nStatus, 0) << peer.m_strOut;
        EXPECT_TRUE(ReadWholeFile(dir.File("peer.iso")) == plain);
    }
    // The compressed image opens, lists and verifies as any other.
    const CommandResult verify = Zuna({"verify", strOut});
    EXPECT_EQ(verify.m_nStatus, 0) << verify.m_strOut;
    const CommandResult ls = Zuna({"ls", strOut, "PSP_GAME"});
    EXPECT_NE(ls.m_strOut.find("NOISE.BIN"), std::string::npos) << ls.m_strOut;
}

// Sizes: 2048-byte blocks over more than one 16 MiB piece of work; 16 KiB blocks with a
// short last block; the largest blocks, one holding the whole image.
INSTANTIATE_TEST_SUITE_P(
    Settings, CompressRoundTrip,
    ::testing::Values(RoundTrip{"CsoDefault", {}, 8300},
                      RoundTrip{"ZsoFast", {"--format", "zso", "--level", "1"}, 301},
                      RoundTrip{"ZsoSmallest", {"--format=ZSO", "--level=12"}, 301},
                      RoundTrip{"Cso16kSmallest", {"--block", "16384", "--level", "12"}, 301},
                      RoundTrip{"Cso256kFast", {"--block=262144", "--level=1"}, 301}),
    [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

// A compressed image is compressed again into the other kind, and images the peer compressed
// (CSO version 1 and 2, ZSO, larger blocks) decompress to exactly the image it was given.
TEST(Compress, ConvertsBetweenKindsAndReadsThePeersImages)
{
    if (!HavePythonCodecs())
        GTEST_SKIP() << "python3 with zlib and lz4 (python3-lz4) is needed";
    TempDir dir;
    const std::string strPlain = dir.File("game.iso");
    const Bytes plain = TestImage(500);
    ASSERT_TRUE(WriteWholeFile(strPlain, plain));
    ASSERT_EQ(PyCompressImage(strPlain, dir.File("py.cso"), "cso"), "");
    const CommandResult r = Zuna({"compress", dir.File("py.cso"), dir.File("re.zso"), "--format", "zso"});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    ASSERT_EQ(PyDecompressImage(dir.File("re.zso"), dir.File("re.iso")), "");
    EXPECT_TRUE(ReadWholeFile(dir.File("re.iso")) == plain);

    const std::string strPeer = MaxcsoPath();
    if (strPeer.empty())
        GTEST_SKIP() << "maxcso is not installed (scripts/deps.sh installs it with npm)";
    const std::vector<std::vector<std::string>> options = {
        {"--format=cso1"}, {"--format=cso2"}, {"--format=zso"}, {"--format=cso1", "--block=65536"},
        {"--format=zso", "--block=65536"}};
    for (const std::vector<std::string>& option : options)
    {
        const std::string strImage = dir.File("peer.cso");
        std::vector<std::string> argv = {strPeer, "--quiet", "--threads=2"};
        argv.insert(argv.end(), option.begin(), option.end());
        argv.insert(argv.end(), {strPlain, "-o", strImage});
        fs::remove(strImage);
        const CommandResult peer = RunCommand(argv, true);
        ASSERT_EQ(peer.m_nStatus, 0) << peer.m_strOut;
        const std::string strBack = dir.File("back.iso");
        fs::remove(strBack);
        const CommandResult back = Zuna({"decompress", strImage, strBack});
        ASSERT_EQ(back.m_nStatus, 0) << option[0] << back.m_strOut;
        EXPECT_TRUE(ReadWholeFile(strBack) == plain) << option.back();
    }
}

// What compress and decompress refuse: nothing is written, the image and an existing output
// stay as they were, and no temporary file is left.
TEST(Compress, RefusalsLeaveEverythingAsItWas)
{
    TempDir dir;
    const std::string strPlain = dir.File("game.iso");
    const Bytes plain = TestImage(120);
    ASSERT_TRUE(WriteWholeFile(strPlain, plain));
    const std::string strRaw = dir.File("raw.bin");
    ASSERT_TRUE(WriteWholeFile(strRaw, TestImage(120, SectorForm::Mode1)));
    const Bytes raw = ReadWholeFile(strRaw);
    const std::string strOut = dir.File("old.cso");
    const Bytes old = PatternBytes(777, 9);
    ASSERT_TRUE(WriteWholeFile(strOut, old));
    fs::create_hard_link(strPlain, dir.File("link.iso"));

    struct Case
    {
        std::vector<std::string> m_args;
        int m_nStatus;
        const char* m_pszSays;
    };
    const Case cases[] = {
        {{"compress", strPlain, strOut, "--format", "lzma"}, 2, "use cso or zso"},
        {{"compress", strPlain, strOut, "--format", "cso2"}, 2, "use cso or zso"},
        {{"compress", strPlain, strOut, "--block", "3000"}, 2, "power of two from 2048"},
        {{"compress", strPlain, strOut, "--block", "1024"}, 2, "power of two from 2048"},
        {{"compress", strPlain, strOut, "--block", "524288"}, 2, "power of two from 2048"},
        {{"compress", strPlain, strOut, "--level", "0"}, 2, "from 1 (fastest) to 12"},
        {{"compress", strPlain, strOut, "--level", "13"}, 2, "from 1 (fastest) to 12"},
        {{"compress", strPlain, strOut, "--level", "six"}, 2, "must be a decimal number"},
        {{"compress", strRaw, strOut}, 1, "raw 2352-byte sectors"},
        {{"compress", strPlain, strPlain}, 1, "is the image file itself"},
        {{"compress", strPlain, dir.File("link.iso")}, 1, "is the image file itself"},
        {{"decompress", strPlain, strOut}, 1, "not compressed"},
        {{"compress", strPlain, dir.Path()}, 1, "Writing the output file failed"},
    };
    for (const Case& c : cases)
    {
        const CommandResult r = Zuna(c.m_args);
        EXPECT_EQ(r.m_nStatus, c.m_nStatus) << c.m_args.back() << "\n" << r.m_strOut;
        EXPECT_NE(r.m_strOut.find(c.m_pszSays), std::string::npos) << r.m_strOut;
        EXPECT_TRUE(ReadWholeFile(strPlain) == plain);
        EXPECT_TRUE(ReadWholeFile(strRaw) == raw);
        EXPECT_TRUE(ReadWholeFile(strOut) == old);
        EXPECT_EQ(Others(dir.Path(), {"game.iso", "raw.bin", "old.cso", "link.iso"}),
                  std::vector<std::string>());
    }
    // A compressed image of raw sectors is refused when opened, whoever made it.
    if (HavePythonCodecs())
    {
        ASSERT_EQ(PyCompressImage(strRaw, dir.File("raw.cso"), "cso"), "");
        const CommandResult r = Zuna({"decompress", dir.File("raw.cso"), dir.File("x.iso")});
        EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
        EXPECT_FALSE(Exists(dir.File("x.iso")));
    }
}

// info names the container, its block size and how much smaller it is; verify finds a block
// that no longer decompresses to its size.
TEST(Compress, InfoAndVerifyDescribeTheContainer)
{
    if (!HavePythonCodecs())
        GTEST_SKIP() << "python3 with zlib and lz4 (python3-lz4) is needed";
    TempDir dir;
    const std::string strPlain = dir.File("game.iso");
    ASSERT_TRUE(WriteWholeFile(strPlain, TestImage(700)));
    const std::string strZso = dir.File("game.zso");
    ASSERT_EQ(PyCompressImage(strPlain, strZso, "zso", 4096, 0), "");
    const uint64_t uPlain = fs::file_size(strPlain);
    const uint64_t uStored = fs::file_size(strZso);

    const CommandResult info = Zuna({"info", strZso});
    ASSERT_EQ(info.m_nStatus, 0) << info.m_strOut;
    EXPECT_NE(info.m_strOut.find("ZSO (LZ4 blocks)"), std::string::npos) << info.m_strOut;
    EXPECT_NE(info.m_strOut.find("4096 bytes"), std::string::npos) << info.m_strOut;
    char szRatio[32];
    std::snprintf(szRatio, sizeof(szRatio), "%.1f%%", 100.0 * uStored / uPlain);
    EXPECT_NE(info.m_strOut.find(szRatio), std::string::npos) << szRatio << "\n" << info.m_strOut;
    const CommandResult json = Zuna({"info", strZso, "--json"});
    EXPECT_NE(json.m_strOut.find("\"container\": \"zso\", \"container_block_size\": 4096, "
                                 "\"image_bytes\": " + std::to_string(uPlain) +
                                 ", \"file_bytes\": " + std::to_string(uStored)),
              std::string::npos)
        << json.m_strOut;
    const CommandResult plainInfo = Zuna({"info", strPlain, "--json"});
    EXPECT_NE(plainInfo.m_strOut.find("\"container\": null"), std::string::npos) << plainInfo.m_strOut;

    const CommandResult good = Zuna({"verify", strZso});
    EXPECT_EQ(good.m_nStatus, 0) << good.m_strOut;
    EXPECT_NE(good.m_strOut.find("every one of the " + std::to_string((uPlain + 4095) / 4096) +
                                 " blocks"),
              std::string::npos)
        << good.m_strOut;

    // Blocks 250 and 260 (free space past the volume's data, which the open does not read)
    // are made to decompress to something short of their size.
    Bytes bytes = ReadWholeFile(strZso);
    auto entry = [&](size_t a_n)
    {
        return static_cast<uint32_t>(bytes[24 + 4 * a_n]) | bytes[25 + 4 * a_n] << 8 |
               bytes[26 + 4 * a_n] << 16 | static_cast<uint32_t>(bytes[27 + 4 * a_n]) << 24;
    };
    for (size_t n : {size_t(250), size_t(260)})
    {
        ASSERT_EQ(entry(n) & 0x80000000u, 0u);
        // An LZ4 block of one literal run: the byte 0x10 says "one literal", then the literal.
        bytes[entry(n)] = 0x10;
        bytes[entry(n) + 1] = 0;
        for (uint32_t k = entry(n) + 2; k < (entry(n + 1) & 0x7FFFFFFFu); ++k)
            bytes[k] = 0;
    }
    ASSERT_TRUE(WriteWholeFile(strZso, bytes));
    const CommandResult bad = Zuna({"verify", strZso});
    EXPECT_EQ(bad.m_nStatus, 1) << bad.m_strOut;
    EXPECT_NE(bad.m_strOut.find("block 250:"), std::string::npos) << bad.m_strOut;
    EXPECT_NE(bad.m_strOut.find("block 260:"), std::string::npos) << bad.m_strOut;
    EXPECT_NE(bad.m_strOut.find("2 of "), std::string::npos) << bad.m_strOut;
    // decompress refuses it and leaves no file.
    const CommandResult back = Zuna({"decompress", strZso, dir.File("back.iso")});
    EXPECT_EQ(back.m_nStatus, 1) << back.m_strOut;
    EXPECT_NE(back.m_strOut.find("Block 250"), std::string::npos) << back.m_strOut;
    EXPECT_EQ(Others(dir.Path(), {"game.iso", "game.zso"}), std::vector<std::string>());
}
// An index entry that goes backwards far into a large container: listing the image (which
// reads only the start of the index) works; verify names the entry; a change is refused with
// the index's sentence, not as a read-only or generic image, and the file stays as it was.
TEST(Compress, AnIndexDamagedFarInIsToldWhereItIsMet)
{
    TempDir dir;
    const std::string strPlain = dir.File("game.iso");
    ASSERT_TRUE(WriteWholeFile(strPlain, TestImage(17000)));
    const std::string strCso = dir.File("game.cso");
    ASSERT_EQ(Zuna({"compress", strPlain, strCso}).m_nStatus, 0);
    Bytes bytes = ReadWholeFile(strCso);
    constexpr size_t kBad = 16500; // in the index's second piece of 16,384 entries
    for (int k = 0; k < 4; ++k)
        bytes[24 + 4 * kBad + k] = k == 0 ? 40 : 0; // block kBad starts inside the index
    ASSERT_TRUE(WriteWholeFile(strCso, bytes));

    const CommandResult ls = Zuna({"ls", strCso, "PSP_GAME"});
    EXPECT_EQ(ls.m_nStatus, 0) << ls.m_strOut;
    EXPECT_NE(ls.m_strOut.find("NOISE.BIN"), std::string::npos) << ls.m_strOut;
    const CommandResult verify = Zuna({"verify", strCso});
    EXPECT_EQ(verify.m_nStatus, 1) << verify.m_strOut;
    EXPECT_NE(verify.m_strOut.find("index goes backwards or points past the end of the file at "
                                   "block " + std::to_string(kBad - 1)),
              std::string::npos)
        << verify.m_strOut;
    const CommandResult add = Zuna({"import", strCso, strPlain});
    EXPECT_EQ(add.m_nStatus, 1) << add.m_strOut;
    EXPECT_NE(add.m_strOut.find("index goes backwards"), std::string::npos) << add.m_strOut;
    EXPECT_EQ(add.m_strOut.find("only be opened for reading"), std::string::npos) << add.m_strOut;
    EXPECT_EQ(add.m_strOut.find("--generic"), std::string::npos) << add.m_strOut;
    EXPECT_TRUE(ReadWholeFile(strCso) == bytes);
    EXPECT_EQ(Others(dir.Path(), {"game.iso", "game.cso"}), std::vector<std::string>());
}
} // namespace
