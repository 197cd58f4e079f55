/*
 * Tests IsoBuilder in two ways: by reading bytes back at the offsets ISO 9660 gives them, and by
 * handing finished images to isoinfo, iso-read and 7z. A test adds entries, adjusts them through
 * At() and the public fields, and then calls Build() before it looks at Block(), Record() and
 * Where(); the sample tree goes straight to Image() or WriteTo(). CSampleTree keeps the content of
 * every file beside the builder, and the reader tests compare against that. Tests that need an
 * outside program skip themselves when HaveTool does not find it.
 */
#include "iso_builder.h"
#include "sector_check.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

namespace zuna_test
{
namespace
{

// The top byte is cast before the shift, because a uint8_t is promoted to int and a value of 128
// or more shifted by 24 would not fit. The bytes 00 08 00 00 give 2048.
uint32_t Le32(const uint8_t* a_p)
{
    return a_p[0] | (a_p[1] << 8) | (a_p[2] << 16) | (static_cast<uint32_t>(a_p[3]) << 24);
}

// The mirror image of Le32: here 00 00 08 00 gives 2048. ISO 9660 stores many numbers in both
// orders, so the tests read each half with its own function.
uint32_t Be32(const uint8_t* a_p)
{
    return (static_cast<uint32_t>(a_p[0]) << 24) | (a_p[1] << 16) | (a_p[2] << 8) | a_p[3];
}

// Compared with the 14 bytes from offset 42 of a file's record when m_bXa is on; kXaDir is the
// counterpart for folders and differs in the fifth byte alone.
const uint8_t kXaFile[14] = {0, 0, 0, 0, 0x0D, 0x55, 0x58, 0x41, 0, 0, 0, 0, 0, 0};
const uint8_t kXaDir[14] = {0, 0, 0, 0, 0x8D, 0x55, 0x58, 0x41, 0, 0, 0, 0, 0, 0};

// A tree with nested folders, a multi-block directory and files of awkward sizes.
struct CSampleTree
{
    IsoBuilder m_builder;
    std::map<std::string, Bytes> m_files; // path -> content

    // The sizes cover the edges of a 2048-byte block: 2048 fills one exactly, 0 needs none, 1
    // barely starts one, and 70001 takes 34 full blocks and 369 bytes of another.
    explicit CSampleTree(bool a_bXa, bool a_bVersion)
    {
        m_builder.m_bXa = a_bXa;
        m_builder.m_bVersion = a_bVersion;
        auto game = m_builder.AddDir(IsoBuilder::kRoot, "PSP_GAME");
        auto sys = m_builder.AddDir(game, "SYSDIR");
        auto many = m_builder.AddDir(IsoBuilder::kRoot, "MANY");
        Add(IsoBuilder::kRoot, "/", "UMD_DATA.BIN", 15);
        Add(game, "/PSP_GAME/", "PARAM.SFO", 2048);
        Add(game, "/PSP_GAME/", "ICON0.PNG", 0);
        Add(sys, "/PSP_GAME/SYSDIR/", "EBOOT.BIN", 70001);
        Add(sys, "/PSP_GAME/SYSDIR/", "BOOT.BIN", 1);
        for (int i = 0; i < 60; ++i) // about three blocks of records
            Add(many, "/MANY/", "FILE_WITH_A_LONG_NAME_" + std::to_string(i) + ".DAT", 100 + i);
    }

