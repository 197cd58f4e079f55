// In-memory ISO 9660 image builder for tests: full control over the volume descriptor, the
// directory tree, extents and record layout, with raw byte access after building.
//
//   zuna_test::IsoBuilder b;                        // "PSP GAME", root at block 22, XA records
//   auto dir = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
//   auto f = b.AddFile(dir, "EBOOT.BIN", zuna_test::PatternBytes(5000, 1));
//   b.Build();
//   b.Block(17)[0] = 2;                             // raw patch before output
//   b.WriteTo(path, zuna_test::SectorForm::Mode1);
//
// Layout: blocks 0-15 zero, 16 primary descriptor, 17 the chosen descriptor (terminator by
// default; a terminator follows at 18 when 17 is something else), 19/20 type L/M path tables
// (when the root lies at 21 or later), then the root directory and everything else. Automatic
// extents go up from the end of the root: directories first, then files, both in the order they
// were added, skipping blocks taken by explicit extents. Records appear in the order added.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zuna_test
{

using Bytes = std::vector<uint8_t>;

enum class SectorForm
{
    Plain, // 2048-byte sectors
    Mode1, // raw 2352-byte sectors, mode 1
    Mode2  // raw 2352-byte sectors, mode 2 form 1
};

// What block 17 holds.
enum class Descriptor17
{
    Terminator, // type 255
    Joliet,     // supplementary descriptor (type 2) with the Joliet escape "%/E"
    BootRecord, // type 0
    SecondPvd   // a copy of the primary descriptor (type 1)
};

// Deterministic, seed-dependent bytes for file contents.
Bytes PatternBytes(size_t a_uSize, uint32_t a_uSeed);

// Fields of the primary volume descriptor at block 16. Unset optionals get the consistent value.
struct PvdFields
{
    uint8_t m_uType = 1;
    uint8_t m_uVersion = 1;
    std::string m_strStandardId = "CD001";
    std::string m_strSystemId = "PSP GAME";         // space padded to 32
    std::string m_strVolumeId = "PSP GAME";         // space padded to 32
    std::optional<uint32_t> m_uSpaceLe, m_uSpaceBe; // volume space size; default: image blocks
    uint16_t m_uVolumeSetSize = 1;                  // bytes 120-123, both-endian
    uint16_t m_uVolumeSequence = 1;                 // bytes 124-127, both-endian
    uint16_t m_uBlockSizeLe = 2048, m_uBlockSizeBe = 2048;
    std::optional<uint32_t> m_uPathTableLe, m_uPathTableBe; // path table size; default: actual
    uint8_t m_uFileStructureVersion = 2;                    // byte 881
    Bytes m_appUse;                                         // up to 512 bytes at 883
};

// One file or directory and how its record is written. Change through IsoBuilder::At(id)
// before Build().
struct EntrySpec
{
    static constexpr int kAuto = -1;

    std::string m_strName; // identifier bytes as stored (without the ";1" suffix)
    bool m_bDir = false;
    Bytes m_content;                       // file data written at the extent
    int m_nExtent = kAuto;                 // first block, or kAuto
    std::optional<uint32_t> m_uDataLength; // recorded length if not the natural one (record
                                           // only: allocation follows the content)
    std::optional<bool> m_bXa;             // CD-XA system use area; default: the builder's
    std::optional<bool> m_bVersion;        // ";1" after a file name; default: the builder's
    std::optional<uint8_t> m_uFlags;       // default 2 for a directory, 0 for a file
    std::array<uint8_t, 7> m_date = {120, 1, 2, 3, 4, 5, 0}; // 2020-01-02 03:04:05 GMT
    uint8_t m_uExtAttrLength = 0;
    bool m_bNewBlock = false; // the record starts at the beginning of a new directory block
    int m_nMinBlocks = 1;     // directory: at least this many blocks
    int m_nEndAt = 0;         // directory: an even byte 48-2048 (34-2048 without XA) of its last
                              // block where its records end, reached with filler entries (empty
                              // files at extent 0 named "F00_..."); when the entries end past it
                              // or too close before it, the fillers start a new block; 0 = none
    int m_nParent = -1;
    std::vector<int> m_children;
};

// Where an entry landed. Offsets in a directory count from the start of its data.
struct Placement
{
    int m_nExtent = 0;
    int m_nBlocks = 0;          // blocks allocated: content rounded up (directories: size);
                                // an automatic empty file points at the next free block
    uint32_t m_uDataLength = 0; // as recorded
    int m_nRecordBlock = -1;    // absolute block of its record in the parent (root: 16)
    int m_nRecordOffset = -1;   // byte of the record in that block (root: 156)
    int m_nRecordPos = -1;      // record position in the parent's data (root: -1)
    int m_nRecordLength = 0;
    int m_nRecordsEnd = -1; // directory: where its records end (position in its data)
};

class IsoBuilder
{
public:
    using Id = int;
    static constexpr Id kRoot = 0;

    IsoBuilder();

    // ---- before Build() ----
    PvdFields m_pvd;
    Descriptor17 m_desc17 = Descriptor17::Terminator;
    int m_nRootExtent = 22;
    int m_nMinTotalBlocks = 0; // image at least this many blocks (free space at the end)
    bool m_bXa = true;         // default for records and a directory's "."/".." entries
    bool m_bVersion = false;   // default ";1" on file names

    Id AddDir(Id a_parent, const std::string& a_strName, int a_nExtent = EntrySpec::kAuto);
    Id AddFile(Id a_parent, const std::string& a_strName, Bytes a_content,
               int a_nExtent = EntrySpec::kAuto);
    EntrySpec& At(Id a_id);

    // Lays everything out into blocks. Output calls build implicitly; the tree is frozen after.
    void Build();

    // ---- after Build() ----
    int BlockCount() const { return static_cast<int>(m_blocks.size() / 2048); }
    // Mutable block n; a block past the end grows the image with zero blocks (the descriptor
    // is not changed).
    std::span<uint8_t, 2048> Block(int a_nBlock);
    const Placement& Where(Id a_id) const;
    // The entry's record bytes (root: the 34-byte record in the descriptor).
    std::span<uint8_t> Record(Id a_id);

    // The image in the given sector form; raw forms frame every block with its own address.
    Bytes Image(SectorForm a_form = SectorForm::Plain);
    void WriteTo(const std::string& a_strPath, SectorForm a_form = SectorForm::Plain);

private:
    struct CRecord;
    std::vector<EntrySpec> m_entries;
    std::vector<Placement> m_places;
    Bytes m_blocks;
    bool m_bBuilt = false;

    Id Add(Id a_parent, const std::string& a_strName, bool a_bDir, Bytes a_content, int a_nExtent);
    bool Xa(Id a_id) const;
    std::string StoredName(Id a_id) const;
    int RecordLength(int a_nNameLength, bool a_bXa) const;
    void LayOutDirectory(Id a_dir, std::vector<std::vector<CRecord>>& a_records);
    void AssignExtents();
    void WriteRecord(uint8_t* a_p, const CRecord& a_rec) const;
    void WriteDescriptors(int a_nPathTableSize, bool a_bPathTables);
    int WritePathTables();
    void EnsureBlocks(int a_nCount);
};

} // namespace zuna_test
