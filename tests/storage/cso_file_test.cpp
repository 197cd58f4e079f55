// Compressed images (CSO, ZSO) behind the byte-stream interface: what the writer makes reads
// back exactly; hostile containers are refused with the fault that names them; changes are
// written as a new file that replaces the old one, and forgotten on Discard.
#include "storage/crc32.h"
#include "storage/zuna_block_codec.h"
#include "storage/zuna_cso_file.h"
#include "storage/zuna_cso_writer.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_lz4_block.h"
#include "storage/zuna_text.h"
#include "iso_builder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#ifndef _WIN32
#include <libdeflate.h>
#include <lz4.h>
#endif

namespace
{
using zuna_test::Bytes;

// Image bytes of three kinds: incompressible, zeros, and repeating text.
Bytes MixedContent(size_t a_uSize, uint32_t a_uSeed)
{
    // Content cycles through regions of 5000 bytes: 0 to 4999 random, 5000 to 9999 zero, 10000 to
    // 14999 text, then random again. A size up to 5000 is therefore purely random, which the tests
    // below use for blocks stored as they are. Since 5000 is no multiple of 2048, some blocks mix
    // two kinds.
    Bytes data(a_uSize);
    std::mt19937 rng(a_uSeed);
    for (size_t n = 0; n < a_uSize; ++n)
    {
        const size_t uRegion = (n / 5000) % 3;
        data[n] = uRegion == 0   ? static_cast<uint8_t>(rng())
                  : uRegion == 1 ? 0
                                 : static_cast<uint8_t>("ZUNA compressed "[n % 16]);
    }
    return data;
}

// Overwrites four bytes in place, low byte first whatever the host's order. The vector must
// already reach a_uAt + 4, because nothing here grows it.
void PutLe32(Bytes& a_bytes, size_t a_uAt, uint32_t a_u)
{
    for (int k = 0; k < 4; ++k)
        a_bytes[a_uAt + k] = static_cast<uint8_t>(a_u >> (8 * k));
}

// A container laid out by hand, independent of the writer: each block's stored bytes and
// whether its index entry carries the high bit.
struct StoredBlock
{
    Bytes m_bytes;
    // What the bit means depends on the version: in the version 1 files below it marks a block
    // stored as it is, in the version 2 file it marks LZ4.
    bool m_bHigh = false;
};
// The layout is a 24-byte header, an index with one entry more than there are blocks, then the
// blocks. A block has no length field: its length is the next entry minus its own, so the last
// block needs the closing entry. With three blocks the index ends at 24 + 4 * 4 = 40, where block
// 0 starts. Nothing is checked, so callers can build files that contradict themselves.
Bytes HandMade(const char* a_pszMagic, uint8_t a_uVersion, uint64_t a_uTotal, uint32_t a_uBlock,
               const std::vector<StoredBlock>& a_blocks, uint8_t a_uShift = 0)
{
    Bytes file(24 + 4 * (a_blocks.size() + 1), 0);
    std::memcpy(file.data(), a_pszMagic, 4);
    PutLe32(file, 4, 24);
    PutLe32(file, 8, static_cast<uint32_t>(a_uTotal));
    PutLe32(file, 12, static_cast<uint32_t>(a_uTotal >> 32));
    PutLe32(file, 16, a_uBlock);
    file[20] = a_uVersion;
    file[21] = a_uShift;
    // An index entry holds the offset shifted right, so a block may only start where the lost bits
    // are zero. With a shift of 2, a size of 41 becomes 44; with the default shift of 0 nothing is
    // added.
    auto pad = [&] { file.resize((file.size() + (1u << a_uShift) - 1) >> a_uShift << a_uShift); };
    pad();
    for (size_t n = 0; n < a_blocks.size(); ++n)
    {
        // The entry is taken before the block is appended, while file.size() is still its start.
        // The high bit is free for the flag only as long as the shifted offset stays below 2^31.
        PutLe32(file, 24 + 4 * n,
                static_cast<uint32_t>(file.size() >> a_uShift) | (a_blocks[n].m_bHigh ? 0x80000000u : 0));
        file.insert(file.end(), a_blocks[n].m_bytes.begin(), a_blocks[n].m_bytes.end());
        pad();
    }
    PutLe32(file, 24 + 4 * a_blocks.size(), static_cast<uint32_t>(file.size() >> a_uShift));
    return file;
}

// The 1024 spare bytes leave room for output larger than the input. An encoder result of 0 comes
// back as an empty vector.
Bytes Encode(ZunaBlockCodec a_codec, const Bytes& a_data)
{
    CZunaBlockEncoder encoder(a_codec, kZunaDefaultLevel);
    Bytes out(a_data.size() + 1024);
    out.resize(encoder.Encode(a_data.data(), a_data.size(), out.data(), out.size()));
    return out;
}

class CsoFileTest : public ::testing::Test
{
protected:
    zuna_test::TempDir m_tmp;