    // a_strDir must end with "/" and name the same folder as a_dir; nothing here checks that the
    // two agree. The joined path is the key that the reader tests later ask the outside tools for.
    void Add(IsoBuilder::Id a_dir, const std::string& a_strDir, const std::string& a_strName,
             size_t a_uSize)
    {
        // The second argument is the number of files so far plus one, so each file asks for a
        // pattern of its own and a mix-up between files shows.
        Bytes data = PatternBytes(a_uSize, static_cast<uint32_t>(m_files.size() + 1));
        m_builder.AddFile(a_dir, a_strName, data);
        m_files[a_strDir + a_strName] = std::move(data);
    }
};

// ---- layout, read back by hand -------------------------------------------------------------

TEST(IsoBuilder, DefaultDescriptorFields)
{
    IsoBuilder b;
    b.AddFile(IsoBuilder::kRoot, "A.BIN", PatternBytes(3000, 1));
    b.Build();
    // ISO 9660 leaves the first 16 blocks to the system, so the primary volume descriptor is block
    // 16.
    const uint8_t* p = b.Block(16).data();
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(0, std::memcmp(p + 1, "CD001", 5));
    EXPECT_EQ(p[6], 1);
    // The volume name is a fixed field of 32 bytes filled up with spaces: 8 characters and 24
    // spaces.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 40), 32),
              "PSP GAME" + std::string(24, ' '));
    EXPECT_EQ(Le32(p + 80), static_cast<uint32_t>(b.BlockCount()));
    EXPECT_EQ(Be32(p + 84), static_cast<uint32_t>(b.BlockCount()));
    // Volume set size and sequence number, each a 16-bit 1 stored little-endian and then
    // big-endian: 1, 0, 0, 1.
    const uint8_t set[8] = {1, 0, 0, 1, 1, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(p + 120, set, 8));
    EXPECT_EQ(p[128] | (p[129] << 8), 2048);
    EXPECT_EQ((p[130] << 8) | p[131], 2048);
    EXPECT_EQ(Le32(p + 132), Be32(p + 136));
    // The root's directory record sits inside the descriptor at 156 and is 34 bytes long. Its
    // extent is at offset 2 in little-endian and 6 in big-endian order, hence 158 and 162.
    EXPECT_EQ(p[156], 34);
    EXPECT_EQ(Le32(p + 158), 22u);
    EXPECT_EQ(Be32(p + 162), 22u);
    EXPECT_EQ(p[881], 2);
    EXPECT_EQ(b.Block(17)[0], 255);
    // root at 22 (one block), the file right after it
    EXPECT_EQ(b.Where(1).m_nExtent, 23);
    // The 3000 bytes need two blocks, 23 and 24, so the image has 25.
    EXPECT_EQ(b.BlockCount(), 25);
}

// The two byte orders of a number get different values here, such as 1000 and 999, so a builder
// that wrote one field into both places would fail.
TEST(IsoBuilder, DescriptorFieldsAreSetSeparately)
{
    IsoBuilder b;
    b.m_pvd.m_uType = 2;
    b.m_pvd.m_strVolumeId = "OTHER";
    b.m_pvd.m_uSpaceLe = 1000;
    b.m_pvd.m_uSpaceBe = 999;
    b.m_pvd.m_uBlockSizeLe = 0x8000;
    b.m_pvd.m_uBlockSizeBe = 2048;
    b.m_pvd.m_uPathTableLe = 10;
    b.m_pvd.m_uPathTableBe = 12;
    b.m_pvd.m_uVolumeSequence = 2;
    b.m_pvd.m_uFileStructureVersion = 1;
    b.m_pvd.m_appUse = {'X', 'Y'};
    b.Build();
    const uint8_t* p = b.Block(16).data();
    EXPECT_EQ(p[0], 2);
    // Six characters are read for a five-letter name, to see the first padding space as well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 40), 6), "OTHER ");
    EXPECT_EQ(Le32(p + 80), 1000u);
    EXPECT_EQ(Be32(p + 84), 999u);
    EXPECT_EQ(p[128] | (p[129] << 8), 0x8000);
    EXPECT_EQ((p[130] << 8) | p[131], 2048);
    EXPECT_EQ(Le32(p + 132), 10u);
    EXPECT_EQ(Be32(p + 136), 12u);
    // The set size keeps its default of 1; only the sequence number, the second group of four,
    // changes to 2.
    const uint8_t set[8] = {1, 0, 0, 1, 2, 0, 0, 2};
    EXPECT_EQ(0, std::memcmp(p + 120, set, 8));
    EXPECT_EQ(p[881], 1);
    EXPECT_EQ(p[883], 'X');
    EXPECT_EQ(p[884], 'Y');
}

// Block 17 takes the chosen kind of descriptor. Unless that is the terminator itself, the
// terminator has to follow in block 18, or a reader would not know where the descriptors end.
TEST(IsoBuilder, SecondDescriptorKinds)
{
    struct
    {
        Descriptor17 m_kind;
        uint8_t m_uType;
    } cases[] = {{Descriptor17::Terminator, 255},
                 {Descriptor17::Joliet, 2},
                 {Descriptor17::BootRecord, 0},
                 {Descriptor17::SecondPvd, 1}};
    for (const auto& c : cases)
    {
        IsoBuilder b;
        b.m_desc17 = c.m_kind;
        b.Build();
        auto p17 = b.Block(17);
        EXPECT_EQ(p17[0], c.m_uType);
        EXPECT_EQ(0, std::memcmp(p17.data() + 1, "CD001", 5));
        EXPECT_EQ(p17[6], 1);
        if (c.m_kind != Descriptor17::Terminator)
        {
            EXPECT_EQ(b.Block(18)[0], 255);
        }
        if (c.m_kind == Descriptor17::Joliet)
        {
            // Offset 88 holds the escape sequence by which readers recognise a Joliet descriptor;
            // type 2 alone does not say so.
            EXPECT_EQ(0, std::memcmp(p17.data() + 88, "%/E", 3));
        }
    }
}

TEST(IsoBuilder, RecordLayoutWithAndWithoutXa)
{
    for (bool bXa : {true, false})
    {
        IsoBuilder b;
        b.m_bXa = bXa;
        auto dir = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");           // even name: pad byte
        auto file = b.AddFile(dir, "EBOOT.BIN", PatternBytes(10, 1)); // odd name
        auto versioned = b.AddFile(dir, "A.B", {});
        // Set for this one entry after adding it and before Build(), so the other names stay
        // without a version.
        b.At(versioned).m_bVersion = true;
        b.Build();

        auto rec = b.Record(dir);
        // A record is 33 bytes and the name, padded to an even length, plus 14 with XA. PSP_GAME
        // gives 33 + 8 + 1 = 42, EBOOT.BIN gives 33 + 9 = 42 without a pad, and both reach 56 with
        // XA.
        ASSERT_EQ(rec.size(), bXa ? 56u : 42u);
        EXPECT_EQ(rec[0], rec.size());
        EXPECT_EQ(rec[25], 2);
        EXPECT_EQ(rec[32], 8);
        EXPECT_EQ(rec[41], 0);
        if (bXa)
        {
            EXPECT_EQ(0, std::memcmp(rec.data() + 42, kXaDir, 14));
        }
        // A folder's data length counts whole blocks, so this small one already has 2048.
        EXPECT_EQ(Le32(rec.data() + 10), 2048u);
        EXPECT_EQ(Be32(rec.data() + 14), 2048u);
        EXPECT_EQ(rec[28] | (rec[29] << 8), 1);
        EXPECT_EQ((rec[30] << 8) | rec[31], 1);

        rec = b.Record(file);
        ASSERT_EQ(rec.size(), bXa ? 56u : 42u);
        EXPECT_EQ(rec[25], 0);
        if (bXa)
        {
            EXPECT_EQ(0, std::memcmp(rec.data() + 42, kXaFile, 14));
        }
        EXPECT_EQ(Le32(rec.data() + 2), static_cast<uint32_t>(b.Where(file).m_nExtent));
        EXPECT_EQ(Be32(rec.data() + 6), static_cast<uint32_t>(b.Where(file).m_nExtent));
        EXPECT_EQ(Le32(rec.data() + 10), 10u);

        rec = b.Record(versioned);
        // The length byte includes the version suffix: "A.B;1" is five characters.
        EXPECT_EQ(rec[32], 5);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data() + 33), 5), "A.B;1");

        // "." and ".." of the folder: 48 bytes each with XA (34 without), names 00 and 01
        auto blk = b.Block(b.Where(dir).m_nExtent);
        // 33 bytes and a one-byte name make 34, and the 14 XA bytes make 48.
        const int nDot = bXa ? 48 : 34;
        EXPECT_EQ(blk[0], nDot);
        EXPECT_EQ(blk[32], 1);
        EXPECT_EQ(blk[33], 0);
        EXPECT_EQ(Le32(blk.data() + 2), static_cast<uint32_t>(b.Where(dir).m_nExtent));
        EXPECT_EQ(blk[nDot], nDot);
        EXPECT_EQ(blk[nDot + 33], 1);
        // The parent of this folder is the root, which starts at block 22.
        EXPECT_EQ(Le32(blk.data() + nDot + 2), 22u);
        if (bXa)
        {
            EXPECT_EQ(0, std::memcmp(blk.data() + 34, kXaDir, 14));
        }
        // EBOOT.BIN comes right after the two dot records although A.B would sort before it: the
        // records here follow the order of adding.
        EXPECT_EQ(b.Where(file).m_nRecordPos, 2 * nDot);
    }
}

