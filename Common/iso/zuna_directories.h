// CZUNA_Directories: the directories of a volume. Records are read one by one, each checked
// once on the way; a directory's own "." and ".." are checked before it is used; a name is
// looked up by one lookup, whatever it reads from. One copy of a directory's records is kept
// (the directory a record went into last) so that a folder filled file by file is read once;
// its one invalidation rule is the volume's watch of its blocks (a write to them, another
// watched run or a dropped block cache ends it). New records go in at their place in ISO 9660
// order, shifting the records after them.
#pragma once

#include "Common/iso/iso_dirent.h"
#include "Common/iso/iso_record.h"
#include "storage/zuna_format.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

class CZUNA_ISO_Base;

class CZUNA_Directories
{
public:
    // The directories of the volume; it must outlive this object.
    explicit CZUNA_Directories(CZUNA_ISO_Base& a_volume);
    CZUNA_Directories(const CZUNA_Directories&) = delete;
    CZUNA_Directories& operator=(const CZUNA_Directories&) = delete;

    // The record at a_nOffset of the directory, or with a_bAdvance the one after it.
    // At the end the out record's length byte is 0. Returns the offset, -1 on failure.
    // a_pszName (optional) receives the name and a terminating zero (at least 128 bytes).
    int32_t ReadDirEntry(const ISO_DirEnt& a_ParentDirEnt, int32_t a_nOffset, bool a_bAdvance,
                         ISO_DirEnt& a_OutDirEnt, char* a_pszName = nullptr)
    {
        return ReadDirRecord(a_ParentDirEnt, a_nOffset, a_bAdvance, a_OutDirEnt, a_pszName, false);
    }
    // The record after the one at a_nOffset, which the previous read of the same directory
    // record returned (a walk from record to record checks each record once).
    int32_t NextDirEntry(const ISO_DirEnt& a_DirEnt, int32_t a_nOffset, ISO_DirEnt& a_OutDirEnt,
                         char* a_pszName = nullptr)
    {
        return ReadDirRecord(a_DirEnt, a_nOffset, true, a_OutDirEnt, a_pszName, true);
    }
    bool CheckDirectory(const ISO_DirEnt& a_DirEnt);
    // Offset of the directory's parent entry (".."), right after its own. -1 on failure.
    int32_t ParentEntryOffset(const ISO_DirEnt& a_DirEnt);
    // With a name: its offset and record (case and version ignored). With null: where the
    // records end. The one lookup of a name, in the kept copy or on the image.
    int32_t FindEntry(const ISO_DirEnt& a_DirEnt, const char* a_pszName, ISO_DirEnt& a_OutDirEnt);

    // Whether new files of the directory get a ";1" version: as its files have, or, in a
    // directory without files, as the first file of the volume has.
    bool FilesCarryVersions(const ISO_DirEnt& a_DirEnt);

    // A directory's blocks read whole, and where each of its records starts ("." first).
    struct DirContents
    {
        std::vector<uint8_t> m_data;
        std::vector<int32_t> m_offsets;
    };
    bool LoadDirContents(const ISO_DirEnt& a_DirEnt, DirContents& a_out);
    // Index of the record a new one with the identifier goes before (ISO 9660 order).
    static size_t InsertionIndex(const DirContents& a_dir, std::string_view a_id);
    // Lays the records out with a_pRecord inserted at a_uIndex into a_pOut (when given) and
    // returns where they end, or -1 when they pass a_nRoom bytes (the directory's size when
    // negative); a_pAt (when given) receives where the new record lands.
    // a_pOffsets (when given) receives where every record then starts.
    static int32_t LayOutWith(const DirContents& a_dir, size_t a_uIndex, const uint8_t* a_pRecord,
                              std::vector<uint8_t>* a_pOut, int32_t* a_pAt = nullptr,
                              int32_t a_nRoom = -1, std::vector<int32_t>* a_pOffsets = nullptr);
    // Where a record of the identifier and length lands in the directory (a_nAt), and how
    // many blocks the directory needs to hold it and the records it shifts (a_uBlocks). False
    // when the directory cannot be read. a_nWithout (when not -1): the offset of a record that
    // goes out of the directory as the new one comes in (a rename); the count may then
    // exceed the need by that record's length, never fall short of it.
    bool FindRoomFor(const ISO_DirEnt& a_DirEnt, std::string_view a_id, int32_t a_nLength,
                     int32_t& a_nAt, uint32_t& a_uBlocks, int32_t a_nWithout = -1);
    // Puts the encoded record at its place, shifting the records after it.
    bool InsertRecord(const ISO_DirEnt& a_DirEnt, const uint8_t* a_pRecord);
    // Takes out the record at a_nOffset (not "." or ".."), laying the records after it out
    // again from its place. The directory keeps its size.
    bool RemoveRecord(const ISO_DirEnt& a_DirEnt, int32_t a_nOffset);
    // The bytes of the record at a_nOffset of the directory, from the kept copy (valid until
    // the next call or write); empty when it cannot be read or no record starts there.
    std::span<const uint8_t> RecordBytes(const ISO_DirEnt& a_DirEnt, int32_t a_nOffset);

private:
    // ReadDirEntry's work. a_bChecked (with a_bAdvance): the record at a_nOffset is one the
    // previous read of this directory (the same record given) returned, nothing written since,
    // so the arguments and that record passed their checks.
    int32_t ReadDirRecord(const ISO_DirEnt& a_ParentDirEnt, int32_t a_nOffset, bool a_bAdvance,
                          ISO_DirEnt& a_OutDirEnt, char* a_pszName, bool a_bChecked);
    // The steps of ReadDirRecord: its arguments checked, a block of the directory read (null
    // when it cannot be), and the record at a byte of a block checked and decoded. Each
    // raises its failure.
    bool CheckReadArguments(const ISO_DirEnt& a_ParentDirEnt, int32_t a_nOffset);
    const uint8_t* PeekDirBlock(int64_t a_nLba);
    bool CheckRecordAt(const uint8_t* a_pBlock, int32_t a_nByte, IsoRecordView& a_rec);
    // The kept copy of the directory's records, loaded unless it is current; null when it
    // cannot be read. Valid until the next call or write.
    const DirContents* KeptDirContents(const ISO_DirEnt& a_DirEnt);
    // Whether the kept copy is the directory's, as it is on the disc.
    bool HasKeptDirContents(const ISO_DirEnt& a_DirEnt) const;
    // Writes the blocks of the directory where a_after differs from the kept copy (which it
    // must be current for), and keeps a_after as the copy.
    bool WriteChangedBlocks(const ISO_DirEnt& a_DirEnt, DirContents&& a_after);
    // The records a lookup walks, from the kept copy or the image.
    class RecordWalk;
    // Raises an engine message on the volume (ZUNA_RAISE).
    void RaiseMessage(const char* a_pszFile, int a_nLine, uint32_t a_nMessage,
                      std::initializer_list<ZunaFmtArg> a_args);

    CZUNA_ISO_Base& m_volume;
    DirContents m_keptDir;
    // The directory record CheckDirectory last passed, the copy of the last block read (its
    // first block) it was checked on, and the reserved area's end then.
    ISO_DirEnt m_checkedDir{};
    uint64_t m_uCheckedStamp = 0;
    uint32_t m_uCheckedReservedEnd = 0;
};