    std::u16string Path(const std::string& a_strName) { return ZunaUtf8ToU16(m_tmp.File(a_strName)); }

    // Compresses the content with the writer into a file of that name.
    void WriteContainer(const std::string& a_strName, const Bytes& a_data, ZunaCsoFormat a_format,
                        uint32_t a_uBlock)
    {
        // The ASSERT_ macros need a function that returns void, and a failing one leaves only this
        // helper, not the test that called it.
        CZUNA_File out;
        ASSERT_TRUE(out.OpenFile(Path(a_strName), OpenMode::CreateWrite));
        CZunaCsoWriter writer;
        ASSERT_TRUE(writer.Begin(out, a_format, a_uBlock, a_data.size(), kZunaDefaultLevel,
                                 a_data.size()));
        // In two calls, the first of whole blocks.
        const size_t uFirst = a_data.size() / a_uBlock / 2 * a_uBlock;
        // For 616448 bytes in blocks of 16384 there are 37 whole blocks, so the first call passes
        // 18 of them (294912 bytes) and the second passes the rest, ending with the short block.
        ASSERT_TRUE(writer.AddPlain(a_data.data(), uFirst));
        ASSERT_TRUE(writer.AddPlain(a_data.data() + uFirst, a_data.size() - uFirst));
        // The writer was handed the output in Begin, so it has to finish while that file is still
        // open.
        ASSERT_TRUE(writer.Finish());
        ASSERT_TRUE(out.CloseChecked());
    }

    // Rewinds first, so callers may use it at any position. The length comes from GetSize, so
    // comparing the result with the expected content checks the size too. It returns a value and
    // so can only use EXPECT_: a short read is reported and leaves zeros at the tail.
    static Bytes ReadAll(CZUNA_IFile& a_file)
    {
        Bytes data(static_cast<size_t>(a_file.GetSize()));
        EXPECT_TRUE(a_file.Seek(0));
        EXPECT_EQ(a_file.Read(data.data(), static_cast<uint32_t>(data.size())), data.size());
        return data;
    }
};

struct RoundTripCase
{
    ZunaCsoFormat m_format;
    uint32_t m_uBlock;
    size_t m_uSize;
};

TEST_F(CsoFileTest, WhatTheWriterMakesReadsBackExactly)
{
    // 2048 * 300 divides evenly into 2048-byte blocks. 2048 * 301 is 616448 bytes: 37 blocks of
    // 16384 and a last one of 10240, or 9 blocks of 65536 and a last one of 26624.
    const RoundTripCase cases[] = {
        {ZunaCsoFormat::Cso1, 2048, 2048 * 300},
        {ZunaCsoFormat::Zso, 2048, 2048 * 300},
        {ZunaCsoFormat::Cso1, 16384, 2048 * 301}, // the last block is short
        {ZunaCsoFormat::Zso, 65536, 2048 * 301},
    };
    for (const RoundTripCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.m_format)) + "/" + std::to_string(c.m_uBlock));
        const Bytes data = MixedContent(c.m_uSize, c.m_uBlock);
        WriteContainer("rt.cso", data, c.m_format, c.m_uBlock);
        CZUNA_File disk;
        ASSERT_TRUE(disk.OpenFile(Path("rt.cso"), OpenMode::Read));
        // The container is read through disk, which is therefore opened first and, being declared
        // first, destroyed last.
        CZUNA_CsoFile cso(disk);
        ASSERT_TRUE(cso.Open(Path("rt.cso"), false));
        EXPECT_EQ(cso.GetInfo().m_format, c.m_format);
        EXPECT_EQ(cso.GetInfo().m_uBlockSize, c.m_uBlock);
        EXPECT_LT(cso.GetInfo().m_uStoredBytes, data.size()); // two thirds compress well
        EXPECT_FALSE(cso.CanWrite());
        EXPECT_TRUE(ReadAll(cso) == data);
        // Reads that start and end inside blocks.
        std::mt19937 rng(7);
        // The fixed seed repeats the same reads on each run. Lengths go up to 39999 bytes, about
        // twenty blocks of 2048, and are capped so that no read runs past the end.
        for (int i = 0; i < 200; ++i)
        {
            const size_t uAt = rng() % data.size();
            const size_t uLen = std::min<size_t>(rng() % 40000, data.size() - uAt);
            Bytes part(uLen);
            ASSERT_TRUE(cso.Seek(static_cast<int64_t>(uAt)));
            ASSERT_EQ(cso.Read(part.data(), static_cast<uint32_t>(uLen)), uLen);
            ASSERT_TRUE(std::equal(part.begin(), part.end(), data.begin() + uAt)) << uAt;
        }
        // The checksum covers the uncompressed image, not the container's bytes, and must not
        // depend on where the reads above left the position.
        EXPECT_EQ(cso.GetCrc32(), CCrc32().Update(data.data(), data.size()));
        // Past the end nothing comes.
        uint8_t b = 0;
        ASSERT_TRUE(cso.Seek(static_cast<int64_t>(data.size())));
        EXPECT_EQ(cso.Read(&b, 1), 0u);
    }
}

