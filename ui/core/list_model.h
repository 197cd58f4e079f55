// The file list of the window: the entries of the current folder, in the order the view shows
// them. Folders always come first, each group in the order of the directory until a column is
// chosen; the LBA and size columns sort by value. The sort belongs to the window, not to the
// folder: it stays when another folder is listed. A filter shows only the names that contain
// its text (letters compared without case).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CoreEntry
{
    bool m_bDir = false;
    std::string m_strName;     // as the image stores it (UTF-8)
    std::u16string m_strShown; // the name as shown
    uint32_t m_uLba = 0;
    uint32_t m_uSize = 0;
};

enum class CoreSortColumn
{
    None = -1, // the directory's order
    Name = 0,
    Lba = 1,
    Size = 2
};

class CListModel
{
public:
    // A new listing: the rows in the directory's order, sorted by the window's sort.
    void SetEntries(std::vector<CoreEntry> a_entries);
    void Clear();

    // A click on a column's heading: that column ascending, or the other direction when it
    // was the sort column already.
    void ClickHeading(CoreSortColumn a_column);
    void SetSort(CoreSortColumn a_column, bool a_bAscending);
    CoreSortColumn SortColumn() const { return m_sortColumn; }
    // The direction the heading's mark shows.
    bool SortAscending() const { return m_bAscending; }

    void SetFilter(const std::u16string& a_strFilter);
    const std::u16string& Filter() const { return m_strFilter; }

    // The rows shown, in order.
    const std::vector<CoreEntry>& Rows() const { return m_rows; }
    // All entries of the folder, whatever the filter.
    const std::vector<CoreEntry>& Entries() const { return m_entries; }
    int Folders() const { return m_nFolders; }
    int Files() const { return m_nFiles; }
    // The row of a name, or -1.
    int FindRow(const std::string& a_strName) const;
    const CoreEntry* FindEntry(const std::string& a_strName) const;

private:
    void Rebuild();

    std::vector<CoreEntry> m_entries; // the directory's order
    std::vector<CoreEntry> m_rows;
    CoreSortColumn m_sortColumn = CoreSortColumn::None;
    bool m_bAscending = true;
    std::u16string m_strFilter;
    int m_nFolders = 0;
    int m_nFiles = 0;
};

// A size as the list's size column shows it: every digit in groups of three with a_chGroup,
// then the size in KB, MB or GB with one decimal when it is 1024 bytes or more:
// "1,887,436,800 (1.8 GB)".
std::u16string FormatSizeColumn(uint64_t a_uBytes, char16_t a_chGroup = u',');
// Only the short form: "512 B", "1.5 KB", "3.0 MB", "1.8 GB".
std::u16string FormatSizeShort(uint64_t a_uBytes);
