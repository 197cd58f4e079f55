/*
 * Builds an ISO 9660 image in memory from a tree of entries, with overrides that let a test set
 * unusual or contradictory fields. AddDir and AddFile grow the tree and At adjusts an entry; Build
 * then freezes it and fixes the layout in stages. Directory records are laid out first, since
 * their sizes decide the block counts, then extents are assigned, and only then are bytes written.
 * After that, Block and Record give writable views into the image, so a test can patch it before
 * Image or WriteTo hands it out.
 */
#include "iso_builder.h"

#include "raw_frame.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace zuna_test
{
namespace
{

void PutLe16(uint8_t* a_p, uint16_t a_uValue)
{
    a_p[0] = static_cast<uint8_t>(a_uValue);
    a_p[1] = static_cast<uint8_t>(a_uValue >> 8);
}

void PutBe16(uint8_t* a_p, uint16_t a_uValue)
{
    a_p[0] = static_cast<uint8_t>(a_uValue >> 8);
    a_p[1] = static_cast<uint8_t>(a_uValue);
}

void PutLe32(uint8_t* a_p, uint32_t a_uValue)
{
    for (int i = 0; i < 4; ++i)
        a_p[i] = static_cast<uint8_t>(a_uValue >> (8 * i));
}

void PutBe32(uint8_t* a_p, uint32_t a_uValue)
{
    for (int i = 0; i < 4; ++i)
        a_p[i] = static_cast<uint8_t>(a_uValue >> (24 - 8 * i));
}

// Stores the value twice, little-endian then big-endian: 0x0102 becomes 02 01 01 02.
void PutBoth16(uint8_t* a_p, uint16_t a_uValue)
{
    PutLe16(a_p, a_uValue);
    PutBe16(a_p + 2, a_uValue);
}

void PutBoth32(uint8_t* a_p, uint32_t a_uValue)
{
    PutLe32(a_p, a_uValue);
    PutBe32(a_p + 4, a_uValue);
}

// Text field padded with spaces (longer text is cut).
void PutText(uint8_t* a_p, size_t a_uWidth, const std::string& a_str)
{
    std::memset(a_p, ' ', a_uWidth);
    std::memcpy(a_p, a_str.data(), std::min(a_uWidth, a_str.size()));
}

// RecordLength reserves exactly these 14 bytes for a record that carries the attribute.
const uint8_t kXaFile[14] = {0, 0, 0, 0, 0x0D, 0x55, 0x58, 0x41, 0, 0, 0, 0, 0, 0};
const uint8_t kXaDir[14] = {0, 0, 0, 0, 0x8D, 0x55, 0x58, 0x41, 0, 0, 0, 0, 0, 0};

// Zero bytes give zero blocks, so an empty file takes no room in the image.
int BlocksFor(uint64_t a_uBytes)
{
    return static_cast<int>((a_uBytes + 2047) / 2048);
}

} // namespace

// The bytes depend only on the seed and the position, so a test can make the same content again
// for comparison, and a shorter run is a prefix of a longer one.
Bytes PatternBytes(size_t a_uSize, uint32_t a_uSeed)
{
    Bytes data(a_uSize);
    uint32_t uState = a_uSeed * 2654435761u + 12345u;
    for (size_t i = 0; i < a_uSize; ++i)
    {
        uState ^= uState << 13;
        uState ^= uState >> 17;
        uState ^= uState << 5;
        data[i] = static_cast<uint8_t>(uState >> 11);
    }
    return data;
}

// A directory record planned before extents are known. LayOutDirectory fixes its length and
// position; WriteRecord later looks up the extent and data length through m_id.
struct IsoBuilder::CRecord
{
    enum EKind
    {
        kSelf,
        kParent,
        kEntry,
        kFiller
    };
    EKind m_nKind = kEntry;
    Id m_id = -1; // the entry (kEntry), the directory (kSelf) or its parent (kParent)
    // The name as written to disk, including any ";1".
    std::string m_strName;
    bool m_bXa = true;
    int m_nLength = 0;
    int m_nPos = 0; // position in the directory's data
};

// The root is the first entry, so it has index 0 and loops that start at 1 skip it. Its stored
// name is a single zero byte.
IsoBuilder::IsoBuilder()
{
    EntrySpec root;
    root.m_strName = std::string(1, '\0');
    root.m_bDir = true;
    m_entries.push_back(root);
}

// The id is the entry's index in m_entries. Children are kept in the order they were added and
// their records are written in that order, with no sorting, so the caller decides whether a
// directory is in ISO order.
IsoBuilder::Id IsoBuilder::Add(Id a_parent, const std::string& a_strName, bool a_bDir,
                               Bytes a_content, int a_nExtent)
{
    if (m_bBuilt)
        throw std::logic_error("IsoBuilder: the tree is frozen after Build()");
    if (a_parent < 0 || a_parent >= static_cast<int>(m_entries.size()) ||
        !m_entries[a_parent].m_bDir)
        throw std::invalid_argument("IsoBuilder: parent is not a directory");
    // A record's length must fit in one byte. The longest case is a 200-byte file name with ";1"
    // and XA data: 33 + 202 + 1 + 14 = 250.
    if (a_strName.empty() || a_strName.size() > 200)
        throw std::invalid_argument("IsoBuilder: name must have 1 to 200 bytes");
    EntrySpec entry;
    entry.m_strName = a_strName;
    entry.m_bDir = a_bDir;
    entry.m_content = std::move(a_content);
    entry.m_nExtent = a_nExtent;
    entry.m_nParent = a_parent;
    m_entries.push_back(std::move(entry));
    const Id id = static_cast<Id>(m_entries.size() - 1);
    m_entries[a_parent].m_children.push_back(id);
    return id;
}

IsoBuilder::Id IsoBuilder::AddDir(Id a_parent, const std::string& a_strName, int a_nExtent)
{
    return Add(a_parent, a_strName, true, {}, a_nExtent);
}

IsoBuilder::Id IsoBuilder::AddFile(Id a_parent, const std::string& a_strName, Bytes a_content,
                                   int a_nExtent)
{
    return Add(a_parent, a_strName, false, std::move(a_content), a_nExtent);
}

// Changes are refused after Build because sizes and positions have already been derived from these
// fields. An unknown id throws std::out_of_range.
EntrySpec& IsoBuilder::At(Id a_id)
{
    if (m_bBuilt)
        throw std::logic_error("IsoBuilder: the tree is frozen after Build()");
    return m_entries.at(a_id);
}

// The entry's own setting wins; the builder's setting is the default.
bool IsoBuilder::Xa(Id a_id) const
{
    return m_entries[a_id].m_bXa.value_or(m_bXa);
}

std::string IsoBuilder::StoredName(Id a_id) const
{
    const EntrySpec& e = m_entries[a_id];
    if (!e.m_bDir && e.m_bVersion.value_or(m_bVersion))
        return e.m_strName + ";1";
    return e.m_strName;
}

// 33 fixed bytes, the name, a padding byte after an even-length name, and the XA data. An 8-byte
// name gives 33 + 8 + 1 = 42, or 56 with XA. The result is even in every case.
int IsoBuilder::RecordLength(int a_nNameLength, bool a_bXa) const
{
    return 33 + a_nNameLength + (a_nNameLength % 2 == 0 ? 1 : 0) + (a_bXa ? 14 : 0);
}

// Plans the records of one directory and counts its blocks. It uses names and flags only, so it
// can run before any extent is assigned.
void IsoBuilder::LayOutDirectory(Id a_dir, std::vector<std::vector<CRecord>>& a_records)
{
    EntrySpec& dir = m_entries[a_dir];
    const bool bDirXa = Xa(a_dir);
    std::vector<CRecord>& recs = a_records[a_dir];
    int nBlock = 0;
    int nAt = 0;
    // A record may not cross a block boundary. At offset 2040 a 56-byte record moves to position
    // 2048, and the 8 bytes left behind stay zero.
    auto place = [&](CRecord a_rec, bool a_bNewBlock)
    {
        if (a_bNewBlock || nAt + a_rec.m_nLength > 2048)
        {
            ++nBlock;
            nAt = 0;
        }
        a_rec.m_nPos = nBlock * 2048 + nAt;
        nAt += a_rec.m_nLength;
        recs.push_back(std::move(a_rec));
    };

    CRecord self;
    self.m_nKind = CRecord::kSelf;
    self.m_id = a_dir;
    self.m_strName = std::string(1, '\0');
    self.m_bXa = bDirXa;
    self.m_nLength = RecordLength(1, bDirXa);
    place(self, false);
    // Both special names are one byte long, so the copied length stays right. The root is its own
    // parent.
    CRecord parent = self;
    parent.m_nKind = CRecord::kParent;
    parent.m_id = a_dir == kRoot ? kRoot : dir.m_nParent;
    parent.m_strName = std::string(1, '\1');
    place(parent, false);

    for (Id child : dir.m_children)
    {
        CRecord rec;
        rec.m_id = child;
        rec.m_strName = StoredName(child);
        rec.m_bXa = Xa(child);
        rec.m_nLength = RecordLength(static_cast<int>(rec.m_strName.size()), rec.m_bXa);
        place(rec, m_entries[child].m_bNewBlock);
    }

    // Adds filler records so that the last record ends exactly at offset m_nEndAt of its block; 0
    // turns this off.
    if (dir.m_nEndAt != 0)
    {
        const int nMin = RecordLength(1, bDirXa);
        const int nEnd = dir.m_nEndAt;
        // Record lengths are all even, so an odd offset could not be reached.
        if (nEnd < nMin || nEnd > 2048 || nEnd % 2 != 0)
            throw std::invalid_argument("IsoBuilder: end offset must be even, >= one record");
        // Fillers go into a new block when the entries end past the target or too close to it.
        bool bNewBlock = nEnd < nAt || (nEnd > nAt && nEnd - nAt < nMin);
        // With XA records (nMin 48) and entries ending at 1000, a target of 1100 leaves a gap of
        // 100 in the same block. A target of 1020 leaves only 20, so a new block is filled from 0
        // to 1020. A target of 1000 needs no filler.
        int nGap = bNewBlock ? nEnd : nEnd - nAt;
        int nFiller = 0;
        while (nGap > 0)
        {
            // Filler names stay within 127 bytes, the longest name UMD tools accept.
            const int nMax = RecordLength(127, bDirXa);
            int nLength = nGap;
            // The rest after a full-size filler must still hold one record. With XA the limits are
            // 48 and 174: a gap of 200 would leave 26, so the first filler takes 152 and the
            // second 48.
            if (nGap > nMax)
                nLength = nGap - nMax >= nMin ? nMax : nGap - nMin;
            if (nLength < nMin)
                throw std::invalid_argument("IsoBuilder: end offset not reachable with records");
            CRecord rec;
            rec.m_nKind = CRecord::kFiller;
            rec.m_bXa = bDirXa;
            rec.m_nLength = nLength;
            // An even length minus 47 or 33 is odd, so a filler name needs no padding byte and the
            // length comes out exact.
            const size_t uNameLength = static_cast<size_t>(nLength - (bDirXa ? 47 : 33));
            // Two digits keep the fillers in ISO 9660 order ("F09" before "F10").
            const std::string strNumber = std::to_string(nFiller++);
            std::string strTag = "F" + std::string(strNumber.size() < 2 ? 1 : 0, '0') + strNumber;
            // A very short name keeps the end of the tag, where the number changes: with one byte,
            // "F00" becomes "0".
            if (strTag.size() > uNameLength)
                strTag = strTag.substr(strTag.size() - uNameLength);
            rec.m_strName = strTag + std::string(uNameLength - strTag.size(), '_');
            place(rec, bNewBlock);
            // Only the first filler opens the new block; the others must follow it there.
            bNewBlock = false;
            nGap -= nLength;
        }
    }

    // Blocks added by m_nMinBlocks hold no records and stay zero; m_nRecordsEnd marks where the
    // records stop.
    Placement& where = m_places[a_dir];
    where.m_nBlocks = std::max(dir.m_nMinBlocks, nBlock + 1);
    where.m_nRecordsEnd = nBlock * 2048 + nAt;
}

// Gives each entry its first block. Explicit extents are taken as they are, even when they overlap
// one another, so tests can build such images. Automatic ones follow the root, directories before
// files.
void IsoBuilder::AssignExtents()
{
    // Blocks taken by explicit extents, which automatic ones avoid.
    std::vector<std::pair<int, int>> taken;
    for (size_t id = 1; id < m_entries.size(); ++id)
        if (m_entries[id].m_nExtent != EntrySpec::kAuto && m_places[id].m_nBlocks > 0)
            taken.emplace_back(m_entries[id].m_nExtent,
                               m_entries[id].m_nExtent + m_places[id].m_nBlocks);
    m_places[kRoot].m_nExtent = m_nRootExtent;
    taken.emplace_back(m_nRootExtent, m_nRootExtent + m_places[kRoot].m_nBlocks);

    int nCursor = m_nRootExtent + m_places[kRoot].m_nBlocks;
    // Moves the cursor past each taken range it would hit. The ranges are unsorted, so a jump
    // calls for another pass: with {30,32} and {25,30} taken, 3 blocks wanted at 24 go to 30, then
    // to 32. The cursor never goes back to fill a gap. An empty entry gets the current cursor and
    // takes nothing.
    auto assign = [&](Id a_id)
    {
        const int nCount = m_places[a_id].m_nBlocks;
        bool bMoved = true;
        while (bMoved && nCount > 0)
        {
            bMoved = false;
            for (const auto& range : taken)
                if (nCursor < range.second && range.first < nCursor + nCount)
                {
                    nCursor = range.second;
                    bMoved = true;
                }
        }
        m_places[a_id].m_nExtent = nCursor;
        nCursor += nCount;
    };

    // Pre-order walk: directories first, then files.
    std::vector<Id> order;
    std::vector<Id> stack = {kRoot};
    while (!stack.empty())
    {
        Id id = stack.back();
        stack.pop_back();
        order.push_back(id);
        const auto& children = m_entries[id].m_children;
        // Pushed in reverse so that the first child is popped first.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    for (bool bDirs : {true, false})
        for (Id id : order)
        {
            if (id == kRoot || m_entries[id].m_bDir != bDirs)
                continue;
            if (m_entries[id].m_nExtent != EntrySpec::kAuto)
                m_places[id].m_nExtent = m_entries[id].m_nExtent;
            else
                assign(id);
        }
}

// Writes one record at a_p. Extents and data lengths must already be in m_places. Fillers refer to
// no entry, so they keep extent 0, length 0, no flags and the default date.
void IsoBuilder::WriteRecord(uint8_t* a_p, const CRecord& a_rec) const
{
    const int nNameLength = static_cast<int>(a_rec.m_strName.size());
    uint32_t uExtent = 0;
    uint32_t uLength = 0;
    uint8_t uFlags = 0;
    uint8_t uExtAttr = 0;
    std::array<uint8_t, 7> date = EntrySpec().m_date;
    bool bDirAttr = false;
    if (a_rec.m_nKind != CRecord::kFiller)
    {
        const EntrySpec& e = m_entries[a_rec.m_id];
        const Placement& where = m_places[a_rec.m_id];
        uExtent = static_cast<uint32_t>(where.m_nExtent);
        uLength = where.m_uDataLength;
        // Flag value 2 marks a directory unless the entry overrides it.
        uFlags = e.m_uFlags.value_or(e.m_bDir ? 2 : 0);
        // The override shows only in the entry's record in its parent, not in the directory's own
        // "self" record or its children's "parent" records.
        uExtAttr = a_rec.m_nKind == CRecord::kEntry ? e.m_uExtAttrLength : 0;
        date = e.m_date;
        bDirAttr = e.m_bDir;
    }
    std::memset(a_p, 0, a_rec.m_nLength);
    a_p[0] = static_cast<uint8_t>(a_rec.m_nLength);
    a_p[1] = uExtAttr;
    PutBoth32(a_p + 2, uExtent);
    PutBoth32(a_p + 10, uLength);
    std::memcpy(a_p + 18, date.data(), 7);
    a_p[25] = uFlags;
    PutBoth16(a_p + 28, 1);
    a_p[32] = static_cast<uint8_t>(nNameLength);
    std::memcpy(a_p + 33, a_rec.m_strName.data(), nNameLength);
    if (a_rec.m_bXa)
        std::memcpy(a_p + 33 + nNameLength + (nNameLength % 2 == 0 ? 1 : 0),
                    bDirAttr ? kXaDir : kXaFile, 14);
}

// Only grows the image, with zeros. Growing can move the data, so do not hold a span from Block()
// across a call that reaches past the end.
void IsoBuilder::EnsureBlocks(int a_nCount)
{
    if (a_nCount > BlockCount())
        m_blocks.resize(static_cast<size_t>(a_nCount) * 2048, 0);
}

// Writes the little-endian table to block 19 and the big-endian one to block 20. Returns the size
// of one table in bytes, or -1 with nothing written when it does not fit in a block.
int IsoBuilder::WritePathTables()
{
    // Breadth-first list of directories with their parent's number (1-based).
    std::vector<std::pair<Id, int>> dirs = {{kRoot, 1}};
    // The list grows while it is walked, hence the index. The root is number 1, its subdirectories
    // A and B become 2 and 3 with parent 1, and a directory inside A gets parent 2.
    for (size_t i = 0; i < dirs.size(); ++i)
        for (Id child : m_entries[dirs[i].first].m_children)
            if (m_entries[child].m_bDir)
                dirs.emplace_back(child, static_cast<int>(i) + 1);
    Bytes tableL;
    Bytes tableM;
    for (const auto& [id, nParent] : dirs)
    {
        const std::string strName = id == kRoot ? std::string(1, '\0') : m_entries[id].m_strName;
        uint8_t head[8] = {static_cast<uint8_t>(strName.size()), 0};
        uint8_t headM[8] = {static_cast<uint8_t>(strName.size()), 0};
        PutLe32(head + 2, static_cast<uint32_t>(m_places[id].m_nExtent));
        PutLe16(head + 6, static_cast<uint16_t>(nParent));
        PutBe32(headM + 2, static_cast<uint32_t>(m_places[id].m_nExtent));
        PutBe16(headM + 6, static_cast<uint16_t>(nParent));
        for (Bytes* pTable : {&tableL, &tableM})
        {
            const uint8_t* pHead = pTable == &tableL ? head : headM;
            pTable->insert(pTable->end(), pHead, pHead + 8);
            pTable->insert(pTable->end(), strName.begin(), strName.end());
            // Entries start at even offsets: a 3-byte name takes 8 + 3 + 1 = 12 bytes.
            if (strName.size() % 2 != 0)
                pTable->push_back(0);
        }
    }
    if (tableL.size() > 2048)
        return -1;
    std::memcpy(Block(19).data(), tableL.data(), tableL.size());
    std::memcpy(Block(20).data(), tableM.data(), tableM.size());
    return static_cast<int>(tableL.size());
}

// Fills the volume descriptors from block 16 on. It runs after everything is placed, because it
// records the block count, the root's extent and the path table size.
void IsoBuilder::WriteDescriptors(int a_nPathTableSize, bool a_bPathTables)
{
    const PvdFields& f = m_pvd;
    // This pointer stays valid across the later Block(17) and Block(18) calls because Build makes
    // the image at least 19 blocks long, so they do not grow it.
    uint8_t* p = Block(16).data();
    std::memset(p, 0, 2048);
    p[0] = f.m_uType;
    std::memcpy(p + 1, f.m_strStandardId.data(), std::min<size_t>(5, f.m_strStandardId.size()));
    p[6] = f.m_uVersion;
    PutText(p + 8, 32, f.m_strSystemId);
    PutText(p + 40, 32, f.m_strVolumeId);
    const uint32_t uTotal = static_cast<uint32_t>(BlockCount());
    // The two byte orders have separate overrides, so a test can make them disagree.
    PutLe32(p + 80, f.m_uSpaceLe.value_or(uTotal));
    PutBe32(p + 84, f.m_uSpaceBe.value_or(uTotal));
    PutBoth16(p + 120, f.m_uVolumeSetSize);
    PutBoth16(p + 124, f.m_uVolumeSequence);
    PutLe16(p + 128, f.m_uBlockSizeLe);
    PutBe16(p + 130, f.m_uBlockSizeBe);
    PutLe32(p + 132, f.m_uPathTableLe.value_or(static_cast<uint32_t>(a_nPathTableSize)));
    PutBe32(p + 136, f.m_uPathTableBe.value_or(static_cast<uint32_t>(a_nPathTableSize)));
    // Without path tables the two locations stay zero.
    if (a_bPathTables)
    {
        PutLe32(p + 140, 19);
        PutBe32(p + 148, 20);
    }
    // The descriptor has room for exactly 34 bytes, from 156 to 190, so this copy of the root
    // record goes without XA data.
    CRecord root;
    root.m_nKind = CRecord::kSelf;
    root.m_id = kRoot;
    root.m_strName = std::string(1, '\0');
    root.m_bXa = false;
    root.m_nLength = 34;
    WriteRecord(p + 156, root);
    PutText(p + 190, 128, "");
    PutText(p + 318, 128, "");
    PutText(p + 446, 128, "");
    PutText(p + 574, 128, "");
    PutText(p + 702, 37 * 3, "");
    // Each date is 16 digits and one more byte for the time zone, left at zero; that is why the
    // offsets are 17 apart.
    for (int nAt : {813, 830})
        std::memcpy(p + nAt, "2020010203040500", 16);
    for (int nAt : {847, 864})
        std::memcpy(p + nAt, "0000000000000000", 16);
    p[881] = f.m_uFileStructureVersion;
    if (!f.m_appUse.empty())
        std::memcpy(p + 883, f.m_appUse.data(), std::min<size_t>(512, f.m_appUse.size()));

    uint8_t* p17 = Block(17).data();
    std::memset(p17, 0, 2048);
    switch (m_desc17)
    {
    case Descriptor17::Terminator:
        p17[0] = 255;
        break;
    case Descriptor17::Joliet:
        // Copies the finished primary descriptor, overrides included, so this must come after all
        // fields above are set.
        std::memcpy(p17, p, 2048);
        p17[0] = 2;
        p17[88] = '%';
        p17[89] = '/';
        p17[90] = 'E';
        break;
    case Descriptor17::BootRecord:
        p17[0] = 0;
        PutText(p17 + 7, 32, "EL TORITO SPECIFICATION");
        break;
    case Descriptor17::SecondPvd:
        std::memcpy(p17, p, 2048);
        break;
    }
    // Set after the switch, so a descriptor copied from block 16 gets the standard identifier and
    // version even when m_pvd changed them there.
    std::memcpy(p17 + 1, "CD001", 5);
    p17[6] = 1;
    // Another descriptor in block 17 pushes the terminator to block 18.
    if (m_desc17 != Descriptor17::Terminator)
    {
        uint8_t* p18 = Block(18).data();
        std::memset(p18, 0, 2048);
        p18[0] = 255;
        std::memcpy(p18 + 1, "CD001", 5);
        p18[6] = 1;
    }
}

// Runs the layout stages once; later calls return at once, which keeps patches made through
// Block() or Record(). The order matters: block counts feed the extents, and the records need both
// extents and data lengths.
void IsoBuilder::Build()
{
    if (m_bBuilt)
        return;
    if (m_nRootExtent < 19 || (m_desc17 != Descriptor17::Terminator && m_nRootExtent < 20))
        throw std::invalid_argument("IsoBuilder: root extent collides with the descriptors");
    m_places.assign(m_entries.size(), Placement());

    std::vector<std::vector<CRecord>> records(m_entries.size());
    for (size_t id = 0; id < m_entries.size(); ++id)
    {
        EntrySpec& e = m_entries[id];
        if (e.m_bDir)
            LayOutDirectory(static_cast<Id>(id), records);
        else
            m_places[id].m_nBlocks = BlocksFor(e.m_content.size());
    }
    AssignExtents();
    for (size_t id = 0; id < m_entries.size(); ++id)
    {
        const EntrySpec& e = m_entries[id];
        Placement& where = m_places[id];
        // A directory's length is whole blocks, a file's its exact size. An override changes only
        // the recorded length, not the blocks reserved or the content written.
        const uint32_t uNatural = e.m_bDir ? static_cast<uint32_t>(where.m_nBlocks) * 2048
                                           : static_cast<uint32_t>(e.m_content.size());
        where.m_uDataLength = e.m_uDataLength.value_or(uNatural);
    }

    // Size of the image: descriptors, everything placed, and the requested minimum.
    int nTotal = std::max(m_nMinTotalBlocks, 19);
    for (size_t id = 0; id < m_entries.size(); ++id)
        if (m_places[id].m_nBlocks > 0)
            nTotal = std::max(nTotal, m_places[id].m_nExtent + m_places[id].m_nBlocks);
    // The flag is set before any writing through Block(), which throws while it is false.
    m_blocks.assign(static_cast<size_t>(nTotal) * 2048, 0);
    m_bBuilt = true;

    // Files first, then directories, then the descriptors.
    for (size_t id = 0; id < m_entries.size(); ++id)
        if (!m_entries[id].m_bDir && !m_entries[id].m_content.empty())
            std::memcpy(m_blocks.data() + static_cast<size_t>(m_places[id].m_nExtent) * 2048,
                        m_entries[id].m_content.data(), m_entries[id].m_content.size());
    for (size_t id = 0; id < m_entries.size(); ++id)
    {
        if (!m_entries[id].m_bDir)
            continue;
        const int nExtent = m_places[id].m_nExtent;
        for (const CRecord& rec : records[id])
        {
            const int nBlock = nExtent + rec.m_nPos / 2048;
            const int nOffset = rec.m_nPos % 2048;
            WriteRecord(Block(nBlock).data() + nOffset, rec);
            // Remembers where the entry's own record went, so that Record() can find it.
            if (rec.m_nKind == CRecord::kEntry)
            {
                Placement& where = m_places[rec.m_id];
                where.m_nRecordBlock = nBlock;
                where.m_nRecordOffset = nOffset;
                where.m_nRecordPos = rec.m_nPos;
                where.m_nRecordLength = rec.m_nLength;
            }
        }
    }
    // No directory holds an entry record for the root, so Record(kRoot) leads to its copy in the
    // primary descriptor.
    m_places[kRoot].m_nRecordBlock = 16;
    m_places[kRoot].m_nRecordOffset = 156;
    m_places[kRoot].m_nRecordLength = 34;

    // The tables use blocks 19 and 20, so they are left out when the root starts before block 21.
    const bool bPathTables = m_nRootExtent >= 21;
    int nPathTableSize = bPathTables ? WritePathTables() : -1;
    // A result of -1 becomes size 0 without table locations.
    WriteDescriptors(std::max(nPathTableSize, 0), nPathTableSize >= 0);
}

// A block past the end extends the image with zeros. The size stored in the descriptor was
// computed in Build and does not follow.
std::span<uint8_t, 2048> IsoBuilder::Block(int a_nBlock)
{
    if (!m_bBuilt)
        throw std::logic_error("IsoBuilder: Block() before Build()");
    if (a_nBlock < 0)
        throw std::out_of_range("IsoBuilder: negative block");
    EnsureBlocks(a_nBlock + 1);
    return std::span<uint8_t, 2048>(m_blocks.data() + static_cast<size_t>(a_nBlock) * 2048, 2048);
}

const Placement& IsoBuilder::Where(Id a_id) const
{
    if (!m_bBuilt)
        throw std::logic_error("IsoBuilder: Where() before Build()");
    return m_places.at(a_id);
}

// A writable view of the entry's record in its parent directory; changes go straight into the
// image.
std::span<uint8_t> IsoBuilder::Record(Id a_id)
{
    const Placement& where = Where(a_id);
    return Block(where.m_nRecordBlock).subspan(where.m_nRecordOffset, where.m_nRecordLength);
}

// Builds on first use. Raw forms are framed from the current blocks on each call, so earlier
// patches are included.
Bytes IsoBuilder::Image(SectorForm a_form)
{
    Build();
    if (a_form == SectorForm::Plain)
        return m_blocks;
    return FrameImage(m_blocks, a_form == SectorForm::Mode1 ? 1 : 2);
}

void IsoBuilder::WriteTo(const std::string& a_strPath, SectorForm a_form)
{
    const Bytes image = Image(a_form);
    std::ofstream out(a_strPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    // A failed open also makes the write fail, so this one check covers both.
    if (!out)
        throw std::runtime_error("IsoBuilder: cannot write " + a_strPath);
}

} // namespace zuna_test