// m_make builds the file only when its case runs. A case with an open fault ends at Open; the
// others go on to read the blocks.
struct HostileCase
{
    const char* m_pszName;
    std::function<Bytes()> m_make;
    ZunaCsoFault m_openFault; // None: opens, and reading block m_uBadBlock fails
    // UINT64_MAX means that every block reads. With an open fault the number is compared only for
    // IndexOrder and Block; for the other faults it is a filler.
    uint64_t m_uBadBlock;
};

TEST_F(CsoFileTest, HostileContainersAreRefusedWithTheirFault)
{
    const Bytes block = MixedContent(2048, 3);
    const Bytes zeros(2048, 0);
    const Bytes deflated = Encode(ZunaBlockCodec::Deflate, zeros);
    const Bytes lz4 = Encode(ZunaBlockCodec::Lz4, zeros);
    ASSERT_FALSE(deflated.empty());
    ASSERT_FALSE(lz4.empty());
    // Three sound blocks: stored, DEFLATE, DEFLATE.
    const std::vector<StoredBlock> sound = {{block, true}, {deflated}, {deflated}};
    // Block 0 takes bytes 40 to 2087, so block 1 starts at 2088. The index entries lie at 24, 28,
    // 32 and 36, which are the positions the cases below patch.
    auto sound3 = [=] { return HandMade("CISO", 1, 3 * 2048, 2048, sound); };
    // Returns a maker, not a file. The captures are copies, so each maker starts from a fresh
    // sound container and changes just one 32-bit field.
    auto patched = [=](size_t a_uAt, uint32_t a_u)
    {
        return [=]
        {
            Bytes file = sound3();
            PutLe32(file, a_uAt, a_u);
            return file;
        };
    };
    const Bytes big = Encode(ZunaBlockCodec::Deflate, Bytes(4096, 0));
    Bytes garbage(40, 0xA5);
    // The expected fault shows how early the damage can be seen. Header fields, entry order and
    // stored lengths are visible without decoding, so those cases fail at Open. Damage inside
    // compressed data has the fault None here and appears only when the block is read. For "size
    // beyond the index", 1000 blocks would need an index ending at 24 + 4 * 1001 = 4028, past the
    // end of this file.
    const HostileCase cases[] = {
        {"sound", sound3, ZunaCsoFault::None, UINT64_MAX},
        {"version 3", [=] { return HandMade("CISO", 3, 3 * 2048, 2048, sound); },
         ZunaCsoFault::Header, 0},
        {"ZSO version 2", [=] { return HandMade("ZISO", 2, 3 * 2048, 2048, sound); },
         ZunaCsoFault::Header, 0},
        {"block size 3000", patched(16, 3000), ZunaCsoFault::Header, 0},
        {"block size 1024", patched(16, 1024), ZunaCsoFault::Header, 0},
        {"block size 4 MiB", patched(16, 4u << 20), ZunaCsoFault::Header, 0},
        {"index shift 31",
         [=]
         {
             Bytes file = sound3();
             // Only byte 21 is changed, so the version in byte 20 stays valid and the shift alone
             // causes the refusal.
             file[21] = 31;
             return file;
         },
         ZunaCsoFault::Header, 0},
        {"header cut short",
         [=]
         {
             Bytes file = sound3();
             // 20 bytes keep the size and the block size but lose the version and shift bytes of
             // the 24-byte header.
             file.resize(20);
             return file;
         },
         ZunaCsoFault::Header, 0},
        {"huge size", patched(12, 0x10000), ZunaCsoFault::TooLarge, 0},
        {"size beyond the index", patched(8, 2048 * 1000), ZunaCsoFault::IndexShort, 0},
        {"index cut short",
         [=]
         {
             Bytes file = sound3();
             // The header stays whole, but only 6 of the 16 index bytes remain.
             file.resize(30);
             return file;
         },
         ZunaCsoFault::IndexShort, 0},
        {"entry going back",
         [=]
         {
             Bytes file = sound3();
             // Block 1 starts at 2088, so an entry of 40 for block 2 makes block 1 end before it
             // starts. That is why the fault names block 1 and not block 2.
             PutLe32(file, 24 + 8, 40); // block 2 starts inside the index
             return file;
         },
         ZunaCsoFault::IndexOrder, 1},
        {"first block inside the index", patched(24, 30), ZunaCsoFault::IndexOrder, 0},
        {"end past the file", patched(24 + 12, 0x100000), ZunaCsoFault::IndexOrder, 2},
        {"zero-length block",
         [=] { return HandMade("CISO", 1, 3 * 2048, 2048, {{block, true}, {}, {deflated}}); },
         ZunaCsoFault::Block, 1},
        {"stored block too short",
         [=]
         {
             // The high bit says the block is stored, so its length must match the block size. 100
             // against 2048 shows in the index alone, hence a fault at Open.
             return HandMade("CISO", 1, 3 * 2048, 2048,
                             {{block, true}, {Bytes(100, 1), true}, {deflated}});
         },
         ZunaCsoFault::Block, 1},
        {"block inflating beyond its size",
         [=] { return HandMade("CISO", 1, 3 * 2048, 2048, {{block, true}, {deflated}, {big}}); },
         ZunaCsoFault::None, 2},
        {"block inflating short",
         [=]
         {
             // The data is valid DEFLATE but yields only 100 of the 2048 bytes, so a decoder that
             // reports success is not enough: the output length has to be checked too.
             return HandMade("CISO", 1, 3 * 2048, 2048,
                             {{block, true}, {Encode(ZunaBlockCodec::Deflate, Bytes(100, 0))}, {deflated}});
         },
         ZunaCsoFault::None, 1},
        {"garbage block",
         [=] { return HandMade("CISO", 1, 3 * 2048, 2048, {{block, true}, {garbage}, {deflated}}); },
         ZunaCsoFault::None, 1},
        {"LZ4 block cut short",
         [=]
         {
             return HandMade("ZISO", 1, 3 * 2048, 2048,
                             {{block, true}, {lz4}, {Bytes(lz4.begin(), lz4.begin() + 5)}});
         },
         ZunaCsoFault::None, 2},
        {"LZ4 block reaching before its start",
         [=]
         {
             // The first sequence copies from output that has not been produced yet.
             return HandMade("ZISO", 1, 3 * 2048, 2048,
                             {{block, true}, {{0x0F, 0x10, 0x00, 0xFF, 0xFF}}, {lz4}});
         },
         ZunaCsoFault::None, 1},
    };
    for (const HostileCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        ASSERT_TRUE(zuna_test::WriteWholeFile(m_tmp.File("h.cso"), c.m_make()));
        CZUNA_File disk;
        ASSERT_TRUE(disk.OpenFile(Path("h.cso"), OpenMode::ReadWrite));
        CZUNA_CsoFile cso(disk);
        // Opening for writing checks the whole index at once. With false, a bad entry would
        // surface only when its blocks are read, as the next test shows, and the IndexOrder cases
        // would not fail here.
        const bool bOpen = cso.Open(Path("h.cso"), true);
        if (c.m_openFault != ZunaCsoFault::None)
        {
            EXPECT_FALSE(bOpen);
            EXPECT_EQ(cso.GetFault(), c.m_openFault);
            if (c.m_openFault == ZunaCsoFault::IndexOrder || c.m_openFault == ZunaCsoFault::Block)
            {
                EXPECT_EQ(cso.GetFaultBlock(), c.m_uBadBlock);
            }
            continue;
        }
        ASSERT_TRUE(bOpen);
        Bytes all(3 * 2048);
        // No Seek comes first: a newly opened container starts at position 0.
        const uint32_t uRead = cso.Read(all.data(), static_cast<uint32_t>(all.size()));
        if (c.m_uBadBlock == UINT64_MAX)
        {
            EXPECT_EQ(uRead, all.size());
            continue;
        }
        // A read that meets a bad block returns what came before it instead of failing outright:
        // 2048 bytes when block 1 is bad, 4096 when block 2 is.
        EXPECT_EQ(uRead, c.m_uBadBlock * 2048); // everything before the bad block
        EXPECT_EQ(cso.GetFault(), ZunaCsoFault::Block);
        EXPECT_EQ(cso.GetFaultBlock(), c.m_uBadBlock);
        // A write that needs the bad block's content fails too, and nothing is written.
        ASSERT_TRUE(cso.Seek(static_cast<int64_t>(c.m_uBadBlock * 2048 + 10)));
        // One byte at offset 10 changes only part of the block, so the remaining bytes must come
        // from decoding the old one, which cannot be done.
        EXPECT_EQ(cso.Write("x", 1), 0u);
    }
}

