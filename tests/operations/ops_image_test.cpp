// The calls the front ends use on the image as a whole: state, closing, flushing, figures,
// growth, the frame check and the progress count.
#include "ops_fixture.h"

#include "sector_check.h"

#include "operations/iso_engine_access.h"
#include "operations/iso_progress.h"

#include <cstdio>
#include <filesystem>

namespace
{
using zuna_test::SectorForm;

int SectorSize(SectorForm a_form)
{
    return a_form == SectorForm::Plain ? 2048 : 2352;
}

int ModeOf(SectorForm a_form)
{
    return a_form == SectorForm::Plain ? 0 : a_form == SectorForm::Mode1 ? 1 : 2;
}

// The image's user blocks, whatever the sector form.
zuna_test::Bytes UserBlocks(const std::string& a_strImage, SectorForm a_form)
{
    const zuna_test::Bytes file = zuna_test::ReadWholeFile(a_strImage);
    return a_form == SectorForm::Plain ? file : zuna_test::StripRawFrames(file, ModeOf(a_form));
}

class OpsImageTest : public OpsTest, public ::testing::WithParamInterface<SectorForm>
{
};

TEST_F(OpsTest, WithoutAnOpenImageEveryWholeImageCallRefuses)
{
    IsoImageInfo info;
    IsoSpaceStats space;
    IsoVerifyReport report;
    EXPECT_FALSE(m_ops.IsImageOpen());
    EXPECT_FALSE(m_ops.IsImageWritable());
    EXPECT_FALSE(m_ops.FlushImage());
    EXPECT_FALSE(m_ops.GetImageInfo(info));
    EXPECT_FALSE(m_ops.GetSpaceStats(space));
    EXPECT_EQ(m_ops.ExpandImage(10), 0);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(m_ops.VerifySectors(report, 10), 0);
    m_ops.CloseImage(); // harmless without an engine object

    // A failed open leaves an engine object that is not open: still refused.
    EXPECT_EQ(m_ops.OpenImage(U16(m_tmp.File("missing.iso")).c_str(), 1, kIsoKindUmd), 0);
    EXPECT_NE(IsoEngineAccess::Engine(m_ops), nullptr);
    EXPECT_FALSE(m_ops.IsImageOpen());
    EXPECT_FALSE(m_ops.GetSpaceStats(space));
    EXPECT_FALSE(m_ops.FlushImage());
}

TEST_F(OpsTest, CloseImageReleasesTheEngineAndTheFile)
{
    OpenStandard();
    ASSERT_TRUE(m_ops.IsImageWritable());
    EXPECT_TRUE(m_ops.FlushImage());
    m_ops.CloseImage();
    EXPECT_FALSE(m_ops.IsImageOpen());
    EXPECT_FALSE(m_ops.IsImageWritable());
    EXPECT_EQ(IsoEngineAccess::Engine(m_ops), nullptr);
    IsoEntryInfo entry;
    EXPECT_EQ(m_ops.GetEntryInfo(entry, "PSP_GAME", "PARAM.SFO"), 0);

    // The file's lock went with it: another object opens the image for writing.
    {
        CIsoOperations other;
        ASSERT_TRUE(other.OpenImage(U16(m_strImage).c_str(), 1, kIsoKindUmd))
            << Utf8(other.m_strError);
        EXPECT_TRUE(other.IsImageWritable());
    }

    // Opened for reading only: open, not writable.
    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 0, kIsoKindUmd)) << Error();
    EXPECT_TRUE(m_ops.IsImageOpen());
    EXPECT_FALSE(m_ops.IsImageWritable());
    IsoImageInfo info;
    ASSERT_TRUE(m_ops.GetImageInfo(info));
    EXPECT_FALSE(info.m_bWritable);
}

