// The standard reflected CRC-32 (IEEE 802.3, as in zip and PNG).
#pragma once

#include <cstddef>
#include <cstdint>

// Feeds bytes into a running (not inverted) register and returns the new register. Uses
// carry-less multiplication for long runs when the processor has it, else the tables.
uint32_t Crc32Feed(uint32_t a_uRegister, const void* a_pData, size_t a_nSize);

// The two ways of Crc32Feed, same results: the tables alone (eight bytes per step), and
// folding with carry-less multiplication (the tables when the processor lacks it).
uint32_t Crc32FeedTable(uint32_t a_uRegister, const void* a_pData, size_t a_nSize);
uint32_t Crc32FeedFolded(uint32_t a_uRegister, const void* a_pData, size_t a_nSize);

class CCrc32
{
public:
    CCrc32() = default;
    virtual ~CCrc32() = default;

    // Feeds the bytes and returns the CRC-32 of everything fed since construction (or Reset).
    uint32_t Update(const void* a_pData, size_t a_nSize);
    void Reset() { m_uRegister = 0xFFFFFFFFu; }

private:
    uint32_t m_uRegister = 0xFFFFFFFFu;
};