// A reading open reads the index as its blocks are wanted: a damaged entry far into a large
// container stops the reads that need it, not the open; an open for writing checks it all.
TEST_F(CsoFileTest, AnEntryFarIntoTheIndexIsCheckedWhenItsBlocksAreRead)
{
    const Bytes deflated = Encode(ZunaBlockCodec::Deflate, Bytes(2048, 0));
    // The index is read in pieces of 16,384 entries: the bad entry lies in the second, the
    // blocks read below in the first and the third.
    constexpr size_t kBlocks = 40000;
    // The pieces start at entries 0, 16384 and 32768, so entry 20001 is well inside the second.
    constexpr size_t kBad = 20001;
    Bytes file = HandMade("CISO", 1, kBlocks * 2048ull, 2048,
                          std::vector<StoredBlock>(kBlocks, StoredBlock{deflated}));
    PutLe32(file, 24 + 4 * kBad, 40); // block kBad starts inside the index
    ASSERT_TRUE(zuna_test::WriteWholeFile(m_tmp.File("far.cso"), file));

    CZUNA_File disk;
    ASSERT_TRUE(disk.OpenFile(Path("far.cso"), OpenMode::ReadWrite));
    // The disk file is open for reading and writing, but the argument of Open decides how the
    // container treats it. The same disk file serves the writing open further down.
    CZUNA_CsoFile reading(disk);
    ASSERT_TRUE(reading.Open(Path("far.cso"), false));
    // Filled with ones, so the zeros expected below can only come from the read.
    Bytes data(2048, 1);
    // Block 16383 takes its end from entry 16384, right at the edge of a piece, and block 39999
    // takes its end from the closing entry.
    for (size_t uBlock : {size_t{0}, size_t{16383}, kBlocks - 1})
    {
        SCOPED_TRACE(uBlock);
        ASSERT_TRUE(reading.Seek(static_cast<int64_t>(uBlock * 2048)));
        ASSERT_EQ(reading.Read(data.data(), 2048), 2048u);
        EXPECT_EQ(data, Bytes(2048, 0));
    }
    ASSERT_TRUE(reading.Seek(static_cast<int64_t>(kBad * 2048)));
    EXPECT_EQ(reading.Read(data.data(), 2048), 0u);
    EXPECT_EQ(reading.GetFault(), ZunaCsoFault::IndexOrder);
    // The read asked for block 20001, but the fault names block 20000: its end, entry 20001, lies
    // before its start.
    EXPECT_EQ(reading.GetFaultBlock(), kBad - 1);
    std::vector<uint8_t> blocks(2 * 2048);
    // Reading the stored bytes without decoding them depends on the same entries and must be
    // refused as well.
    EXPECT_FALSE(reading.ReadStoredBlocks(kBad - 1, 2, blocks.data()));
    reading.Close();

    CZUNA_CsoFile writing(disk);
    EXPECT_FALSE(writing.Open(Path("far.cso"), true));
    EXPECT_EQ(writing.GetFault(), ZunaCsoFault::IndexOrder);
    EXPECT_EQ(writing.GetFaultBlock(), kBad - 1);
}

