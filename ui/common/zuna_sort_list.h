// Report-style list that sorts its rows when the user clicks a column heading.
//
// The first click on a heading sorts that column in descending order, each further click on it
// inverts the order; the heading's sort indicator shows column and order, pointing up for
// ascending and down for descending in every style. Rows may be kept in groups by their item
// data (SetKeepGroups): the group of the smaller number stays above in either order. A column is
// compared as text (UTF-16 code units, case-sensitive) unless the owner registers it as numeric
// (signed 32-bit decimal). Rows are full-row selected, headings can be dragged to other places, and
// each row carries an int of item data.
#pragma once

#include <QIcon>
#include <QTreeWidget>

#include <vector>

class CListCtrl_Sortable : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CListCtrl_Sortable(QWidget* a_pParent = nullptr);
    ~CListCtrl_Sortable() override;

    // Sorts the rows by a column; true when it did.
    virtual bool SortColumn(int a_nCol, bool a_bDescending) = 0;
    // Removes the sort indicator and every row; the last sort column and order stay, so the
    // next click on that heading inverts the order of the last sort.
    virtual void ClearItems();

    bool IsNumericColumn(int a_nCol) const;
    // Registers a numeric column unless it is registered already.
    void AddNumericColumn(int a_nCol);
    // Shows the indicator on one heading (descending or ascending); -1 clears it.
    void SetSortArrow(int a_nCol, bool a_bDescending);

    // Appends a row with one text per column and its item data.
    QTreeWidgetItem* AddRow(const QStringList& a_texts, int a_nData);
    static int GetItemData(const QTreeWidgetItem* a_pItem);
    static void SetItemData(QTreeWidgetItem* a_pItem, int a_nData);

    // Rows of smaller item data stay above those of larger item data in every sort.
    void SetKeepGroups(bool a_bKeep) { m_bKeepGroups = a_bKeep; }
    bool IsKeepingGroups() const { return m_bKeepGroups; }

    int GetSortColumn() const { return m_nSortCol; }
    bool IsSortDescending() const { return m_bDescending; }

    std::vector<int> m_vecNumericCols; // columns compared as numbers

protected slots:
    // A click on a heading, by the column's own (logical) index.
    void OnColumnClick(int a_nCol);

private:
    bool m_bDescending = false;
    int m_nSortCol = -1;
    bool m_bKeepGroups = false;
};

class CListCtrl_SortItems : public CListCtrl_Sortable
{
    Q_OBJECT

public:
    using CListCtrl_Sortable::CListCtrl_Sortable;

    // A cell of a numeric column may carry its number in this role (a qulonglong or a
    // qlonglong); the column then sorts by it instead of by its text.
    static constexpr int kSortKeyRole = Qt::UserRole + 1;

    // Sorts by text or by number, as the column is registered. Selection and the current row
    // stay on the same rows.
    bool SortColumn(int a_nCol, bool a_bDescending) override;

    // Negative, zero or positive, as row 1 sorts before, with or after row 2 in ascending order.
    static int CompareText(const QTreeWidgetItem* a_pRow1, const QTreeWidgetItem* a_pRow2,
                           int a_nCol);
    static int CompareNumber(const QTreeWidgetItem* a_pRow1, const QTreeWidgetItem* a_pRow2,
                             int a_nCol);
};

// The toolkit's icons for folder rows (image 0 of the file list) and file rows (image 1).
QIcon ZunaFolderIcon();
QIcon ZunaFileIcon();
