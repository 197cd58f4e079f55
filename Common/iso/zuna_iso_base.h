// An ISO 9660 volume on top of the raw image file: validation of the primary volume
// descriptor, directory reading and lookup, the block map, growth of the image, and
// writing files and directories in place.
#pragma once

#include "Common/iso/iso_dirent.h"
#include "Common/iso/iso_path_record.h"
#include "Common/iso/iso_pvd.h"
#include "Common/iso/iso_record.h"
#include "Common/iso/iso_system_use.h"
#include "Common/iso/zuna_directories.h"
#include "Common/iso/zuna_iso_raw.h"
#include "Common/iso/zuna_lbamap.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CZUNA_IFile;

class CZUNA_ISO_Base : public CZUNA_ISO_Raw
{
public:
    CZUNA_ISO_Base();
    ~CZUNA_ISO_Base() override;

    // Opens the image and validates the volume; an open for writing builds the block map
    // as well (a reading open builds it the first time something needs it). On failure the
    // object is closed and m_strLastError says why.
    bool OpenVolume(const char16_t* a_pszPath, bool a_bWantWrite);

    // --- directories -----------------------------------------------------------------
    // The record at a_nOffset of the directory, or with a_bAdvance the one after it.
    // At the end the out record's length byte is 0. Returns the offset, -1 on failure.
    // a_pszName (optional) receives the name and a terminating zero (at least 128 bytes).
    int32_t ReadDirEntry(const ISO_DirEnt& a_ParentDirEnt, int32_t a_nOffset, bool a_bAdvance,
                         ISO_DirEnt& a_OutDirEnt, char* a_pszName = nullptr);
    bool CheckDirectory(const ISO_DirEnt& a_DirEnt);
    // Offset of the directory's parent entry (".."), right after its own; a walk over the
    // directory's other records starts there. -1 on failure.
    int32_t ParentEntryOffset(const ISO_DirEnt& a_DirEnt);
    // Whether the volume uses Rock Ridge (its root's own entry carries POSIX attributes).
    bool UsesRockRidge() const { return m_bRockRidge; }
    // With a name: its offset and record (case ignored). With null: where the records end.
    int32_t FindEntry(const ISO_DirEnt& a_DirEnt, const char* a_pszName, ISO_DirEnt& a_OutDirEnt);
    bool ReadFileData(const ISO_DirEnt& a_FileDirEnt, int32_t a_nCount, int32_t a_nStart,
                      CZUNA_IFile* a_pOutput);
    bool ReadFileByName(const ISO_DirEnt& a_DirEnt, const char* a_pszName, CZUNA_IFile* a_pOutput,
                        int32_t a_nCount);
    // What ReadFileByName does once its name found a_rec: a walk that knows the record a name
    // finds reads it without looking the name up again.
    bool ReadNamedFile(const ISO_DirEnt& a_rec, CZUNA_IFile* a_pOutput, int32_t a_nCount);

    // --- block map and growth --------------------------------------------------------
    // The map of used and free blocks walks the whole tree; it is built when first needed
    // (by a write, growth, the free-space figures or the path tables the tree calls for).
    bool BuildLbaMap(uint32_t a_uTotal);
    bool EnsureLbaMap();
    bool ExpandImage(int32_t a_nBlocks) { return GrowVolume(a_nBlocks, true); }
    bool GetFreeStats(LbaFreeStats& a_stats);
    // The block map, built if it was not yet; null when the tree does not allow one.
    CZUNA_LbaMap* GetLbaMap();

    // --- writing ---------------------------------------------------------------------
    // Writes a_nCount bytes from the source at byte a_nOffset of the named file in the
    // parent (creating it with a_bResize), or creates a directory (a_bDirectory).
    bool WriteFile(const uint8_t* a_pDate, const ISO_DirEnt& a_ParentDirEnt, const char* a_pszName,
                   CZUNA_IFile* a_pSource, int32_t a_nCount, int32_t a_nOffset, bool a_bResize,
                   bool a_bDirectory);
    bool CreateDirectory(const ISO_DirEnt& a_ParentDirEnt, const char* a_pszName);
    // Takes the named entry out of the directory: a file, or a directory with everything below
    // it. The blocks of all of it go back to the block map; the path tables lose the
    // directories (zuna_dir_change.cpp).
    bool RemoveEntry(const ISO_DirEnt& a_ParentDirEnt, const char* a_pszName);
    // Gives the named entry the identifier a_pszNewName (as stored; a file whose identifier
    // carries a version keeps one), its record moved to its place in the directory's order.
    // A Rock Ridge alternate name follows the identifier. A name another entry holds is
    // refused; a directory's new identifier goes into the path tables.
    bool RenameEntry(const ISO_DirEnt& a_ParentDirEnt, const char* a_pszName,
                     const char* a_pszNewName);
    // Whether WriteFile can put a_nCount bytes at byte a_nOffset of the existing file a_rec
    // without moving it: inside its blocks, or into free blocks right after them. A write at
    // offset 0 may move the file and always fits. Changes nothing; a refusal raises the text
    // WriteFile would give.
    bool OffsetWriteFits(const ISO_DirEnt& a_rec, int32_t a_nOffset, int64_t a_nCount);

