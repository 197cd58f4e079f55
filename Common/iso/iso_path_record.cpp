#include "Common/iso/iso_path_record.h"

#include <algorithm>

namespace
{
// Directory identifiers in ascending order, the shorter padded with spaces.
bool DirIdBefore(const std::string& a_a, const std::string& a_b)
{
    const size_t uLen = std::max(a_a.size(), a_b.size());
    for (size_t i = 0; i < uLen; ++i)
    {
        const auto a = static_cast<uint8_t>(i < a_a.size() ? a_a[i] : ' ');
        const auto b = static_cast<uint8_t>(i < a_b.size() ? a_b[i] : ' ');
        if (a != b)
            return a < b;
    }
    return false;
}
} // namespace

void IsoBuildPathTables(const std::vector<IsoPathDir>& a_dirs, std::vector<uint8_t>& a_little,
                        std::vector<uint8_t>& a_big)
{
    a_little.clear();
    a_big.clear();
    if (a_dirs.empty())
        return;
    // Numbered level by level; within a level by the parent's number, then by identifier.
    const size_t uCount = a_dirs.size();
    std::vector<std::vector<int32_t>> children(uCount);
    for (size_t i = 1; i < uCount; ++i)
        children[static_cast<size_t>(a_dirs[i].m_nParent)].push_back(static_cast<int32_t>(i));
    std::vector<int32_t> order{0};
    std::vector<uint16_t> number(uCount, 0);
    number[0] = 1;
    for (size_t k = 0; k < order.size(); ++k)
    {
        std::vector<int32_t>& kids = children[static_cast<size_t>(order[k])];
        std::sort(kids.begin(), kids.end(),
                  [&a_dirs](int32_t a, int32_t b)
                  {
                      return DirIdBefore(a_dirs[static_cast<size_t>(a)].m_strId,
                                         a_dirs[static_cast<size_t>(b)].m_strId);
                  });
        for (const int32_t nKid : kids)
        {
            order.push_back(nKid);
            number[static_cast<size_t>(nKid)] = static_cast<uint16_t>(order.size());
        }
    }
    for (const int32_t nIndex : order)
    {
        const IsoPathDir& dir = a_dirs[static_cast<size_t>(nIndex)];
        const IsoPathEntry entry{nIndex == 0 ? std::string(1, '\0') : dir.m_strId, dir.m_uExtent,
                                 number[static_cast<size_t>(dir.m_nParent)]};
        IsoAppendPathRecord(a_little, false, entry);
        IsoAppendPathRecord(a_big, true, entry);
    }
}
