// zuna-iso info and sfo on images made by genisoimage with a PARAM.SFO of the tests' own
// writer; changed tables read back with isoinfo and the tests' own reader.
#include "sfo_table.h"
#include "test_files.h"
#include "zuna_run.h"

#include <gtest/gtest.h>

#include <string>

using namespace zuna_test;

namespace
{
// Checks how the program shows, refuses and rewrites the key table of a game image. A test turns a
// list of items into table bytes with BuildSfo, and Image() puts them into an image under m_tmp;
// the program then runs on that image and its output is searched. ReadBack judges a change by
// taking the table out with isoinfo, so the program's own reader has no part in the verdict.
class ZunaSfoTest : public ::testing::Test
{
protected:
    // A skip here keeps the test body from running, so Image() and ReadBack() can count on both
    // tools.
    void SetUp() override
    {
        if (!HaveTool("genisoimage") || !HaveTool("isoinfo"))
            GTEST_SKIP() << "genisoimage or isoinfo is not installed";
    }
    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value; after a
    // failure the test goes on with the empty path.
    std::string Image(const Bytes& a_sfo)
    {
        const std::string strImage = MakeGameImage(m_tmp, a_sfo);
        EXPECT_NE(strImage, "") << "genisoimage failed";
        return strImage;
    }
    static std::vector<SfoItem> ReadBack(const std::string& a_strImage)
    {
        const std::string strOut =
            RunCommand({"isoinfo", "-i", a_strImage, "-x", "/PSP_GAME/PARAM.SFO"}).m_strOut;
        // A table that cannot be parsed fails the expectation and comes back as an empty list, so
        // the caller's comparison fails too instead of an empty optional being read.
        const auto items = ReadSfoTable(Bytes(strOut.begin(), strOut.end()));
        EXPECT_TRUE(items.has_value());
        return items.value_or(std::vector<SfoItem>{});
    }
    TempDir m_tmp;
};

TEST_F(ZunaSfoTest, InfoShowsTheGame)
{
    const std::string strImage = Image(BuildSfo(GameSfoItems()));
    const CommandResult text = Zuna({"info", strImage});
    ASSERT_EQ(text.m_nStatus, 0) << text.m_strOut;
    // The spaces are part of the check: "Required system version:" has 24 characters and two
    // spaces follow, so the values start after 26.
    for (const char* pszLine :
         {"Title:                    Test Game\n", "Disc ID:                  ULJM-05000\n",
          "Disc version:             1.01\n", "Required system version:  2.71\n",
          "Region:                   32768\n", "Category:                 UG\n",
          "Parental level:           3\n"})
        EXPECT_NE(text.m_strOut.find(pszLine), std::string::npos) << pszLine << text.m_strOut;

    const CommandResult json = Zuna({"info", strImage, "--json"});
    ASSERT_EQ(json.m_nStatus, 0) << json.m_strOut;
    EXPECT_NE(json.m_strOut.find("\"title\": \"Test Game\", \"disc_id\": \"ULJM-05000\", "
                                 "\"disc_version\": \"1.01\", \"system_version\": \"2.71\", "
                                 "\"region\": 32768, \"category\": \"UG\", \"parental_level\": 3, "
                                 "\"sfo_problem\": null}"),
              std::string::npos)
        << json.m_strOut;
}

TEST_F(ZunaSfoTest, InfoOfADamagedTableSaysSoAndShowsTheRest)
{
    SfoLayout layout;
    Bytes table = BuildSfo(GameSfoItems(), &layout);
    // Byte 4 of an index entry is the low byte of its little-endian used length: 4 becomes 9 while
    // the room stays 4.
    table[layout.Index(3) + 4] = 9; // PARENTAL_LEVEL uses 9 of its 4 bytes
    const std::string strImage = Image(table);
    const CommandResult text = Zuna({"--lang=en-US", "info", strImage});
    ASSERT_EQ(text.m_nStatus, 0) << text.m_strOut;
    EXPECT_NE(text.m_strOut.find("PARAM.SFO:          PARAM.SFO is damaged: the value of entry 3 "
                                 "is longer than its room\n"),
              std::string::npos)
        << text.m_strOut;
    // Values start after 20 characters here, not 26 as in InfoShowsTheGame.
    EXPECT_NE(text.m_strOut.find("Disc ID:            ULJM-05000\n"), std::string::npos);
    EXPECT_NE(text.m_strOut.find("Total blocks:"), std::string::npos);
    const CommandResult json = Zuna({"--lang=en-US", "info", strImage, "--json"});
    EXPECT_NE(json.m_strOut.find("\"title\": null"), std::string::npos) << json.m_strOut;
    EXPECT_NE(json.m_strOut.find("\"sfo_problem\": \"PARAM.SFO is damaged: the value of entry 3 "
                                 "is longer than its room\""),
              std::string::npos)
        << json.m_strOut;
    // info still succeeds on this image; sfo, which has just the table to show, must fail.
    EXPECT_EQ(Zuna({"sfo", strImage}).m_nStatus, 1);
}

TEST_F(ZunaSfoTest, SfoListsAndSetsKeys)
{
    const std::string strImage = Image(BuildSfo(GameSfoItems()));
    const CommandResult list = Zuna({"sfo", strImage});
    ASSERT_EQ(list.m_nStatus, 0) << list.m_strOut;
    EXPECT_NE(list.m_strOut.find("PARENTAL_LEVEL  integer       4/4  3\n"), std::string::npos)
        << list.m_strOut;
    // Used length over room: "Test Game" is 9 characters and its closing NUL makes 10.
    EXPECT_NE(list.m_strOut.find("TITLE           text       10/128  Test Game\n"),
              std::string::npos)
        << list.m_strOut;

    // 200 characters and the NUL make 201 bytes, more than the room of 128; rounded up to a
    // multiple of 4 the new room is 204, so the table has to grow.
    const std::string strLong(200, 'L');
    const CommandResult set =
        Zuna({"sfo", strImage, "--set", "TITLE=" + strLong, "PARENTAL_LEVEL=9", "CATEGORY=MG"});
    ASSERT_EQ(set.m_nStatus, 0) << set.m_strOut;
    std::vector<SfoItem> expected = GameSfoItems();
    expected[0] = SfoTextItem("CATEGORY", "MG", 4);
    expected[3] = SfoIntItem("PARENTAL_LEVEL", 9);
    expected[6] = SfoTextItem("TITLE", strLong, 204);
    EXPECT_EQ(ReadBack(strImage), expected);

    const CommandResult json = Zuna({"sfo", strImage, "--json"});
    EXPECT_NE(json.m_strOut.find("{\"key\": \"PARENTAL_LEVEL\", \"format\": \"integer\", "
                                 "\"value\": 9, \"length\": 4, \"max_length\": 4}"),
              std::string::npos)
        << json.m_strOut;
}

TEST_F(ZunaSfoTest, BadSettingsAreRefusedWithoutWriting)
{
    const std::string strImage = Image(BuildSfo(GameSfoItems()));
    const Bytes before = ReadWholeFile(strImage);
    const struct
    {
        // Status 2 stands for a malformed command line, 1 for settings the table cannot take. In
        // the last case TITLE=x is good but REGION holds an integer, so neither may be written.
        std::vector<std::string> m_args;
        int m_nStatus;
    } kCases[] = {
        {{"sfo", strImage, "TITLE=x"}, 2},
        {{"sfo", strImage, "--set"}, 2},
        {{"sfo", strImage, "--set", "=x"}, 2},
        {{"sfo", strImage, "--set", "TITLE"}, 2},
        {{"sfo", strImage, "--set", "TITLE=x", "REGION=eu"}, 1},
    };
    for (const auto& c : kCases)
    {
        const CommandResult r = Zuna(c.m_args);
        EXPECT_EQ(r.m_nStatus, c.m_nStatus) << r.m_strOut;
    }
    EXPECT_EQ(ReadWholeFile(strImage), before);
}

} // namespace
