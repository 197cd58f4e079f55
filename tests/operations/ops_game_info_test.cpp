// The game's identity: PARAM.SFO tables written by the tests' own writer (damaged ones too)
// in images made by genisoimage, read through the operations layer, and values changed and
// read back with isoinfo and the tests' own reader.
#include "ops_fixture.h"
#include "iso_standard_check.h"
#include "sfo_table.h"

#include "operations/ops_messages.h"
#include "operations/sfo_format.h"

#include <filesystem>

namespace
{
namespace fs = std::filesystem;
using zuna_test::Bytes;
using zuna_test::SfoItem;

using zuna_test::kGameIcon;

// EXPECT is used because ASSERT needs a function returning void. After a failure the empty path is
// still returned, and the caller's next step fails on it too.
std::string GameImage(const zuna_test::TempDir& a_tmp, const Bytes& a_sfo,
                      const std::string& a_strUmdData = "ULJM-05000|0001|G|")
{
    const std::string strImage = zuna_test::MakeGameImage(a_tmp, a_sfo, a_strUmdData);
    EXPECT_NE(strImage, "") << "genisoimage failed";
    return strImage;
}

// PSP_GAME/PARAM.SFO of an image, extracted with isoinfo.
Bytes IsoinfoSfo(const std::string& a_strImage)
{
    // The table's bytes travel through a std::string, which keeps zero bytes because it carries
    // its own length; copying by iterators keeps them as well.
    const std::string strOut =
        zuna_test::RunCommand({"isoinfo", "-i", a_strImage, "-x", "/PSP_GAME/PARAM.SFO"}).m_strOut;
    return Bytes(strOut.begin(), strOut.end());
}

class GameInfoTest : public ::testing::Test
{
protected:
    // A skip raised in SetUp keeps the test body from running, so a machine without the tools
    // reports these tests as skipped and not as failed.
    void SetUp() override
    {
        if (!zuna_test::HaveTool("genisoimage") || !zuna_test::HaveTool("isoinfo"))
            GTEST_SKIP() << "genisoimage or isoinfo is not installed";
    }
    void Open(const std::string& a_strImage, bool a_bWrite = true)
    {
        ASSERT_TRUE(m_ops.OpenImage(U16(a_strImage).c_str(), a_bWrite ? 1 : 0, kIsoKindUmd))
            << Utf8(m_ops.m_strError);
    }
    // Expected texts come from the same message table that the operations use, so rewording a
    // message does not break these tests.
    std::string OpsText(uint32_t a_nMessage, std::initializer_list<ZunaFmtArg> a_args = {})
    {
        return ZunaU16ToUtf8(ZunaFormat(m_ops.GetMessageText(a_nMessage), a_args));
    }

    zuna_test::TempDir m_tmp;
    CIsoOperations m_ops;
};

TEST_F(GameInfoTest, IdentityComesFromTheTableUmdDataAndIcon)
{
    Open(GameImage(m_tmp, zuna_test::BuildSfo(zuna_test::GameSfoItems())), false);
    IsoGameInfo info;
    ASSERT_TRUE(m_ops.ReadGameInfo(info, true));
    EXPECT_TRUE(info.m_bHasSfo);
    EXPECT_EQ(info.m_strSfoProblem, u"");
    EXPECT_EQ(info.m_strTitle, "Test Game");
    // UMD_DATA.BIN names the disc ("ULJM-05000" before its first "|"), not the table's copy.
    EXPECT_EQ(info.m_strDiscId, "ULJM-05000");
    EXPECT_EQ(info.m_strDiscVersion, "1.01");
    EXPECT_EQ(info.m_strSystemVersion, "2.71");
    EXPECT_EQ(info.m_strCategory, "UG");
    EXPECT_TRUE(info.m_bHasRegion);
    EXPECT_EQ(info.m_uRegion, 32768u);
    EXPECT_TRUE(info.m_bHasParentalLevel);
    EXPECT_EQ(info.m_uParentalLevel, 3u);
    EXPECT_EQ(info.m_icon, kGameIcon);

    std::vector<IsoSfoValue> values;
    ASSERT_TRUE(m_ops.ReadSfo(values)) << Utf8(m_ops.m_strError);
    const std::vector<SfoItem> items = zuna_test::GameSfoItems();
    ASSERT_EQ(values.size(), items.size());
    // The values must come back in the table's own order, as each is compared with the item at the
    // same index.
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(values[i].m_strKey, items[i].m_strKey);
        EXPECT_EQ(values[i].m_bInteger, items[i].m_uFormat == zuna_test::kSfoInt);
        if (values[i].m_bInteger)
            EXPECT_EQ(values[i].m_uInteger, items[i].Int());
        else
            EXPECT_EQ(values[i].m_strText, items[i].Text());
        EXPECT_EQ(values[i].m_uMaxLength, items[i].m_uMax);
    }
}

