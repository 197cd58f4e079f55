/*
 * Keeps a listing twice: m_entries stays in the order it was given, and m_rows is the filtered and
 * sorted copy made from it. SetEntries, SetSort and SetFilter store their input and then call
 * Rebuild, which starts again from m_entries, so dropping the sort brings back the directory's
 * order. Sort and filter outlive a new listing. The two size formatters at the end use no state of
 * the model.
 */
#include "ui/core/list_model.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Folds only A to Z; an accented letter matches only the same code unit.
char16_t FoldCase(char16_t a_c)
{
    return a_c >= u'A' && a_c <= u'Z' ? static_cast<char16_t>(a_c - u'A' + u'a') : a_c;
}

bool ContainsFolded(const std::u16string& a_strText, const std::u16string& a_strPart)
{
    // Needed for an entry with an empty shown name: std::search would return begin(), which is
    // end() there, and the row would vanish without a filter.
    if (a_strPart.empty())
        return true;
    const auto it =
        std::search(a_strText.begin(), a_strText.end(), a_strPart.begin(), a_strPart.end(),
                    [](char16_t a_a, char16_t a_b) { return FoldCase(a_a) == FoldCase(a_b); });
    return it != a_strText.end();
}

// Letter case decides only between names that are otherwise equal: "READ" and "Read" fold alike
// and have the same length, so the plain comparison puts "READ" first. The result is 0 only for
// identical names.
int CompareNames(const std::u16string& a_a, const std::u16string& a_b)
{
    const size_t nLen = std::min(a_a.size(), a_b.size());
    for (size_t i = 0; i < nLen; ++i)
    {
        const char16_t cA = FoldCase(a_a[i]);
        const char16_t cB = FoldCase(a_b[i]);
        if (cA != cB)
            return cA < cB ? -1 : 1;
    }
    if (a_a.size() != a_b.size())
        return a_a.size() < a_b.size() ? -1 : 1;
    return a_a.compare(a_b) < 0 ? -1 : (a_a == a_b ? 0 : 1);
}
} // namespace

void CListModel::SetEntries(std::vector<CoreEntry> a_entries)
{
    m_entries = std::move(a_entries);
    m_nFolders = 0;
    m_nFiles = 0;
    for (const CoreEntry& entry : m_entries)
        ++(entry.m_bDir ? m_nFolders : m_nFiles);
    Rebuild();
}

void CListModel::Clear()
{
    SetEntries({});
}

void CListModel::ClickHeading(CoreSortColumn a_column)
{
    if (a_column == m_sortColumn)
        SetSort(a_column, !m_bAscending);
    else
        SetSort(a_column, true);
}

void CListModel::SetSort(CoreSortColumn a_column, bool a_bAscending)
{
    m_sortColumn = a_column;
    m_bAscending = a_bAscending;
    Rebuild();
}

void CListModel::SetFilter(const std::u16string& a_strFilter)
{
    m_strFilter = a_strFilter;
    Rebuild();
}

// Searches the stored name, not the shown one. An entry the filter hides gives -1, and the next
// Rebuild can change the row.
int CListModel::FindRow(const std::string& a_strName) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].m_strName == a_strName)
            return static_cast<int>(i);
    return -1;
}

// Finds entries the filter hides too. The pointer goes into m_entries and is valid only until the
// next SetEntries.
const CoreEntry* CListModel::FindEntry(const std::string& a_strName) const
{
    for (const CoreEntry& entry : m_entries)
        if (entry.m_strName == a_strName)
            return &entry;
    return nullptr;
}

void CListModel::Rebuild()
{
    m_rows.clear();
    m_rows.reserve(m_entries.size());
    // Folders first, then files, each in the directory's order.
    for (int nPass = 0; nPass < 2; ++nPass)
        for (const CoreEntry& entry : m_entries)
            if (entry.m_bDir == (nPass == 0) && ContainsFolded(entry.m_strShown, m_strFilter))
                m_rows.push_back(entry);
    if (m_sortColumn == CoreSortColumn::None)
        return;
    const CoreSortColumn column = m_sortColumn;
    const bool bAscending = m_bAscending;
    // Stable, so entries with equal values keep the directory's order in both directions.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [column, bAscending](const CoreEntry& a_a, const CoreEntry& a_b)
                     {
                         // Folders stay above files in either direction.
                         if (a_a.m_bDir != a_b.m_bDir)
                             return a_a.m_bDir;
                         int nCmp = 0;
                         switch (column)
                         {
                         case CoreSortColumn::Lba:
                             // Compares instead of subtracting, because a difference of unsigned
                             // values would wrap around.
                             nCmp = a_a.m_uLba < a_b.m_uLba ? -1 : (a_a.m_uLba > a_b.m_uLba);
                             break;
                         case CoreSortColumn::Size:
                             nCmp = a_a.m_uSize < a_b.m_uSize ? -1 : (a_a.m_uSize > a_b.m_uSize);
                             break;
                         default:
                             nCmp = CompareNames(a_a.m_strShown, a_b.m_strShown);
                             break;
                         }
                         // Equal entries must give false in both directions; returning the negated
                         // ascending result would break the ordering std::stable_sort requires.
                         return bAscending ? nCmp < 0 : nCmp > 0;
                     });
}

std::u16string FormatSizeShort(uint64_t a_uBytes)
{
    static const char* const s_units[] = {"KB", "MB", "GB", "TB"};
    char szText[48];
    if (a_uBytes < 1024)
    {
        std::snprintf(szText, sizeof szText, "%llu B", static_cast<unsigned long long>(a_uBytes));
    }
    else
    {
        double dValue = static_cast<double>(a_uBytes) / 1024.0;
        size_t nUnit = 0;
        // Stops at TB, the last unit. 1,887,436,800 bytes are 1,843,200 KB, then 1,800 MB, then
        // 1.76 GB, shown as "1.8 GB".
        while (dValue >= 1024.0 && nUnit + 1 < std::size(s_units))
        {
            dValue /= 1024.0;
            ++nUnit;
        }
        std::snprintf(szText, sizeof szText, "%.1f %s", dValue, s_units[nUnit]);
    }
    return std::u16string(szText, szText + std::char_traits<char>::length(szText));
}

std::u16string FormatSizeColumn(uint64_t a_uBytes, char16_t a_chGroup)
{
    const std::string strDigits = std::to_string(a_uBytes);
    std::u16string strText;
    for (size_t i = 0; i < strDigits.size(); ++i)
    {
        // A separator goes in where the digits left are a multiple of three: in 1887436800 before
        // the second, fifth and eighth digit. The test of i keeps one from leading "512";
        // a_chGroup 0 turns grouping off.
        if (i > 0 && (strDigits.size() - i) % 3 == 0 && a_chGroup != 0)
            strText.push_back(a_chGroup);
        strText.push_back(static_cast<char16_t>(strDigits[i]));
    }
    if (a_uBytes >= 1024)
        strText += u" (" + FormatSizeShort(a_uBytes) + u")";
    return strText;
}