// Walks the records of one directory block by their length bytes; returns where they end.
int RecordsEndInBlock(std::span<const uint8_t, 2048> a_block)
{
    int nAt = 0;
    // A zero length byte means that no more records follow in this block. The bound is tested
    // first, so a completely full block is not read past its end.
    while (nAt < 2048 && a_block[nAt] != 0)
    {
        nAt += a_block[nAt];
        EXPECT_LE(nAt, 2048) << "record crosses the block end";
    }
    return nAt;
}

TEST(IsoBuilder, RecordsEndAtTheChosenOffset)
{
    // A 6-byte name makes a record of 33 + 6 + 1 = 40 bytes, or 54 with XA. With the dot records
    // the eight files therefore end at 388 without XA and at 528 with it.
    for (bool bXa : {true, false})
    {
        // "." and ".." and eight records of a 6-byte name
        const int nNatural = bXa ? 96 + 8 * 54 : 68 + 8 * 40;
        // ends within reach, exactly full, before the entries' end, and just past it (less
        // than one record away): the last two need a second block
        for (int nEnd : {nNatural, nNatural + 48, 1996, 2000, 2002, 2046, 2048, 96, nNatural + 10})
        {
            IsoBuilder b;
            b.m_bXa = bXa;
            auto dir = b.AddDir(IsoBuilder::kRoot, "D");
            for (int i = 0; i < 8; ++i)
                b.AddFile(dir, "NAME_" + std::to_string(i), PatternBytes(5, i));
            // Asks for the records of the folder's last block to end exactly at this offset,
            // whatever the files alone would give.
            b.At(dir).m_nEndAt = nEnd;
            b.Build();
            const Placement& where = b.Where(dir);
            const int nLast = where.m_nBlocks - 1;
            // With XA and nEnd 96 the files already reach 528, so a second block is needed; nLast
            // is 1 and the records end at 2048 + 96 = 2144.
            EXPECT_EQ(where.m_nRecordsEnd, nLast * 2048 + nEnd) << bXa << "/" << nEnd;
            auto block = b.Block(where.m_nExtent + nLast);
            EXPECT_EQ(RecordsEndInBlock(block), nEnd) << bXa << "/" << nEnd;
            EXPECT_EQ(where.m_uDataLength, static_cast<uint32_t>(where.m_nBlocks) * 2048);
            // Ten bytes past the natural end is too little for another record, since even the
            // shortest takes 34, so that case moves on to a second block just like an end before
            // the files' own.
            const bool bSecond = nEnd < nNatural || nEnd == nNatural + 10;
            EXPECT_EQ(where.m_nBlocks, bSecond ? 2 : 1) << bXa << "/" << nEnd;
        }
    }
}