TEST_F(GameInfoTest, WithoutTableOrUmdDataTheFieldsStayEmpty)
{
    // The empty byte list stands for no table, and a UMD_DATA.BIN text without "|" gives no disc
    // ID. ReadGameInfo still succeeds and reports no problem, while ReadSfo, which has nothing
    // else to return, fails.
    Open(GameImage(m_tmp, {}, "no bar here"), false);
    IsoGameInfo info;
    ASSERT_TRUE(m_ops.ReadGameInfo(info));
    EXPECT_FALSE(info.m_bHasSfo);
    EXPECT_EQ(info.m_strSfoProblem, u"");
    EXPECT_EQ(info.m_strDiscId, "");
    EXPECT_FALSE(info.m_bHasRegion);
    std::vector<IsoSfoValue> values;
    EXPECT_FALSE(m_ops.ReadSfo(values));
    // rfind with position 0 can match just at the very start, so this tests for a prefix; whatever
    // text follows the message is left open.
    EXPECT_EQ(Utf8(m_ops.m_strError).rfind(OpsText(kOpsMsgSfoMissing), 0), 0u);
}

// Damaged tables: the decoder names the fault and reads nothing outside the bytes it is given
// (the sanitizer build checks that), the image opens, and nothing is written.
struct DamageCase
{
    const char* m_pszName;
    // A plain function pointer, so the lambdas in the table below can capture nothing and get
    // offsets through the layout argument.
    void (*m_damage)(Bytes&, const zuna_test::SfoLayout&);
    SfoFault m_fault;
    // Index of the entry at fault, counted from 0; faults of the header or of the tables as a
    // whole are expected with 0 as well.
    uint32_t m_uEntry;
};

// Writes the low byte first, whatever the host's byte order: 129 becomes 81 00 00 00 in hex. The
// four bytes from a_nAt must already exist, as nothing here checks the range.
void Put32(Bytes& a_b, size_t a_nAt, uint32_t a_u)
{
    for (int i = 0; i < 4; ++i)
        a_b[a_nAt + i] = static_cast<uint8_t>(a_u >> (8 * i));
}

// Each case breaks one thing in a sound table. 19 bytes is one short of the 20-byte header, whose
// last field is the entry count at offset 16. The length 129 is one over the 128 reserved for
// TITLE, entry 6. Offsets such as 0xFFFFFFFC lie so near the top of 32 bits that adding 4 wraps to
// 0, so a bounds check done by a 32-bit sum would let them pass.
const DamageCase kDamage[] = {
    {"Short", [](Bytes& b, const zuna_test::SfoLayout&) { b.resize(19); }, SfoFault::Short, 0},
    {"Magic", [](Bytes& b, const zuna_test::SfoLayout&) { b[1] = 'X'; }, SfoFault::Magic, 0},
    {"KeyTablePastTheEnd",
     [](Bytes& b, const zuna_test::SfoLayout&)
     { Put32(b, 8, static_cast<uint32_t>(b.size() + 1)); },
     SfoFault::TablesOutside, 0},
    {"DataTablePastTheEnd",
     [](Bytes& b, const zuna_test::SfoLayout&) { Put32(b, 12, 0xFFFFFFF0u); },
     SfoFault::TablesOutside, 0},
    {"HugeEntryCount", [](Bytes& b, const zuna_test::SfoLayout&) { Put32(b, 16, 0x10000000u); },
     SfoFault::EntryCount, 0},
    {"KeyOffsetPastTheKeyTable",
     [](Bytes& b, const zuna_test::SfoLayout& l)
     {
         // The key table's size is the first offset outside it. It points at the value table,
         // still inside the buffer, so the expected fault has to come from a check against the key
         // table's end and not the file's.
         const size_t n = l.m_nDataTable - l.m_nKeyTable;
         // The key offset is a 16-bit field, low byte first, so it is set in two bytes and the
         // format beside it stays intact.
         b[l.Index(2)] = static_cast<uint8_t>(n);
         b[l.Index(2) + 1] = static_cast<uint8_t>(n >> 8);
     },
     SfoFault::KeyOutside, 2},
    {"KeyNotTerminated",
     [](Bytes& b, const zuna_test::SfoLayout& l)
     {
         // The last key runs into the value table: every byte up to it made a letter.
         for (size_t i = l.m_nKeyTable; i < l.m_nDataTable; ++i)
             b[i] = 'K';
     },
     SfoFault::KeyUnterminated, 0},
    {"LengthOverMax",
     [](Bytes& b, const zuna_test::SfoLayout& l) { Put32(b, l.Index(6) + 4, 129); },
     SfoFault::LengthOverMax, 6},
    {"ValuePastTheEnd",
     [](Bytes& b, const zuna_test::SfoLayout& l) { Put32(b, l.Index(6) + 12, 0xFFFFFFFCu); },
     SfoFault::DataOutside, 6},
    {"UnknownFormat", [](Bytes& b, const zuna_test::SfoLayout& l) { b[l.Index(1) + 3] = 0x08; },
     SfoFault::Format, 1},
};

