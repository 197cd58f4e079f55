// Writing files and directories in place: placement of the data, directory records, growth,
// refusals that leave image and map untouched, and raw images that stay sound.
#include "engine_test_util.h"

#include "image_readback.h"
#include "iso_standard_check.h"
#include "iso_view.h"
#include "sector_check.h"
#include "storage/zuna_buffile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <map>

using namespace engine_test;
using zuna_test::PatternBytes;

namespace
{

class Writes : public ::testing::Test
{
protected:
    zuna_test::TempDir m_dir;
    IsoBuilder m_b;
    std::string m_strPath = m_dir.File("image.iso");
    std::unique_ptr<CZUNA_UMD> m_pUmd;
    Bytes m_before;
    std::vector<bool> m_usedBefore;
    std::map<std::string, Bytes> m_content; // files of the standard layout

    // Root at 22; A4K.BIN 30-31, NEXT.BIN 32, B4K.BIN 40-41, END.BIN 50; 60 blocks.
    // Free runs: 23-29, 33-39, 42-49, 51-59.
    void StandardLayout()
    {
        m_b.m_nMinTotalBlocks = 60;
        AddFile(IsoBuilder::kRoot, "A4K.BIN", 4096, 30);
        AddFile(IsoBuilder::kRoot, "NEXT.BIN", 2048, 32);
        AddFile(IsoBuilder::kRoot, "B4K.BIN", 4096, 40);
        AddFile(IsoBuilder::kRoot, "END.BIN", 2048, 50);
    }
    // Builds the image with its L and M path tables moved from 19 and 20 to 23 and 24, right
    // after the root, where some producers put them.
    void BuildWithPathTablesPastTheRoot()
    {
        m_b.Build();
        for (const auto& [nFrom, nTo] : {std::pair{19, 23}, std::pair{20, 24}})
        {
            std::copy(m_b.Block(nFrom).begin(), m_b.Block(nFrom).end(), m_b.Block(nTo).begin());
            std::fill(m_b.Block(nFrom).begin(), m_b.Block(nFrom).end(), 0);
        }
        IsoPutLe32(m_b.Block(16).data() + 140, 23);
        IsoPutBe32(m_b.Block(16).data() + 148, 24);
    }
    IsoBuilder::Id AddFile(IsoBuilder::Id a_dir, const std::string& a_strName, size_t a_uSize,
                           int a_nExtent = zuna_test::EntrySpec::kAuto)
    {
        m_content[a_strName] = PatternBytes(a_uSize, static_cast<uint32_t>(m_content.size() + 1));
        return m_b.AddFile(a_dir, a_strName, m_content[a_strName], a_nExtent);
    }

    CZUNA_UMD& Open(SectorForm a_form = SectorForm::Plain, bool a_bWrite = true)
    {
        m_b.WriteTo(m_strPath, a_form);
        m_pUmd = OpenAs<CZUNA_UMD>(m_strPath, a_bWrite);
        Snapshot();
        return *m_pUmd;
    }
    CZUNA_UMD& Reopen()
    {
        m_pUmd.reset();
        m_pUmd = OpenAs<CZUNA_UMD>(m_strPath, true);
        return *m_pUmd;
    }
    void Snapshot()
    {
        m_before = zuna_test::ReadWholeFile(m_strPath);
        m_usedBefore = UsedBlocks(*m_pUmd->GetLbaMap());
    }
    // The write failed with message n and left the image and the map as they were.
    void ExpectRefused(uint32_t a_nMessage, const char* a_pszWhat,
                       const char* a_pszSource = "zuna_iso_base.cpp")
    {
        SCOPED_TRACE(a_pszWhat);
        EXPECT_TRUE(Raised(*m_pUmd, a_pszSource, a_nMessage));
        EXPECT_EQ(zuna_test::ReadWholeFile(m_strPath), m_before);
        EXPECT_EQ(UsedBlocks(*m_pUmd->GetLbaMap()), m_usedBefore);
        EXPECT_TRUE(MapMatchesDisc(*m_pUmd, m_strPath));
    }
    void ExpectFilesIntact(const std::vector<std::string>& a_names)
    {
        for (const std::string& strName : a_names)
            EXPECT_EQ(ReadAll(*m_pUmd, Lookup(*m_pUmd, strName)), m_content[strName]) << strName;
    }
    bool Used(uint32_t a_uBlock) { return m_pUmd->BuiltLbaMap()->IsUsed(a_uBlock); }
};

// ---- existing files ---------------------------------------------------------------------------

struct CRewrite
{
    const char* m_pszName;
    const char* m_pszFile;
    int32_t m_nCount;
    int32_t m_nOffset;
    bool m_bResize;
    int32_t m_nExtent; // expected afterwards
    int32_t m_nSize;
    std::vector<uint32_t> m_used, m_free;
};
void PrintTo(const CRewrite& a_case, std::ostream* a_pOut)
{
    *a_pOut << a_case.m_pszName;
}

class Rewrite : public Writes, public ::testing::WithParamInterface<CRewrite>
{
};

TEST_P(Rewrite, PlacesDataAndKeepsMapWithDisc)
{
    const CRewrite& c = GetParam();
    StandardLayout();
    CZUNA_UMD& umd = Open();
    const Bytes data = PatternBytes(size_t(c.m_nCount), 77);
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), c.m_pszFile, data, c.m_nOffset, c.m_bResize))
        << LastError(umd);

    Bytes expected = m_content[c.m_pszFile];
    expected.resize(size_t(std::max<int32_t>(c.m_nSize, int32_t(expected.size()))));
    std::copy(data.begin(), data.end(), expected.begin() + c.m_nOffset);
    expected.resize(size_t(c.m_nSize));
    const ISO_DirEnt rec = Lookup(umd, c.m_pszFile);
    EXPECT_EQ(DirEntExtent(rec), c.m_nExtent);
    EXPECT_EQ(DirEntSize(rec), c.m_nSize);
    EXPECT_EQ(std::memcmp(rec.m_Date, kFixedDate, 7), 0);
    EXPECT_EQ(ReadAll(umd, rec), expected);
    for (uint32_t u : c.m_used)
        EXPECT_TRUE(Used(u)) << "block " << u;
    for (uint32_t u : c.m_free)
        EXPECT_FALSE(Used(u)) << "block " << u;
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    m_content[c.m_pszFile] = expected;
    ExpectFilesIntact({"A4K.BIN", "NEXT.BIN", "B4K.BIN", "END.BIN"});
    EXPECT_EQ(m_pUmd->GetVolumeSpaceSize(), 60u); // nothing grew
}

