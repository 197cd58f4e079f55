// Reading directories: stepping through records, lookup by name, and copying file bytes out.
#include "engine_test_util.h"

#include "storage/zuna_memfile.h"

#include <cstring>

using namespace engine_test;
using zuna_test::PatternBytes;

namespace
{

class Directories : public ::testing::Test
{
protected:
    zuna_test::TempDir m_dir;
    IsoBuilder m_b;
    std::string m_strPath = m_dir.File("image.iso");
    std::unique_ptr<CZUNA_UMD> m_pUmd;

    CZUNA_UMD& Open()
    {
        m_b.WriteTo(m_strPath);
        m_pUmd = OpenAs<CZUNA_UMD>(m_strPath, false);
        return *m_pUmd;
    }
};

TEST_F(Directories, RootOwnEntryAndFirstRecord)
{
    m_b.AddFile(IsoBuilder::kRoot, "EBOOT.BIN", PatternBytes(10, 1));
    CZUNA_UMD& umd = Open();
    const ISO_DirEnt root = umd.RootDirEnt();
    ISO_DirEnt rec;
    char szName[128];
    EXPECT_EQ(umd.ReadDirEntry(root, 0, false, rec, szName), 0);
    EXPECT_EQ(rec.m_uLength, 48);
    EXPECT_EQ(DirEntExtent(rec), DirEntExtent(root));
    EXPECT_EQ(umd.ReadDirEntry(root, 48, true, rec, szName), 96);
    EXPECT_STREQ(szName, "EBOOT.BIN");
    EXPECT_EQ(DirEntSize(rec), 10);
}

struct CBadOffset
{
    int32_t m_nOffset;
    bool m_bAdvance;
    uint32_t m_nMessage;
    std::vector<int> m_args;
};

// Offsets the reader refuses, in a one-block root (records end near byte 150).
TEST_F(Directories, BadOffsetsRefused)
{
    m_b.AddFile(IsoBuilder::kRoot, "A.BIN", PatternBytes(10, 1));
    CZUNA_UMD& umd = Open();
    const CBadOffset cases[] = {
        {17, false, 17, {}},
        {-2, false, 17, {}},
        {2048, false, 18, {1, 1}},
        {4096, true, 18, {2, 1}},
        {2002, true, 19, {2048, 2002, 2000}},
    };
    for (const CBadOffset& c : cases)
    {
        ISO_DirEnt rec;
        EXPECT_EQ(umd.ReadDirEntry(umd.RootDirEnt(), c.m_nOffset, c.m_bAdvance, rec), -1);
        if (c.m_args.empty())
            EXPECT_TRUE(Raised(umd, "zuna_directories.cpp", c.m_nMessage)) << c.m_nOffset;
        else if (c.m_args.size() == 2)
            EXPECT_TRUE(
                Raised(umd, "zuna_directories.cpp", c.m_nMessage, {c.m_args[0], c.m_args[1]}));
        else
            EXPECT_TRUE(Raised(umd, "zuna_directories.cpp", c.m_nMessage,
                               {unsigned(c.m_args[0]), c.m_args[1], c.m_args[2]}));
    }
    // A non-directory record or one below the root is not a directory to read.
    ISO_DirEnt notDir = umd.RootDirEnt();
    notDir.m_uExtAttrLength = 1;
    ISO_DirEnt rec;
    EXPECT_EQ(umd.ReadDirEntry(notDir, 0, false, rec), -1);
    EXPECT_TRUE(Raised(umd, "zuna_directories.cpp", 17));
    // A reading open knows the reserved area only as far as the volume descriptors; once
    // the block map is built it ends at the root.
    ISO_DirEnt below = umd.RootDirEnt();
    DirEntSetExtent(below, 17);
    EXPECT_FALSE(umd.CheckDirectory(below));
    EXPECT_TRUE(Raised(umd, "zuna_directories.cpp", 23));
    ASSERT_NE(umd.GetLbaMap(), nullptr);
    DirEntSetExtent(below, 21);
    EXPECT_FALSE(umd.CheckDirectory(below));
    EXPECT_TRUE(Raised(umd, "zuna_directories.cpp", 23));
}

// Records that fill the last block to its final byte: stepping past the last one ends the
// directory, and that end is reported at 2048.
TEST_F(Directories, LastRecordEndingAtBlockEnd)
{
    const auto sub = m_b.AddDir(IsoBuilder::kRoot, "FULL");
    m_b.AddFile(sub, "A.BIN", PatternBytes(10, 1));
    m_b.At(sub).m_nEndAt = 2048;
    CZUNA_UMD& umd = Open();
    const ISO_DirEnt dir = Lookup(umd, "FULL");
    ISO_DirEnt rec;
    int32_t nOffset = 48;
    int32_t nLast = -1;
    int nRecords = 0;
    while ((nOffset = umd.ReadDirEntry(dir, nOffset, true, rec)) >= 0 && rec.m_uLength != 0)
    {
        nLast = nOffset + rec.m_uLength;
        ++nRecords;
    }
    EXPECT_EQ(nLast, 2048);
    EXPECT_EQ(nOffset, 2048) << LastError(umd);
    EXPECT_GE(nRecords, 2);
    EXPECT_EQ(umd.FindEntry(dir, nullptr, rec), 2048);
    EXPECT_EQ(rec.m_uLength, 0);
}

// A record placed at the start of the second block leaves zero padding in the first: the
// walk and the lookup both reach it.
TEST_F(Directories, TwoBlockDirectoryWithPadding)
{
    const auto sub = m_b.AddDir(IsoBuilder::kRoot, "TWO");
    m_b.AddFile(sub, "FIRST.BIN", PatternBytes(10, 1));
    const auto second = m_b.AddFile(sub, "SECOND.BIN", PatternBytes(3000, 2));
    m_b.At(second).m_bNewBlock = true;
    m_b.AddFile(sub, "THIRD.BIN", PatternBytes(5, 3));
    CZUNA_UMD& umd = Open();
    const ISO_DirEnt dir = Lookup(umd, "TWO");
    EXPECT_EQ(DirEntSize(dir), 4096);
    EXPECT_EQ(ListNames(umd, dir),
              (std::vector<std::string>{"FIRST.BIN", "SECOND.BIN", "THIRD.BIN"}));
    ISO_DirEnt rec;
    EXPECT_EQ(umd.FindEntry(dir, "SECOND.BIN", rec), 2048);
    EXPECT_EQ(ReadAll(umd, rec), PatternBytes(3000, 2));
    EXPECT_EQ(umd.FindEntry(dir, nullptr, rec), m_b.Where(sub).m_nRecordsEnd);
    EXPECT_GT(m_b.Where(sub).m_nRecordsEnd, 2048);
}

TEST_F(Directories, FindEntryIgnoresCaseAndReportsEnd)
{
    const auto sys = m_b.AddDir(IsoBuilder::kRoot, "SYSDIR");
    m_b.AddFile(sys, "EBOOT.BIN", PatternBytes(100, 1));
    m_b.AddDir(IsoBuilder::kRoot, "EMPTY");
    CZUNA_UMD& umd = Open();
    const ISO_DirEnt sysDir = Lookup(umd, "sysdir");
    ISO_DirEnt rec;
    EXPECT_EQ(umd.FindEntry(sysDir, "eboot.bin", rec), 96);
    EXPECT_EQ(DirEntSize(rec), 100);
    EXPECT_EQ(umd.FindEntry(sysDir, "EBOOT.BI", rec), -1);
    EXPECT_TRUE(Raised(umd, "zuna_directories.cpp", 28));
    EXPECT_EQ(umd.FindEntry(sysDir, "", rec), -1);
    EXPECT_TRUE(Raised(umd, "zuna_directories.cpp", 27));
    EXPECT_EQ(umd.FindEntry(Lookup(umd, "EMPTY"), nullptr, rec), 96);
    EXPECT_EQ(umd.FindEntry(Lookup(umd, "EMPTY"), "X", rec), -1);
    EXPECT_TRUE(Raised(umd, "zuna_directories.cpp", 28));
    // A file record is not a directory to search.
    EXPECT_EQ(umd.FindEntry(Lookup(umd, "SYSDIR/EBOOT.BIN"), nullptr, rec), -1);
    EXPECT_TRUE(Raised(umd, "zuna_directories.cpp", 23));
}

// A bad record is only noticed when reached. The open walks the whole tree and would refuse
// the image, so the volume is set up by hand here.
TEST_F(Directories, BadRecordReportedWhenReached)
{
    m_b.AddFile(IsoBuilder::kRoot, "A.BIN", PatternBytes(10, 1));
    const auto bad = m_b.AddFile(IsoBuilder::kRoot, "B.BIN", PatternBytes(10, 2));
    m_b.AddFile(IsoBuilder::kRoot, "C.BIN", PatternBytes(10, 3));
    m_b.At(bad).m_uExtAttrLength = 1;
    m_b.WriteTo(m_strPath);
    // The descriptor read as it is, without the checks of an open of the volume.
    struct CUncheckedBase : CZUNA_ISO_Base
    {
        bool ReadDescriptor() { return ReadSector(16, m_pvd); }
    } base;
    ASSERT_TRUE(base.OpenImageFile(U16(m_strPath).c_str(), false));
    ASSERT_TRUE(base.ReadDescriptor());
    ISO_DirEnt rec;
    EXPECT_EQ(base.FindEntry(base.RootDirEnt(), "A.BIN", rec), 96);
    EXPECT_EQ(base.FindEntry(base.RootDirEnt(), "C.BIN", rec), -1);
    EXPECT_TRUE(Raised(base, "zuna_directories.cpp", 22));
}

TEST_F(Directories, ReadFileDataRanges)
{
    m_b.AddFile(IsoBuilder::kRoot, "F.BIN", PatternBytes(4100, 7));
    CZUNA_UMD& umd = Open();
    const ISO_DirEnt file = Lookup(umd, "F.BIN");
    const Bytes data = PatternBytes(4100, 7);
    CZUNA_memFile out;
    EXPECT_FALSE(umd.ReadFileData(file, 10, 4096, &out));
    EXPECT_TRUE(Raised(umd, "zuna_iso_base.cpp", 31));
    EXPECT_EQ(out.GetSize(), 0);
    ASSERT_TRUE(umd.ReadFileData(file, 4, 4096, &out));
    EXPECT_EQ(Bytes(out.GetData(), out.GetData() + 4), Bytes(data.end() - 4, data.end()));
    // A range across a block boundary, and an empty one.
    CZUNA_memFile mid;
    ASSERT_TRUE(umd.ReadFileData(file, 100, 2000, &mid));
    EXPECT_EQ(Bytes(mid.GetData(), mid.GetData() + 100),
              Bytes(data.begin() + 2000, data.begin() + 2100));
    EXPECT_TRUE(umd.ReadFileData(file, 0, 4100, &mid));
    EXPECT_FALSE(umd.ReadFileData(file, -1, 0, &mid));
    EXPECT_TRUE(Raised(umd, "zuna_iso_base.cpp", 17));
    EXPECT_FALSE(umd.ReadFileData(file, 0x7FFFFFFF, 1, &mid));
    EXPECT_TRUE(Raised(umd, "zuna_iso_base.cpp", 17));
}

TEST_F(Directories, ReadFileByNameNeedsTheSystemUseArea)
{
    m_b.AddFile(IsoBuilder::kRoot, "XA.BIN", PatternBytes(50, 1));
    const auto plain = m_b.AddFile(IsoBuilder::kRoot, "PLAIN.BIN", PatternBytes(50, 2));
    m_b.At(plain).m_bXa = false;
    CZUNA_UMD& umd = Open();
    CZUNA_memFile out;
    ASSERT_TRUE(umd.ReadFileByName(umd.RootDirEnt(), "xa.bin", &out, 20)) << LastError(umd);
    const Bytes data = PatternBytes(50, 1);
    EXPECT_EQ(Bytes(out.GetData(), out.GetData() + out.GetSize()),
              Bytes(data.begin(), data.begin() + 20));
    EXPECT_FALSE(umd.ReadFileByName(umd.RootDirEnt(), "PLAIN.BIN", &out, 20));
    EXPECT_TRUE(Raised(umd, "zuna_iso_base.cpp", 30));
    EXPECT_FALSE(umd.ReadFileByName(umd.RootDirEnt(), std::string(121, 'A').c_str(), &out, 1));
    EXPECT_TRUE(Raised(umd, "zuna_iso_base.cpp", 17));
    EXPECT_FALSE(umd.ReadFileByName(umd.RootDirEnt(), "NONE", &out, 1));
    EXPECT_TRUE(Raised(umd, "zuna_directories.cpp", 28));
}

} // namespace

