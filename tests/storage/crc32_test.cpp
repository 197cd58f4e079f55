#include "storage/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(Crc32, KnownValuesAndIncrementalFeeding)
{
    CCrc32 fresh;
    EXPECT_EQ(fresh.Update(nullptr, 0), 0u);

    const char* text = "123456789"; // the standard check value
    CCrc32 whole;
    EXPECT_EQ(whole.Update(text, 9), 0xCBF43926u);

    CCrc32 split;
    split.Update(text, 4);
    EXPECT_EQ(split.Update(text + 4, 5), 0xCBF43926u);
    EXPECT_EQ(split.Update(text, 0), 0xCBF43926u); // nothing fed: CRC so far
}

TEST(Crc32, EveryLengthAndSplitAgreesWithTheBitwiseDefinition)
{
    // Reference: the reflected polynomial applied one bit at a time.
    auto Bitwise = [](const unsigned char* a_p, size_t a_n)
    {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < a_n; ++i)
        {
            c ^= a_p[i];
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        }
        return c ^ 0xFFFFFFFFu;
    };
    unsigned char bytes[67];
    for (size_t i = 0; i < sizeof(bytes); ++i)
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    for (size_t n = 0; n <= sizeof(bytes); ++n)
    {
        for (size_t split = 0; split <= n; split += 5)
        {
            CCrc32 crc;
            crc.Update(bytes, split);
            ASSERT_EQ(crc.Update(bytes + split, n - split), Bitwise(bytes, n)) << n << "/" << split;
        }
    }
}

// The folding path (carry-less multiplication, where the processor has it) and the table
// path agree on every length from 0 to 600 bytes at every alignment, on lengths around the
// folding steps up to 64 KiB, and with any running register.
TEST(Crc32, FoldedAndTableAgreeOnLengthsAlignmentsAndRegisters)
{
    std::vector<unsigned char> bytes(65536 + 64);
    uint32_t seed = 12345;
    for (unsigned char& c : bytes)
    {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<unsigned char>(seed >> 24);
    }
    for (size_t at = 0; at < 16; ++at)
        for (size_t n = 0; n <= 600; ++n)
            ASSERT_EQ(Crc32FeedFolded(0xFFFFFFFFu, bytes.data() + at, n),
                      Crc32FeedTable(0xFFFFFFFFu, bytes.data() + at, n))
                << at << "+" << n;
    for (size_t n : {size_t{4095}, size_t{4096}, size_t{4097}, size_t{65535}, size_t{65536}})
        for (uint32_t reg : {0u, 0xFFFFFFFFu, 0x12345678u})
            ASSERT_EQ(Crc32FeedFolded(reg, bytes.data() + 3, n),
                      Crc32FeedTable(reg, bytes.data() + 3, n))
                << n << " " << reg;
    // The dispatching entry point gives the standard value on a long input too.
    CCrc32 crc;
    const uint32_t uWhole = crc.Update(bytes.data(), 65536);
    EXPECT_EQ(uWhole, Crc32FeedTable(0xFFFFFFFFu, bytes.data(), 65536) ^ 0xFFFFFFFFu);
}