INSTANTIATE_TEST_SUITE_P(
    Engine, Rewrite,
    ::testing::Values(
        // 1000 bytes with resize into a 4096-byte file: same extent, second block freed
        CRewrite{"ShrinkKeepsExtent", "A4K.BIN", 1000, 0, true, 30, 1000, {30}, {31}},
        CRewrite{"SameBlockCount", "A4K.BIN", 3000, 0, true, 30, 3000, {30, 31}, {}},
        CRewrite{"TruncateToZero", "A4K.BIN", 0, 0, true, 30, 0, {}, {30, 31}},
        // 5000 bytes without resize: grows into the free block after it
        CRewrite{"GrowInPlace", "B4K.BIN", 5000, 0, false, 40, 5000, {40, 41, 42}, {43}},
        CRewrite{"GrowInPlaceAtOffset", "B4K.BIN", 10, 4090, false, 40, 4100, {42}, {43}},
        // next block used: moves to the first free run of 3 blocks, old blocks freed
        CRewrite{"MoveToFirstFit", "A4K.BIN", 5000, 0, false, 23, 5000, {23, 24, 25}, {30, 31}},
        CRewrite{"OffsetInsideBlocks", "A4K.BIN", 10, 100, false, 30, 4096, {30, 31}, {}},
        CRewrite{"SmallWriteKeepsLength", "A4K.BIN", 10, 0, false, 30, 4096, {30, 31}, {}}),
    [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

// A file of length 0 claims nothing, so its extent may point into another file: writing it
// takes fresh blocks and leaves that other file alone.
TEST_F(Writes, EmptyFileGetsFreshBlocks)
{
    StandardLayout();
    AddFile(IsoBuilder::kRoot, "ZERO.BIN", 0, 31);
    CZUNA_UMD& umd = Open();
    const Bytes data = PatternBytes(3000, 5);
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), "ZERO.BIN", data, 0, false)) << LastError(umd);
    const ISO_DirEnt rec = Lookup(umd, "ZERO.BIN");
    EXPECT_EQ(DirEntExtent(rec), 23);
    EXPECT_EQ(ReadAll(umd, rec), data);
    ExpectFilesIntact({"A4K.BIN", "NEXT.BIN"});
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
}

// ---- refusals -----------------------------------------------------------------------------------

TEST_F(Writes, RefusalsLeaveImageAndMapUnchanged)
{
    StandardLayout();
    const auto sub = m_b.AddDir(IsoBuilder::kRoot, "SUB");
    AddFile(sub, "IN.BIN", 100);
    const auto noXa = AddFile(IsoBuilder::kRoot, "NOXA.BIN", 100);
    m_b.At(noXa).m_bXa = false;
    CZUNA_UMD& umd = Open();
    const ISO_DirEnt root = umd.RootDirEnt();
    const Bytes ten = PatternBytes(10, 1);

    EXPECT_FALSE(WriteBytes(umd, root, "A4K.BIN", ten, 4090, false));
    ExpectRefused(42, "offset write that would move the file");
    EXPECT_FALSE(WriteBytes(umd, root, "A4K.BIN", PatternBytes(100, 2), 4000, true));
    ExpectRefused(42, "offset write with resize that would move the file");
    // No free run holds 22 blocks: the refusal comes before the image would have grown.
    EXPECT_FALSE(WriteBytes(umd, root, "A4K.BIN", PatternBytes(40000, 3), 4000, false));
    ExpectRefused(42, "offset write that would move the file to a grown image");
    EXPECT_FALSE(WriteBytes(umd, root, "NEW.BIN", ten, 10, true));
    ExpectRefused(43, "new file at an offset");
    EXPECT_FALSE(WriteBytes(umd, root, "NEW.BIN", ten, 0, false));
    ExpectRefused(28, "missing file without resize");
    EXPECT_FALSE(WriteBytes(umd, root, "SUB", ten, 0, true));
    ExpectRefused(35, "data into a directory");
    EXPECT_FALSE(umd.CreateDirectory(root, "A4K.BIN"));
    ExpectRefused(36, "directory over a file");
    EXPECT_FALSE(WriteBytes(umd, root, "NOXA.BIN", ten, 0, true));
    ExpectRefused(37, "record without the system use area");
    EXPECT_FALSE(WriteBytes(umd, root, std::string(121, 'N'), ten, 0, true));
    ExpectRefused(17, "name of 121 bytes");
    EXPECT_FALSE(WriteBytes(umd, root, "", ten, 0, true));
    ExpectRefused(17, "empty name");
    EXPECT_FALSE(WriteBytes(umd, Lookup(umd, "A4K.BIN"), "X.BIN", ten, 0, true));
    ExpectRefused(17, "parent is a file");
    CZUNA_bufFile source(ten.data(), 10);
    EXPECT_FALSE(umd.WriteFile(nullptr, root, "A4K.BIN", &source, -1, 0, true, false));
    ExpectRefused(17, "negative count");
    EXPECT_FALSE(umd.WriteFile(nullptr, root, "A4K.BIN", &source, 0x7FFFFFFF, 1, true, false));
    ExpectRefused(17, "count and offset overflow");
    // The source runs dry before the first block is complete: nothing was written.
    EXPECT_FALSE(umd.WriteFile(nullptr, root, "NEW.BIN", &source, 5000, 0, true, false));
    ExpectRefused(46, "short source for a new file");
}

// A source that runs dry after a block has gone to new blocks: those blocks hold data no
// record claims, and the map says they are free.
TEST_F(Writes, ShortSourceAfterMoveLeavesMapWithDisc)
{
    StandardLayout();
    CZUNA_UMD& umd = Open();
    const Bytes data = PatternBytes(3000, 3);
    CZUNA_bufFile source(data.data(), 3000);
    EXPECT_FALSE(
        umd.WriteFile(kFixedDate, umd.RootDirEnt(), "A4K.BIN", &source, 6000, 0, false, false));
    EXPECT_TRUE(Raised(umd, "zuna_iso_base.cpp", 46));
    EXPECT_EQ(UsedBlocks(*umd.GetLbaMap()), m_usedBefore);
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    ExpectFilesIntact({"A4K.BIN", "NEXT.BIN"});
}

// A read-only image fails at its first block write; the map is put back each time, and a
// growth that cannot write gives message 39.
TEST_F(Writes, ReadOnlyImageRefusesEveryWrite)
{
    StandardLayout();
    CZUNA_UMD& umd = Open(SectorForm::Mode1, false);
    ASSERT_FALSE(umd.ImageFile().CanWrite());
    const ISO_DirEnt root = umd.RootDirEnt();
    EXPECT_FALSE(WriteBytes(umd, root, "A4K.BIN", PatternBytes(10, 1), 0, false));
    EXPECT_FALSE(WriteBytes(umd, root, "A4K.BIN", PatternBytes(5000, 1), 0, false)); // move
    EXPECT_FALSE(WriteBytes(umd, root, "NEW.BIN", PatternBytes(5000, 1), 0, true));
    EXPECT_FALSE(umd.CreateDirectory(root, "NEWDIR"));
    EXPECT_EQ(UsedBlocks(*umd.GetLbaMap()), m_usedBefore);
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    EXPECT_FALSE(WriteBytes(umd, root, "HUGE.BIN", PatternBytes(20 * 2048, 1), 0, true));
    ExpectRefused(39, "growth of a read-only image");
    EXPECT_FALSE(WriteBytes(umd, root, "A4K.BIN", PatternBytes(20 * 2048, 1), 0, true));
    ExpectRefused(39, "growth of a read-only image for an existing file");
}

// ---- room in the directory -----------------------------------------------------------------