    // --- compacting (zuna_compact.cpp) -----------------------------------------------
    // One file that moves down into free blocks: its path ("/A/B.BIN", the name readers show),
    // its blocks' old and new first block and their count.
    struct CompactMove
    {
        std::string m_strPath;
        uint32_t m_uOld = 0;
        uint32_t m_uNew = 0;
        uint32_t m_uBlocks = 0;
        int64_t m_nDir = -1;      // first block of the directory that holds its record
        int32_t m_nRecordAt = -1; // and the record's offset there
    };
    // What compacting the volume finds: its blocks now (the image file's whole sectors, at
    // least the volume's), where a cut to the last used block ends it, where moving every file
    // that can go down into free blocks first and then cutting ends it, and those moves, lowest
    // first.
    struct CompactPlan
    {
        int64_t m_nSectorsNow = 0;
        uint32_t m_uCutEnd = 0;
        uint32_t m_uMovedEnd = 0;
        std::vector<CompactMove> m_moves;
        // Records of empty files, whose extents hold no block: those that would point past
        // the new end are set to block 0 (m_uOld: their extent; m_uBlocks 0).
        std::vector<CompactMove> m_empty;
    };
    // Finds what compacting would do; writes nothing.
    bool PlanCompact(CompactPlan& a_plan);
    // Compacts the volume inside the open transaction: with a_bMove the planned files move
    // (data first, then each record), empty files that would point past the end are set to
    // block 0, the descriptor's volume size says the new end, and the commit cuts the file
    // there. a_plan receives the plan; its moves are made only with a_bMove.
    bool CompactVolume(bool a_bMove, CompactPlan& a_plan);

    // The primary volume descriptor as read at open, and its root directory record.
    const ISO_PrimaryDescriptor& Pvd() const { return PvdView(m_pvd); }
    const ISO_DirEnt& RootDirEnt() const { return Pvd().m_Root; }
    uint32_t GetVolumeSpaceSize() const { return IsoGetLe32(Pvd().m_VolumeSpaceLe); }

    // The first block after the reserved area: the system area, the volume descriptors, the
    // path tables and anything else the disc keeps before the lowest block that a directory or
    // file holds. No directory lies before it.
    uint32_t GetReservedEnd() const { return m_uReservedEnd; }

    // The descriptor's 2048 bytes as read at open.
    const uint8_t* PvdBytes() const { return m_pvd; }
    // The block map when it has been built (null before, and when the tree allows none).
    CZUNA_LbaMap* BuiltLbaMap() const { return m_pLbaMap; }

protected:
    CZUNA_LbaMap* m_pLbaMap = nullptr;
    alignas(8) uint8_t m_pvd[2048] = {};

    void ReleaseMap();
    void CloseVolume();
    // Room for a_nBlocks blocks (at most one run), kept from call to call so that reads and
    // writes allocate nothing; its content is whatever the last user left.
    uint8_t* ScratchBlocks(int32_t a_nBlocks);
    // Makes blocks [a_nFrom, a_nTo) of a growing image zero, except [a_nKeepFrom, a_nKeepTo),
    // which a write is about to cover. The file is extended first, so in a raw image the
    // blocks left out read as zeros (without frames) until that write frames them.
    // a_nFileBlocks: the blocks the file held before the growth began (-1: as it is now).
    bool ClearNewBlocks(int64_t a_nFrom, int64_t a_nTo, int64_t a_nKeepFrom = 0,
                        int64_t a_nKeepTo = 0, int64_t a_nFileBlocks = -1);
    bool ReloadAfterRollback() override;

private:
    std::unique_ptr<uint8_t[]> m_pScratch;
    size_t m_nScratchBytes = 0;
    // Blocks 16 (primary descriptor) and 17 (terminator) always lie in the reserved area.
    static constexpr uint32_t kFirstBlockAfterDescriptors = 18;
    uint32_t m_uReservedEnd = kFirstBlockAfterDescriptors;
    // The steps of BuildLbaMap after the root is claimed: the walk over the tree, and the
    // claim of one record's blocks (noting the lowest block and whether names carry versions).
    struct MapWalk;
    bool WalkTreeIntoMap(MapWalk& a_walk);
    bool ClaimRecord(const ISO_DirEnt& a_rec, const char* a_pszName, MapWalk& a_walk);
    // What a reading open checks of the volume without the map: the root's place and size
    // against a_uTotal blocks, the root directory itself, and whether it uses Rock Ridge.
    bool CheckRoot(uint32_t a_uTotal);
    // Keeps the reserved area as a map built from the disc would find it: blocks given up at
    // its end (by a directory or file that moved away from there, the root above all), and the
    // path tables between it and the lowest directory or file, join it.
    void SettleReservedArea();

