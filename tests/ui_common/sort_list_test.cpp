#include "ui/common/zuna_sort_list.h"

#include "qt_print.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
class SortListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_list.setHeaderLabels(
            {QStringLiteral("文件名"), QStringLiteral("LBA"), QStringLiteral("大小")});
        m_list.AddNumericColumn(1);
        m_list.AddNumericColumn(2);
        m_list.AddNumericColumn(1); // registered once only
        Fill();
        m_list.resize(600, 300);
        m_list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
    }

    void Fill()
    {
        m_list.ClearItems();
        m_list.AddRow({QStringLiteral("a"), QStringLiteral("10"), QStringLiteral("5")}, 1);
        m_list.AddRow({QStringLiteral("B"), QStringLiteral("9"), QStringLiteral("-2147483648")}, 2);
        m_list.AddRow({QStringLiteral("10"), QStringLiteral("x7"), QStringLiteral("2147483647")},
                      3);
        m_list.AddRow({QStringLiteral("9"), QStringLiteral(" -3"), QStringLiteral("0")}, 4);
    }

    // A real click on the heading of a column, wherever that heading has been dragged to.
    void ClickHeading(int a_nCol)
    {
        QHeaderView* pHeader = m_list.header();
        const int nX = pHeader->sectionViewportPosition(a_nCol) + pHeader->sectionSize(a_nCol) / 2;
        QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, {},
                          QPoint(nX, pHeader->height() / 2));
    }

    // The item data of the rows, top to bottom.
    std::vector<int> Order() const
    {
        std::vector<int> order;
        for (int i = 0; i < m_list.topLevelItemCount(); ++i)
            order.push_back(CListCtrl_Sortable::GetItemData(m_list.topLevelItem(i)));
        return order;
    }

    void ExpectIndicator(int a_nCol, Qt::SortOrder a_order)
    {
        EXPECT_EQ(m_list.header()->sortIndicatorSection(), a_nCol);
        EXPECT_EQ(m_list.header()->sortIndicatorOrder(), a_order);
    }

    CListCtrl_SortItems m_list;
};

TEST_F(SortListTest, FirstClickSortsDescendingAndTheNextInverts)
{
    EXPECT_EQ(m_list.header()->sortIndicatorSection(), -1);

    // LBA: 10, 9, "x7" counts as 0, " -3" as -3.
    ClickHeading(1);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3, 4}));
    ExpectIndicator(1, Qt::DescendingOrder);
    EXPECT_TRUE(m_list.hasFocus());

    ClickHeading(1);
    EXPECT_EQ(Order(), (std::vector<int>{4, 3, 2, 1}));
    ExpectIndicator(1, Qt::AscendingOrder);

    // Another heading: descending again, the mark moves. Text by code units: "a" > "B" > "9" >
    // "10".
    ClickHeading(0);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 4, 3}));
    ExpectIndicator(0, Qt::DescendingOrder);
    ClickHeading(0);
    EXPECT_EQ(Order(), (std::vector<int>{3, 4, 2, 1}));
    ExpectIndicator(0, Qt::AscendingOrder);
}

TEST_F(SortListTest, NumericColumnsUseTheWholeSigned32BitRange)
{
    // Size: the extremes compare by their true difference, which does not fit 32 bits.
    ASSERT_TRUE(m_list.SortColumn(2, false));
    EXPECT_EQ(Order(), (std::vector<int>{2, 4, 1, 3}));

    // Values beyond the range are held at its limits.
    m_list.AddRow({QStringLiteral("c"), QStringLiteral("0"), QStringLiteral("99999999999")}, 5);
    m_list.AddRow({QStringLiteral("d"), QStringLiteral("0"), QStringLiteral("-99999999999")}, 6);
    ASSERT_TRUE(m_list.SortColumn(2, true));
    const std::vector<int> order = Order();
    EXPECT_TRUE((order[0] == 3 && order[1] == 5) || (order[0] == 5 && order[1] == 3));
    EXPECT_TRUE((order[4] == 2 && order[5] == 6) || (order[4] == 6 && order[5] == 2));
    EXPECT_EQ(order[2], 1);
    EXPECT_EQ(order[3], 4);
}

TEST_F(SortListTest, TextComparesUtf16CodeUnits)
{
    m_list.ClearItems();
    // U+10000 is stored as D800 DC00, which comes before E000 by code units (not by code point).
    m_list.AddRow({QString::fromUtf16(u"\U00010000")}, 1);
    m_list.AddRow({QString::fromUtf16(u"\uE000")}, 2);
    m_list.AddRow({QStringLiteral("b")}, 3);
    m_list.AddRow({QStringLiteral("Z")}, 4);
    ASSERT_TRUE(m_list.SortColumn(0, false));
    EXPECT_EQ(Order(), (std::vector<int>{4, 3, 1, 2}));
}

TEST_F(SortListTest, RefillClearsTheMarkAndTheNextClickInvertsTheLastSort)
{
    ClickHeading(2);
    ExpectIndicator(2, Qt::DescendingOrder);
    Fill();
    EXPECT_EQ(m_list.header()->sortIndicatorSection(), -1);
    EXPECT_EQ(m_list.GetSortColumn(), 2);
    EXPECT_TRUE(m_list.IsSortDescending());

    ClickHeading(2);
    ExpectIndicator(2, Qt::AscendingOrder);
    EXPECT_EQ(Order(), (std::vector<int>{2, 4, 1, 3}));
}

