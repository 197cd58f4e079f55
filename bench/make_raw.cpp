// Frames a plain 2048-byte-sector file as raw 2352-byte CD sectors (sync, header, EDC, P/Q),
// for the benchmarks' raw images. Uses the test images' own encoder, not the engine's.
//
//   make_raw <plain in> <raw out> <mode 1|2> [first block number, default 0]
#include "tests/support/raw_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: make_raw <plain in> <raw out> <mode 1|2> [first block]\n");
        return 2;
    }
    const int nMode = std::atoi(argv[3]);
    int nBlock = argc > 4 ? std::atoi(argv[4]) : 0;
    std::FILE* pIn = std::fopen(argv[1], "rb");
    std::FILE* pOut = std::fopen(argv[2], "wb");
    if (pIn == nullptr || pOut == nullptr || (nMode != 1 && nMode != 2))
    {
        std::fprintf(stderr, "make_raw: cannot open the files or bad mode\n");
        return 1;
    }
    std::vector<uint8_t> user(zuna_test::kBlockSize);
    for (;;)
    {
        const size_t nRead = std::fread(user.data(), 1, user.size(), pIn);
        if (nRead == 0)
            break;
        std::fill(user.begin() + static_cast<long>(nRead), user.end(), 0);
        const zuna_test::RawSector sector = zuna_test::FrameSector(user, nBlock++, nMode);
        if (std::fwrite(sector.data(), 1, sector.size(), pOut) != sector.size())
        {
            std::fprintf(stderr, "make_raw: write failed\n");
            return 1;
        }
    }
    std::fclose(pIn);
    return std::fclose(pOut) == 0 ? 0 : 1;
}