struct CRoomCase
{
    const char* m_pszName;
    int m_nEndAt;       // where the records of the directory's last block end
    int m_nBlocks;      // directory size in blocks
    int m_nBlocksAfter; // with a 5-byte name (record of 52 bytes) added
};
// The image holds no fault an independent reader would trip over.
void ExpectStandard(const Bytes& a_image)
{
    for (const std::string& strFault : zuna_test::CheckStandardImage(a_image))
        ADD_FAILURE() << strFault;
}

// Every directory lies after its parent, walked with the independent reader. (bsdtar, which
// skips a directory it has passed, reads nothing of these images at all: their filler
// records point at block 0. It checks the order on the producers' images in
// tests/operations/ops_standard_test.cpp.)
void ExpectDirectoriesAfterParents(const std::string& a_strImage)
{
    const Bytes image = zuna_test::ReadWholeFile(a_strImage);
    const auto root = zuna_test::LookupPath(image, "/");
    ASSERT_TRUE(root.has_value());
    std::vector<std::pair<std::string, zuna_test::RecordView>> pending = {{"", *root}};
    while (!pending.empty())
    {
        const auto [strPath, dir] = pending.back();
        pending.pop_back();
        for (const zuna_test::RecordView& rec :
             zuna_test::ReadDirectory(image, dir.m_uExtent, dir.m_uDataLength))
        {
            if (rec.m_strName == std::string(1, '\0') || rec.m_strName == std::string(1, '\1'))
                continue;
            if (!rec.IsDir())
                continue;
            EXPECT_GT(rec.m_uExtent, dir.m_uExtent) << strPath + "/" + rec.m_strName;
            pending.emplace_back(strPath + "/" + rec.m_strName, rec);
        }
    }
}
void PrintTo(const CRoomCase& a_case, std::ostream* a_pOut)
{
    *a_pOut << a_case.m_pszName;
}

class DirectoryRoom : public Writes, public ::testing::WithParamInterface<CRoomCase>
{
};

// The new record sorts between "A.BIN" and the fillers after it, which shift to make room and
// move on to the next block rather than cross the end of theirs; a directory without room for
// them grows by a block.
TEST_P(DirectoryRoom, NewRecordAndTheRecordsAfterItMustFitTheDirectory)
{
    const CRoomCase& c = GetParam();
    m_b.m_nMinTotalBlocks = 60;
    const auto sub = m_b.AddDir(IsoBuilder::kRoot, "SUB");
    AddFile(sub, "A.BIN", 10);
    m_b.At(sub).m_nEndAt = c.m_nEndAt;
    m_b.At(sub).m_nMinBlocks = c.m_nBlocks;
    CZUNA_UMD& umd = Open();
    const ISO_DirEnt dir = Lookup(umd, "SUB");
    ASSERT_EQ(DirEntSize(dir), c.m_nBlocks * 2048);
    const Bytes data = PatternBytes(100, 9);
    ASSERT_TRUE(WriteBytes(umd, dir, "ABCDE", data, 0, true)) << LastError(umd);
    const ISO_DirEnt grown = Lookup(umd, "SUB");
    EXPECT_EQ(DirEntSize(grown), c.m_nBlocksAfter * 2048);
    ISO_DirEnt rec;
    EXPECT_EQ(umd.FindEntry(grown, "ABCDE", rec), 96 + 52);
    EXPECT_EQ(rec.m_uLength, 52);
    EXPECT_EQ(ListNames(umd, grown)[1], "ABCDE");
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    ExpectStandard(zuna_test::ReadWholeFile(m_strPath));
    CZUNA_UMD& again = Reopen();
    EXPECT_EQ(ReadAll(again, Lookup(again, "SUB/ABCDE")), data);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, DirectoryRoom,
    ::testing::Values(CRoomCase{"EndsAt1996", 1996, 1, 1}, CRoomCase{"EndsAt2000", 2000, 1, 2},
                      // records fill the only block to its last byte: the record must not go
                      // past the directory
                      CRoomCase{"EndsAt2048", 2048, 1, 2},
                      // a further, empty block takes the records pushed out of the first
                      CRoomCase{"EndsAt2048WithEmptyBlockAfter", 2048, 2, 2},
                      CRoomCase{"EndsAt1996WithEmptyBlockAfter", 1996, 2, 2}),
    [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

// A full directory grows when a record is added: in place when the blocks after it are free,
// else it moves, the root as any other (to the end of a grown image when no free run is left);
// its parent's record (the descriptor's for the root), its "." and "..", the ".." of its
// subdirectory and the path tables follow it, and a stale copy of its old record no longer
// reaches it. The block map stays as a reopen finds it: a moved root's old blocks join the
// reserved area.
struct CDirGrowCase
{
    const char* m_pszName;
    bool m_bRoot;         // the files go to the root, else to DIR
    bool m_bFreeAfter;    // the block after the directory is free
    int m_nFiles;         // files added
    bool m_bFull = false; // the image has no free block
};
void PrintTo(const CDirGrowCase& a_case, std::ostream* a_pOut)
{
    *a_pOut << a_case.m_pszName;
}

class DirectoryGrowth : public Writes, public ::testing::WithParamInterface<CDirGrowCase>
{
};

TEST_P(DirectoryGrowth, EverythingThatPointsAtTheDirectoryFollowsIt)
{
    const CDirGrowCase& c = GetParam();
    m_b.m_nMinTotalBlocks = c.m_bFull ? 0 : 120;
    // Root at 22, then DIR with CHILD right after it, or both further on; the directory the
    // files go to is full from the start (with empty fillers that sort before the new names).
    const int nSub = c.m_bRoot && c.m_bFreeAfter ? 40 : 23;
    const auto sub = m_b.AddDir(IsoBuilder::kRoot, "DIR", nSub);
    m_b.AddDir(sub, "CHILD", c.m_bFreeAfter ? 50 : nSub + 1);
    m_b.At(c.m_bRoot ? IsoBuilder::kRoot : sub).m_nEndAt = 2000;
    CZUNA_UMD& umd = Open();
    if (c.m_bFull)
    {
        ASSERT_EQ(umd.BuiltLbaMap()->GetFreeStats().m_uTotalFree, 0u);
    }
    const std::string strDir = c.m_bRoot ? "" : "DIR/";
    const auto Dir = [&]() { return c.m_bRoot ? umd.RootDirEnt() : Lookup(umd, "DIR"); };
    const ISO_DirEnt before = Dir();
    std::map<std::string, Bytes> files;
    for (int i = 0; i < c.m_nFiles; ++i)
    {
        const std::string strName = "FILE" + std::to_string(100 + i) + ".BIN";
        files[strName] = PatternBytes(static_cast<size_t>(i + 1), static_cast<uint32_t>(i));
        ASSERT_TRUE(WriteBytes(umd, Dir(), strName, files[strName], 0, true))
            << strName << ": " << LastError(umd);
        if (i == 0) // the first file makes it grow
        {
            EXPECT_EQ(DirEntSize(Dir()), 2 * 2048);
            EXPECT_EQ(DirEntExtent(Dir()) == DirEntExtent(before), c.m_bFreeAfter);
        }
    }
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    ExpectStandard(zuna_test::ReadWholeFile(m_strPath));
    ExpectDirectoriesAfterParents(m_strPath);
    if (DirEntExtent(Dir()) != DirEntExtent(before))
    {
        // The old place no longer passes for a directory: a write through the stale record is
        // refused and changes nothing.
        Snapshot();
        EXPECT_FALSE(WriteBytes(umd, before, "LATE.BIN", PatternBytes(5, 1), 0, true));
        ExpectRefused(kEngMsgBadArgument, "write through the stale record");
        // A moved root's old blocks lie before every directory and file: never given out again.
        if (c.m_bRoot)
        {
            EXPECT_GT(umd.GetReservedEnd(), DirEntExtent(before));
        }
    }
    CZUNA_UMD& again = Reopen();
    for (const auto& [strName, data] : files)
        EXPECT_EQ(ReadAll(again, Lookup(again, strDir + strName)), data) << strName;
    EXPECT_TRUE(again.CheckDirectory(Lookup(again, "DIR/CHILD")));
    // The reopened image takes more.
    const ISO_DirEnt dir = c.m_bRoot ? again.RootDirEnt() : Lookup(again, "DIR");
    ASSERT_TRUE(WriteBytes(again, dir, "ZZ.BIN", PatternBytes(3000, 9), 0, true))
        << LastError(again);
    EXPECT_TRUE(MapMatchesDisc(again, m_strPath));
    ExpectStandard(zuna_test::ReadWholeFile(m_strPath));
    for (const auto& [strName, data] : files)
        EXPECT_EQ(ReadAll(again, Lookup(again, strDir + strName)), data) << strName;
    // A new directory goes after its parent too, though free blocks lie before it.
    ASSERT_TRUE(again.CreateDirectory(Lookup(again, "DIR/CHILD"), "NEW")) << LastError(again);
    EXPECT_GT(DirEntExtent(Lookup(again, "DIR/CHILD/NEW")),
              DirEntExtent(Lookup(again, "DIR/CHILD")));
    ExpectDirectoriesAfterParents(m_strPath);
}

INSTANTIATE_TEST_SUITE_P(Engine, DirectoryGrowth,
                         ::testing::Values(CDirGrowCase{"SubdirectoryMoves", false, false, 60},
                                           CDirGrowCase{"SubdirectoryExtends", false, true, 60},
                                           CDirGrowCase{"RootExtends", true, true, 20},
                                           CDirGrowCase{"RootMoves", true, false, 60},
                                           CDirGrowCase{"RootMovesIntoGrowth", true, false, 5,
                                                        true}),
                         [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

// ---- new files and directories ------------------------------------------------------------------

TEST_F(Writes, NewFileGoesToFirstFitAndItsRecordAfterTheNamesBeforeIt)
{
    StandardLayout();
    CZUNA_UMD& umd = Open();
    ISO_DirEnt end;
    const int32_t nEnd = umd.FindEntry(umd.RootDirEnt(), nullptr, end);
    const Bytes data = PatternBytes(9000, 4); // 5 blocks: 23-29 is the first run that fits
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), "XYZ.BIN", data, 0, true)) << LastError(umd);
    ISO_DirEnt rec;
    EXPECT_EQ(umd.FindEntry(umd.RootDirEnt(), "XYZ.BIN", rec), nEnd);
    EXPECT_EQ(DirEntExtent(rec), 23);
    EXPECT_EQ(DirEntSize(rec), 9000);
    EXPECT_FALSE(DirEntIsDir(rec));
    EXPECT_EQ(ListNames(umd, umd.RootDirEnt()).back(), "XYZ.BIN");

    // The record bytes as laid down: fixed part, name, pad byte, file system use area.
    const Bytes image = zuna_test::ReadWholeFile(m_strPath);
    const uint8_t* p = image.data() + 22 * 2048 + nEnd;
    const uint8_t kHead[33] = {54,   0,   23, 0, 0, 0, 0,  0, 0, 23, 0x28, 0x23, 0, 0, 0, 0, 0x23,
                               0x28, 121, 6,  7, 8, 9, 10, 0, 0, 0,  0,    1,    0, 0, 1, 7};
    EXPECT_EQ(Bytes(p, p + 33), Bytes(kHead, kHead + 33));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 33), 7), "XYZ.BIN");
    const uint8_t kXaFile[14] = {0, 0, 0, 0, 0x0D, 0x55, 0x58, 0x41, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(p + 40, p + 54), Bytes(kXaFile, kXaFile + 14));
    EXPECT_EQ(p[54], 0); // still the end of the records
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    ExpectFilesIntact({"A4K.BIN", "NEXT.BIN", "B4K.BIN", "END.BIN"});
}

