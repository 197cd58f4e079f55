// Writing a disk file into an image file at a byte offset.
#include "ops_fixture.h"

#include "storage/zuna_fs.h"

using namespace zuna_test;

namespace
{
class OpsWriteAtTest : public OpsTest
{
protected:
    IsoBuilder::Id m_idData = 0;
    Bytes m_data = PatternBytes(1000, 21);

    void SetUp() override
    {
        // DATA.BIN (1000 bytes, one block) is followed directly by FULL.BIN (2048 bytes).
        m_idData = m_builder.AddFile(IsoBuilder::kRoot, "DATA.BIN", m_data);
        m_builder.AddFile(IsoBuilder::kRoot, "FULL.BIN", PatternBytes(2048, 22));
        OpenStandard();
    }
};

TEST_F(OpsWriteAtTest, OverwritesInsideAndExtendsAtTheEnd)
{
    const Bytes patch = PatternBytes(10, 30);
    const std::string strPatch = DiskFile("patch.bin", patch);
    int32_t nFlag = 0;
    ASSERT_EQ(m_ops.WriteAtOffset(&nFlag, "", "DATA.BIN", 100, U16(strPatch).c_str()), 1)
        << Error();
    EXPECT_EQ(nFlag, 1);
    Bytes expected = m_data;
    std::copy(patch.begin(), patch.end(), expected.begin() + 100);
    EXPECT_EQ(ExtractFile(m_strImage, "/DATA.BIN"), expected);

    ASSERT_EQ(m_ops.WriteAtOffset(&nFlag, "/", "data.bin", 995, U16(strPatch).c_str()), 1)
        << Error();
    expected.resize(1005);
    std::copy(patch.begin(), patch.end(), expected.begin() + 995);
    EXPECT_EQ(ExtractFile(m_strImage, "/DATA.BIN"), expected);
    EXPECT_EQ(ListImage(m_strImage).at("/DATA.BIN").m_uLba,
              static_cast<uint32_t>(m_builder.Where(m_idData).m_nExtent));
}

TEST_F(OpsWriteAtTest, Refusals)
{
    const std::string strPatch = DiskFile("patch.bin", PatternBytes(10, 30));
    int32_t nFlag = 9;
    // A directory, also through the empty name.
    EXPECT_EQ(m_ops.WriteAtOffset(&nFlag, "PSP_GAME/", "SYSDIR", 0, U16(strPatch).c_str()), 0);
    EXPECT_EQ(nFlag, 0);
    EXPECT_EQ(Error(), std::string("PSP_GAME/SYSDIR\r\n不能写ISO目录") + kSeparatorLine);
    EXPECT_EQ(m_ops.WriteAtOffset(&nFlag, "PSP_GAME", "", 0, U16(strPatch).c_str()), 0);
    EXPECT_EQ(Error(), std::string("PSP_GAME\r\n不能写ISO目录") + kSeparatorLine);

    // No such entry; no such disk file.
    EXPECT_EQ(m_ops.WriteAtOffset(&nFlag, "", "NOPE.BIN", 0, U16(strPatch).c_str()), 0);
    EXPECT_EQ(Error().rfind(std::string("NOPE.BIN\r\n在ISO中找不到文件"), 0), 0u) << Error();
    const std::string strMissing = m_tmp.File("missing.bin");
    EXPECT_EQ(m_ops.WriteAtOffset(&nFlag, "", "DATA.BIN", 0, U16(strMissing).c_str()), 0);
    EXPECT_EQ(Error(), strMissing + "\r\n打开文件失败\r\n" +
                           ZunaU16ToUtf8(ZunaSystemErrorText(kZunaErrNotFound)) + kSeparatorLine);
    EXPECT_EQ(nFlag, 0);

    // Growing past the file's blocks at an offset would move the old bytes (FULL.BIN follows):
    // refused before the engine's write, so the flag stays 0 and the image is as it was.
    const Bytes before = ReadWholeFile(m_strImage);
    EXPECT_EQ(m_ops.WriteAtOffset(&nFlag, "", "DATA.BIN", 2045, U16(strPatch).c_str()), 0);
    EXPECT_EQ(nFlag, 0);
    EXPECT_EQ(Error().rfind(strPatch + "\r\n写文件到ISO出错" + kSeparatorLine, 0), 0u) << Error();
    EXPECT_NE(Error().find("你可以先写偏移0"), std::string::npos) << Error();
    EXPECT_EQ(ReadWholeFile(m_strImage), before);
}
} // namespace