TEST(SfoDecode, EachDamageIsNamed)
{
    for (const DamageCase& c : kDamage)
    {
        SCOPED_TRACE(c.m_pszName);
        zuna_test::SfoLayout layout;
        // Built afresh for each case, so that one damage does not carry over into the next.
        Bytes table = zuna_test::BuildSfo(zuna_test::GameSfoItems(), &layout);
        c.m_damage(table, layout);
        // Exactly the table's bytes, so that a read past them is a read past the buffer.
        const std::vector<uint8_t> exact(table.begin(), table.end());
        SfoTable decoded;
        const SfoDecodeResult r = SfoDecode(exact.data(), exact.size(), decoded);
        EXPECT_EQ(r.m_fault, c.m_fault);
        EXPECT_EQ(r.m_uEntry, c.m_uEntry);
    }
}

TEST_F(GameInfoTest, ADamagedTableIsReportedAndNeverWritten)
{
    zuna_test::SfoLayout layout;
    Bytes table = zuna_test::BuildSfo(zuna_test::GameSfoItems(), &layout);
    Put32(table, 16, 0x10000000u);
    const std::string strImage = GameImage(m_tmp, table);
    const Bytes before = zuna_test::ReadWholeFile(strImage);
    // Opened for writing, so the refusal below cannot be put down to a read-only image.
    Open(strImage);

    IsoGameInfo info;
    ASSERT_TRUE(m_ops.ReadGameInfo(info));
    // The inner text, with the entry count filled in, becomes the argument of the outer one.
    const std::string strProblem =
        OpsText(kOpsMsgSfoDamaged, {OpsText(kOpsMsgSfoEntryCount, {0x10000000u})});
    EXPECT_EQ(ZunaU16ToUtf8(info.m_strSfoProblem), strProblem);
    EXPECT_EQ(info.m_strTitle, "");
    EXPECT_EQ(info.m_strDiscId, "ULJM-05000"); // the rest is read all the same

    std::vector<IsoSfoValue> values;
    EXPECT_FALSE(m_ops.ReadSfo(values));
    EXPECT_EQ(Utf8(m_ops.m_strError).rfind(strProblem, 0), 0u);
    // Starts at -1 so that the 0 checked below must have been stored by the call.
    int32_t nModified = -1;
    EXPECT_FALSE(m_ops.SetSfoValues(&nModified, {{"TITLE", "X"}}));
    EXPECT_EQ(nModified, 0);
    EXPECT_EQ(Utf8(m_ops.m_strError).rfind(strProblem, 0), 0u);
    // Closed before the file is compared, so that anything still held back by the engine would
    // have reached the disk.
    m_ops.CloseImage();
    EXPECT_EQ(zuna_test::ReadWholeFile(strImage), before);
}

TEST_F(GameInfoTest, AValueThatFitsIsWrittenInPlace)
{
    const std::string strImage = GameImage(m_tmp, zuna_test::BuildSfo(zuna_test::GameSfoItems()));
    const auto listedBefore = zuna_test::ListImage(strImage).at("/PSP_GAME/PARAM.SFO");
    Open(strImage);
    int32_t nModified = 0;
    // The new title is 10 bytes in UTF-8, as Ü takes two, and 11 with its terminator, well within
    // 128. "0x10" shows that integers are also accepted in hex: it is stored as 16.
    ASSERT_TRUE(m_ops.SetSfoValues(&nModified, {{"TITLE", "Übersetzt"}, {"REGION", "0x10"}}))
        << Utf8(m_ops.m_strError);
    m_ops.CloseImage();

    const auto listedAfter = zuna_test::ListImage(strImage).at("/PSP_GAME/PARAM.SFO");
    // Same block and same size: the table was neither moved nor grown.
    EXPECT_EQ(listedAfter.m_uLba, listedBefore.m_uLba);
    EXPECT_EQ(listedAfter.m_uSize, listedBefore.m_uSize);
    std::vector<SfoItem> expected = zuna_test::GameSfoItems();
    expected[6] = zuna_test::SfoTextItem("TITLE", "Übersetzt", 128);
    expected[5] = zuna_test::SfoIntItem("REGION", 16);
    // Byte for byte what the tests' own writer makes of the changed items.
    EXPECT_EQ(IsoinfoSfo(strImage), zuna_test::BuildSfo(expected));
}