// The padding after the last record need not be zero. A new record must end the records
// again, or the bytes after it would be read as a record and the image would no longer open.
TEST_F(Writes, NewRecordEndsTheRecordsBeforeOldPadding)
{
    StandardLayout();
    m_b.Build();
    const int nEnd = m_b.Where(IsoBuilder::kRoot).m_nRecordsEnd;
    std::fill(m_b.Block(22).begin() + nEnd + 1, m_b.Block(22).end(), 0xAA);
    CZUNA_UMD& umd = Open();
    const Bytes data = PatternBytes(100, 3);
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), "NEW.BIN", data, 0, true)) << LastError(umd);
    ASSERT_TRUE(umd.CreateDirectory(umd.RootDirEnt(), "NEWDIR")) << LastError(umd);
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    CZUNA_UMD& again = Reopen();
    // Each goes before the first name it sorts before ("NEXT.BIN").
    EXPECT_EQ(ListNames(again, again.RootDirEnt()),
              (std::vector<std::string>{"A4K.BIN", "NEW.BIN", "NEWDIR", "NEXT.BIN", "B4K.BIN",
                                        "END.BIN"}));
    EXPECT_EQ(ReadAll(again, Lookup(again, "NEW.BIN")), data);
}

TEST_F(Writes, EmptyNewFileTakesOneBlockUntilReopened)
{
    StandardLayout();
    CZUNA_UMD& umd = Open();
    LbaFreeStats before;
    umd.GetFreeStats(before);
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), "EMPTY.BIN", {}, 0, true)) << LastError(umd);
    const ISO_DirEnt rec = Lookup(umd, "EMPTY.BIN");
    EXPECT_EQ(DirEntExtent(rec), 23);
    EXPECT_EQ(DirEntSize(rec), 0);
    EXPECT_TRUE(Used(23));
    CZUNA_UMD& again = Reopen();
    EXPECT_FALSE(again.BuiltLbaMap()->IsUsed(23));
    LbaFreeStats after;
    again.GetFreeStats(after);
    EXPECT_EQ(after.m_uTotalFree, before.m_uTotalFree);
    EXPECT_EQ(DirEntSize(Lookup(again, "EMPTY.BIN")), 0);
}

