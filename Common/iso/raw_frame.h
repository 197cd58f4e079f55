// The raw 2352-byte CD sector frame (ECMA-130) as stored: mode 1, and mode 2 form 1 (XA).
// Both carry 2048 user bytes; the frames are views over the sector's bytes, and every
// offset the engine uses is taken from them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kRawSectorSize = 2352;

#pragma pack(push, 1)
// The mode-2 subheader: file, channel, submode and coding info, stored twice.
struct RawSubheader
{
    uint8_t m_uFile;
    uint8_t m_uChannel;
    uint8_t m_uSubmode; // bit 0x20: form 2; 0x80 end of file, 0x01 end of record
    uint8_t m_uCoding;
    uint8_t m_copy[4]; // the same four bytes again
};

struct RawFrameMode1
{
    uint8_t m_Sync[12];   // 00, ten FF, 00
    uint8_t m_Address[3]; // minute, second, frame in BCD, block number + 150 frames
    uint8_t m_uMode;      // 1
    uint8_t m_Data[2048];
    uint8_t m_Edc[4];  // EDC of bytes 0 to the EDC
    uint8_t m_Zero[8]; // zeros
    uint8_t m_P[172];  // P parity
    uint8_t m_Q[104];  // Q parity
};

struct RawFrameMode2Form1
{
    uint8_t m_Sync[12];
    uint8_t m_Address[3];
    uint8_t m_uMode; // 2
    RawSubheader m_Sub;
    uint8_t m_Data[2048];
    uint8_t m_Edc[4]; // EDC of the subheader and the data
    uint8_t m_P[172]; // parity as if the address and mode were zero
    uint8_t m_Q[104];
};
#pragma pack(pop)

static_assert(sizeof(RawSubheader) == 8);
static_assert(offsetof(RawSubheader, m_uSubmode) == 2);
static_assert(offsetof(RawSubheader, m_copy) == 4);
static_assert(sizeof(RawFrameMode1) == kRawSectorSize);
static_assert(offsetof(RawFrameMode1, m_Address) == 12);
static_assert(offsetof(RawFrameMode1, m_uMode) == 15);
static_assert(offsetof(RawFrameMode1, m_Data) == 16);
static_assert(offsetof(RawFrameMode1, m_Edc) == 2064);
static_assert(offsetof(RawFrameMode1, m_Zero) == 2068);
static_assert(offsetof(RawFrameMode1, m_P) == 2076);
static_assert(offsetof(RawFrameMode1, m_Q) == 2248);
static_assert(sizeof(RawFrameMode2Form1) == kRawSectorSize);
static_assert(offsetof(RawFrameMode2Form1, m_Sub) == 16);
static_assert(offsetof(RawFrameMode2Form1, m_Data) == 24);
static_assert(offsetof(RawFrameMode2Form1, m_Edc) == 2072);
static_assert(offsetof(RawFrameMode2Form1, m_P) == 2076);
static_assert(offsetof(RawFrameMode2Form1, m_Q) == 2248);

// Offsets shared by both frames.
constexpr size_t kRawAddressAt = offsetof(RawFrameMode1, m_Address); // the parity's data start
constexpr size_t kRawModeAt = offsetof(RawFrameMode1, m_uMode);
constexpr size_t kRawSyncBytes = sizeof(RawFrameMode1::m_Sync);
constexpr size_t kRawParityPAt = offsetof(RawFrameMode1, m_P);
constexpr size_t kRawParityQAt = offsetof(RawFrameMode1, m_Q);
constexpr size_t kRawSubheaderAt = offsetof(RawFrameMode2Form1, m_Sub);
constexpr size_t kRawSubheaderBytes = sizeof(RawSubheader);
static_assert(offsetof(RawFrameMode2Form1, m_P) == kRawParityPAt);

// The submode bit of form 2 sectors.
constexpr uint8_t kSubmodeForm2 = 0x20;

// Where the user bytes of a frame of a_nMode (1 or 2) start.
constexpr int RawDataOffset(int a_nMode)
{
    return a_nMode == 1 ? static_cast<int>(offsetof(RawFrameMode1, m_Data))
                        : static_cast<int>(offsetof(RawFrameMode2Form1, m_Data));
}
// Where a frame's EDC is, and the bytes it covers (from a_uFirst, a_uCount of them).
constexpr size_t RawEdcAt(int a_nMode)
{
    return a_nMode == 1 ? offsetof(RawFrameMode1, m_Edc) : offsetof(RawFrameMode2Form1, m_Edc);
}
constexpr size_t RawEdcFirst(int a_nMode)
{
    return a_nMode == 1 ? 0 : kRawSubheaderAt;
}
constexpr size_t RawEdcCount(int a_nMode)
{
    return RawEdcAt(a_nMode) - RawEdcFirst(a_nMode);
}
