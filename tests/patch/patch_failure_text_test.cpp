// The text MakePatch leaves: "OK" after success, and after a failure a text of its own that
// carries the engine's detail, so no detail is left behind for a later, unrelated message.
#include "patch_fixture.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/iso_engine_access.h"
#include "operations/ops_messages.h"
#include "storage/zuna_buffile.h"
#include "storage/zuna_memfile.h"
#include "storage/zuna_text.h"

#include <filesystem>

namespace patch_test
{
namespace
{

constexpr char kSeparator[] = "\r\n=============================\r\n";

TEST_F(PatchTest, MakePatchTextFollowsItsOutcome)
{
    const std::string strBase = MakeImage("a.iso", {});
    TreeOptions mod;
    mod.m_bModified = true;
    const std::string strMod = MakeImage("b.iso", mod);
    {
        CIsoOperations modOps, baseOps;
        Open(modOps, strMod, false);
        Open(baseOps, strBase, false);
        CZUNA_memFile out(2048);
        ASSERT_EQ(modOps.MakePatch(&baseOps, &out, 1), 1) << Utf8(modOps.m_strError);
        EXPECT_EQ(Utf8(modOps.m_strError), std::string("OK") + kSeparator);

        // Room for the header and part of the first block header.
        Bytes room(2200, 0);
        CZUNA_bufFile tooSmallForBlock(room.data(), 2200, true);
        EXPECT_EQ(modOps.MakePatch(&baseOps, &tooSmallForBlock, 1), 0);
        EXPECT_EQ(Utf8(modOps.m_strError), ZunaU16ToUtf8(kOpsTextWritePatchFile) + kSeparator);

        // Room for the first block header but not its data: the engine's copy fails, and its
        // detail comes with this failure.
        Bytes more(5000, 0);
        CZUNA_bufFile tooSmallForData(more.data(), 5000, true);
        EXPECT_EQ(modOps.MakePatch(&baseOps, &tooSmallForData, 1), 0);
        const std::string strHead = ZunaU16ToUtf8(kOpsTextMakePatchFailed) + kSeparator + "file: ";
        EXPECT_EQ(Utf8(modOps.m_strError).substr(0, strHead.size()), strHead)
            << Utf8(modOps.m_strError);
        EXPECT_EQ(IsoEngineAccess::Engine(modOps)->LastError().GetLength(), 0);
    }

    // The modified image file ends inside its last file (/ZNEW.TXT, new, so copied whole): the
    // engine's read fails, and its detail comes with this failure.
    {
        CIsoOperations probe;
        Open(probe, strMod, false);
        IsoEntryInfo info;
        ASSERT_TRUE(probe.GetEntryInfo(info, "", "ZNEW.TXT"));
        probe.CloseImage();
        std::error_code ec;
        std::filesystem::resize_file(zuna_test::DiskPath(strMod),
                                     static_cast<uintmax_t>(info.m_uLba) * 2048, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    CIsoOperations modOps, baseOps;
    Open(modOps, strMod, false);
    Open(baseOps, strBase, false);
    CZUNA_memFile out(2048);
    EXPECT_EQ(modOps.MakePatch(&baseOps, &out, 1), 0);
    const std::string strText = Utf8(modOps.m_strError);
    const std::string strHead = ZunaU16ToUtf8(kOpsTextMakePatchFailed) + kSeparator + "file: ";
    EXPECT_EQ(strText.substr(0, strHead.size()), strHead) << strText;
    EXPECT_EQ(IsoEngineAccess::Engine(modOps)->LastError().GetLength(), 0);
}

} // namespace
} // namespace patch_test