TEST(IsoBuilder, DirectorySpanningBlocksNeverSplitsARecord)
{
    IsoBuilder b;
    auto dir = b.AddDir(IsoBuilder::kRoot, "BIG");
    std::vector<IsoBuilder::Id> files;
    // Name lengths run from 21 to 28 characters, so records differ in size and do not line up with
    // the block ends by luck.
    for (int i = 0; i < 100; ++i)
        files.push_back(b.AddFile(dir, std::string(20 + i % 7, 'A' + i % 26) + std::to_string(i),
                                  PatternBytes(1, i)));
    auto forced = b.AddFile(dir, "FORCED", {});
    b.At(forced).m_bNewBlock = true;
    // The records need at most five blocks even with XA, so at least one block has to come out
    // without any record and still belong to the folder.
    b.At(dir).m_nMinBlocks = 6;
    b.Build();
    const Placement& where = b.Where(dir);
    EXPECT_EQ(where.m_nBlocks, 6);
    EXPECT_EQ(b.Where(forced).m_nRecordPos % 2048, 0);
    int nSeen = 0;
    for (int k = 0; k < where.m_nBlocks; ++k)
    {
        auto block = b.Block(where.m_nExtent + k);
        const int nEnd = RecordsEndInBlock(block);
        // A record may not cross a block end, so the space it did not fit into must be zero up to
        // the end of the block.
        for (int i = nEnd; i < 2048; ++i)
            ASSERT_EQ(block[i], 0) << "padding of block " << k;
        for (int nAt = 0; nAt < nEnd; nAt += block[nAt])
            ++nSeen;
    }
    // The two dot records, the 100 files and FORCED. A record lost or written twice at a block
    // boundary would change this count.
    EXPECT_EQ(nSeen, 2 + 101);
}

