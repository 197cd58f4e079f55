// What the window remembers from one start to the next: the images opened last, the folders
// of its pickers and of the export, its size and the widths of the list's columns.
#include "window_fixture.h"

#include "ui/main/dlg_settings.h"

#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>
#include <memory>

namespace
{
QToolButton* RecentButton(const CZUNA_UMDDlg& a_dlg)
{
    return a_dlg.findChild<QToolButton*>(kObjRecent);
}

std::vector<std::string> RecentMenu(const CZUNA_UMDDlg& a_dlg)
{
    std::vector<std::string> texts;
    for (const QAction* pAction : RecentButton(a_dlg)->menu()->actions())
        texts.push_back(Utf8(pAction->text()));
    return texts;
}
} // namespace

TEST_F(WindowTest, SettingsOfOneStartAreThereAtTheNext)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    const std::string strOther = m_dir.File("other.iso");
    std::filesystem::copy_file(strImage, strOther);
    std::filesystem::create_directory(m_dir.File("out"));
    EXPECT_FALSE(RecentButton(m_dlg)->isEnabled()); // nothing opened yet

    {
        auto pFirst = std::make_unique<CGatedDlg>();
        m_seam.m_answers = {QString::fromStdString(strOther), QString::fromStdString(strImage)};
        pFirst->findChild<QPushButton*>(kObjOpenIso)->click();
        ASSERT_TRUE(WaitWindowIdle(*pFirst));
        pFirst->findChild<QPushButton*>(kObjOpenIso)->click();
        ASSERT_TRUE(WaitWindowIdle(*pFirst));
        pFirst->m_strOutDir = QString::fromStdString(m_dir.File("out/")).toStdU16String();
        pFirst->resize(777, 555);
        FileList(*pFirst)->setColumnWidth(1, 123);
        FileList(*pFirst)->setColumnWidth(2, 145);
    } // the window goes: what it remembers is written

    CGatedDlg second;
    // The last image first, each once.
    EXPECT_EQ(second.RecentImages(),
              (QStringList{QString::fromStdString(strImage), QString::fromStdString(strOther)}));
    EXPECT_TRUE(RecentButton(second)->isEnabled());
    EXPECT_EQ(RecentMenu(second), (std::vector<std::string>{strImage, strOther}));
    EXPECT_EQ(second.size(), QSize(777, 555));
    EXPECT_EQ(FileList(second)->columnWidth(1), 123);
    EXPECT_EQ(FileList(second)->columnWidth(2), 145);
    EXPECT_EQ(second.m_strOutDir, QString::fromStdString(m_dir.File("out/")).toStdU16String());
    // The open picker starts in the folder of the image taken last.
    m_seam.m_files.clear();
    second.findChild<QPushButton*>(kObjOpenIso)->click();
    ASSERT_EQ(m_seam.m_files.size(), 1u);
    EXPECT_EQ(Utf8(m_seam.m_files[0].m_strDir), m_dir.Path());

    // Choosing a recent image opens it; one that is gone says so and leaves the list.
    std::filesystem::remove(strOther);
    second.OnRecentImage(QString::fromStdString(strOther));
    EXPECT_FALSE(second.IsImageOpen());
    ASSERT_EQ(m_seam.m_messages.size(), 1u);
    EXPECT_EQ(second.RecentImages(), QStringList{QString::fromStdString(strImage)});
    RecentButton(second)->menu()->actions()[0]->trigger();
    QCoreApplication::processEvents(); // the menu's choice arrives queued
    EXPECT_TRUE(WaitWindowIdle(second));
    EXPECT_TRUE(second.IsImageWritable());
}

TEST_F(WindowTest, DamagedSettingsKeepTheDefaults)
{
    {
        const std::unique_ptr<QSettings> pSettings = ZunaWindowSettings();
        pSettings->setValue(QStringLiteral("list/columns"), QVariantList{-5, 99999});
        pSettings->setValue(QStringLiteral("window/geometry"), QByteArray("not a geometry"));
        pSettings->setValue(QStringLiteral("folders/image"), QStringLiteral("/no/such/folder"));
    }
    CGatedDlg dlg;
    EXPECT_EQ(FileList(dlg)->columnWidth(1), 80);
    EXPECT_EQ(FileList(dlg)->columnWidth(2), 100);
    m_seam.m_files.clear();
    dlg.findChild<QPushButton*>(kObjOpenIso)->click();
    ASSERT_EQ(m_seam.m_files.size(), 1u);
    EXPECT_TRUE(m_seam.m_files[0].m_strDir.isEmpty());
}

TEST_F(WindowTest, TheNameColumnStretchesWithTheWindow)
{
    m_dlg.resize(600, 400);
    m_dlg.show();
    QCoreApplication::processEvents();
    const int nName = FileList(m_dlg)->columnWidth(0);
    const int nSize = FileList(m_dlg)->columnWidth(2);
    m_dlg.resize(800, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(FileList(m_dlg)->columnWidth(0), nName + 200);
    EXPECT_EQ(FileList(m_dlg)->columnWidth(2), nSize);
    m_dlg.resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(FileList(m_dlg)->columnWidth(0), nName - 100);
    m_dlg.hide();
}
