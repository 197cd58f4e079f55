// Opening an image (volume checks, walking the whole tree, building the block map) for
// images of 1,000, 10,000 and 100,000 files, against the floor of only reading every
// directory block once. Opening has to stay within a constant factor of that floor as the
// tree grows: anything quadratic in the number of files or runs shows as a growing ratio.
//
// Two layouts: folders of 1,000 files under the root, and all files in one folder.
// The images are sparse files in a temporary folder, in the page cache while measured.
#include "bench_tree_image.h"

#include "Common/iso/zuna_umd.h"
#include "storage/zuna_text.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace
{

class CImageCache
{
public:
    ~CImageCache()
    {
        std::error_code ec;
        if (!m_strDir.empty())
            std::filesystem::remove_all(m_strDir, ec);
    }

    const BenchTreeImage* Get(int a_nFiles, int a_nPerFolder)
    {
        const auto key = std::make_pair(a_nFiles, a_nPerFolder);
        auto it = m_images.find(key);
        if (it != m_images.end())
            return &it->second;
        if (m_strDir.empty())
        {
            const char* pszBase = std::getenv("TMPDIR");
            std::string strTemplate =
                std::string(pszBase && *pszBase ? pszBase : "/tmp") + "/zuna_bench_XXXXXX";
            if (mkdtemp(strTemplate.data()) == nullptr)
                return nullptr;
            m_strDir = strTemplate;
        }
        BenchTreeImage image;
        const std::string strPath = m_strDir + "/tree_" + std::to_string(a_nFiles) + "_" +
                                    std::to_string(a_nPerFolder) + ".iso";
        if (!WriteBenchTreeImage(strPath, a_nFiles, a_nPerFolder, image))
            return nullptr;
        return &m_images.emplace(key, std::move(image)).first->second;
    }

private:
    std::string m_strDir;
    std::map<std::pair<int, int>, BenchTreeImage> m_images;
};

CImageCache g_images;

// The image of the benchmark's size, or null after marking the run as skipped.
const BenchTreeImage* ImageFor(benchmark::State& a_state, int a_nPerFolder)
{
    const int nFiles = static_cast<int>(a_state.range(0));
    const BenchTreeImage* pImage = g_images.Get(nFiles, a_nPerFolder ? a_nPerFolder : nFiles);
    if (pImage == nullptr)
        a_state.SkipWithError("cannot write the image");
    return pImage;
}

void OpenImage(benchmark::State& a_state, int a_nPerFolder)
{
    const int nFiles = static_cast<int>(a_state.range(0));
    const BenchTreeImage* pImage = ImageFor(a_state, a_nPerFolder);
    if (pImage == nullptr)
        return;
    const std::u16string strPath = ZunaUtf8ToU16(pImage->m_strPath);
    for (auto _ : a_state)
    {
        CZUNA_UMD umd;
        if (!umd.Open(strPath.c_str(), false))
        {
            a_state.SkipWithError("the image does not open");
            return;
        }
        benchmark::DoNotOptimize(umd.BuiltLbaMap());
    }
    a_state.SetItemsProcessed(a_state.iterations() * nFiles);
    a_state.counters["dir_blocks"] = 0;
    for (const auto& dir : pImage->m_dirs)
        a_state.counters["dir_blocks"] += dir.second;
}

// The floor: every directory block read once, through the same sector access.
void ReadDirectoryBlocks(benchmark::State& a_state, int a_nPerFolder)
{
    const int nFiles = static_cast<int>(a_state.range(0));
    const BenchTreeImage* pImage = ImageFor(a_state, a_nPerFolder);
    if (pImage == nullptr)
        return;
    const std::u16string strPath = ZunaUtf8ToU16(pImage->m_strPath);
    for (auto _ : a_state)
    {
        CZUNA_ISO_Raw raw;
        if (!raw.OpenImageFile(strPath.c_str(), false))
        {
            a_state.SkipWithError("the image does not open");
            return;
        }
        uint8_t block[2048];
        for (const auto& [uStart, uCount] : pImage->m_dirs)
            for (uint32_t u = 0; u < uCount; ++u)
                benchmark::DoNotOptimize(raw.ReadSector(static_cast<int32_t>(uStart + u), block));
    }
    a_state.SetItemsProcessed(a_state.iterations() * nFiles);
}

// Each measurement at 1,000, 10,000 and 100,000 files.
void ImageSizes(benchmark::internal::Benchmark* a_pBench)
{
    a_pBench->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

} // namespace

// Folders of 1,000 files, and all files in one folder (0).
BENCHMARK_CAPTURE(OpenImage, Folders, 1000)->Apply(ImageSizes);
BENCHMARK_CAPTURE(ReadDirectoryBlocks, Folders, 1000)->Apply(ImageSizes);
BENCHMARK_CAPTURE(OpenImage, Flat, 0)->Apply(ImageSizes);
BENCHMARK_CAPTURE(ReadDirectoryBlocks, Flat, 0)->Apply(ImageSizes);

BENCHMARK_MAIN();