TEST_F(Writes, CreateDirectoryNewExistingAndOverFile)
{
    StandardLayout();
    m_b.AddDir(IsoBuilder::kRoot, "OLD");
    CZUNA_UMD& umd = Open();
    const ISO_DirEnt root = umd.RootDirEnt();

    EXPECT_TRUE(umd.CreateDirectory(root, "OLD")) << LastError(umd);
    EXPECT_EQ(zuna_test::ReadWholeFile(m_strPath), m_before) << "an existing directory is left";

    ASSERT_TRUE(umd.CreateDirectory(root, "NEWDIR")) << LastError(umd);
    const ISO_DirEnt dir = Lookup(umd, "NEWDIR");
    EXPECT_TRUE(DirEntIsDir(dir));
    EXPECT_EQ(DirEntSize(dir), 2048);
    EXPECT_EQ(dir.m_uLength, 54);
    EXPECT_TRUE(umd.CheckDirectory(dir)) << LastError(umd);
    EXPECT_TRUE(ListNames(umd, dir).empty());
    ISO_DirEnt end;
    EXPECT_EQ(umd.FindEntry(dir, nullptr, end), 96);

    // Its block: own entry, the parent's entry, zeros.
    const Bytes image = zuna_test::ReadWholeFile(m_strPath);
    const uint8_t* p = image.data() + size_t(DirEntExtent(dir)) * 2048;
    const ISO_DirEnt& self = *reinterpret_cast<const ISO_DirEnt*>(p);
    const ISO_DirEnt& parent = *reinterpret_cast<const ISO_DirEnt*>(p + 48);
    EXPECT_EQ(self.m_uLength, 48);
    EXPECT_EQ(DirEntExtent(self), DirEntExtent(dir));
    // "." carries the directory's recording date, the one of its record in the parent (read
    // back with the independent reader), not zeros.
    const std::optional<zuna_test::RecordView> record = zuna_test::LookupPath(image, "/NEWDIR");
    ASSERT_TRUE(record.has_value());
    const std::vector<zuna_test::RecordView> own =
        zuna_test::ReadDirectory(image, record->m_uExtent, record->m_uDataLength);
    ASSERT_GE(own.size(), 2u);
    ASSERT_EQ(own[0].m_strName, std::string(1, '\0'));
    const Bytes dotDate(own[0].m_raw.begin() + 18, own[0].m_raw.begin() + 25);
    EXPECT_EQ(dotDate, Bytes(record->m_raw.begin() + 18, record->m_raw.begin() + 25));
    EXPECT_GE(dotDate[0], 100) << "years since 1900";
    EXPECT_TRUE(dotDate[1] >= 1 && dotDate[1] <= 12 && dotDate[2] >= 1 && dotDate[2] <= 31);
    EXPECT_EQ(p[32], 1);
    EXPECT_EQ(p[33], 0);
    EXPECT_EQ(p[48 + 33], 1);
    EXPECT_EQ(DirEntExtent(parent), 22);
    const uint8_t kXaDir[14] = {0, 0, 0, 0, 0x8D, 0x55, 0x58, 0x41, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(p + 34, kXaDir, 14));
    EXPECT_EQ(0, std::memcmp(p + 48 + 34, kXaDir, 14));
    EXPECT_TRUE(std::all_of(p + 96, p + 2048, [](uint8_t c) { return c == 0; }));

    // It takes files and further directories, and all of it survives a reopen.
    const Bytes data = PatternBytes(3000, 8);
    ASSERT_TRUE(WriteBytes(umd, dir, "IN.BIN", data, 0, true)) << LastError(umd);
    ASSERT_TRUE(umd.CreateDirectory(dir, "DEEPER")) << LastError(umd);
    EXPECT_TRUE(umd.CheckDirectory(Lookup(umd, "NEWDIR/DEEPER")));
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    CZUNA_UMD& again = Reopen();
    EXPECT_EQ(ReadAll(again, Lookup(again, "NEWDIR/IN.BIN")), data);
    EXPECT_EQ(ListNames(again, Lookup(again, "NEWDIR")),
              (std::vector<std::string>{"DEEPER", "IN.BIN"}));
}

// ---- growth
// ---------------------------------------------------------------------------------------

struct CGrowCase
{
    const char* m_pszName;
    const char* m_pszFile;
    int m_nBlocks; // the file's new size in blocks
    int m_nExtent; // where it lands
};
void PrintTo(const CGrowCase& a_case, std::ostream* a_pOut)
{
    *a_pOut << a_case.m_pszName;
}

class Growth : public Writes, public ::testing::WithParamInterface<CGrowCase>
{
};

// No free run is large enough: the image grows by exactly the blocks the file needs, and the
// file lands in the first run that fits afterwards (here the free run at the end, extended).
TEST_P(Growth, ByExactlyTheBlocksNeeded)
{
    const CGrowCase& c = GetParam();
    StandardLayout();
    CZUNA_UMD& umd = Open();
    const Bytes data = PatternBytes(size_t(c.m_nBlocks) * 2048 - 7, 6);
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), c.m_pszFile, data, 0, true)) << LastError(umd);
    EXPECT_EQ(umd.GetVolumeSpaceSize(), 60u + c.m_nBlocks);
    EXPECT_EQ(zuna_test::ReadWholeFile(m_strPath).size(), (60u + c.m_nBlocks) * 2048);
    const ISO_DirEnt rec = Lookup(umd, c.m_pszFile);
    EXPECT_EQ(DirEntExtent(rec), c.m_nExtent);
    EXPECT_EQ(ReadAll(umd, rec), data);
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    ExpectFilesIntact({"NEXT.BIN", "B4K.BIN", "END.BIN"});
}

INSTANTIATE_TEST_SUITE_P(Engine, Growth,
                         ::testing::Values(CGrowCase{"NewFile", "NEW.BIN", 20, 51},
                                           CGrowCase{"ExistingFile", "A4K.BIN", 20, 51}),
                         [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

class GrowthOverTail : public Writes, public ::testing::WithParamInterface<int>
{
};

// The image file may hold more than the volume (here 5 or 20 blocks of 0xAA after it). Growth
// makes every new block zero, whether the file held it already or is extended for it, and
// leaves the bytes past the grown volume alone.
TEST_P(GrowthOverTail, NewBlocksAreZero)
{
    const int nTail = GetParam();
    StandardLayout();
    m_b.WriteTo(m_strPath);
    {
        std::ofstream out(m_strPath, std::ios::binary | std::ios::app);
        const std::string strJunk(size_t(nTail) * 2048, '\xAA');
        out.write(strJunk.data(), std::streamsize(strJunk.size()));
    }
    m_pUmd = OpenAs<CZUNA_UMD>(m_strPath);
    CZUNA_UMD& umd = *m_pUmd;
    // 12 blocks fit no free run (the largest is 51-59): the volume grows to 72, the file takes
    // 51-62, and no data covers the new blocks 63-71.
    const Bytes data = PatternBytes(12 * 2048, 10);
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), "NEW.BIN", data, 0, true)) << LastError(umd);
    EXPECT_EQ(umd.GetVolumeSpaceSize(), 72u);
    EXPECT_EQ(DirEntExtent(Lookup(umd, "NEW.BIN")), 51);
    const Bytes image = zuna_test::ReadWholeFile(m_strPath);
    ASSERT_EQ(image.size(), size_t(std::max(72, 60 + nTail)) * 2048);
    EXPECT_TRUE(std::all_of(image.begin() + 63 * 2048, image.begin() + 72 * 2048,
                            [](uint8_t c) { return c == 0; }));
    EXPECT_TRUE(
        std::all_of(image.begin() + 72 * 2048, image.end(), [](uint8_t c) { return c == 0xAA; }));
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
}

