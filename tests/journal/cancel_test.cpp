// A cancel request from another thread stops a writing operation and puts the image back.
#include "journal_fixture.h"

#include "operations/iso_engine_access.h"
#include "operations/iso_operations.h"
#include "operations/iso_progress.h"
#include "storage/zuna_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zuna_test;

namespace
{
class CancelTest : public ::testing::TestWithParam<SectorForm>
{
};

TEST_P(CancelTest, ACancelledImportLeavesTheImageAsItWas)
{
    TempDir dir;
    const std::string strImage = dir.File("game.img");
    ASSERT_TRUE(WriteWholeFile(strImage, SmallImage(GetParam())));
    const Bytes before = ReadWholeFile(strImage);
    // Far larger than the free space: the image grows first, then the data goes in.
    const std::string strDisk = dir.File("BIG.BIN");
    ASSERT_TRUE(WriteWholeFile(strDisk, PatternBytes(48u << 20, 5)));

    CIsoOperations ops;
    ASSERT_TRUE(ops.OpenImage(ZunaUtf8ToU16(strImage).c_str(), 1, kIsoKindUmd));
    int32_t nResult = -1;
    int32_t nModified = -1;
    {
        CIsoProgress progress({&ops});
        std::atomic<bool> bFinished{false};
        std::thread worker(
            [&]
            {
                nResult = ops.Import(&nModified, ZunaUtf8ToU16(strDisk).c_str(), "PSP_GAME/USRDIR");
                bFinished = true;
            });
        while (progress.Done() < 512 && !bFinished)
            std::this_thread::yield();
        progress.RequestCancel();
        worker.join();
    }
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(nModified, 0);
    EXPECT_EQ(ZunaU16ToUtf8(ops.m_strError.ToU16()), "已取消，镜像保持原样。");
    // The object stays usable on the image as it was.
    IsoDirRecord rec;
    EXPECT_FALSE(ops.LocateEntry(rec, "PSP_GAME/USRDIR", "BIG.BIN"));
    EXPECT_TRUE(ops.LocateEntry(rec, "PSP_GAME/USRDIR", "DATA.BIN"));
    ops.CloseImage();
    EXPECT_TRUE(ReadWholeFile(strImage) == before);
    EXPECT_FALSE(FileExists(JournalOf(strImage)));
}

INSTANTIATE_TEST_SUITE_P(Journal, CancelTest,
                         ::testing::Values(SectorForm::Plain, SectorForm::Mode1),
                         [](const auto& a_info)
                         { return a_info.param == SectorForm::Plain ? "Plain" : "Raw"; });
} // namespace