TEST_F(CsoFileTest, SecondVersionReadsBothCodecsAndStoredBlocks)
{
    // Random bytes, then two blocks that compress.
    Bytes data = MixedContent(2048, 9);
    // Adding n / 1000 shifts the text every 1000 bytes, so the two blocks differ and mixing them
    // up would show.
    for (size_t n = 0; n < 2 * 2048; ++n)
        data.push_back(static_cast<uint8_t>("second version "[n % 15] + n / 1000));
    auto slice = [&](int n) { return Bytes(data.begin() + n * 2048, data.begin() + (n + 1) * 2048); };
    // Stored (as long as the block), DEFLATE (high bit clear), LZ4 (high bit set).
    const Bytes file = HandMade("CISO", 2, data.size(), 2048,
                                {{slice(0)},
                                 {Encode(ZunaBlockCodec::Deflate, slice(1))},
                                 {Encode(ZunaBlockCodec::Lz4, slice(2)), true}});
    ASSERT_TRUE(zuna_test::WriteWholeFile(m_tmp.File("v2.cso"), file));
    CZUNA_File disk;
    ASSERT_TRUE(disk.OpenFile(Path("v2.cso"), OpenMode::ReadWrite));
    CZUNA_CsoFile cso(disk);
    // Both the disk file and this call ask for writing, so it is the format that makes CanWrite
    // false; opening still succeeds.
    ASSERT_TRUE(cso.Open(Path("v2.cso"), true));
    EXPECT_EQ(cso.GetInfo().m_format, ZunaCsoFormat::Cso2);
    EXPECT_FALSE(cso.CanWrite()); // read only
    EXPECT_TRUE(ReadAll(cso) == data);
}

