// Names that are not UTF-8, names that differ only in letter case and records of one name:
// a folder export writes every file once, to its own disk name, or fails; never does one file
// silently replace another. Folder import finds disk files whose names are not UTF-8.
#include "ops_fixture.h"

#include "operations/ops_messages.h"
#include "storage/zuna_disk_path.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace
{
using zuna_test::Bytes;
using zuna_test::IsoBuilder;
using zuna_test::PatternBytes;

std::map<std::string, Bytes> FolderFiles(const std::string& a_strFolder)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(a_strFolder))
        files[entry.path().filename().string()] = zuna_test::ReadWholeFile(entry.path().string());
    return files;
}

std::string OpenImageOf(zuna_test::TempDir& a_tmp, IsoBuilder& a_builder, CIsoOperations& a_ops)
{
    const std::string strImage = a_tmp.File("names.iso");
    a_builder.WriteTo(strImage);
    EXPECT_TRUE(a_ops.OpenImage(U16(strImage).c_str(), 0, kImageKindUmd)) << Utf8(a_ops.m_strError);
    return strImage;
}

TEST(OpsExportNames, EveryFileReachesItsOwnDiskName)
{
#ifdef _WIN32
    GTEST_SKIP() << "names that are not UTF-8 become lone surrogates on Windows, which Wine's "
                    "file names cannot hold";
#endif
    zuna_test::TempDir tmp;
    IsoBuilder b;
    const std::map<std::string, Bytes> expected = {
        {"A\xFF.BIN", PatternBytes(100, 1)},
        {"A\xFE.BIN", PatternBytes(200, 2)},
        {"CASE.BIN", PatternBytes(300, 3)},
        {"case.bin", PatternBytes(400, 4)},
    };
    for (const auto& [strName, data] : expected)
        b.AddFile(IsoBuilder::kRoot, strName, data);
    CIsoOperations ops;
    OpenImageOf(tmp, b, ops);
    const std::string strOut = tmp.File("out");
    ASSERT_EQ(ops.ExportDir(ZunaDiskPathToU16(strOut).c_str(), ""), 1) << Utf8(ops.m_strError);
    EXPECT_EQ(FolderFiles(strOut), expected);
}

TEST(OpsExportNames, ASecondRecordOfOneNameFailsInsteadOfReplacingTheFirst)
{
    zuna_test::TempDir tmp;
    IsoBuilder b;
    b.AddFile(IsoBuilder::kRoot, "DUP.BIN", PatternBytes(100, 1));
    b.AddFile(IsoBuilder::kRoot, "DUP.BIN", PatternBytes(100, 2));
    CIsoOperations ops;
    OpenImageOf(tmp, b, ops);
    const std::string strOut = tmp.File("out");
    EXPECT_EQ(ops.ExportDir(U16(strOut).c_str(), ""), 0);
    const std::string strExpected =
        ZunaU16ToUtf8(ZunaFormat(kOpsTextExportedTwice, {U16(strOut + "/DUP.BIN")}));
    EXPECT_EQ(Utf8(ops.m_strError).substr(0, strExpected.size()), strExpected)
        << Utf8(ops.m_strError);
    const std::map<std::string, Bytes> first = {{"DUP.BIN", PatternBytes(100, 1)}};
    EXPECT_EQ(FolderFiles(strOut), first);
}

TEST(OpsImportNames, ADiskNameThatIsNotUtf8IsFoundAndMeetsTheNameRule)
{
    zuna_test::TempDir tmp;
    IsoBuilder b;
    b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    b.m_nMinTotalBlocks = 100;
    const std::string strImage = tmp.File("names.iso");
    b.WriteTo(strImage);
    const std::string strFolder = tmp.File("in");
    std::filesystem::create_directory(strFolder);
    ASSERT_TRUE(zuna_test::WriteWholeFile(strFolder + "/B\xFF.BIN", PatternBytes(10, 1)));
    const Bytes before = zuna_test::ReadWholeFile(strImage);

    CIsoOperations ops;
    ASSERT_TRUE(ops.OpenImage(U16(strImage).c_str(), 1, kImageKindUmd));
    int32_t nModified = -1;
    EXPECT_EQ(
        ops.ImportFolderContents(&nModified, "PSP_GAME", ZunaDiskPathToU16(strFolder).c_str()), 0);
    EXPECT_EQ(nModified, 0);
    // The name rule refuses it, rather than the file being reported as missing.
    const std::string strExpected =
        ZunaU16ToUtf8(ZunaFormat(OpsMessageTable()[kOpsMsgBadFileName], {"B\xFF.BIN"}));
    EXPECT_EQ(Utf8(ops.m_strError).substr(0, strExpected.size()), strExpected)
        << Utf8(ops.m_strError);
    ops.CloseImage();
    EXPECT_EQ(zuna_test::ReadWholeFile(strImage), before);
}

} // namespace
