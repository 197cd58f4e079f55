// The list's sizes grouped as the window's language writes numbers, sorted by their value,
// and the status line of the open image.
#include "window_fixture.h"

#include "iso_builder.h"

#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>

namespace
{
std::string StatusText(const CZUNA_UMDDlg& a_dlg)
{
    return Utf8(a_dlg.findChild<QLabel*>(kObjStatus)->text());
}

// Root with two files whose sizes sort differently as text and as numbers.
std::string MakeImage(const std::string& a_strImage, zuna_test::SectorForm a_form)
{
    zuna_test::IsoBuilder builder;
    builder.AddDir(zuna_test::IsoBuilder::kRoot, "PSP_GAME");
    builder.AddFile(zuna_test::IsoBuilder::kRoot, "BIG.BIN", zuna_test::PatternBytes(1234567, 1));
    builder.AddFile(zuna_test::IsoBuilder::kRoot, "SMALL.BIN", zuna_test::PatternBytes(31, 2));
    builder.Build();
    builder.WriteTo(a_strImage, a_form);
    return a_strImage;
}
} // namespace

TEST_F(WindowTest, SizesKeepEveryDigitInGroupsAndSortByValue)
{
    ASSERT_TRUE(m_dlg.OpenIso(
        QString::fromStdString(MakeImage(m_dir.File("image.iso"), zuna_test::SectorForm::Plain)),
        true));
    ASSERT_TRUE(WaitIdle());
    CListCtrl_SortItems* pList = FileList(m_dlg);
    std::map<std::string, std::string> sizes;
    for (int i = 0; i < pList->topLevelItemCount(); ++i)
        sizes[Utf8(pList->topLevelItem(i)->text(0))] = Utf8(pList->topLevelItem(i)->text(2));
    EXPECT_EQ(sizes, (std::map<std::string, std::string>{
                         {"BIG.BIN", "1,234,567 (1.2 MB)"}, {"PSP_GAME", ""}, {"SMALL.BIN", "31"}}));

    // As text "1,234,567" would come before "31"; by value it comes after, folders above. The
    // first click sorts ascending.
    pList->header()->sectionClicked(2);
    std::vector<std::string> names;
    for (int i = 0; i < pList->topLevelItemCount(); ++i)
        names.push_back(Utf8(pList->topLevelItem(i)->text(0)));
    EXPECT_EQ(names, (std::vector<std::string>{"PSP_GAME", "SMALL.BIN", "BIG.BIN"}));
}

TEST_F(WindowTest, StatusLineSaysWhatTheImageIs)
{
    EXPECT_EQ(StatusText(m_dlg), "");
    struct Case
    {
        zuna_test::SectorForm form;
        bool bWrite;
        std::string strStart;
    };
    const Case cases[] = {
        {zuna_test::SectorForm::Plain, true, "普通镜像，每扇区2048字节 | 可写 | "},
        {zuna_test::SectorForm::Plain, false, "普通镜像，每扇区2048字节 | 只读 | "},
        {zuna_test::SectorForm::Mode1, true, "原始镜像，每扇区2352字节，模式1 | 可写 | "},
        {zuna_test::SectorForm::Mode2, true, "原始镜像，每扇区2352字节，模式2形式1 | 可写 | "},
    };
    const std::string strFree = "磁盘剩余空间：";
    int nImage = 0;
    for (const Case& c : cases)
    {
        const std::string strImage = m_dir.File("image" + std::to_string(++nImage) + ".bin");
        ASSERT_TRUE(m_dlg.OpenIso(QString::fromStdString(MakeImage(strImage, c.form)), c.bWrite));
        ASSERT_TRUE(WaitIdle());
        const std::string strStatus = StatusText(m_dlg);
        EXPECT_EQ(strStatus.rfind(c.strStart + strFree, 0), 0u) << strStatus;
        // Then the disk's free space, a figure and its unit.
        const QString strDisk = QString::fromStdString(
            strStatus.substr(std::min(strStatus.size(), c.strStart.size() + strFree.size())));
        EXPECT_TRUE(strDisk.contains(QRegularExpression(QStringLiteral("^[0-9][0-9.,]* \\S+$"))))
            << strStatus;
    }
    m_dlg.CloseIso();
    EXPECT_TRUE(WaitIdle());
    EXPECT_EQ(StatusText(m_dlg), "");
}