TEST_F(CsoFileTest, ChangesBecomeANewFileOnCommitAndVanishOnDiscard)
{
    for (const ZunaCsoFormat format : {ZunaCsoFormat::Cso1, ZunaCsoFormat::Zso})
    {
        SCOPED_TRACE(static_cast<int>(format));
        const uint32_t uBlock = 4096;
        // The model is the plain content the container should hold. Each change kept below is made
        // to both, and comparing them is the test.
        Bytes model = MixedContent(uBlock * 40 + 2048, 11); // a short last block
        WriteContainer("c.cso", model, format, uBlock);
        const Bytes before = zuna_test::ReadWholeFile(m_tmp.File("c.cso"));

        CZUNA_File disk;
        ASSERT_TRUE(disk.OpenFile(Path("c.cso"), OpenMode::ReadWrite));
        CZUNA_CsoFile cso(disk);
        ASSERT_TRUE(cso.Open(Path("c.cso"), true));
        ASSERT_TRUE(cso.CanWrite());
        // Discard: the content and the file are as they were.
        ASSERT_TRUE(cso.Seek(100));
        ASSERT_EQ(cso.Write("abc", 3), 3u);
        ASSERT_TRUE(cso.SetSize(5000));
        EXPECT_TRUE(cso.HasChanges());
        // Has to undo both the write and the cut to 5000 bytes; the comparison below covers the
        // content and the length.
        cso.Discard();
        EXPECT_FALSE(cso.HasChanges());
        EXPECT_TRUE(ReadAll(cso) == model);

        // Writes inside, across and past blocks; a cut and a growth (the cut-off bytes come
        // back as zeros).
        auto write = [&](size_t a_uAt, const Bytes& a_data)
        {
            ASSERT_TRUE(cso.Seek(static_cast<int64_t>(a_uAt)));
            ASSERT_EQ(cso.Write(a_data.data(), static_cast<uint32_t>(a_data.size())), a_data.size());
            // Mirrors what a write beyond the end should do: the gap up to a_uAt reads as zeros.
            if (model.size() < a_uAt + a_data.size())
                model.resize(a_uAt + a_data.size(), 0);
            std::copy(a_data.begin(), a_data.end(), model.begin() + a_uAt);
        };
        write(10, zuna_test::PatternBytes(5, 1));
        // Runs from 12281 to 24588: the last 7 bytes of block 2, all of blocks 3 to 5 and the
        // first 13 bytes of block 6. Partly covered blocks must keep their other bytes.
        write(uBlock * 3 - 7, zuna_test::PatternBytes(3 * uBlock + 20, 2));
        write(uBlock * 20, zuna_test::PatternBytes(uBlock, 3)); // a whole block
        // Cuts inside block 30, keeping its first 100 bytes. After the growth to 45 blocks the
        // rest of that block must read as zeros, not as its old content.
        ASSERT_TRUE(cso.SetSize(uBlock * 30 + 100));
        model.resize(uBlock * 30 + 100);
        ASSERT_TRUE(cso.SetSize(uBlock * 45));
        model.resize(uBlock * 45, 0);
        // Block 44 lies past the original 41 blocks and exists only through the growth.
        write(uBlock * 44 + 5, zuna_test::PatternBytes(10, 4));
        EXPECT_TRUE(ReadAll(cso) == model);
        EXPECT_TRUE(zuna_test::ReadWholeFile(m_tmp.File("c.cso")) == before); // not yet

        ASSERT_TRUE(cso.Commit()) << cso.GetLastErrno();
        EXPECT_FALSE(cso.HasChanges());
        EXPECT_FALSE(std::filesystem::exists(m_tmp.File("c.cso.zuna-new")));
        // The same object must go on working after the file beneath it has been replaced.
        EXPECT_TRUE(ReadAll(cso) == model);
        // An unchanged block keeps its compressed bytes: block 10 lies where it lay, as stored.
        const Bytes after = zuna_test::ReadWholeFile(m_tmp.File("c.cso"));
        // Cuts a block's stored bytes out of the file by its own entry and the next, with the flag
        // bit masked off. The entries are used as plain byte offsets, which holds only for an
        // index shift of 0.
        auto stored = [](const Bytes& a_file, size_t a_uBlockNo)
        {
            auto entry = [&](size_t n)
            {
                uint32_t u = 0;
                std::memcpy(&u, a_file.data() + 24 + 4 * n, 4);
                return u & 0x7FFFFFFFu;
            };
            return Bytes(a_file.begin() + entry(a_uBlockNo), a_file.begin() + entry(a_uBlockNo + 1));
        };
        // None of the writes or size changes touched block 10, so recompressing it would be
        // needless. Only the bytes are compared, not the offset.
        EXPECT_TRUE(stored(after, 10) == stored(before, 10));

        CZUNA_File disk2;
        cso.Close();
        disk.Close();
        ASSERT_TRUE(disk2.OpenFile(Path("c.cso"), OpenMode::Read));
        // A fresh open reads everything from the file, so nothing the first object kept in memory
        // can hide a bad commit.
        CZUNA_CsoFile reopened(disk2);
        ASSERT_TRUE(reopened.Open(Path("c.cso"), false));
        EXPECT_TRUE(ReadAll(reopened) == model);
    }
}

