// ECMA-130 framing of raw 2352-byte CD sectors: EDC and P/Q parity.
#pragma once

#include <cstddef>
#include <cstdint>

// EDC: CRC with the reflected polynomial 0xD8018001, register starting at 0, no inversion.
uint32_t SectorEdc(const uint8_t* a_pData, uint32_t a_uSize);

enum class SectorFault;

// The first fault of a stored raw sector's frame (SectorFault::None when it is sound).
SectorFault SectorCheckFrame(const uint8_t* a_pSector, int32_t a_nLba, int a_nMode);

// Fills sync, header, EDC and ECC of a sector whose user bytes are in place.
// a_nMode is 1 or 2; the mode-2 subheader (bytes 16-23) must already be in place.
void SectorBuildFrame(uint8_t* a_pSector, int32_t a_nLba, int a_nMode);

// The same for a_uCount consecutive 2352-byte sectors, the first one being block a_nFirstLba.
// Long runs are shared between two threads.
void SectorBuildFrames(uint8_t* a_pSectors, size_t a_uCount, int32_t a_nFirstLba, int a_nMode);

// SectorCheckFrame for a_uCount consecutive sectors; a_pFaults receives one result per sector.
void SectorCheckFrames(const uint8_t* a_pSectors, size_t a_uCount, int32_t a_nFirstLba, int a_nMode,
                       SectorFault* a_pFaults);