TEST(IsoBuilder, ExplicitAndAutomaticExtents)
{
    IsoBuilder b;
    b.m_nRootExtent = 30;
    b.m_nMinTotalBlocks = 200;
    // 4096 bytes take blocks 32 and 33, and SHARED is put on the first of these on purpose:
    // explicit extents may overlap.
    auto a = b.AddFile(IsoBuilder::kRoot, "A", PatternBytes(4096, 1), 32);
    auto shared = b.AddFile(IsoBuilder::kRoot, "SHARED", PatternBytes(10, 2), 32);
    auto empty = b.AddFile(IsoBuilder::kRoot, "EMPTY", {}, 12345);
    b.AddFile(IsoBuilder::kRoot, "BEYOND", PatternBytes(100, 3), 300);
    auto autoFile = b.AddFile(IsoBuilder::kRoot, "AUTO", PatternBytes(5000, 4));
    auto autoDir = b.AddDir(IsoBuilder::kRoot, "DIR");
    auto claimed = b.AddFile(IsoBuilder::kRoot, "CLAIMED", PatternBytes(1, 5));
    // Changes just the length written in the record; the content stays one byte long, so the image
    // does not grow to match.
    b.At(claimed).m_uDataLength = 0x80000000u;
    b.m_pvd.m_uSpaceLe = b.m_pvd.m_uSpaceBe = 100;
    b.Build();
    EXPECT_EQ(b.Where(a).m_nExtent, 32);
    EXPECT_EQ(b.Where(shared).m_nExtent, 32);
    EXPECT_EQ(b.Where(empty).m_nExtent, 12345);
    EXPECT_EQ(b.Where(empty).m_nBlocks, 0);
    // automatic: directories first from the root's end (31), skipping 32-33 taken by A
    EXPECT_EQ(b.Where(autoDir).m_nExtent, 31);
    // 5000 bytes need three blocks in a row. Block 31 went to the folder and 32 and 33 are taken,
    // which leaves 34 to 36, and CLAIMED gets 37.
    EXPECT_EQ(b.Where(autoFile).m_nExtent, 34);
    EXPECT_EQ(b.Where(claimed).m_nExtent, 37);
    EXPECT_EQ(Le32(b.Record(claimed).data() + 10), 0x80000000u);
    // BEYOND lies at block 300 and makes 301 blocks, above the minimum of 200. The empty file's
    // extent 12345 takes no blocks and so adds nothing.
    EXPECT_EQ(b.BlockCount(), 301); // the file beyond the volume space is in the image
    EXPECT_EQ(Le32(b.Block(16).data() + 80), 100u);
    // later files overwrite earlier ones on shared blocks
    auto blk = b.Block(32);
    const Bytes sharedData = PatternBytes(10, 2);
    const Bytes aData = PatternBytes(4096, 1);
    EXPECT_TRUE(std::equal(sharedData.begin(), sharedData.end(), blk.begin()));
    // SHARED is ten bytes long and replaces bytes 0 to 9; from byte 10 on the content of A must
    // still be there.
    EXPECT_EQ(blk[10], aData[10]);
    EXPECT_EQ(b.Block(300)[0], PatternBytes(100, 3)[0]);
}

