// The game the image holds in the Qt window: its picture beside the information box and the
// command that changes its title.
#include "window_fixture.h"

#include "sfo_table.h"

#include "ui/main/zuna_umd_dlg.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>

namespace
{
using zuna_test::Bytes;

// A real PNG of a_nSize x a_nSize pixels.
Bytes Png(int a_nSize)
{
    QImage image(a_nSize, a_nSize, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

TEST_F(WindowTest, TheGamesPictureAndTitleCommandFollowTheImage)
{
    zuna_test::IsoBuilder b;
    const auto game = b.AddDir(zuna_test::IsoBuilder::kRoot, "PSP_GAME");
    b.AddFile(game, "ICON0.PNG", Png(144));
    b.AddFile(game, "PARAM.SFO", zuna_test::BuildSfo(zuna_test::GameSfoItems()));
    b.m_nMinTotalBlocks = 100;
    const std::string strGame = m_dir.File("game.iso");
    b.WriteTo(strGame);

    OpenThroughButton(strGame);
    ASSERT_TRUE(WaitIdle());
    auto* pIcon = m_dlg.findChild<QLabel*>(kObjGameIcon);
    auto* pButton = m_dlg.findChild<QPushButton*>(kObjChangeTitle);
    ASSERT_NE(pIcon, nullptr);
    ASSERT_NE(pButton, nullptr);
    EXPECT_FALSE(pIcon->isHidden());
    EXPECT_FALSE(pIcon->pixmap().isNull());
    EXPECT_TRUE(pButton->isEnabled());
    EXPECT_NE(InfoText().find("Test Game"), std::string::npos) << InfoText();

    // An image without a game: no picture, no title to change.
    OpenThroughButton(MakeGenisoImage());
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(pIcon->isHidden());
    EXPECT_FALSE(pButton->isEnabled());
}
} // namespace
