#include "storage/zuna_lz4_block.h"

#include <cstring>

namespace
{
constexpr size_t kMinMatch = 4;
constexpr size_t kLastLiterals = 5;  // a block ends with at least this many literals
constexpr size_t kMatchStartEnd = 12; // no match starts in the last 12 bytes
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

// Reads a length continued in bytes of 255; false when the data ends or the length passes
// a_uLimit.
bool ReadLength(const uint8_t* a_pSrc, size_t a_uCount, size_t& a_uPos, size_t& a_uLength,
                size_t a_uLimit)
{
    uint8_t b = 255;
    while (b == 255)
    {
        if (a_uPos >= a_uCount)
            return false;
        b = a_pSrc[a_uPos++];
        a_uLength += b;
        if (a_uLength > a_uLimit)
            return false;
    }
    return true;
}

uint32_t Read32(const uint8_t* a_p)
{
    uint32_t u;
    std::memcpy(&u, a_p, 4);
    return u;
}

uint32_t Hash(uint32_t a_u)
{
    return (a_u * 2654435761u) >> (32 - 12);
}

class CWriter
{
public:
    CWriter(uint8_t* a_pDest, size_t a_uRoom) : m_pDest(a_pDest), m_uRoom(a_uRoom) {}
    bool Byte(uint8_t a_b)
    {
        if (m_uPos >= m_uRoom)
            return false;
        m_pDest[m_uPos++] = a_b;
        return true;
    }
    bool Bytes(const uint8_t* a_p, size_t a_u)
    {
        if (m_uRoom - m_uPos < a_u)
            return false;
        std::memcpy(m_pDest + m_uPos, a_p, a_u);
        m_uPos += a_u;
        return true;
    }
    bool Length(size_t a_u) // the part of a length past 15
    {
        for (; a_u >= 255; a_u -= 255)
            if (!Byte(255))
                return false;
        return Byte(static_cast<uint8_t>(a_u));
    }
    size_t Size() const { return m_uPos; }

private:
    uint8_t* m_pDest;
    size_t m_uRoom;
    size_t m_uPos = 0;
};

// One sequence: the literals, then (when a_uMatch is not 0) a match.
bool PutSequence(CWriter& a_out, const uint8_t* a_pLiterals, size_t a_uLiterals, size_t a_uOffset,
                 size_t a_uMatch)
{
    const size_t uMatchCode = a_uMatch == 0 ? 0 : a_uMatch - kMinMatch;
    const uint8_t token = static_cast<uint8_t>((a_uLiterals < 15 ? a_uLiterals : 15) << 4 |
                                               (uMatchCode < 15 ? uMatchCode : 15));
    if (!a_out.Byte(token) || (a_uLiterals >= 15 && !a_out.Length(a_uLiterals - 15)) ||
        !a_out.Bytes(a_pLiterals, a_uLiterals))
        return false;
    if (a_uMatch == 0)
        return true;
    return a_out.Byte(static_cast<uint8_t>(a_uOffset)) &&
           a_out.Byte(static_cast<uint8_t>(a_uOffset >> 8)) &&
           (uMatchCode < 15 || a_out.Length(uMatchCode - 15));
}
} // namespace

bool ZunaLz4Decode(const uint8_t* a_pSrc, size_t a_uCount, uint8_t* a_pDest, size_t a_uWant)
{
    size_t uIn = 0;
    size_t uOut = 0;
    const size_t uLimit = a_uWant + a_uCount; // no sound length passes this
    while (uOut < a_uWant)
    {
        if (uIn >= a_uCount)
            return false;
        const uint8_t token = a_pSrc[uIn++];
        size_t uLiterals = token >> 4;
        if (uLiterals == 15 && !ReadLength(a_pSrc, a_uCount, uIn, uLiterals, uLimit))
            return false;
        const size_t uCopy = uLiterals < a_uWant - uOut ? uLiterals : a_uWant - uOut;
        if (a_uCount - uIn < uCopy)
            return false;
        std::memcpy(a_pDest + uOut, a_pSrc + uIn, uCopy);
        uIn += uCopy;
        uOut += uCopy;
        if (uOut == a_uWant)
            break;
        if (a_uCount - uIn < 2)
            return false;
        const size_t uOffset = a_pSrc[uIn] | static_cast<size_t>(a_pSrc[uIn + 1]) << 8;
        uIn += 2;
        if (uOffset == 0 || uOffset > uOut)
            return false;
        size_t uMatch = token & 15;
        if (uMatch == 15 && !ReadLength(a_pSrc, a_uCount, uIn, uMatch, uLimit))
            return false;
        uMatch += kMinMatch;
        if (uMatch > a_uWant - uOut)
            uMatch = a_uWant - uOut;
        for (size_t n = 0; n < uMatch; ++n, ++uOut) // may overlap its own output
            a_pDest[uOut] = a_pDest[uOut - uOffset];
    }
    return true;
}

size_t ZunaLz4Encode(const uint8_t* a_pSrc, size_t a_uCount, uint8_t* a_pDest, size_t a_uRoom,
                     uint32_t* a_pTable)
{
    if (a_uCount == 0 || a_uCount >= kNoEntry)
        return 0;
    CWriter out(a_pDest, a_uRoom);
    size_t uAnchor = 0;
    if (a_uCount > kMatchStartEnd)
    {
        for (size_t n = 0; n < kZunaLz4TableEntries; ++n)
            a_pTable[n] = kNoEntry;
        const size_t uMatchStartLimit = a_uCount - kMatchStartEnd;
        const size_t uMatchEndLimit = a_uCount - kLastLiterals;
        size_t uPos = 0;
        while (uPos < uMatchStartLimit)
        {
            const uint32_t uSeq = Read32(a_pSrc + uPos);
            const uint32_t uHash = Hash(uSeq);
            const uint32_t uRef = a_pTable[uHash];
            a_pTable[uHash] = static_cast<uint32_t>(uPos);
            if (uRef == kNoEntry || uPos - uRef > 65535 || Read32(a_pSrc + uRef) != uSeq)
            {
                ++uPos;
                continue;
            }
            size_t uMatch = kMinMatch;
            while (uPos + uMatch < uMatchEndLimit && a_pSrc[uRef + uMatch] == a_pSrc[uPos + uMatch])
                ++uMatch;
            if (!PutSequence(out, a_pSrc + uAnchor, uPos - uAnchor, uPos - uRef, uMatch))
                return 0;
            uPos += uMatch;
            uAnchor = uPos;
        }
    }
    if (!PutSequence(out, a_pSrc + uAnchor, a_uCount - uAnchor, 0, 0))
        return 0;
    return out.Size();
}
