// A compressed image (CSO, ZSO) seen as the plain image it holds, behind the byte-stream
// interface: blocks are decompressed on demand, with a small cache of the last ones read.
//
// Changes collect in memory, block by block. Commit writes the image with its changes as a new
// container beside the old one (unchanged blocks copied as their compressed bytes, changed ones
// compressed on every core), flushes it and renames it over the old one; until that rename the
// old file is untouched. Discard forgets the changes.
#pragma once

#include "storage/zuna_block_codec.h"
#include "storage/zuna_cso_header.h"
#include "storage/zuna_file.h"
#include "storage/zuna_ifile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Why a container was refused or a block could not be read.
enum class ZunaCsoFault
{
    None,
    Io,         // the file could not be read (the system's failure code says why)
    Header,     // a version, block size or index shift this program does not accept
    TooLarge,   // the header claims more than an image can hold
    IndexShort, // the file ends inside the index
    IndexOrder, // an index entry goes backwards or points past the end of the file
    Block,      // a block is empty, too short, or does not decompress to exactly its size
};

struct ZunaCsoInfo
{
    ZunaCsoFormat m_format = ZunaCsoFormat::Cso1;
    uint32_t m_uBlockSize = 0;
    uint8_t m_uIndexShift = 0;
    uint64_t m_uTotalBytes = 0;  // the image the container holds
    uint64_t m_uBlocks = 0;
    uint64_t m_uStoredBytes = 0; // the container file
};

class CZUNA_CsoFile : public CZUNA_IFile
{
public:
    // The disk file is borrowed; it must be open and stay alive while this object is in use.
    explicit CZUNA_CsoFile(CZUNA_File& a_disk);
    ~CZUNA_CsoFile() override;
    CZUNA_CsoFile(const CZUNA_CsoFile&) = delete;
    CZUNA_CsoFile& operator=(const CZUNA_CsoFile&) = delete;

    // Reads and checks the header and the first piece of the index (all of it when the
    // container is opened for writing). a_strPath: the disk file's path, for
    // Commit; a_bWritable: changes may be made (the disk file must be open for reading and
    // writing; CSO version 2 containers are never written).
    bool Open(const std::u16string& a_strPath, bool a_bWritable);
    ZunaCsoFault GetFault() const { return m_fault; }
    // The block the last fault concerns (IndexOrder, Block).
    uint64_t GetFaultBlock() const { return m_uFaultBlock; }
    const ZunaCsoInfo& GetInfo() const { return m_info; }
    // Whether the container's kind can be written.
    static bool IsWritableFormat(ZunaCsoFormat a_format) { return a_format != ZunaCsoFormat::Cso2; }

    uint32_t Read(void* a_pBuffer, uint32_t a_uCount) override;
    uint32_t Write(const void* a_pBuffer, uint32_t a_uCount) override;
    // Forgets the changes and detaches from the disk file (which stays open).
    void Close() override;
    int64_t GetSize() override;
    bool SetSize(int64_t a_nSize) override;
    int64_t Tell() override;
    bool Seek(int64_t a_nOffset) override;
    uint32_t GetCrc32() override;
    bool IsOpen() override { return m_bOpen; }
    bool CanRead() override { return m_bOpen; }
    bool CanWrite() override { return m_bOpen && m_bWritable; }

    // Decodes blocks [a_uFirst, a_uFirst + a_uCount) as the container stores them (changes not
    // included) into a_pDest, each a_uBlockSize bytes apart (a short last block is followed by
    // zeros), on every core. False with the fault.
    bool ReadStoredBlocks(uint64_t a_uFirst, size_t a_uCount, uint8_t* a_pDest);

    bool HasChanges() const;
    // Writes the changes (see above) and opens the new file in the old one's place. False with
    // the system's failure code; the old file is then as it was, the changes still pending.
    bool Commit();
    void Discard();
    int GetLastErrno() const { return m_nErrno; }

private:
    // Reads and checks the pieces of the index that blocks a_uFirst to a_uLast belong to (a
    // piece holds its blocks' entries and the end of its last block). The index is read a
    // piece at a time, when a block of the piece is first wanted: a listing of a large image
    // reads a few kilobytes of it, not all of it at every open.
    bool ReadIndex(uint64_t a_uFirst, uint64_t a_uLast);
    bool ReadIndexPiece(uint64_t a_uPiece);
    uint64_t Offset(uint64_t a_uBlock) const;
    uint64_t StoredSize(uint64_t a_uBlock) const;
    size_t Expected(uint64_t a_uBlock) const; // bytes of image in the container's block
    bool IsRaw(uint64_t a_uBlock) const;
    ZunaBlockCodec CodecOf(uint64_t a_uBlock) const;
    // The bytes of a stored block to read: all of a raw block's, at most what any sound
    // compressed form of it needs of a compressed one.
    size_t ReadLength(uint64_t a_uBlock) const;
    bool DecodeFrom(uint64_t a_uBlock, const uint8_t* a_pStored, size_t a_uStored,
                    uint8_t* a_pDest, CZunaBlockDecoder& a_decoder);
    bool ReadDisk(uint64_t a_uOffset, uint8_t* a_pDest, size_t a_uCount);
    bool SetFault(ZunaCsoFault a_fault, uint64_t a_uBlock = 0);
    // The current content of a block of the image (block-size bytes); null on a read failure.
    const uint8_t* BlockData(uint64_t a_uBlock);
    // The original block, decoded through the cache.
    const uint8_t* OriginalBlock(uint64_t a_uBlock);
    // A block's changed copy, made (from its current content unless a_bWhole) when missing.
    uint8_t* ChangedBlock(uint64_t a_uBlock, bool a_bWhole);
    bool IsCopyable(uint64_t a_uBlock) const;
    bool WriteContainer(CZUNA_File& a_out);

    CZUNA_File& m_disk;
    std::u16string m_strPath;
    bool m_bOpen = false;
    bool m_bWritable = false;
    ZunaCsoInfo m_info;
    std::unique_ptr<uint32_t[]> m_pIndex; // entries of the pieces read so far
    std::vector<bool> m_pieceRead;
    ZunaCsoFault m_fault = ZunaCsoFault::None;
    uint64_t m_uFaultBlock = 0;
    int m_nErrno = 0;

    int64_t m_nSize = 0;     // the image's size now
    int64_t m_nPos = 0;
    uint64_t m_uZeroFrom = 0; // original blocks from here on were cut off: they read as zeros
    std::unordered_map<uint64_t, std::unique_ptr<uint8_t[]>> m_changes;
    std::vector<uint8_t> m_zeros;

    struct CacheEntry
    {
        uint64_t m_uBlock = UINT64_MAX;
        std::vector<uint8_t> m_data;
    };
    static constexpr size_t kCacheEntries = 8;
    CacheEntry m_cache[kCacheEntries];
    size_t m_uCacheNext = 0;
    std::vector<uint8_t> m_stored; // a block's stored bytes
    CZunaBlockDecoder m_decoder;
};