TEST(IsoBuilder, RawHooksAfterBuild)
{
    IsoBuilder b;
    auto f = b.AddFile(IsoBuilder::kRoot, "F.BIN", PatternBytes(10, 1));
    b.Build();
    // Once built, the layout is fixed: a late entry is refused instead of being left out silently.
    EXPECT_THROW(b.AddFile(IsoBuilder::kRoot, "LATE", {}), std::logic_error);
    auto root = b.Record(IsoBuilder::kRoot);
    ASSERT_EQ(root.size(), 34u);
    // Record() gives a view into the image, not a copy, so the writes below change the image
    // itself.
    EXPECT_EQ(root.data(), b.Block(16).data() + 156);
    root[0] = 36;
    // The big-endian extent fills bytes 6 to 9, so this turns its 22 into 23 while the
    // little-endian copy still says 22.
    root[9] ^= 1; // big-endian extent copy
    b.Record(f)[1] = 1;
    const int nCount = b.BlockCount();
    // Asking for a block past the end extends the image: index nCount + 2 makes nCount + 3 blocks.
    // The old count is therefore taken beforehand.
    b.Block(nCount + 2)[5] = 0xAB;
    // The image must carry the edits made by hand; building it anew here would lose them.
    const Bytes image = b.Image();
    ASSERT_EQ(image.size(), static_cast<size_t>(nCount + 3) * 2048);
    EXPECT_EQ(image[16 * 2048 + 156], 36);
    EXPECT_EQ(image[(nCount + 2) * 2048 + 5], 0xAB);
    EXPECT_EQ(image[b.Where(f).m_nRecordBlock * 2048 + b.Where(f).m_nRecordOffset + 1], 1);
}

TEST(IsoBuilder, RawImagesCarryThePlainBlocksInSoundSectors)
{
    CSampleTree tree(true, false);
    const Bytes plain = tree.m_builder.Image(SectorForm::Plain);
    for (auto [form, nMode] : {std::pair{SectorForm::Mode1, 1}, std::pair{SectorForm::Mode2, 2}})
    {
        Bytes raw = tree.m_builder.Image(form);
        // A raw sector has 2352 bytes for each 2048 bytes of content.
        ASSERT_EQ(raw.size(), plain.size() / 2048 * 2352);
        EXPECT_EQ(CheckRawImage(raw, nMode), "");
        EXPECT_EQ(StripRawFrames(raw, nMode), plain);
        // One flipped bit within the user data of block 20 must be noticed. A result of 0 from
        // rfind with start 0 means that the message begins with that block's number.
        raw[20 * 2352 + 1000] ^= 0x04;
        EXPECT_EQ(CheckRawImage(raw, nMode).rfind("block 20:", 0), 0u);
    }
}