INSTANTIATE_TEST_SUITE_P(Engine, GrowthOverTail, ::testing::Values(5, 20));

// ---- raw images stay sound
// ------------------------------------------------------------------------

class RawWrites : public Writes, public ::testing::WithParamInterface<SectorForm>
{
};

// One sequence of writes on the three sector forms: raw images verify sector by sector, and
// all three carry the same user bytes afterwards.
TEST_P(RawWrites, SequenceKeepsEverySectorSound)
{
    auto run = [](SectorForm a_form, const std::string& a_strPath)
    {
        IsoBuilder b;
        b.m_nMinTotalBlocks = 60;
        b.AddFile(IsoBuilder::kRoot, "A4K.BIN", PatternBytes(4096, 1), 30);
        b.AddFile(IsoBuilder::kRoot, "NEXT.BIN", PatternBytes(2048, 2), 32);
        b.AddFile(IsoBuilder::kRoot, "B4K.BIN", PatternBytes(4096, 3), 40);
        b.WriteTo(a_strPath, a_form);
        auto pUmd = OpenAs<CZUNA_UMD>(a_strPath);
        CZUNA_UMD& umd = *pUmd;
        const ISO_DirEnt root = umd.RootDirEnt();
        EXPECT_TRUE(WriteBytes(umd, root, "NEXT.BIN", PatternBytes(2048, 20), 0, true));
        EXPECT_TRUE(WriteBytes(umd, root, "B4K.BIN", PatternBytes(5000, 21), 0, true));
        EXPECT_TRUE(WriteBytes(umd, root, "A4K.BIN", PatternBytes(7000, 22), 0, true));
        EXPECT_TRUE(WriteBytes(umd, root, "A4K.BIN", PatternBytes(33, 23), 1000, false));
        EXPECT_TRUE(WriteBytes(umd, root, "NEW.BIN", PatternBytes(70000, 24), 0, true));
        EXPECT_TRUE(umd.WriteFile(kFixedDate, root, "DIR", nullptr, 96, 0, true, true));
        EXPECT_TRUE(WriteBytes(umd, Lookup(umd, "DIR"), "IN.BIN", PatternBytes(10, 25), 0, true));
        EXPECT_TRUE(umd.ExpandImage(3));
        EXPECT_TRUE(MapMatchesDisc(umd, a_strPath));
        EXPECT_EQ(umd.LastError().GetLength(), 0) << LastError(umd);
    };
    const int nMode = GetParam() == SectorForm::Mode1 ? 1 : 2;
    const std::string strPlain = m_dir.File("plain.iso");
    run(SectorForm::Plain, strPlain);
    run(GetParam(), m_strPath);
    const Bytes raw = zuna_test::ReadWholeFile(m_strPath);
    EXPECT_EQ(zuna_test::CheckRawImage(raw, nMode), "");
    EXPECT_EQ(zuna_test::StripRawFrames(raw, nMode), zuna_test::ReadWholeFile(strPlain));

    auto pUmd = OpenAs<CZUNA_UMD>(m_strPath, false);
    Bytes a = PatternBytes(7000, 22);
    const Bytes patch = PatternBytes(33, 23);
    std::copy(patch.begin(), patch.end(), a.begin() + 1000);
    EXPECT_EQ(ReadAll(*pUmd, Lookup(*pUmd, "A4K.BIN")), a);
    EXPECT_EQ(ReadAll(*pUmd, Lookup(*pUmd, "NEW.BIN")), PatternBytes(70000, 24));
    EXPECT_EQ(ReadAll(*pUmd, Lookup(*pUmd, "DIR/IN.BIN")), PatternBytes(10, 25));
}

INSTANTIATE_TEST_SUITE_P(Engine, RawWrites, ::testing::Values(SectorForm::Mode1, SectorForm::Mode2),
                         [](const auto& a_info) {
                             return std::string(a_info.param == SectorForm::Mode1 ? "Mode1"
                                                                                  : "Mode2");
                         });

class OrderedWrites : public Writes, public ::testing::WithParamInterface<SectorForm>
{
};

// Names that differ only past the end of a shorter one, in the extension, or in characters
// that sort before or after letters: every new record still lands at its ISO 9660 place (name,
// then extension, each padded with spaces), in plain and raw images.
TEST_P(OrderedWrites, NewRecordsTakeTheirPlaceInIsoOrder)
{
    m_b.m_nMinTotalBlocks = 60;
    const auto sub = m_b.AddDir(IsoBuilder::kRoot, "SUB");
    AddFile(sub, "M.BIN", 10);
    CZUNA_UMD& umd = Open(GetParam());
    for (const char* pszName : {"Z.Z", "A.BIN", "AB", "A_B.X", "A", "B", "A0", "A.B"})
    {
        ASSERT_TRUE(WriteBytes(umd, Lookup(umd, "SUB"), pszName, PatternBytes(5, 1), 0, true))
            << pszName << ": " << LastError(umd);
        // Directories too: the path tables list them by parent, then identifier.
        ASSERT_TRUE(
            umd.CreateDirectory(Lookup(umd, "SUB"), (std::string("D") + pszName[0]).c_str()))
            << LastError(umd);
    }
    CZUNA_UMD& again = Reopen();
    EXPECT_EQ(ListNames(again, Lookup(again, "SUB")),
              (std::vector<std::string>{"A", "A.B", "A.BIN", "A0", "AB", "A_B.X", "B", "DA", "DB",
                                        "DZ", "M.BIN", "Z.Z"}));
    if (GetParam() != SectorForm::Plain)
    {
        EXPECT_EQ(zuna_test::CheckRawImage(zuna_test::ReadWholeFile(m_strPath),
                                           GetParam() == SectorForm::Mode1 ? 1 : 2),
                  "");
    }
    ExpectStandard(zuna_test::PlainImageBytes(m_strPath, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Engine, OrderedWrites,
                         ::testing::Values(SectorForm::Plain, SectorForm::Mode1, SectorForm::Mode2),
                         [](const auto& a_info)
                         {
                             return a_info.param == SectorForm::Plain   ? "Plain"
                                    : a_info.param == SectorForm::Mode1 ? "Mode1"
                                                                        : "Mode2";
                         });

// Enough new directories that the path tables outgrow their block: they move to free blocks,
// keep describing the tree, and files written afterwards do not land on them.
TEST_F(Writes, PathTablesMoveWhenTheyOutgrowTheirBlocks)
{
    m_b.m_nMinTotalBlocks = 60;
    CZUNA_UMD& umd = Open();
    const uint32_t uOldL = IsoGetLe32(umd.Pvd().m_PathTableL);
    for (int i = 0; i < 12; ++i)
    {
        const std::string strTop = "TOP" + std::to_string(10 + i);
        ASSERT_TRUE(umd.CreateDirectory(umd.RootDirEnt(), strTop.c_str())) << LastError(umd);
        for (int k = 0; k < 20; ++k)
            ASSERT_TRUE(umd.CreateDirectory(Lookup(umd, strTop),
                                            ("SUBDIR" + std::to_string(10 + k)).c_str()))
                << LastError(umd);
    }
    EXPECT_GT(IsoGetLe32(umd.Pvd().m_PathTableSizeLe), 2048u);
    EXPECT_NE(IsoGetLe32(umd.Pvd().m_PathTableL), uOldL);
    const Bytes data = PatternBytes(50000, 3);
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), "AFTER.BIN", data, 0, true)) << LastError(umd);
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    ExpectStandard(zuna_test::ReadWholeFile(m_strPath));
    CZUNA_UMD& again = Reopen();
    EXPECT_EQ(ReadAll(again, Lookup(again, "AFTER.BIN")), data);
    EXPECT_TRUE(again.CheckDirectory(Lookup(again, "TOP21/SUBDIR29")));
}