#ifndef _WIN32
// The highest DEFLATE levels run the exhaustive parser only where it can pay: whatever a block
// holds, the result reads back exactly (by the library's own decoder), is never larger than
// level 9's, and a block level 9 cannot make smaller is stored.
TEST(DeflateBlock, TheBestLevelsAreNeverWorseThanLevelNineAndReadBack)
{
    std::mt19937 rng(12);
    std::string words;
    while (words.size() < 2048)
        words += std::to_string(rng() % 5000) + (rng() % 7 == 0 ? "\n" : " ");
    Bytes random(2048);
    Bytes text(words.begin(), words.begin() + 2048);
    // Mostly zeros, with a value from 0 to 3 at offset 8 of each 64-byte record.
    Bytes records(2048, 0);
    Bytes halfRandom(2048, 'x');
    for (size_t n = 0; n < 2048; ++n)
    {
        random[n] = static_cast<uint8_t>(rng());
        if (n % 64 == 8)
            records[n] = static_cast<uint8_t>(rng() % 4);
        if (n % 2 == 0)
            halfRandom[n] = static_cast<uint8_t>(rng());
    }
    libdeflate_decompressor* pInflate = libdeflate_alloc_decompressor();
    ASSERT_NE(pInflate, nullptr);
    CZunaBlockEncoder nine(ZunaBlockCodec::Deflate, 9);
    for (const int nLevel : {10, 11, 12})
    {
        CZunaBlockEncoder best(ZunaBlockCodec::Deflate, nLevel);
        ASSERT_TRUE(best.IsReady());
        for (const Bytes* pBlock : {&random, &text, &records, &halfRandom})
        {
            const Bytes& block = *pBlock;
            Bytes out(block.size());
            Bytes quick(block.size());
            // The room is one byte less than the block, so a result counts only if it saves
            // something; 0 means the block would be stored.
            const size_t uBest = best.Encode(block.data(), block.size(), out.data(), block.size() - 1);
            const size_t uNine = nine.Encode(block.data(), block.size(), quick.data(), block.size() - 1);
            // Needed beside the size comparison: if the best level gave up where level 9
            // succeeded, 0 would still pass as not larger.
            EXPECT_EQ(uBest == 0, uNine == 0) << nLevel;
            EXPECT_LE(uBest, uNine) << nLevel;
            if (uBest == 0)
                continue;
            Bytes back(block.size());
            size_t uOut = 0;
            ASSERT_EQ(libdeflate_deflate_decompress(pInflate, out.data(), uBest, back.data(),
                                                    back.size(), &uOut),
                      LIBDEFLATE_SUCCESS);
            // When given a place for the output length, libdeflate also reports success for short
            // output, so the length is checked separately.
            EXPECT_EQ(uOut, block.size());
            EXPECT_TRUE(back == block) << nLevel;
        }
    }
    // The loop only requires both levels to agree on the random block; this pins the result to 0.
    EXPECT_EQ(CZunaBlockEncoder(ZunaBlockCodec::Deflate, 12)
                  .Encode(random.data(), random.size(), Bytes(2048).data(), 2047),
              0u);
    libdeflate_free_decompressor(pInflate);
}