// ---- independent readers ---------------------------------------------------------------------

// Extracts a_strPath from the image with iso-read; nullopt when it fails.
std::optional<Bytes> IsoRead(const std::string& a_strImage, const std::string& a_strPath,
                             const TempDir& a_dir)
{
    const std::string strOut = a_dir.File("extracted");
    // Every call writes to the same name, so the file of an earlier call is removed first;
    // otherwise it could pass for the output of a failed extraction.
    std::remove(strOut.c_str());
    const CommandResult r =
        RunCommand({"iso-read", "-i", a_strImage, "-e", a_strPath, "-o", strOut});
    if (r.m_nStatus != 0)
        return std::nullopt;
    return ReadWholeFile(strOut);
}

// The first value of the pair switches XA on, the second the version suffix on names.
class IsoBuilderReaders : public ::testing::TestWithParam<std::pair<bool, bool>>
{
};

TEST_P(IsoBuilderReaders, IsoinfoListsAndIsoReadExtractsEveryFile)
{
    if (!HaveTool("isoinfo") || !HaveTool("iso-read"))
        GTEST_SKIP() << "isoinfo / iso-read (genisoimage, libcdio-utils) not installed";
    const auto [bXa, bVersion] = GetParam();
    CSampleTree tree(bXa, bVersion);
    TempDir dir;
    const std::string strImage = dir.File("t.iso");
    tree.m_builder.WriteTo(strImage);

    const CommandResult list = RunCommand({"isoinfo", "-l", "-i", strImage});
    ASSERT_EQ(list.m_nStatus, 0);
    for (const auto& [strPath, data] : tree.m_files)
    {
        const std::string strName = strPath.substr(strPath.rfind('/') + 1) + (bVersion ? ";1" : "");
        // The spaces around the name matter: without them BOOT.BIN would be found inside
        // EBOOT.BIN.
        EXPECT_NE(list.m_strOut.find(" " + strName + " "), std::string::npos) << strName << "\n"
                                                                              << list.m_strOut;
        const auto got = IsoRead(strImage, strPath + (bVersion ? ";1" : ""), dir);
        // Has to stop the test here, as the next line reads the value.
        ASSERT_TRUE(got.has_value()) << strPath;
        EXPECT_EQ(*got, data) << strPath;
    }
    EXPECT_NE(list.m_strOut.find("Directory listing of /PSP_GAME/SYSDIR/"), std::string::npos);

    const CommandResult info = RunCommand({"isoinfo", "-d", "-i", strImage});
    EXPECT_NE(info.m_strOut.find("Volume id: PSP GAME"), std::string::npos) << info.m_strOut;
    EXPECT_NE(info.m_strOut.find("Volume size is: " + std::to_string(tree.m_builder.BlockCount())),
              std::string::npos)
        << info.m_strOut;
}

TEST_P(IsoBuilderReaders, SevenZipListsEveryFileWithItsSize)
{
    if (!HaveTool("7z"))
        GTEST_SKIP() << "7z (p7zip-full) not installed";
    const auto [bXa, bVersion] = GetParam();
    CSampleTree tree(bXa, bVersion);
    TempDir dir;
    const std::string strImage = dir.File("t.iso");
    tree.m_builder.WriteTo(strImage);
    const CommandResult list = RunCommand({"7z", "l", "-slt", strImage});
    ASSERT_EQ(list.m_nStatus, 0) << list.m_strOut;
    // With -slt 7z prints one "key = value" line for each property. The last path seen is
    // remembered, and a following size line is filed under it with a leading "/", to match the
    // keys of m_files.
    std::map<std::string, std::string> sizes; // path -> size line
    std::istringstream in(list.m_strOut);
    std::string strLine;
    std::string strPath;
    while (std::getline(in, strLine))
    {
        if (strLine.rfind("Path = ", 0) == 0)
            strPath = strLine.substr(7);
        else if (strLine.rfind("Size = ", 0) == 0)
            sizes["/" + strPath] = strLine.substr(7);
    }
    for (const auto& [strFile, data] : tree.m_files)
    {
        std::string strKey = strFile + (bVersion ? ";1" : "");
        if (sizes.count(strKey) == 0)
            strKey = strFile; // 7z may drop the version suffix
        ASSERT_EQ(sizes.count(strKey), 1u) << strFile << "\n" << list.m_strOut;
        EXPECT_EQ(sizes[strKey], std::to_string(data.size())) << strFile;
    }
}

