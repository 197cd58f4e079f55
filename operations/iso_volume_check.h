// Checks of a whole volume against its image file that read no file data: the file holds
// every sector the volume descriptor counts, it ends on a sector boundary, every directory and
// file lies inside it, each directory holds one record per name in ISO 9660 order, and the
// path tables (L and M, and their copies) describe the directory tree. Sector frames
// (EDC/ECC) are checked elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CIsoOperations;

// One record of a path table: a directory, its first block and its parent's record number.
struct VolumePathRecord
{
    bool m_bPresent = false; // false: the table or the tree has no record at this number
    std::string m_strId;
    uint32_t m_uExtent = 0;
    uint32_t m_uParent = 0;
};

struct VolumeFault
{
    enum class Kind
    {
        ShortFile,      // m_nFirst sectors in the file, m_nEnd counted by the volume
        PartialSector,  // m_nFirst bytes after the last whole sector
        ExtentPastEnd,  // m_strPath's blocks m_nFirst up to m_nEnd, past the file's end
        Unreadable,     // the directory m_strPath cannot be read to its end
        DuplicateName,  // m_strPath (a directory) holds two records of the name m_strName
        RecordOrder,    // in m_strPath, the record m_strName comes before m_strOther
        PathTableSize,  // the descriptor gives m_nFirst bytes of path table, the tree needs m_nEnd
        PathTableBlock, // table m_nTable lies at block m_nFirst, which the file cannot give
        PathTableDamaged, // table m_nTable at block m_nFirst: record m_nEnd runs past the size
        PathTableRecord,  // table m_nTable at block m_nFirst: record m_nEnd is m_found, not
                          // m_expected
    };
    Kind m_kind;
    std::string m_strPath; // image path ("/A/B.BIN"), for extents and directories
    int64_t m_nFirst = 0;
    int64_t m_nEnd = 0;
    std::string m_strName{};
    std::string m_strOther{};
    int m_nTable = 0; // 0 type L, 1 optional type L, 2 type M, 3 optional type M
    VolumePathRecord m_found{};
    VolumePathRecord m_expected{};
};

// Every fault found, in this order: the file's size, then the tree, depth first, then the path
// tables. Empty for a sound volume and when no image is open.
std::vector<VolumeFault> CheckVolume(CIsoOperations& a_ops);
