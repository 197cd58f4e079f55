// Directory records as the engine encodes and decodes them, held against the independent
// reader of the test support: every field lands where another reader looks for it, and what
// the engine writes into an image reads back the same through both.
#include "engine_test_util.h"

#include "Common/iso/iso_pvd.h"
#include "Common/iso/iso_record.h"
#include "iso_standard_check.h"
#include "iso_view.h"

#include <ostream>
#include <span>

using namespace engine_test;
using zuna_test::GetBe16;
using zuna_test::GetBe32;
using zuna_test::GetLe16;
using zuna_test::RecordView;

namespace
{

struct CRecordCase
{
    const char* m_pszName;
    IsoRecordFields m_fields;
    std::string m_strIdentifier;
    Bytes m_systemUse;
};
void PrintTo(const CRecordCase& a_case, std::ostream* a_pOut)
{
    *a_pOut << a_case.m_pszName;
}

IsoRecordFields Fields(uint32_t a_uExtent, uint32_t a_uSize, uint8_t a_uFlags)
{
    IsoRecordFields f;
    f.m_uExtent = a_uExtent;
    f.m_uSize = a_uSize;
    f.m_uFlags = a_uFlags;
    const uint8_t date[7] = {126, 12, 15, 20, 45, 59, 0xF4};
    std::copy(date, date + 7, f.m_Date);
    return f;
}

const Bytes kXaFile(kXaFileSystemUse, kXaFileSystemUse + kXaSystemUseSize);
const Bytes kXaDir(kXaDirectorySystemUse, kXaDirectorySystemUse + kXaSystemUseSize);

const CRecordCase kRecordCases[] = {
    {"Dot", Fields(22, 2048, 2), std::string(kIsoDotIdentifier), kXaDir},
    {"DotDot", Fields(0x01020304, 4096, 2), std::string(kIsoDotDotIdentifier), kXaDir},
    {"OddName", Fields(23, 0x7FFFFFFF, 0), "NEW.BIN", kXaFile},
    {"EvenNameHasPad", Fields(0x00ABCDEF, 0x12345678, 0), "EVEN.BIN;1", kXaFile},
    {"LongestNameTheEngineWrites", Fields(99, 1, 0), std::string(120, 'N'), kXaFile},
    {"NoSystemUse", Fields(40, 10, 1), "HIDDEN.TXT", {}},
    {"OtherSystemUse", Fields(41, 0, 0), "RR", Bytes{'N', 'M', 5, 1, 'a', 0}},
};

class RecordCodec : public ::testing::TestWithParam<CRecordCase>
{
};

// One case's record after the "." and ".." of a directory block, read back by the support
// reader: fixed part in both byte orders, identifier, pad and system use where it looks.
TEST_P(RecordCodec, EncodedRecordReadsBackThroughTheIndependentReader)
{
    const CRecordCase& c = GetParam();
    Bytes block(2048, 0);
    std::span<uint8_t> out(block);
    int32_t nAt = 0;
    for (const std::string_view id : {kIsoDotIdentifier, kIsoDotDotIdentifier})
        nAt += EncodeDirRecord(Fields(0, 2048, 2), id, kXaDir, out.subspan(size_t(nAt)));
    ASSERT_EQ(nAt, kIsoDotRecordsLength);
    const int32_t nLength =
        EncodeDirRecord(c.m_fields, c.m_strIdentifier, c.m_systemUse, out.subspan(size_t(nAt)));
    ASSERT_EQ(nLength,
              IsoRecordLength(int32_t(c.m_strIdentifier.size()), int32_t(c.m_systemUse.size())));

    const std::vector<RecordView> records = zuna_test::ReadDirectory(block, 0, 2048);
    ASSERT_EQ(records.size(), 3u);
    const RecordView& rec = records[2];
    EXPECT_EQ(rec.m_nPos, nAt);
    EXPECT_EQ(rec.m_uExtent, c.m_fields.m_uExtent);
    EXPECT_EQ(rec.m_uDataLength, c.m_fields.m_uSize);
    EXPECT_EQ(rec.m_uFlags, c.m_fields.m_uFlags);
    EXPECT_EQ(rec.m_strName, c.m_strIdentifier);
    ASSERT_EQ(rec.m_raw.size(), size_t(nLength));
    const uint8_t* p = rec.m_raw.data();
    EXPECT_EQ(GetBe32(p + 6), c.m_fields.m_uExtent);
    EXPECT_EQ(GetBe32(p + 14), c.m_fields.m_uSize);
    EXPECT_EQ(Bytes(p + 18, p + 25), Bytes(c.m_fields.m_Date, c.m_fields.m_Date + 7));
    EXPECT_EQ(GetLe16(p + 28), 1);
    EXPECT_EQ(GetBe16(p + 30), 1);
    const size_t nUse = 33 + c.m_strIdentifier.size() + (c.m_strIdentifier.size() % 2 == 0 ? 1 : 0);
    if (c.m_strIdentifier.size() % 2 == 0)
    {
        EXPECT_EQ(p[nUse - 1], 0) << "pad byte";
    }
    EXPECT_EQ(Bytes(p + nUse, p + nLength), c.m_systemUse);

    // And the engine's decoder gives back what went in.
    IsoRecordView view;
    ASSERT_TRUE(DecodeDirRecord(rec.m_raw, view));
    EXPECT_EQ(view.m_fields.m_uExtent, c.m_fields.m_uExtent);
    EXPECT_EQ(view.m_fields.m_uSize, c.m_fields.m_uSize);
    EXPECT_EQ(view.m_fields.m_uFlags, c.m_fields.m_uFlags);
    EXPECT_EQ(view.m_fields.m_uVolumeSequence, 1);
    EXPECT_EQ(Bytes(view.m_fields.m_Date, view.m_fields.m_Date + 7),
              Bytes(c.m_fields.m_Date, c.m_fields.m_Date + 7));
    EXPECT_EQ(view.m_identifier, c.m_strIdentifier);
    EXPECT_EQ(Bytes(view.m_systemUse.begin(), view.m_systemUse.end()), c.m_systemUse);
    EXPECT_EQ(DirEntCheck(*view.m_pFixed), nLength % 2 == 0);
}

INSTANTIATE_TEST_SUITE_P(Engine, RecordCodec, ::testing::ValuesIn(kRecordCases),
                         [](const auto& a_info) { return std::string(a_info.param.m_pszName); });

TEST(RecordCodecLimits, RefusesWhatNoRecordCanHold)
{
    Bytes out(300, 0xEE);
    const IsoRecordFields f = Fields(1, 1, 0);
    EXPECT_EQ(EncodeDirRecord(f, "", kXaFile, out), 0);                           // no identifier
    EXPECT_EQ(EncodeDirRecord(f, std::string(208, 'A'), kXaFile, out), 0);        // 256 bytes
    EXPECT_EQ(EncodeDirRecord(f, "A.BIN", kXaFile, std::span(out).first(51)), 0); // short buffer
    EXPECT_EQ(EncodeDirRecord(f, "A.BIN", Bytes{1}, out), 0); // odd length: no reader takes it
    EXPECT_EQ(out, Bytes(300, 0xEE)) << "a refused record writes nothing";
    EXPECT_EQ(EncodeDirRecord(f, std::string(207, 'A'), kXaFile, out), 254);

    IsoRecordView view;
    const Bytes zero(64, 0);
    EXPECT_FALSE(DecodeDirRecord(zero, view)); // the end of a block's records
    Bytes rec(64, 0);
    ASSERT_EQ(EncodeDirRecord(f, "NAME.BIN", kXaFile, rec), 56);
    EXPECT_FALSE(DecodeDirRecord(std::span(rec).first(32), view)); // fixed part cut
    EXPECT_FALSE(DecodeDirRecord(std::span(rec).first(40), view)); // identifier cut
    ASSERT_TRUE(DecodeDirRecord(std::span(rec).first(45), view));  // system use cut: kept short
    EXPECT_EQ(view.m_systemUse.size(), 3u);
}

// Records the engine writes into an image (new files, a rewritten one, a new directory with its
// "." and "..") read the same through the support reader and the engine's decoder, and an
// image that only gained files stays standard.
TEST(RecordRoundTrip, EngineWrittenRecordsReadTheSameEverywhere)
{
    zuna_test::TempDir dir;
    IsoBuilder b;
    b.AddFile(IsoBuilder::kRoot, "A.BIN", zuna_test::PatternBytes(5000, 1));
    b.AddFile(IsoBuilder::kRoot, "B.BIN", zuna_test::PatternBytes(100, 2));
    const std::string strPath = dir.File("image.iso");
    b.WriteTo(strPath);
    {
        auto pUmd = OpenAs<CZUNA_UMD>(strPath);
        const ISO_DirEnt root = pUmd->RootDirEnt();
        ASSERT_TRUE(WriteBytes(*pUmd, root, "B.BIN", zuna_test::PatternBytes(7000, 3), 0, true))
            << LastError(*pUmd);
        ASSERT_TRUE(WriteBytes(*pUmd, root, "C.BIN", zuna_test::PatternBytes(10, 4), 0, true));
        ASSERT_TRUE(WriteBytes(*pUmd, root, "DD.BIN", zuna_test::PatternBytes(3000, 5), 0, true));
    }
    Bytes image = zuna_test::ReadWholeFile(strPath);
    EXPECT_EQ(zuna_test::CheckStandardImage(image), std::vector<std::string>{});

    {
        auto pUmd = OpenAs<CZUNA_UMD>(strPath);
        ASSERT_TRUE(pUmd->CreateDirectory(pUmd->RootDirEnt(), "E")) << LastError(*pUmd);
    }
    image = zuna_test::ReadWholeFile(strPath);
    const ISO_PrimaryDescriptor& pvd = PvdView(image.data() + 16 * 2048);
    const std::vector<RecordView> rootRecords =
        zuna_test::ReadDirectory(image, DirEntExtent(pvd.m_Root), DirEntSizeU(pvd.m_Root));
    ASSERT_EQ(rootRecords.size(), 7u);
    const RecordView& newDir = rootRecords.back();
    EXPECT_EQ(newDir.m_strName, "E");
    std::vector<RecordView> all = rootRecords;
    for (const RecordView& rec :
         zuna_test::ReadDirectory(image, newDir.m_uExtent, newDir.m_uDataLength))
        all.push_back(rec);
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[7].m_uExtent, newDir.m_uExtent);         // "."
    EXPECT_EQ(all[8].m_uExtent, DirEntExtent(pvd.m_Root)); // ".."
    for (const RecordView& rec : all)
    {
        SCOPED_TRACE(zuna_test::PlainName(rec.m_strName));
        IsoRecordView view;
        ASSERT_TRUE(DecodeDirRecord(rec.m_raw, view));
        EXPECT_TRUE(DirEntCheck(*view.m_pFixed));
        EXPECT_EQ(view.m_fields.m_uExtent, rec.m_uExtent);
        EXPECT_EQ(view.m_fields.m_uSize, rec.m_uDataLength);
        EXPECT_EQ(view.m_fields.m_uFlags, rec.m_uFlags);
        EXPECT_EQ(view.m_identifier, rec.m_strName);
        // Re-encoding what was decoded gives the stored bytes again.
        Bytes again(rec.m_raw.size(), 0);
        EXPECT_EQ(EncodeDirRecord(view.m_fields, view.m_identifier, view.m_systemUse, again),
                  int32_t(rec.m_raw.size()));
        EXPECT_EQ(again, rec.m_raw);
    }
}

} // namespace