// Three of the four combinations run, under the names Xa, Plain and XaVersioned; gtest needs each
// name to be unique.
INSTANTIATE_TEST_SUITE_P(Records, IsoBuilderReaders,
                         ::testing::Values(std::pair{true, false}, std::pair{false, false},
                                           std::pair{true, true}),
                         [](const auto& a_info)
                         {
                             return std::string(a_info.param.first ? "Xa" : "Plain") +
                                    (a_info.param.second ? "Versioned" : "");
                         });

TEST(IsoBuilderReadersRaw, StrippedRawImagesReadBack)
{
    if (!HaveTool("iso-read"))
        GTEST_SKIP() << "iso-read (libcdio-utils) not installed";
    CSampleTree tree(true, false);
    TempDir dir;
    for (auto [form, nMode] : {std::pair{SectorForm::Mode1, 1}, std::pair{SectorForm::Mode2, 2}})
    {
        const std::string strImage = dir.File("stripped.iso");
        // Both forms use the same file name, so the second pass overwrites the first. The frames
        // are taken off because iso-read gets the image as plain 2048-byte blocks here.
        ASSERT_TRUE(WriteWholeFile(strImage, StripRawFrames(tree.m_builder.Image(form), nMode)));
        for (const auto& [strPath, data] : tree.m_files)
        {
            const auto got = IsoRead(strImage, strPath, dir);
            ASSERT_TRUE(got.has_value()) << strPath;
            EXPECT_EQ(*got, data) << strPath;
        }
    }
}

TEST(IsoBuilderReadersRaw, FillerEntriesAndPathTablesAreReadable)
{
    if (!HaveTool("isoinfo"))
        GTEST_SKIP() << "isoinfo (genisoimage) not installed";
    IsoBuilder b;
    auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    b.AddDir(game, "USRDIR");
    b.AddFile(game, "X.BIN", PatternBytes(3, 3));
    // The few records of this folder end far before 2048, so the builder has to add filler entries
    // to fill the block.
    b.At(game).m_nEndAt = 2048;
    TempDir dir;
    b.WriteTo(dir.File("t.iso"));
    // -p prints the path table, which is stored apart from the directory records; the folder names
    // must be found there too.
    const CommandResult paths = RunCommand({"isoinfo", "-p", "-i", dir.File("t.iso")});
    ASSERT_EQ(paths.m_nStatus, 0);
    EXPECT_NE(paths.m_strOut.find("PSP_GAME"), std::string::npos) << paths.m_strOut;
    EXPECT_NE(paths.m_strOut.find("USRDIR"), std::string::npos) << paths.m_strOut;
    const CommandResult list = RunCommand({"isoinfo", "-l", "-i", dir.File("t.iso")});
    // The filler entries show up in the listing under names beginning with F00_, next to the real
    // file.
    EXPECT_NE(list.m_strOut.find(" F00_"), std::string::npos) << list.m_strOut;
    EXPECT_NE(list.m_strOut.find(" X.BIN "), std::string::npos) << list.m_strOut;
}

} // namespace
} // namespace zuna_test
