// Names that are not UTF-8, names that differ only in letter case and records of one name:
// a folder export writes every file once, to its own disk name, or fails; never does one file
// silently replace another. Folder import finds disk files whose names are not UTF-8.
#include "ops_fixture.h"

#include "operations/ops_disk_name.h"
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

// Puts awkward names into small images, exports or imports them, and compares the outcome with
// what went in. OpenImageOf writes and opens an image whose files the test has already added to
// the builder; after ExportDir, FolderFiles turns the disk folder into a map from name to content.
// One map comparison then catches missing, extra, renamed and swapped files. It reads a single
// level, so the exported folders are kept flat.
std::map<std::string, Bytes> FolderFiles(const std::string& a_strFolder)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(a_strFolder))
        files[entry.path().filename().string()] = zuna_test::ReadWholeFile(entry.path().string());
    return files;
}

// Opens with 0, enough for exports; the import test needs 1 and does these steps itself. A failed
// open is only recorded, since the function returns a value.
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
    // The bytes FF and FE never occur in UTF-8, so replacing bad bytes with one common character
    // would merge the first two names. Sizes and patterns all differ, so a swap between names
    // shows as well.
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
    // Both records have the same length, so only the content tells which of them reached the disk.
    b.AddFile(IsoBuilder::kRoot, "DUP.BIN", PatternBytes(100, 1));
    b.AddFile(IsoBuilder::kRoot, "DUP.BIN", PatternBytes(100, 2));
    CIsoOperations ops;
    OpenImageOf(tmp, b, ops);
    const std::string strOut = tmp.File("out");
    EXPECT_EQ(ops.ExportDir(U16(strOut).c_str(), ""), 0);
    const std::string strExpected =
        ZunaU16ToUtf8(ZunaFormat(kOpsTextExportedTwice, {U16(strOut + "/DUP.BIN")}));
    // Just the start is compared, because SetError appends a separator and possibly engine detail
    // once an engine is attached.
    EXPECT_EQ(Utf8(ops.m_strError).substr(0, strExpected.size()), strExpected)
        << Utf8(ops.m_strError);
    // The export fails as a whole, yet the first file stays on disk with its own content: the
    // second record is refused before it can touch it.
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
    // Starting at -1 shows that the 0 checked below was written by the call.
    int32_t nModified = -1;
    EXPECT_EQ(
        ops.ImportFolderContents(&nModified, "PSP_GAME", ZunaDiskPathToU16(strFolder).c_str()), 0);
    EXPECT_EQ(nModified, 0);
    // The name rule refuses it, rather than the file being reported as missing.
    const std::string strExpected =
        ZunaU16ToUtf8(ZunaFormat(OpsMessageTable()[kOpsMsgBadFileName], {"B\xFF.BIN"}));
    EXPECT_EQ(Utf8(ops.m_strError).substr(0, strExpected.size()), strExpected)
        << Utf8(ops.m_strError);
    // Closed before the comparison, so that anything written on closing would show up in it too.
    ops.CloseImage();
    EXPECT_EQ(zuna_test::ReadWholeFile(strImage), before);
}

} // namespace

namespace
{
// Names Windows keeps for its devices, with any extension and in any letter case, and names
// that only look like them.
TEST(OpsExportNames, DeviceNamesOfWindowsAreKnown)
{
    // The cases fix the rule: only the part before the first dot counts (PRN.X.Y is a device,
    // X.AUX is not), a blank before that dot is ignored, and COM takes one digit other than 0, so
    // COM0 and COM10 are ordinary names.
    const struct
    {
        const char* m_pszName;
        bool m_bDevice;
    } cases[] = {{"CON", true},       {"aux.bin", true},      {"AUX.BIN", true},
                 {"Nul.Txt", true},   {"PRN.X.Y", true},      {"COM1.BIN", true},
                 {"com9", true},      {"LPT1", true},         {"lpt9.dat", true},
                 {"NUL .TXT", true},  {"COM0.BIN", false},    {"COM10", false},
                 {"LPT", false},      {"CONSOLE.BIN", false}, {"AUXX.BIN", false},
                 {"_AUX.BIN", false}, {"X.AUX", false},       {"EBOOT.BIN", false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsDeviceName(c.m_pszName), c.m_bDevice) << c.m_pszName;
        // A device name gains a leading underscore, as in AUX.BIN to _AUX.BIN; other names pass
        // unchanged.
        EXPECT_EQ(DiskNameFor(c.m_pszName),
                  c.m_bDevice ? std::string("_") + c.m_pszName : std::string(c.m_pszName));
    }
}

// A folder export writes a device name under its safe name, says so in a note, and goes on
// with the rest of the folder.
TEST(OpsExportNames, DeviceNamesAreExportedUnderASafeNameWithANote)
{
    zuna_test::TempDir tmp;
    IsoBuilder builder;
    const auto sub = builder.AddDir(IsoBuilder::kRoot, "DATA");
    // Four of the six are device names. CONSOLE.BIN only begins like one, and Z.BIN shows that the
    // export goes on after the renamed files.
    const std::map<std::string, Bytes> files = {
        {"AUX.BIN", PatternBytes(10, 1)},     {"COM1.BIN", PatternBytes(20, 2)},
        {"CON", PatternBytes(30, 3)},         {"LPT9.DAT", PatternBytes(40, 4)},
        {"CONSOLE.BIN", PatternBytes(50, 5)}, {"Z.BIN", PatternBytes(60, 6)}};
    for (const auto& [strName, data] : files)
        builder.AddFile(sub, strName, data);
    CIsoOperations ops;
    OpenImageOf(tmp, builder, ops);
    const std::string strOut = tmp.File("out");
    ASSERT_TRUE(ops.ExportDir(U16(strOut).c_str(), "DATA")) << Utf8(ops.m_strError);
    std::map<std::string, Bytes> expected;
    // Taking the names from DiskNameFor is sound because the test above pins down its results.
    for (const auto& [strName, data] : files)
        expected[DiskNameFor(strName)] = data;
    EXPECT_EQ(FolderFiles(strOut), expected);
    // One note for each renamed file and none for the other two. ASSERT also protects the access
    // to m_notes[0] below.
    ASSERT_EQ(ops.m_notes.size(), 4u);
    const std::string strNote = ZunaU16ToUtf8(ops.m_notes[0]);
    EXPECT_NE(strNote.find("/DATA/AUX.BIN"), std::string::npos) << strNote;
    // The note has to give both names: the underscore form does not occur in the image path, so
    // the two searches cannot match the same text.
    EXPECT_NE(strNote.find("_AUX.BIN"), std::string::npos) << strNote;
}
} // namespace
