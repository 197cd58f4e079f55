/*
 * Turns a plain ISO 9660 image into a list of fault sentences. CheckStandardImage makes a Checker
 * for the call, and its Run first proves that block 16 can be read, then walks the directory tree
 * breadth first. The walk fills two shared lists: the directories in path table order and the
 * block ranges in use. The path table check rebuilds the tables from the first list and adds their
 * blocks to the second, so the overlap check has to come last. Identifier order and name folding
 * are helpers outside the class.
 */
#include "iso_standard_check.h"

#include "iso_view.h"

#include <algorithm>
#include <set>

namespace zuna_test
{
namespace
{

constexpr size_t kBlock = 2048;

struct Identifier
{
    std::string m_strName;
    std::string m_strExt;
    long m_lVersion = 0;
};

// Cuts at the first ';' and then at the first '.', so "A.B;1" gives name "A", extension "B" and
// version 1. Without a ';' the version stays 0, and without a '.' the extension stays empty.
Identifier Split(const std::string& a_str)
{
    Identifier id;
    std::string strBase = a_str;
    const size_t uSemi = a_str.find(';');
    if (uSemi != std::string::npos)
    {
        strBase = a_str.substr(0, uSemi);
        id.m_lVersion = std::strtol(a_str.c_str() + uSemi + 1, nullptr, 10);
    }
    const size_t uDot = strBase.find('.');
    id.m_strName = strBase.substr(0, uDot);
    if (uDot != std::string::npos)
        id.m_strExt = strBase.substr(uDot + 1);
    return id;
}

// Compares two byte strings as if the shorter were padded with spaces.
int ComparePadded(const std::string& a_strA, const std::string& a_strB)
{
    // Padding makes "A" equal to "A  " and puts "A" before "AB", since a space (0x20) is below
    // 'B'. The bytes 0 and 1 are below a space too, which sorts the "." and ".." identifiers ahead
    // of printable names. The casts make bytes from 0x80 up compare as large values even where
    // char is signed.
    const size_t uLen = std::max(a_strA.size(), a_strB.size());
    for (size_t i = 0; i < uLen; ++i)
    {
        const auto a = static_cast<uint8_t>(i < a_strA.size() ? a_strA[i] : ' ');
        const auto b = static_cast<uint8_t>(i < a_strB.size() ? a_strB[i] : ' ');
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

std::string Fold(std::string a_str)
{
    for (char& c : a_str)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return a_str;
}

bool IsDotOrDotDot(const RecordView& a_rec)
{
    return a_rec.m_strName.size() == 1 && (a_rec.m_strName[0] == 0 || a_rec.m_strName[0] == 1);
}

// One node of the walked tree. Extent and length come from the record in the parent (for the root,
// from the descriptor), so they are what the directory's own "." record is compared with.
struct Directory
{
    uint32_t m_uExtent = 0;
    uint32_t m_uLength = 0;
    std::string m_strIdentifier; // "\0" for the root
    std::string m_strPath;       // for messages
    size_t m_uParentIndex = 0;   // index into the walk order (the root is its own parent)
};

class Checker
{
public:
    explicit Checker(std::span<const uint8_t> a_image) : m_image(a_image) {}

    std::vector<std::string> Run()
    {
        // The descriptor is read through raw pointers below, so an image without a complete block
        // 16 has to be turned away here. This and the next test end the run; later faults are
        // collected and checking goes on.
        if (m_image.size() < 17 * kBlock || m_image.size() % kBlock != 0)
            return {"the image is not a whole number of 2048-byte blocks past block 16"};
        const uint8_t* pPvd = m_image.data() + 16 * kBlock;
        if (pPvd[0] != 1 || std::string(reinterpret_cast<const char*>(pPvd + 1), 5) != "CD001")
            return {"block 16 holds no primary volume descriptor"};
        m_uVolumeBlocks = GetLe32(pPvd + 80);
        if (GetBe32(pPvd + 84) != m_uVolumeBlocks)
            Fault("the volume space size copies differ");
        if (static_cast<uint64_t>(m_uVolumeBlocks) * kBlock != m_image.size())
            Fault("the volume holds " + std::to_string(m_uVolumeBlocks) + " blocks but the image " +
                  std::to_string(m_image.size() / kBlock));
        // The root's directory record is embedded in the descriptor at byte 156. The walk must
        // precede the two checks after it, which use the directories and extents it gathers.
        WalkTree(pPvd + 156);
        CheckPathTables(pPvd);
        CheckNoOverlap();
        return m_faults;
    }

private:
    void Fault(const std::string& a_str) { m_faults.push_back(a_str); }

    bool ExtentInside(uint32_t a_uExtent, uint32_t a_uLength)
    {
        // Rounds the length up to whole blocks: extent 22 with 2049 bytes takes 2 blocks and ends
        // at 24, so the image needs at least 24 blocks. The 64-bit sum keeps an extent near the
        // 32-bit limit from wrapping round to a small number.
        const uint64_t uEnd = static_cast<uint64_t>(a_uExtent) + (a_uLength + kBlock - 1) / kBlock;
        return uEnd <= m_image.size() / kBlock;
    }

    // Directories in path-table order: by level, then parent number, then identifier.
    void WalkTree(const uint8_t* a_pRoot)
    {
        // The identifier is built with an explicit length because a plain "\0" literal would
        // become an empty string, while the root's path table entry needs one zero byte. Parent
        // index 0 makes the root its own parent.
        Directory root{GetLe32(a_pRoot + 2), GetLe32(a_pRoot + 10), std::string(1, '\0'), "/", 0};
        m_dirs.push_back(root);
        std::set<uint32_t> seen{root.m_uExtent};
        size_t uLevelStart = 0;
        while (uLevelStart < m_dirs.size())
        {
            // The end of the level is fixed before children are appended, so they wait for the
            // next round. Sorting each directory's children separately and appending them parent
            // by parent yields the path table order without a sort of the whole list.
            const size_t uLevelEnd = m_dirs.size();
            for (size_t d = uLevelStart; d < uLevelEnd; ++d)
            {
                std::vector<Directory> children = CheckDirectory(d);
                std::sort(children.begin(), children.end(),
                          [](const Directory& a, const Directory& b)
                          { return ComparePadded(a.m_strIdentifier, b.m_strIdentifier) < 0; });
                for (Directory& child : children)
                {
                    // A directory whose extent was already met is reported and not queued. Without
                    // this, a record pointing back to an ancestor would keep the walk going
                    // forever.
                    if (!seen.insert(child.m_uExtent).second)
                    {
                        Fault(child.m_strPath + " shares its extent with another directory");
                        continue;
                    }
                    m_dirs.push_back(child);
                }
            }
            uLevelStart = uLevelEnd;
        }
    }

    // Checks one directory and returns its subdirectories in record order, leaving the sorting and
    // queuing to WalkTree. An extent outside the image or missing "." and ".." records give an
    // empty list, so nothing below such a directory is visited.
    std::vector<Directory> CheckDirectory(size_t a_uIndex)
    {
        const Directory dir = m_dirs[a_uIndex];
        const Directory& parent = m_dirs[dir.m_uParentIndex];
        std::vector<Directory> children;
        if (!ExtentInside(dir.m_uExtent, dir.m_uLength))
        {
            Fault(dir.m_strPath + " lies past the end of the image");
            return children;
        }
        // CheckBlocks reads the directory's bytes directly and relies on the range test above. It
        // also reports malformed records, which ReadDirectory passes over silently by leaving the
        // block.
        CheckBlocks(dir);
        Claim(dir.m_uExtent, dir.m_uLength, dir.m_strPath);
        const std::vector<RecordView> records =
            ReadDirectory(m_image, dir.m_uExtent, dir.m_uLength);
        if (records.size() < 2 || records[0].m_strName != std::string(1, '\0') ||
            records[1].m_strName != std::string(1, '\1'))
        {
            Fault(dir.m_strPath + " does not start with its \".\" and \"..\" records");
            return children;
        }
        if (records[0].m_uExtent != dir.m_uExtent || records[0].m_uDataLength != dir.m_uLength)
            Fault(dir.m_strPath + ": \".\" does not describe the directory itself");
        // The root is its own parent, so its ".." has to repeat the root's extent and length.
        if (records[1].m_uExtent != parent.m_uExtent ||
            records[1].m_uDataLength != parent.m_uLength)
            Fault(dir.m_strPath + ": \"..\" does not describe its parent");
        std::set<std::string> names;
        for (size_t i = 2; i < records.size(); ++i)
        {
            const RecordView& rec = records[i];
            const std::string strPath = dir.m_strPath + PlainName(rec.m_strName);
            if (IsDotOrDotDot(rec))
                Fault(dir.m_strPath + " has a \".\" or \"..\" record past its first two");
            // ReadDirectory returns only records of at least 33 bytes, so these offsets lie within
            // m_raw.
            if (GetBe32(rec.m_raw.data() + 6) != rec.m_uExtent ||
                GetBe32(rec.m_raw.data() + 14) != rec.m_uDataLength)
                Fault(strPath + ": the big-endian copies differ");
            // The test starts at the second real entry, as the first has only ".." before it.
            // Equal identifiers also fail the strict order, so flag 0x80 (more extents follow) on
            // the previous record excuses the next one: a file split over several extents repeats
            // its identifier.
            if (i > 2 && !IdentifierBefore(records[i - 1].m_strName, rec.m_strName) &&
                !(records[i - 1].m_uFlags & 0x80))
                Fault(dir.m_strPath + ": \"" + rec.m_strName + "\" is out of ISO 9660 order");
            // Version and letter case are dropped first, so "A.BIN;1" and "a.bin;2" count as the
            // same name.
            if (!names.insert(Fold(PlainName(rec.m_strName))).second &&
                !(records[i - 1].m_uFlags & 0x80))
                Fault(strPath + " has more than one record");
            // An empty file occupies no blocks, so its extent may hold any number; it is not
            // claimed below either.
            if (rec.m_uDataLength > 0 && !ExtentInside(rec.m_uExtent, rec.m_uDataLength))
                Fault(strPath + " lies past the end of the image");
            // Subdirectories are not claimed here, because CheckDirectory claims them on their own
            // visit. Claiming them twice would make each one overlap itself.
            if (rec.IsDir())
                children.push_back(
                    {rec.m_uExtent, rec.m_uDataLength, rec.m_strName, strPath + "/", a_uIndex});
            else if (rec.m_uDataLength > 0)
                Claim(rec.m_uExtent, rec.m_uDataLength, strPath);
        }
        return children;
    }

    // Within each block of a directory no record crosses the block end and the bytes after the
    // last record are zero.
    void CheckBlocks(const Directory& a_dir)
    {
        const size_t uBlocks = (a_dir.m_uLength + kBlock - 1) / kBlock;
        for (size_t b = 0; b < uBlocks; ++b)
        {
            const uint8_t* p = m_image.data() + (a_dir.m_uExtent + b) * kBlock;
            size_t uAt = 0;
            while (uAt < kBlock && p[uAt] != 0)
            {
                // The smallest record is 34 bytes: 33 fixed ones and a one-byte identifier. A
                // 12-byte identifier needs at least 45, so a length of 44 is refused. The offset
                // test comes before the read of the identifier length at byte 32, which keeps that
                // read inside the block.
                if (p[uAt] < 34 || uAt + p[uAt] > kBlock ||
                    (uAt + 33 <= kBlock && p[uAt] < 33 + p[uAt + 32]))
                {
                    Fault(a_dir.m_strPath + ": a record in block " + std::to_string(b) +
                          " is malformed or crosses the block end");
                    return;
                }
                uAt += p[uAt];
            }
            if (std::any_of(p + uAt, p + kBlock, [](uint8_t c) { return c != 0; }))
                Fault(a_dir.m_strPath + ": block " + std::to_string(b) +
                      " holds stray bytes after its last record");
        }
    }

    // Rebuilds the path table the tree calls for, in the byte order asked. An entry is 8 fixed
    // bytes plus the identifier, padded to an even size: the root takes 8 + 1 + 1 = 10 bytes,
    // "PSP_GAME" takes 16.
    std::vector<uint8_t> ExpectedTable(bool a_bBigEndian) const
    {
        std::vector<uint8_t> table;
        for (const Directory& dir : m_dirs)
        {
            // Path table parent numbers count from 1, so the root at index 0 is directory 1 and
            // names itself as parent.
            const size_t uParent = dir.m_uParentIndex + 1;
            table.push_back(static_cast<uint8_t>(dir.m_strIdentifier.size()));
            table.push_back(0);
            for (int i = 0; i < 4; ++i)
                table.push_back(
                    static_cast<uint8_t>(dir.m_uExtent >> (a_bBigEndian ? 24 - 8 * i : 8 * i)));
            for (int i = 0; i < 2; ++i)
                table.push_back(
                    static_cast<uint8_t>(uParent >> (a_bBigEndian ? 8 - 8 * i : 8 * i)));
            table.insert(table.end(), dir.m_strIdentifier.begin(), dir.m_strIdentifier.end());
            if (dir.m_strIdentifier.size() % 2 != 0)
                table.push_back(0);
        }
        return table;
    }

    void CheckPathTables(const uint8_t* a_pPvd)
    {
        const uint32_t uSize = GetLe32(a_pPvd + 132);
        if (GetBe32(a_pPvd + 136) != uSize)
            Fault("the path table size copies differ");
        const std::vector<uint8_t> little = ExpectedTable(false);
        const std::vector<uint8_t> big = ExpectedTable(true);
        if (uSize != little.size())
            Fault("the path table size is " + std::to_string(uSize) + " but the tree needs " +
                  std::to_string(little.size()));
        // The L table locations are stored little-endian and the M table locations big-endian,
        // hence the two getters. The expected tables are held by reference and must outlive this
        // array.
        const struct
        {
            const char* m_pszName;
            uint32_t m_uBlock;
            const std::vector<uint8_t>& m_expected;
            bool m_bOptional;
        } tables[] = {{"L path table", GetLe32(a_pPvd + 140), little, false},
                      {"optional L path table", GetLe32(a_pPvd + 144), little, true},
                      {"M path table", GetBe32(a_pPvd + 148), big, false},
                      {"optional M path table", GetBe32(a_pPvd + 152), big, true}};
        for (const auto& t : tables)
        {
            // Block 0 in an optional field means that there is no such copy; for a required table
            // it falls through and is reported.
            if (t.m_uBlock == 0 && t.m_bOptional)
                continue;
            if (!ExtentInside(t.m_uBlock, uSize) || t.m_uBlock < 17)
            {
                Fault(std::string("the ") + t.m_pszName + " lies outside the volume");
                continue;
            }
            Claim(t.m_uBlock, uSize, std::string("the ") + t.m_pszName);
            const uint8_t* p = m_image.data() + static_cast<uint64_t>(t.m_uBlock) * kBlock;
            // Sizes are compared first, because std::equal takes its length from the image side
            // and would otherwise run past a shorter expected table.
            if (uSize != t.m_expected.size() || !std::equal(p, p + uSize, t.m_expected.begin()))
                Fault(std::string("the ") + t.m_pszName + " does not describe the directory tree");
        }
    }

    // Notes the blocks a directory, file or path table takes.
    void Claim(uint32_t a_uExtent, uint32_t a_uLength, const std::string& a_strWhat)
    {
        // Zero-length items claim nothing. The range is half open: extent 30 with 2049 bytes is
        // stored as 30 to 32, and another item may start at 32.
        const uint32_t uBlocks = static_cast<uint32_t>((a_uLength + kBlock - 1) / kBlock);
        if (uBlocks > 0)
            m_extents.push_back({a_uExtent, a_uExtent + uBlocks, a_strWhat});
    }

    // No two of them share a block, and none lies on the volume descriptors (16 and 17).
    void CheckNoOverlap()
    {
        m_extents.push_back({16, 18, "the volume descriptors"});
        std::sort(m_extents.begin(), m_extents.end(),
                  [](const Extent& a, const Extent& b) { return a.m_uStart < b.m_uStart; });
        // Comparing neighbours alone would miss overlaps behind a short extent. With 20-30, 21-22
        // and 25-26, the last clears its neighbour but still lies inside the first, which remains
        // the furthest.
        size_t uFurthest = 0; // the extent reaching furthest so far
        for (size_t i = 1; i < m_extents.size(); ++i)
        {
            if (m_extents[i].m_uStart < m_extents[uFurthest].m_uEnd)
                Fault(m_extents[i].m_strWhat + " shares blocks with " +
                      m_extents[uFurthest].m_strWhat);
            if (m_extents[i].m_uEnd > m_extents[uFurthest].m_uEnd)
                uFurthest = i;
        }
    }

    struct Extent
    {
        uint64_t m_uStart, m_uEnd;
        std::string m_strWhat;
    };
    std::vector<Extent> m_extents;
    std::span<const uint8_t> m_image;
    uint32_t m_uVolumeBlocks = 0;
    std::vector<Directory> m_dirs;
    std::vector<std::string> m_faults;
};

} // namespace

bool IdentifierBefore(const std::string& a_strA, const std::string& a_strB)
{
    const Identifier a = Split(a_strA);
    const Identifier b = Split(a_strB);
    if (const int n = ComparePadded(a.m_strName, b.m_strName); n != 0)
        return n < 0;
    if (const int n = ComparePadded(a.m_strExt, b.m_strExt); n != 0)
        return n < 0;
    // Higher versions come first, so "A;2" precedes "A;1". Identical identifiers give false both
    // ways, as a strict order requires.
    return a.m_lVersion > b.m_lVersion;
}

std::string PlainName(const std::string& a_strIdentifier)
{
    // Without a ';' find returns npos and the whole identifier is kept. "README.;1" becomes
    // "README".
    std::string str = a_strIdentifier.substr(0, a_strIdentifier.find(';'));
    if (!str.empty() && str.back() == '.')
        str.pop_back();
    return str;
}

std::vector<std::string> CheckStandardImage(std::span<const uint8_t> a_image)
{
    return Checker(a_image).Run();
}

} // namespace zuna_test