// Some producers put the path tables after the root directory, in blocks no record claims:
// the map must count them as used, or a new file lands on them; a new directory then rewrites
// them where they are.
TEST_F(Writes, PathTablesPastTheRootAreNotFreeBlocks)
{
    // Root at 22, free 23-29, the files from 30 on.
    m_b.m_nMinTotalBlocks = 60;
    for (const char* pszName : {"A4K.BIN", "B4K.BIN", "END.BIN"})
        AddFile(IsoBuilder::kRoot, pszName, 4096, 30 + 2 * static_cast<int>(m_content.size()));
    BuildWithPathTablesPastTheRoot();
    CZUNA_UMD& umd = Open();
    ASSERT_EQ(zuna_test::CheckStandardImage(m_before), std::vector<std::string>{});
    EXPECT_TRUE(Used(23) && Used(24));
    // Seven blocks: the first fit would be 23-29 if the tables were free.
    const Bytes data = PatternBytes(7 * 2048, 4);
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), "SEVEN.BIN", data, 0, true)) << LastError(umd);
    EXPECT_NE(DirEntExtent(Lookup(umd, "SEVEN.BIN")), 23);
    ASSERT_TRUE(umd.CreateDirectory(umd.RootDirEnt(), "NEWDIR")) << LastError(umd);
    EXPECT_EQ(IsoGetLe32(umd.Pvd().m_PathTableL), 23u);
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    ExpectStandard(zuna_test::ReadWholeFile(m_strPath));
    CZUNA_UMD& again = Reopen();
    EXPECT_EQ(ReadAll(again, Lookup(again, "SEVEN.BIN")), data);
}

// A folder filled file by file is kept in memory between records: what it holds must stay the
// disc's, through records inserted anywhere, existing ones rewritten in place, growth, and a
// rolled back transaction.
TEST_F(Writes, FolderFilledFileByFileStaysAsTheDiscHasIt)
{
    m_b.m_nMinTotalBlocks = 400;
    m_b.AddDir(IsoBuilder::kRoot, "DIR");
    m_b.AddDir(IsoBuilder::kRoot, "NEXT");
    CZUNA_UMD& umd = Open();
    std::map<std::string, Bytes> files;
    const auto Put = [&](const std::string& a_strName, size_t a_uSize, uint32_t a_uSeed)
    {
        files[a_strName] = PatternBytes(a_uSize, a_uSeed);
        ASSERT_TRUE(WriteBytes(umd, Lookup(umd, "DIR"), a_strName, files[a_strName], 0, true))
            << a_strName << ": " << LastError(umd);
    };
    for (uint32_t i = 0; i < 150; ++i)
    {
        Put("F" + std::to_string(100 + (i * 67) % 150) + ".BIN", 10 + i, i);
        if (i % 10 == 9) // an earlier one, longer now: its record is rewritten in place
            Put("F" + std::to_string(100 + ((i - 5) * 67) % 150) + ".BIN", 5000 + i, 1000 + i);
    }
    EXPECT_GT(DirEntSize(Lookup(umd, "DIR")), 2048u);
    ASSERT_TRUE(umd.BeginTransaction());
    for (const char* pszName : {"A1.BIN", "M1.BIN", "Z1.BIN"})
        ASSERT_TRUE(WriteBytes(umd, Lookup(umd, "DIR"), pszName, PatternBytes(100, 5), 0, true));
    ASSERT_TRUE(umd.RollbackTransaction()) << LastError(umd);
    Put("M2.BIN", 300, 7);
    Put("A2.BIN", 30, 8);

    const auto ExpectFolder = [&](CZUNA_UMD& a_umd)
    {
        std::vector<std::string> names = ListNames(a_umd, Lookup(a_umd, "DIR"));
        EXPECT_EQ(names.size(), files.size());
        for (const auto& [strName, data] : files)
            EXPECT_EQ(ReadAll(a_umd, Lookup(a_umd, "DIR/" + strName)), data) << strName;
        ISO_DirEnt rec;
        EXPECT_LT(a_umd.FindEntry(Lookup(a_umd, "DIR"), "Z1.BIN", rec), 0);
    };
    ExpectFolder(umd);
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    ExpectStandard(zuna_test::ReadWholeFile(m_strPath));
    ExpectFolder(Reopen());
}

// A name looked up in the folder kept in memory is found where the walk over the disc finds
// it, also when its identifier holds a zero byte (the walk compares names up to the first one).
TEST_F(Writes, KeptFolderFindsNamesAsTheDiscWalkDoes)
{
    m_b.m_nMinTotalBlocks = 60;
    m_b.AddFile(IsoBuilder::kRoot, std::string("A.\0", 3), PatternBytes(10, 1));
    CZUNA_UMD& umd = Open();
    const ISO_DirEnt root = umd.RootDirEnt();
    ISO_DirEnt rec;
    const int32_t nAt = umd.FindEntry(root, "A.", rec);
    ASSERT_GE(nAt, 0) << LastError(umd);
    ASSERT_TRUE(WriteBytes(umd, root, "B.BIN", PatternBytes(5, 2), 0, true)) << LastError(umd);
    EXPECT_EQ(umd.FindEntry(root, "A.", rec), nAt);
    const Bytes more = PatternBytes(3000, 3);
    ASSERT_TRUE(WriteBytes(umd, root, "A.", more, 0, true)) << LastError(umd);
    EXPECT_EQ(umd.FindEntry(root, "A.", rec), nAt); // rewritten, not added a second time
    EXPECT_EQ(ListNames(umd, root).size(), 2u);
    EXPECT_EQ(ReadAll(umd, rec), more);
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
}