    // The steps of WriteFile, in the order it takes them.
    struct WritePlan;
    class MapRollback;
    bool CheckWrite(WritePlan& a_plan);
    void FindWriteTarget(WritePlan& a_plan);
    bool PlaceExisting(WritePlan& a_plan, MapRollback& a_rollback);
    bool PlaceNew(WritePlan& a_plan, MapRollback& a_rollback);
    // A free run of a_uBlocks, growing the image when none is large enough. a_nHeld is the
    // run the existing file gave up (or -1); it is given up again in the map rebuilt by growth.
    // The first a_uCovered blocks of the run are written in full by the caller next, so a
    // growth does not clear them first.
    // a_nFrom: the run starts there or later (a new directory's, after its parent).
    int64_t AllocateGrowing(uint32_t a_uBlocks, int64_t a_nHeld, uint32_t a_uHeldBlocks,
                            MapRollback& a_rollback, uint32_t a_uCovered = 0, int64_t a_nFrom = 0);
    // Adds a_nBlocks blocks to the volume; a_bClear false leaves them for ClearNewBlocks.
    bool GrowVolume(int32_t a_nBlocks, bool a_bClear);
    bool WriteNewDirectoryBlock(const WritePlan& a_plan);
    bool WriteData(WritePlan& a_plan);
    // Each writes from the source at block a_nLba and returns the bytes done, or -1.
    int32_t WriteWholeBlocks(const WritePlan& a_plan, int64_t a_nLba, int32_t a_nLeft);
    int32_t WritePartOfBlock(const WritePlan& a_plan, int64_t a_nLba, int32_t a_nAt,
                             int32_t a_nLeft);
    bool WriteRecord(const WritePlan& a_plan);
    // The system use area of a new record: the CD-XA record, and on a Rock Ridge volume its
    // name and attributes where the record still fits; sets the record's length.
    void PlanSystemUse(WritePlan& a_plan) const;
    // The system use area of the record at a_nOffset of the directory, read from the image
    // (valid until the next block read); empty when it cannot be read.
    std::span<const uint8_t> SystemUseAt(const ISO_DirEnt& a_DirEnt, int32_t a_nOffset);
    // Whether the record at a_nOffset carries the CD-XA record, alone or among other entries.
    bool CarriesXaRecord(const ISO_DirEnt& a_DirEnt, int32_t a_nOffset)
    {
        return IsoFindXaRecord(SystemUseAt(a_DirEnt, a_nOffset)) >= 0;
    }
    // Continuation areas of system use entries that the record at a_nOffset names, followed
    // from area to area, as runs of blocks (first block, count).
    void CollectContinuations(const ISO_DirEnt& a_DirEnt, int32_t a_nOffset,
                              std::vector<std::pair<uint32_t, uint32_t>>& a_runs);
    // Claims the blocks of continuation areas past the reserved area, which no record claims.
    void ClaimContinuations(const std::vector<std::pair<uint32_t, uint32_t>>& a_runs);

    // The steps of compacting: every file record of the tree with its place, one file's
    // blocks moved down (a run that may overlap its old one), and a record pointed elsewhere.
    struct CompactFile;
    bool CollectCompactFiles(std::vector<CompactFile>& a_files);
    bool MoveFileBlocks(const CompactMove& a_move);
    bool RepointFileRecord(int64_t a_nDir, int32_t a_nRecordAt, uint32_t a_uOld, uint32_t a_uNew);
    bool SetVolumeSpace(uint32_t a_uBlocks);

    // --- directories (zuna_directories.cpp, zuna_dir_records.cpp) ------------------------
    friend class CZUNA_Directories;
    using DirContents = CZUNA_Directories::DirContents;
    CZUNA_Directories m_dirs{*this};