// A directory that passed its check passes again from the copy of its block kept in memory,
// but a cancel request still stops the check, and a write over its first block is seen.
TEST_F(Directories, CheckedDirectoryIsCheckedAgainAfterCancelOrWrite)
{
    const auto sys = m_b.AddDir(IsoBuilder::kRoot, "SYSDIR");
    m_b.AddFile(sys, "EBOOT.BIN", PatternBytes(100, 1));
    m_b.WriteTo(m_strPath);
    m_pUmd = OpenAs<CZUNA_UMD>(m_strPath, true);
    CZUNA_UMD& umd = *m_pUmd;
    const ISO_DirEnt sysDir = Lookup(umd, "SYSDIR");
    ASSERT_TRUE(umd.CheckDirectory(sysDir));
    ASSERT_TRUE(umd.CheckDirectory(sysDir));
    ZunaSectorCounter counter;
    counter.m_bCancel = true;
    umd.SetCounter(&counter);
    EXPECT_FALSE(umd.CheckDirectory(sysDir));
    umd.SetCounter(nullptr);
    ASSERT_TRUE(umd.CheckDirectory(sysDir));

    uint8_t block[2048];
    ASSERT_TRUE(umd.ReadSector(DirEntExtent(sysDir), block));
    block[0] = 0; // no "." record any more
    ASSERT_TRUE(umd.WriteSector(block, DirEntExtent(sysDir)));
    EXPECT_FALSE(umd.CheckDirectory(sysDir));
    EXPECT_TRUE(Raised(umd, "zuna_directories.cpp", kEngMsgNoDotRecord));
}