// The same layout with the root full: the tables are the blocks after it, so it moves. The
// tables then lie before every directory and file: in the reserved area, as a reopen finds it,
// and rewritten in place when a directory is added.
TEST_F(Writes, FullRootFollowedByThePathTablesMoves)
{
    m_b.m_nMinTotalBlocks = 60;
    m_b.At(IsoBuilder::kRoot).m_nEndAt = 2000;
    for (const char* pszName : {"A4K.BIN", "B4K.BIN"})
        AddFile(IsoBuilder::kRoot, pszName, 4096, 30 + 2 * static_cast<int>(m_content.size()));
    BuildWithPathTablesPastTheRoot();
    CZUNA_UMD& umd = Open();
    ASSERT_EQ(zuna_test::CheckStandardImage(m_before), std::vector<std::string>{});
    const Bytes data = PatternBytes(3000, 4);
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), "NEW.BIN", data, 0, true)) << LastError(umd);
    EXPECT_NE(DirEntExtent(umd.RootDirEnt()), 22);
    EXPECT_EQ(umd.GetReservedEnd(), 25u); // the first free block, where the root went
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    ExpectStandard(zuna_test::ReadWholeFile(m_strPath));
    CZUNA_UMD& again = Reopen();
    ASSERT_TRUE(again.CreateDirectory(again.RootDirEnt(), "NEWDIR")) << LastError(again);
    EXPECT_EQ(IsoGetLe32(again.Pvd().m_PathTableL), 23u);
    EXPECT_TRUE(MapMatchesDisc(again, m_strPath));
    ExpectStandard(zuna_test::ReadWholeFile(m_strPath));
    EXPECT_EQ(ReadAll(again, Lookup(again, "NEW.BIN")), data);
    ExpectFilesIntact({"A4K.BIN", "B4K.BIN"});
}

// A damaged image whose L path table points into a file past the root: a new directory moves
// the tables to blocks of their own instead of writing them over the file.
TEST_F(Writes, PathTableSharingAFilesBlockMovesAway)
{
    m_b.m_nMinTotalBlocks = 60;
    for (const char* pszName : {"A4K.BIN", "B4K.BIN"})
        AddFile(IsoBuilder::kRoot, pszName, 4096, 30 + 2 * static_cast<int>(m_content.size()));
    m_b.Build();
    IsoPutLe32(m_b.Block(16).data() + 140, 30);
    CZUNA_UMD& umd = Open();
    ASSERT_TRUE(umd.CreateDirectory(umd.RootDirEnt(), "NEWDIR")) << LastError(umd);
    EXPECT_NE(IsoGetLe32(umd.Pvd().m_PathTableL), 30u);
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
    CZUNA_UMD& again = Reopen();
    ExpectFilesIntact({"A4K.BIN", "B4K.BIN"});
    EXPECT_TRUE(again.CheckDirectory(Lookup(again, "NEWDIR")));
}

TEST_F(Writes, AddingAFileLeavesNoStaleTextBehind)
{
    StandardLayout();
    CZUNA_UMD& umd = Open();
    umd.SetLastErrorText(u"earlier text");
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), "FRESH.BIN", PatternBytes(100, 7), 0, true));
    EXPECT_EQ(umd.LastError().ToU16(), u"earlier text"); // not "file not found"
}

TEST_F(Writes, VolumeLongerThanTheFileTakesBlocksPastItsEnd)
{
    // The volume claims 80 blocks but the image file stops at 60: a new file lands in the
    // blocks after the file's end, and the partly filled last block starts from zeros.
    StandardLayout();
    m_b.m_pvd.m_uSpaceLe = 80;
    m_b.m_pvd.m_uSpaceBe = 80;
    CZUNA_UMD& umd = Open();
    const Bytes data = PatternBytes(8 * 2048 + 100, 8); // 9 blocks: 51-59
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), "PAST.BIN", data, 0, true)) << LastError(umd);
    const ISO_DirEnt rec = Lookup(umd, "PAST.BIN");
    EXPECT_EQ(ReadAll(umd, rec), data);
    const Bytes big = PatternBytes(15 * 2048 + 5, 9); // 16 blocks: 60-75, all past the file's end
    ASSERT_TRUE(WriteBytes(umd, umd.RootDirEnt(), "BIG.BIN", big, 0, true)) << LastError(umd);
    const ISO_DirEnt bigRec = Lookup(umd, "BIG.BIN");
    EXPECT_EQ(DirEntExtent(bigRec), 60);
    EXPECT_EQ(ReadAll(umd, bigRec), big);
    EXPECT_TRUE(MapMatchesDisc(umd, m_strPath));
}

// ---- identifiers with a version ----------------------------------------------------------

// Images made without relaxed names carry "EBOOT.BIN;1". A plain name reaches such a record, a
// write keeps its identifier, and new files follow the convention of the files beside them.
TEST_F(Writes, VersionSuffixIsNoPartOfTheName)
{
    m_b.m_bVersion = true;
    m_b.m_nMinTotalBlocks = 60;
    AddFile(IsoBuilder::kRoot, "A4K.BIN", 4096);
    const auto sub = m_b.AddDir(IsoBuilder::kRoot, "SUB");
    const auto plain = m_b.AddFile(sub, "PLAIN.BIN", PatternBytes(10, 9));
    m_b.At(plain).m_bVersion = false;
    CZUNA_UMD& umd = Open();
    const ISO_DirEnt root = umd.RootDirEnt();

    const Bytes same = PatternBytes(4096, 20);
    ASSERT_TRUE(WriteBytes(umd, root, "a4k.bin", same, 0, true)) << LastError(umd);
    const Bytes bigger = PatternBytes(9000, 21);
    ASSERT_TRUE(WriteBytes(umd, root, "A4K.BIN", bigger, 0, true)) << LastError(umd);
    ASSERT_TRUE(WriteBytes(umd, root, "A4K.BIN;1", PatternBytes(5, 22), 9000, false))
        << LastError(umd);
    ASSERT_TRUE(WriteBytes(umd, root, "NEW.BIN", PatternBytes(7, 23), 0, true)) << LastError(umd);
    ASSERT_TRUE(WriteBytes(umd, root, "README", PatternBytes(8, 24), 0, true)) << LastError(umd);
    ASSERT_TRUE(umd.CreateDirectory(root, "NEWDIR")) << LastError(umd);
    const ISO_DirEnt newDir = Lookup(umd, "NEWDIR");
    ASSERT_TRUE(WriteBytes(umd, newDir, "IN.BIN", PatternBytes(9, 25), 0, true)) << LastError(umd);
    ASSERT_TRUE(WriteBytes(umd, Lookup(umd, "SUB"), "MORE.BIN", PatternBytes(9, 26), 0, true))
        << LastError(umd);

    CZUNA_UMD& again = Reopen();
    std::vector<std::string> names = ListNames(again, again.RootDirEnt());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"A4K.BIN;1", "NEW.BIN;1", "NEWDIR", "README.;1", "SUB"}));
    // A new directory has no files yet: the volume's first file decides.
    EXPECT_EQ(ListNames(again, Lookup(again, "NEWDIR")), std::vector<std::string>{"IN.BIN;1"});
    names = ListNames(again, Lookup(again, "SUB"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"MORE.BIN", "PLAIN.BIN"}));
    Bytes expected = bigger;
    const Bytes tail = PatternBytes(5, 22);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadAll(again, Lookup(again, "A4K.BIN")), expected);
    EXPECT_EQ(ReadAll(again, Lookup(again, "README")), PatternBytes(8, 24));
    EXPECT_TRUE(MapMatchesDisc(again, m_strPath));
}

} // namespace
