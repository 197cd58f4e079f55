// The game the image holds, in the window core: the information box's lines, the picture for
// the views, and the command that changes the title, read back without the program.
#include "core_fixture.h"

#include "iso_view.h"
#include "sfo_table.h"

#include "storage/zuna_format.h"
#include "ui/core/ui_texts.h"

namespace
{
using zuna_test::Bytes;

// Adds images with a chosen PARAM.SFO and expected texts built from the wording table, so a test
// compares with what UiTextTable holds and not with a copied sentence.
class CoreGameTest : public CoreTest
{
protected:
    // Just a_sfo varies between tests. The file is game.iso in the test's directory each time, so
    // a second call in one test would write over the first image.
    std::string GameImage(const Bytes& a_sfo)
    {
        zuna_test::IsoBuilder b;
        const auto game = b.AddDir(zuna_test::IsoBuilder::kRoot, "PSP_GAME");
        b.AddFile(game, "ICON0.PNG", zuna_test::kGameIcon);
        b.AddFile(game, "PARAM.SFO", a_sfo);
        const std::string strId = "ULJM-05000|0001|G|";
        b.AddFile(zuna_test::IsoBuilder::kRoot, "UMD_DATA.BIN", Bytes(strId.begin(), strId.end()));
        b.m_nMinTotalBlocks = 100;
        const std::string strPath = m_dir.File("game.iso");
        b.WriteTo(strPath);
        return strPath;
    }
    std::string Text(uint32_t a_nEntry, std::initializer_list<ZunaFmtArg> a_args = {})
    {
        return U8(ZunaFormat(UiTextTable()[a_nEntry], a_args));
    }
};

TEST_F(CoreGameTest, TheInformationBoxNamesTheGameAndTheTitleCanBeChanged)
{
    const std::string strImage = GameImage(zuna_test::BuildSfo(zuna_test::GameSfoItems()));
    ASSERT_TRUE(Open(strImage));
    const std::string strInfo = U8(m_core.InfoText());
    // The leading line break makes the title start a line, and the details must follow directly;
    // other lines may stand around the pair.
    EXPECT_NE(strInfo.find("\r\n" + Text(kUiTextGameTitle, {"Test Game", "ULJM-05000"}) + "\r\n" +
                           Text(kUiTextGameDetails, {"1.01", "2.71", "32768", "UG", "3"})),
              std::string::npos)
        << strInfo;
    EXPECT_EQ(m_core.GameInfo().m_icon, zuna_test::kGameIcon);
    EXPECT_TRUE(m_core.IsEnabled(CoreCommand::ChangeTitle));

    // A question left unanswered writes nothing.
    const Bytes before = zuna_test::ReadWholeFile(strImage);
    m_core.CmdChangeTitle();
    ASSERT_TRUE(WaitIdle());
    // The text script is empty, so AskText recorded the offered value and returned a cancel.
    EXPECT_EQ(m_query.m_textValues, std::vector<std::u16string>{u"Test Game"});
    EXPECT_EQ(zuna_test::ReadWholeFile(strImage), before);

    m_query.m_texts = {u"Übersetztes Spiel"};
    m_core.CmdChangeTitle();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_view.m_messages.empty()) << MessageTexts()[0];
    EXPECT_NE(U8(m_core.InfoText()).find(Text(kUiTextGameTitle, {"Übersetztes Spiel", "ULJM-05000"})),
              std::string::npos);
    const auto files = zuna_test::ReadAllFiles(zuna_test::ReadWholeFile(strImage));
    const auto items = zuna_test::ReadSfoTable(files.at("/PSP_GAME/PARAM.SFO"));
    ASSERT_TRUE(items.has_value());
    std::vector<zuna_test::SfoItem> expected = zuna_test::GameSfoItems();
    // Entry 6 alone may differ; comparing the whole table also catches a changed neighbour or a
    // changed order.
    expected[6] = zuna_test::SfoTextItem("TITLE", "Übersetztes Spiel", 128);
    EXPECT_EQ(*items, expected);
}

TEST_F(CoreGameTest, ADamagedTableIsToldAndItsTitleNotOffered)
{
    zuna_test::SfoLayout layout;
    Bytes table = zuna_test::BuildSfo(zuna_test::GameSfoItems(), &layout);
    // One byte near the start is spoiled while the title's own bytes stay intact, so the core must
    // reject the table as a whole.
    table[1] = 'X';
    ASSERT_TRUE(Open(GameImage(table)));
    const std::string strInfo = U8(m_core.InfoText());
    // The title falls back to "-", yet the id still shows, since UMD_DATA.BIN carries it as well.
    EXPECT_NE(strInfo.find(Text(kUiTextGameTitle, {"-", "ULJM-05000"}) + "\r\n" + "PARAM.SFO"),
              std::string::npos)
        << strInfo;
    EXPECT_FALSE(m_core.IsEnabled(CoreCommand::ChangeTitle));
}
} // namespace