TEST_F(GameInfoTest, ALongerValueGrowsTheTableAndKeepsTheOthers)
{
    const std::string strImage = GameImage(m_tmp, zuna_test::BuildSfo(zuna_test::GameSfoItems()));
    Open(strImage);
    const std::string strTitle(3000, 'T'); // past the table's block: the file must move
    int32_t nModified = 0;
    ASSERT_TRUE(m_ops.SetSfoValues(&nModified, {{"TITLE", strTitle}, {"DISC_VERSION", "1.02"}}))
        << Utf8(m_ops.m_strError);
    m_ops.CloseImage();

    const auto items = zuna_test::ReadSfoTable(IsoinfoSfo(strImage));
    ASSERT_TRUE(items.has_value());
    std::vector<SfoItem> expected = zuna_test::GameSfoItems();
    expected[2] = zuna_test::SfoTextItem("DISC_VERSION", "1.02", 8);
    // 3000 letters and the terminator make 3001 bytes, rounded up to the next multiple of 4: 3004.
    // DISC_VERSION keeps its 8, as "1.02" needs just 5.
    expected[6] = zuna_test::SfoTextItem("TITLE", strTitle, 3004);
    EXPECT_EQ(*items, expected);
    const Bytes image = zuna_test::ReadWholeFile(strImage);
    // The checker returns a list of complaints, so an empty list means that the image still holds
    // together after the move.
    EXPECT_EQ(zuna_test::CheckStandardImage(image), std::vector<std::string>{});
    // The other files are where and what they were.
    const auto after = zuna_test::ExtractFile(strImage, "/PSP_GAME/AFTER.BIN");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, zuna_test::PatternBytes(5000, 7));
}

TEST_F(GameInfoTest, ARefusedSettingWritesNothing)
{
    // In each case the last setting is the bad one. Where a good TITLE comes before it, the
    // unchanged file shows that the whole call is refused and not just its bad part. 4294967296 is
    // 2^32, one more than 32 bits hold; \xC3 opens a two-byte UTF-8 character that does not
    // follow; the explicit length 9 keeps the text behind the zero byte.
    const struct
    {
        IsoSfoSettings m_settings;
        uint32_t m_nMessage;
    } kCases[] = {
        {{{"TITLE", "ok"}, {"NO_SUCH_KEY", "1"}}, kOpsMsgSfoNoKey},
        {{{"TITLE", "ok"}, {"REGION", "12abc"}}, kOpsMsgSfoNotInteger},
        {{{"PARENTAL_LEVEL", "4294967296"}}, kOpsMsgSfoNotInteger},
        {{{"PARENTAL_LEVEL", "-1"}}, kOpsMsgSfoNotInteger},
        {{{"TITLE", std::string("bad \xC3", 5)}}, kOpsMsgSfoNotText},
        {{{"TITLE", std::string("zero\0byte", 9)}}, kOpsMsgSfoNotText},
    };
    const std::string strImage = GameImage(m_tmp, zuna_test::BuildSfo(zuna_test::GameSfoItems()));
    const Bytes before = zuna_test::ReadWholeFile(strImage);
    // One open image serves all the cases, so a change let through by any of them would show in
    // the comparison at the end.
    Open(strImage);
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.m_settings.back().first + "=" + c.m_settings.back().second);
        int32_t nModified = -1;
        EXPECT_FALSE(m_ops.SetSfoValues(&nModified, c.m_settings));
        EXPECT_EQ(nModified, 0);
        // The message for a bad integer names key and value, the others the key alone.
        const std::string strMessage =
            c.m_nMessage == kOpsMsgSfoNotInteger
                ? OpsText(c.m_nMessage, {c.m_settings.back().first, c.m_settings.back().second})
                : OpsText(c.m_nMessage, {c.m_settings.back().first});
        EXPECT_EQ(Utf8(m_ops.m_strError).rfind(strMessage, 0), 0u) << Utf8(m_ops.m_strError);
    }
    m_ops.CloseImage();
    EXPECT_EQ(zuna_test::ReadWholeFile(strImage), before);
}

} // namespace
