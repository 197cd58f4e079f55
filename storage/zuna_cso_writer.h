// Writes a compressed image (CSO version 1 or ZSO) from front to back: the header, room for the
// index, the blocks in order, then the index. Blocks come as plain image bytes, compressed here
// on every core, or as the stored bytes of another container's block, copied as they are.
#pragma once

#include "storage/zuna_block_codec.h"
#include "storage/zuna_cso_header.h"
#include "storage/zuna_file.h"

#include <cstdint>
#include <memory>
#include <vector>

class CZunaCsoWriter
{
public:
    CZunaCsoWriter() = default;
    ~CZunaCsoWriter();
    CZunaCsoWriter(const CZunaCsoWriter&) = delete;
    CZunaCsoWriter& operator=(const CZunaCsoWriter&) = delete;

    // Starts the container in a_out (empty, open for writing). a_uBlockBytesBound: at most how
    // many bytes the blocks will take before padding; it decides the index shift. False for a
    // format that is not written (CSO version 2) or a block size the containers do not accept.
    bool Begin(CZUNA_File& a_out, ZunaCsoFormat a_format, uint32_t a_uBlockSize,
               uint64_t a_uTotalBytes, int a_nLevel, uint64_t a_uBlockBytesBound);
    // The next blocks as plain image bytes: whole blocks, except that the image's last block
    // may be short.
    bool AddPlain(const uint8_t* a_pData, size_t a_uBytes);
    // The next block as another container's stored bytes (with its padding, if any) and the
    // high bit of its index entry.
    bool AddStored(const uint8_t* a_pBytes, size_t a_uCount, bool a_bHighBit);
    // Writes what is buffered and the index, and flushes the file to the disk. The file stays
    // open.
    bool Finish();

    uint64_t BlocksDone() const { return m_uDone; }
    uint64_t BlockCount() const { return m_uBlocks; }
    int GetLastErrno() const { return m_nErrno; }
    // The system's text for the last failure.
    std::u16string GetLastErrorText() const;

private:
    bool Put(const uint8_t* a_pBytes, size_t a_uCount);
    bool Pad();
    bool Drain();
    bool Fail();
    size_t Expected(uint64_t a_uBlock) const;

    CZUNA_File* m_pOut = nullptr;
    ZunaCsoFormat m_format = ZunaCsoFormat::Cso1;
    uint32_t m_uBlockSize = 0;
    uint64_t m_uTotalBytes = 0;
    uint8_t m_uShift = 0;
    int m_nLevel = kZunaDefaultLevel;
    uint64_t m_uBlocks = 0;
    uint64_t m_uDone = 0;
    uint64_t m_uPos = 0; // file offset of the next byte
    std::vector<uint32_t> m_index;
    std::vector<uint8_t> m_buffer; // bytes not yet written
    std::vector<std::unique_ptr<CZunaBlockEncoder>> m_encoders; // one per worker
    std::vector<uint8_t> m_encoded;
    std::vector<uint32_t> m_sizes;
    int m_nErrno = 0;
};