TEST_P(OpsImageTest, FiguresAndGrowthAgreeWithTheFile)
{
    const SectorForm form = GetParam();
    OpenStandard(form);
    const int nSectorSize = SectorSize(form);
    const auto FileSectors = [&]
    { return static_cast<int64_t>(std::filesystem::file_size(m_strImage)) / nSectorSize; };

    IsoImageInfo info;
    ASSERT_TRUE(m_ops.GetImageInfo(info));
    EXPECT_EQ(info.m_nKind, kIsoKindUmd);
    EXPECT_EQ(info.m_nMode, ModeOf(form));
    EXPECT_EQ(info.m_nSectorSize, nSectorSize);
    EXPECT_EQ(info.m_nSectors, FileSectors());
    EXPECT_EQ(info.m_strVolumeId, "PSP GAME");
    EXPECT_TRUE(info.m_bWritable);

    IsoSpaceStats before;
    ASSERT_TRUE(m_ops.GetSpaceStats(before));
    EXPECT_EQ(before.m_uTotalBlocks, static_cast<uint32_t>(FileSectors()));
    // The builder puts the data first and leaves the blocks after it free, in one run.
    EXPECT_GT(before.m_uFreeBlocks, 0u);
    EXPECT_EQ(before.m_uFreeRuns, 1u);
    EXPECT_EQ(before.m_uLargestFree, before.m_uFreeBlocks);

    // Refused growth changes nothing and leaves no text behind.
    EXPECT_EQ(m_ops.ExpandImage(-1), 0);
    EXPECT_EQ(m_ops.ExpandImage(0x7FFFFFFF), 0);
    EXPECT_TRUE(IsoEngineAccess::Engine(m_ops)->LastError().IsEmpty());
    EXPECT_EQ(FileSectors(), before.m_uTotalBlocks);

    uint64_t uCounted = 0;
    {
        CIsoProgress progress({&m_ops});
        ASSERT_EQ(m_ops.ExpandImage(100), 1) << Error();
        uCounted = progress.Done();
    }
    EXPECT_GE(uCounted, 100u) << "the zero blocks written are counted";
    EXPECT_EQ(IsoEngineAccess::Engine(m_ops)->Counter(), nullptr) << "the count ends with it";
    EXPECT_TRUE(m_ops.FlushImage());

    IsoSpaceStats after;
    ASSERT_TRUE(m_ops.GetSpaceStats(after));
    EXPECT_EQ(after.m_uTotalBlocks, before.m_uTotalBlocks + 100);
    EXPECT_EQ(after.m_uFreeBlocks, before.m_uFreeBlocks + 100);
    EXPECT_EQ(after.m_uFreeRuns, 1u) << "the new blocks join the free run at the end";
    EXPECT_EQ(after.m_uLargestFree, after.m_uFreeBlocks);
    EXPECT_EQ(FileSectors(), after.m_uTotalBlocks);

    // Read independently: the volume descriptor gives the new size, and the raw frames of the
    // new blocks are sound.
    const zuna_test::Bytes file = zuna_test::ReadWholeFile(m_strImage);
    if (form != SectorForm::Plain)
    {
        EXPECT_EQ(zuna_test::CheckRawImage(file, ModeOf(form)), "");
    }
    const zuna_test::Bytes blocks = UserBlocks(m_strImage, form);
    ASSERT_GE(blocks.size(), 17u * 2048);
    const uint8_t* pVolumeSpace = blocks.data() + 16 * 2048 + 80; // both-endian, LE first
    EXPECT_EQ(pVolumeSpace[0] | pVolumeSpace[1] << 8 | pVolumeSpace[2] << 16 |
                  static_cast<uint32_t>(pVolumeSpace[3]) << 24,
              after.m_uTotalBlocks);
    IsoVerifyReport report;
    ASSERT_EQ(m_ops.VerifySectors(report, 10), 1);
    EXPECT_EQ(report.m_nSectors, after.m_uTotalBlocks);
    EXPECT_EQ(report.m_nDamaged, 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, OpsImageTest,
                         ::testing::Values(SectorForm::Plain, SectorForm::Mode1,
                                           SectorForm::Mode2));

// One damaged field per sector, in sector order, and the fault each gives.
struct Damage
{
    int m_nSector;
    int m_nByte; // in the 2352-byte frame; mode 2 moves the data and EDC but not these
    IsoSectorFault m_fault;
};
const Damage kDamages[] = {
    {30, 1, IsoSectorFault::Sync},     // sync pattern
    {31, 13, IsoSectorFault::Address}, // header second
    {32, 15, IsoSectorFault::Mode},    // mode byte
    {33, 100, IsoSectorFault::Edc},    // user data under an unchanged EDC
    {34, 2300, IsoSectorFault::Ecc},   // Q parity only
};

class OpsVerifyTest : public OpsImageTest
{
};

TEST_P(OpsVerifyTest, FindsEachDamagedFieldAndKeepsTheFirst)
{
    const SectorForm form = GetParam();
    BuildStandard(form);
    {
        std::FILE* pFile = std::fopen(m_strImage.c_str(), "r+b");
        ASSERT_NE(pFile, nullptr);
        for (const Damage& damage : kDamages)
        {
            ASSERT_EQ(std::fseek(pFile, damage.m_nSector * 2352L + damage.m_nByte, SEEK_SET), 0);
            const int nByte = std::fgetc(pFile);
            ASSERT_EQ(std::fseek(pFile, damage.m_nSector * 2352L + damage.m_nByte, SEEK_SET), 0);
            std::fputc(nByte ^ 0x5A, pFile);
        }
        std::fclose(pFile);
    }
    // The independent checker sees each damaged sector, and only those.
    const zuna_test::Bytes file = zuna_test::ReadWholeFile(m_strImage);
    const int64_t nSectors = static_cast<int64_t>(file.size()) / 2352;
    for (int64_t n = 0; n < nSectors; ++n)
    {
        const bool bDamaged = n >= 30 && n <= 34;
        const std::span<const uint8_t> sector(file.data() + n * 2352, 2352);
        EXPECT_EQ(zuna_test::CheckRawSector(sector, ModeOf(form), static_cast<int>(n)).empty(),
                  !bDamaged)
            << n;
    }

    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 0, kIsoKindUmd)) << Error();
    IsoVerifyReport report;
    {
        CIsoProgress progress({&m_ops});
        ASSERT_EQ(m_ops.VerifySectors(report, 10), 1);
        EXPECT_EQ(progress.Done(), static_cast<uint64_t>(nSectors)) << "one read per sector";
    }
    EXPECT_EQ(report.m_nSectors, nSectors);
    EXPECT_EQ(report.m_nDamaged, 5);
    ASSERT_EQ(report.m_first.size(), 5u);
    for (size_t i = 0; i < report.m_first.size(); ++i)
    {
        EXPECT_EQ(report.m_first[i].m_nSector, kDamages[i].m_nSector);
        EXPECT_EQ(report.m_first[i].m_fault, kDamages[i].m_fault) << kDamages[i].m_nSector;
    }

    // Only the first ones are kept; all are counted.
    ASSERT_EQ(m_ops.VerifySectors(report, 2), 1);
    EXPECT_EQ(report.m_nDamaged, 5);
    ASSERT_EQ(report.m_first.size(), 2u);
    EXPECT_EQ(report.m_first[1].m_nSector, 31);
}