    // --- growing directories (zuna_dir_grow.cpp) ---------------------------------------
    // Gives the directory a_uBlocks blocks and rewrites what points at it; a_DirEnt then
    // describes it at its new place.
    bool GrowDirectory(ISO_DirEnt& a_DirEnt, uint32_t a_uBlocks);
    // The steps of GrowDirectory: where the record that points at a directory is (in its
    // parent: the parent's extent and records, and the record's offset there); its records
    // written at the new place; the ".." of its subdirectories, and the record that points at
    // it (the parent's, or for the root the volume descriptor's) set to it; after a move, the
    // old place cleared and given up, the subdirectories kept after it and the path tables
    // written.
    struct PointingRecord
    {
        int64_t m_nParent = -1;
        DirContents m_parent;
        int32_t m_nRecordAt = -1;
    };
    bool FindPointingRecord(const DirContents& a_self, int64_t a_nExtent, PointingRecord& a_out);
    bool WriteGrownRecords(const DirContents& a_self, bool a_bRoot, uint32_t a_uNew,
                           uint32_t a_uBlocks);
    bool RepointSubdirectories(const DirContents& a_self, uint32_t a_uNew, uint32_t a_uSize);
    bool RepointRoot(uint32_t a_uNew, uint32_t a_uSize);
    bool RepointFromParent(PointingRecord& a_pointer, uint32_t a_uNew, uint32_t a_uSize);
    bool GiveUpOldPlace(int64_t a_nOld, uint32_t a_uNew, uint32_t a_uSize);
    // The run the grown directory takes: its own extended when the blocks after it are free,
    // else a free run from block a_nFrom on (growing the image when none is large enough).
    bool ClaimGrownRun(int64_t a_nOld, uint32_t a_uOldBlocks, uint32_t a_uBlocks, int64_t a_nFrom,
                       int64_t& a_nNew);
    // Every directory lies after its parent (readers that read the image in one pass, block
    // by block, skip a directory they have passed). After the directory at a_uDir moved, its
    // subdirectories that now lie before it move to free runs after it, and theirs in turn;
    // file data stays where it is. The path tables are left to the caller.
    bool MoveSubdirectoriesAfter(uint32_t a_uDir, uint32_t a_uSize);
    // One subdirectory, whose record is at a_nRecordAt of its parent's records a_parent (at
    // a_uParent), to a free run after the parent; a_uNew receives where it went.
    bool MoveDirectoryAfterParent(DirContents& a_parent, uint32_t a_uParent, uint32_t a_uParentSize,
                                  int32_t a_nRecordAt, uint32_t& a_uNew);

    // --- removing (zuna_dir_change.cpp) -------------------------------------------------
    // The runs of blocks (their first blocks) the record and, for a directory, everything
    // below it hold, and the extents of the directories among them; each run checked to be
    // one the map holds as that record's. False (raised) when the tree cannot be read.
    bool CollectTree(const ISO_DirEnt& a_rec, std::vector<uint32_t>& a_runs,
                     std::vector<uint32_t>& a_dirs);
    // Takes the directories of the extents (never the root) out of m_pathDirs.
    void ForgetDirectories(const std::vector<uint32_t>& a_extents);

    // --- path tables (zuna_path_table.cpp) ---------------------------------------------
    // One directory of the volume as the path tables list it; m_pathDirs holds them all, the
    // root first, as the walk of the tree found them and as directories were created since.
    using PathDir = IsoPathDir;
    std::vector<PathDir> m_pathDirs;
    void NoteDirectory(uint32_t a_uParentExtent, std::string_view a_id, uint32_t a_uExtent);
    void BuildPathTables(std::vector<uint8_t>& a_little, std::vector<uint8_t>& a_big) const
    {
        IsoBuildPathTables(m_pathDirs, a_little, a_big);
    }
    // Writes the tables and their copies, moving them to free blocks (growing the image if it
    // must) when they outgrow theirs, and the descriptor's table size and places.
    bool WritePathTables();
    bool PlacePathTables(uint32_t a_uBlocks, uint32_t* a_pPlaces,
                         std::vector<uint32_t>& a_oldBlocks);
    // Claims tables that lie past the reserved area in the block map.
    void ClaimPathTables();
    // First blocks of the runs the map holds for tables (those past the reserved area).
    std::vector<uint32_t> m_tableRuns;
    // The same for continuation areas of system use entries (Rock Ridge).
    std::vector<uint32_t> m_continuationRuns;
    bool m_bRockRidge = false; // the volume uses Rock Ridge
    bool m_bRrEntries = false; // and its records carry the "RR" entry of older versions

    // 1 when the files of the volume carry versions, 0 when not, -1 when it has no file.
    int32_t m_nVersionedNames = -1;
};
