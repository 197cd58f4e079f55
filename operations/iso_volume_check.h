// Checks of a whole volume against its image file that read no file data: the file holds
// every sector the volume descriptor counts, it ends on a sector boundary, and every
// directory and file lies inside it. Sector frames (EDC/ECC) are checked elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CIsoOperations;

struct VolumeFault
{
    enum class Kind
    {
        ShortFile,     // m_nFirst sectors in the file, m_nEnd counted by the volume
        PartialSector, // m_nFirst bytes after the last whole sector
        ExtentPastEnd, // m_strPath's blocks m_nFirst up to m_nEnd, past the file's end
        Unreadable,    // the directory m_strPath cannot be read to its end
    };
    Kind m_kind;
    std::string m_strPath; // image path ("/A/B.BIN"), for extents and directories
    int64_t m_nFirst = 0;
    int64_t m_nEnd = 0;
};

// Every fault found, in this order: the file's size, then the tree, depth first. Empty for a
// sound volume and when no image is open.
std::vector<VolumeFault> CheckVolume(CIsoOperations& a_ops);