INSTANTIATE_TEST_SUITE_P(RawForms, OpsVerifyTest,
                         ::testing::Values(SectorForm::Mode1, SectorForm::Mode2));

TEST_F(OpsTest, ProgressCountsSeveralObjectsAndLetsGoOfAReopenedOne)
{
    BuildStandard();
    CIsoOperations base;
    ASSERT_TRUE(base.OpenImage(U16(m_strImage).c_str(), 0, kIsoKindUmd)) << Utf8(base.m_strError);
    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 0, kIsoKindUmd)) << Error();
    const std::string strOut = m_tmp.File("out.bin");
    {
        CIsoProgress progress({&base, &m_ops});
        ASSERT_TRUE(base.ExportFile(U16(strOut).c_str(), "PSP_GAME/SYSDIR", "EBOOT.BIN"))
            << Utf8(base.m_strError);
        const uint64_t uAfterBase = progress.Done();
        EXPECT_GE(uAfterBase, 3u) << "5000 bytes are three blocks";
        ASSERT_TRUE(m_ops.ExportFile(U16(strOut).c_str(), "PSP_GAME", "PARAM.SFO")) << Error();
        EXPECT_GT(progress.Done(), uAfterBase);

        // A reopened object has a new engine that never counted here.
        ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 0, kIsoKindUmd)) << Error();
        EXPECT_EQ(IsoEngineAccess::Engine(m_ops)->Counter(), nullptr);
    }
    EXPECT_EQ(IsoEngineAccess::Engine(base)->Counter(), nullptr);
}
} // namespace
