/*
 * Reorders the rows of a tree widget with comparators of its own instead of Qt's sorting. A
 * heading click reaches OnColumnClick, which updates the remembered column and order, calls the
 * derived class's SortColumn and sets the arrow by its result. CListCtrl_SortItems takes the rows
 * out, sorts them by text or number and puts them back. Nothing is sorted between those calls, so
 * a row added, a changed item data or a newly registered numeric column shows its effect only at
 * the next sort.
 */
#include "ui/common/zuna_sort_list.h"

#include <QFileIconProvider>
#include <QHeaderView>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace
{
// Leading white space and one sign, then digits up to the first other character; no digits
// gives 0. Held at the limits of the signed 32-bit range.
int32_t ParseInt32(const QString& a_str)
{
    qsizetype i = 0;
    const qsizetype n = a_str.size();
    while (i < n && a_str[i].isSpace())
        ++i;
    bool bNegative = false;
    if (i < n && (a_str[i] == u'-' || a_str[i] == u'+'))
        bNegative = a_str[i++] == u'-';
    int64_t nValue = 0;
    // The cap of 4294967296 keeps a long run of digits from overflowing 64 bits, yet lies outside
    // the 32-bit range, so the final clamp still sees the excess: "99999999999" gives 2147483647,
    // "12 KB" gives 12.
    for (; i < n && a_str[i] >= u'0' && a_str[i] <= u'9'; ++i)
        nValue = std::min<int64_t>(nValue * 10 + (a_str[i].unicode() - u'0'), INT64_C(1) << 32);
    if (bNegative)
        nValue = -nValue;
    return static_cast<int32_t>(std::clamp<int64_t>(nValue, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The heading's indicator the way a list view shows it: Qt's header asks for the "down" arrow
// when ascending, so the two are swapped before any style draws them.
class CSortArrowStyle : public QProxyStyle
{
public:
    // A base made from a style name belongs to this proxy alone; passing the widget's style
    // pointer would make the proxy take ownership of a style others use.
    explicit CSortArrowStyle(const QString& a_strBase) : QProxyStyle(a_strBase) {}

    void drawPrimitive(PrimitiveElement a_element, const QStyleOption* a_pOption,
                       QPainter* a_pPainter, const QWidget* a_pWidget) const override
    {
        const auto* pHeader = qstyleoption_cast<const QStyleOptionHeader*>(a_pOption);
        if (a_element != PE_IndicatorHeaderArrow || pHeader == nullptr)
        {
            QProxyStyle::drawPrimitive(a_element, a_pOption, a_pPainter, a_pWidget);
            return;
        }
        // The option passed in is const and belongs to the caller, so the swap is made on a copy.
        QStyleOptionHeader option(*pHeader);
        if (pHeader->sortIndicator == QStyleOptionHeader::SortUp)
            option.sortIndicator = QStyleOptionHeader::SortDown;
        else if (pHeader->sortIndicator == QStyleOptionHeader::SortDown)
            option.sortIndicator = QStyleOptionHeader::SortUp;
        QProxyStyle::drawPrimitive(a_element, &option, a_pPainter, a_pWidget);
    }
};

// The view points into the string's own storage and must not outlive it. In CompareText both
// temporaries last until the comparison is done.
std::u16string_view Units(const QString& a_str)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(a_str.utf16()),
                               static_cast<size_t>(a_str.size()));
}
} // namespace

CListCtrl_Sortable::CListCtrl_Sortable(QWidget* a_pParent) : QTreeWidget(a_pParent)
{
    // A flat report list: no tree decoration, whole rows selected, movable headings.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    const int nIcon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(nIcon, nIcon));

    // The list sorts itself on heading clicks; the view's own sorting stays off.
    setSortingEnabled(false);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(-1, Qt::DescendingOrder);
    // The application's style underneath, owned by the header.
    auto* pArrowStyle = new CSortArrowStyle(style()->name());
    // QWidget::setStyle takes no ownership, so the parent is what deletes the style.
    pArrowStyle->setParent(header());
    header()->setStyle(pArrowStyle);
    connect(header(), &QHeaderView::sectionClicked, this, &CListCtrl_Sortable::OnColumnClick);
}

CListCtrl_Sortable::~CListCtrl_Sortable() = default;

void CListCtrl_Sortable::OnColumnClick(int a_nCol)
{
    setFocus(Qt::MouseFocusReason);
    if (a_nCol == m_nSortCol)
    {
        m_bDescending = !m_bDescending;
    }
    else
    {
        // Clicks on columns 2, 2, 0 sort descending, ascending, descending. Column and order are
        // stored before the sort and stay even if SortColumn returns false.
        m_nSortCol = a_nCol;
        m_bDescending = true;
    }
    // The heading has already moved its indicator on its own; this puts ours there, or none.
    if (SortColumn(m_nSortCol, m_bDescending))
        SetSortArrow(m_nSortCol, m_bDescending);
    else
        SetSortArrow(-1, m_bDescending);
}

void CListCtrl_Sortable::ClearItems()
{
    SetSortArrow(-1, m_bDescending);
    // Deletes the items, so pointers obtained from AddRow are invalid afterwards.
    clear();
}

bool CListCtrl_Sortable::IsNumericColumn(int a_nCol) const
{
    return std::find(m_vecNumericCols.begin(), m_vecNumericCols.end(), a_nCol) !=
           m_vecNumericCols.end();
}

void CListCtrl_Sortable::AddNumericColumn(int a_nCol)
{
    if (!IsNumericColumn(a_nCol))
        m_vecNumericCols.push_back(a_nCol);
}

void CListCtrl_Sortable::SetSortArrow(int a_nCol, bool a_bDescending)
{
    // With the view's own sorting off this changes only the drawing, not the order of the rows.
    header()->setSortIndicator(a_nCol, a_bDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QTreeWidgetItem* CListCtrl_Sortable::AddRow(const QStringList& a_texts, int a_nData)
{
    auto* pItem = new QTreeWidgetItem(a_texts);
    // Set before the row joins the tree, so no itemChanged signal is raised for it.
    SetItemData(pItem, a_nData);
    addTopLevelItem(pItem);
    return pItem;
}

int CListCtrl_Sortable::GetItemData(const QTreeWidgetItem* a_pItem)
{
    // A null item and a row without data both read as 0, and such rows fall into group 0 when
    // groups are kept.
    return a_pItem != nullptr ? a_pItem->data(0, Qt::UserRole).toInt() : 0;
}

void CListCtrl_Sortable::SetItemData(QTreeWidgetItem* a_pItem, int a_nData)
{
    if (a_pItem != nullptr)
        a_pItem->setData(0, Qt::UserRole, a_nData);
}

int CListCtrl_SortItems::CompareText(const QTreeWidgetItem* a_pRow1, const QTreeWidgetItem* a_pRow2,
                                     int a_nCol)
{
    // Code units decide, so "10" comes before "9" and "B" before "a".
    return Units(a_pRow1->text(a_nCol)).compare(Units(a_pRow2->text(a_nCol)));
}

int CListCtrl_SortItems::CompareNumber(const QTreeWidgetItem* a_pRow1,
                                       const QTreeWidgetItem* a_pRow2, int a_nCol)
{
    const QVariant key1 = a_pRow1->data(a_nCol, kSortKeyRole);
    const QVariant key2 = a_pRow2->data(a_nCol, kSortKeyRole);
    // Keys count only when both cells have one; otherwise the two texts are parsed.
    if (key1.isValid() && key2.isValid())
    {
        const qlonglong n1 = key1.toLongLong();
        const qlonglong n2 = key2.toLongLong();
        return n1 < n2 ? -1 : n1 > n2 ? 1 : 0;
    }
    // Widened first, because 2147483647 minus -1 would overflow 32 bits.
    const int64_t nDiff =
        int64_t(ParseInt32(a_pRow1->text(a_nCol))) - int64_t(ParseInt32(a_pRow2->text(a_nCol)));
    return nDiff < 0 ? -1 : nDiff > 0 ? 1 : 0;
}

bool CListCtrl_SortItems::SortColumn(int a_nCol, bool a_bDescending)
{
    const auto pCompare = IsNumericColumn(a_nCol) ? &CompareNumber : &CompareText;

    // A sort changes neither the selection nor the current row, so the list says nothing.
    const QSignalBlocker blocker(this);
    // Both are noted before the rows leave the tree, since taking them out loses selection and
    // current row.
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QTreeWidgetItem* pCurrent = currentItem();

    // From here until addChildren the rows belong to this list alone; returning in between would
    // lose them.
    QList<QTreeWidgetItem*> rows = invisibleRootItem()->takeChildren();
    const bool bGroups = IsKeepingGroups();
    // Descending order swaps the arguments instead of reversing the result, so equal rows keep
    // their previous order both ways: A5, B7, C5 becomes B, A, C descending and A, C, B ascending.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const QTreeWidgetItem* a_p1, const QTreeWidgetItem* a_p2)
                     {
                         // Decided before the order is looked at, which keeps group 0 above group
                         // 1 in a descending sort too.
                         if (bGroups && GetItemData(a_p1) != GetItemData(a_p2))
                             return GetItemData(a_p1) < GetItemData(a_p2);
                         return a_bDescending ? pCompare(a_p2, a_p1, a_nCol) < 0
                                              : pCompare(a_p1, a_p2, a_nCol) < 0;
                     });
    invisibleRootItem()->addChildren(rows);

    // NoUpdate moves the current row without touching the selection, which is restored separately
    // below.
    if (pCurrent != nullptr)
        setCurrentItem(pCurrent, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* pItem : selected)
        pItem->setSelected(true);
    // This sort has no failing case, so OnColumnClick shows the arrow after it.
    return true;
}

QIcon ZunaFolderIcon()
{
    return QFileIconProvider().icon(QFileIconProvider::Folder);
}

QIcon ZunaFileIcon()
{
    return QFileIconProvider().icon(QFileIconProvider::File);
}