// The project's own LZ4 codec (used by Windows builds) and liblz4 read each other's blocks.
TEST(Lz4Block, OwnCodecAndLiblz4ReadEachOthersBlocks)
{
    std::vector<uint32_t> table(kZunaLz4TableEntries);
    // LZ4 cannot compress blocks shorter than 13 bytes, so 12 and 13 lie on either side of that
    // limit. Match offsets reach back at most 65535 bytes, which 65536 and 200000 exceed. Sizes up
    // to 2048 are purely random content.
    for (const size_t uSize : {1u, 12u, 13u, 100u, 2048u, 65536u, 200000u})
    {
        const Bytes data = MixedContent(uSize, static_cast<uint32_t>(uSize));
        // Long literal runs cost about one extra length byte per 255 bytes, so incompressible data
        // needs this much room.
        Bytes own(uSize + uSize / 255 + 64);
        own.resize(ZunaLz4Encode(data.data(), data.size(), own.data(), own.size(), table.data()));
        ASSERT_FALSE(own.empty()) << uSize;
        Bytes back(uSize);
        ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(own.data()),
                                      reinterpret_cast<char*>(back.data()), static_cast<int>(own.size()),
                                      static_cast<int>(uSize)),
                  static_cast<int>(uSize));
        EXPECT_TRUE(back == data) << uSize;

        Bytes lib(LZ4_compressBound(static_cast<int>(uSize)));
        lib.resize(LZ4_compress_default(reinterpret_cast<const char*>(data.data()),
                                        reinterpret_cast<char*>(lib.data()), static_cast<int>(uSize),
                                        static_cast<int>(lib.size())));
        // Blocks aligned by an index shift carry such padding, since their length is taken from
        // the next entry. The cut below subtracts these 16 bytes first to reach the real block, so
        // the two numbers must stay equal.
        lib.resize(lib.size() + 16, 0); // padding after the block is ignored
        Bytes mine(uSize);
        ASSERT_TRUE(ZunaLz4Decode(lib.data(), lib.size(), mine.data(), uSize)) << uSize;
        EXPECT_TRUE(mine == data) << uSize;
        // Cut short, it is refused.
        EXPECT_FALSE(ZunaLz4Decode(lib.data(), lib.size() - 16 - (uSize > 13 ? 3 : 1), mine.data(),
                                   uSize))
            << uSize;
        // Too small a room: the encoder says so.
        EXPECT_EQ(ZunaLz4Encode(data.data(), data.size(), own.data(), 1, table.data()), 0u);
    }
}
#endif

} // namespace