TEST_F(SortListTest, ClickUsesTheColumnsOwnIndexAfterHeadingsMove)
{
    m_list.header()->moveSection(m_list.header()->visualIndex(1), 2); // LBA heading to the right
    ASSERT_EQ(m_list.header()->visualIndex(1), 2);
    ClickHeading(1);
    ExpectIndicator(1, Qt::DescendingOrder);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(SortListTest, SortKeepsSelectionCurrentRowAndItemData)
{
    QTreeWidgetItem* pRow3 = m_list.topLevelItem(2);
    QTreeWidgetItem* pRow4 = m_list.topLevelItem(3);
    m_list.setCurrentItem(pRow3);
    pRow4->setSelected(true);
    ASSERT_EQ(m_list.selectedItems().size(), 2);

    int nSelectionSignals = 0;
    QObject::connect(&m_list, &QTreeWidget::itemSelectionChanged, [&] { ++nSelectionSignals; });
    ClickHeading(2);

    EXPECT_EQ(m_list.currentItem(), pRow3);
    EXPECT_TRUE(pRow3->isSelected());
    EXPECT_TRUE(pRow4->isSelected());
    EXPECT_EQ(m_list.selectedItems().size(), 2);
    EXPECT_EQ(nSelectionSignals, 0);
    EXPECT_EQ(CListCtrl_Sortable::GetItemData(pRow3), 3);
    EXPECT_EQ(pRow3->text(0), QStringLiteral("10"));
}

TEST_F(SortListTest, ClicksSelectWholeRowsAndControlClickAddsOne)
{
    QTreeWidgetItem* pFirst = m_list.topLevelItem(0);
    QTreeWidgetItem* pSecond = m_list.topLevelItem(1);
    // A click on the second column selects the whole row.
    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(m_list.header()->sectionViewportPosition(1) + 5,
                             m_list.visualItemRect(pFirst).center().y()));
    EXPECT_TRUE(pFirst->isSelected());
    EXPECT_EQ(m_list.selectionModel()->selectedIndexes().size(), m_list.columnCount());
    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      m_list.visualItemRect(pSecond).center());
    EXPECT_TRUE(pFirst->isSelected());
    EXPECT_TRUE(pSecond->isSelected());
    // Folder and file icons exist to be shown.
    EXPECT_FALSE(ZunaFolderIcon().isNull());
    EXPECT_FALSE(ZunaFileIcon().isNull());
}

// Rows of pixels in which a_image differs from a_blank: their weight below the middle of the
// changed band, minus their weight above it (positive: the mark is wider at its bottom).
int BottomHeaviness(const QImage& a_image, const QImage& a_blank)
{
    std::vector<int> rows;
    for (int y = 0; y < a_image.height(); ++y)
    {
        int nChanged = 0;
        for (int x = 0; x < a_image.width(); ++x)
            if (a_image.pixel(x, y) != a_blank.pixel(x, y))
                ++nChanged;
        rows.push_back(nChanged);
    }
    int nFirst = 0;
    while (nFirst < static_cast<int>(rows.size()) && rows[nFirst] == 0)
        ++nFirst;
    int nLast = static_cast<int>(rows.size()) - 1;
    while (nLast > nFirst && rows[nLast] == 0)
        --nLast;
    int nWeight = 0;
    for (int y = nFirst; y <= nLast; ++y)
        nWeight += (2 * y < nFirst + nLast ? -1 : 2 * y > nFirst + nLast ? 1 : 0) * rows[y];
    return nWeight;
}

TEST_F(SortListTest, IndicatorPointsUpAscendingAndDownDescendingUnderFusion)
{
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        GTEST_SKIP() << "the tests run under " << QApplication::style()->name().toStdString();
    // Headings without text: the mark is all that is drawn on them.
    m_list.setHeaderLabels({QString(), QString(), QString()});
    const auto Heading = [&](int a_nCol, bool a_bDescending)
    {
        m_list.SetSortArrow(a_nCol, a_bDescending);
        return m_list.header()->grab().toImage();
    };
    const QImage blank = Heading(-1, false);
    const QImage up = Heading(0, false);
    const QImage down = Heading(0, true);
    ASSERT_NE(up, blank);
    // An upward triangle is widest at its bottom, a downward one at its top.
    EXPECT_GT(BottomHeaviness(up, blank), 0);
    EXPECT_LT(BottomHeaviness(down, blank), 0);
}

TEST_F(SortListTest, GroupsStayInTheirOrderBothWays)
{
    // Folders (0) above files (1), whichever way a column is sorted.
    m_list.ClearItems();
    m_list.SetKeepGroups(true);
    m_list.AddRow({QStringLiteral("C"), QString(), QString()}, 1);
    m_list.AddRow({QStringLiteral("B"), QString(), QString()}, 0);
    m_list.AddRow({QStringLiteral("D"), QString(), QStringLiteral("7")}, 1);
    m_list.AddRow({QStringLiteral("A"), QString(), QString()}, 0);
    const auto Names = [&]
    {
        std::string str;
        for (int i = 0; i < m_list.topLevelItemCount(); ++i)
            str += m_list.topLevelItem(i)->text(0).toStdString();
        return str;
    };
    ClickHeading(0);
    EXPECT_EQ(Names(), "BADC");
    ClickHeading(0);
    EXPECT_EQ(Names(), "ABCD");
    ClickHeading(2);
    EXPECT_EQ(Names(), "ABDC");
    m_list.SetKeepGroups(false);
    ClickHeading(0);
    EXPECT_EQ(Names(), "DCBA");
}

} // namespace
