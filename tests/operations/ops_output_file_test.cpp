// Output files written beside their target and put in its place only once complete.
#include "iso_builder.h"
#include "test_files.h"

#include "operations/ops_output_file.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using zuna_test::Bytes;

std::vector<std::string> FolderNames(const std::string& a_strFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(a_strFolder))
        names.push_back(entry.path().filename().string());
    return names;
}

bool WriteAll(COutputFile& a_out, const Bytes& a_data)
{
    return a_out.File().Write(a_data.data(), static_cast<uint32_t>(a_data.size())) == a_data.size();
}

TEST(OutputFile, TheTargetChangesOnlyOnCommit)
{
    zuna_test::TempDir tmp;
    const std::string strTarget = tmp.File("out.zifp");
    const Bytes old = zuna_test::PatternBytes(5000, 1);
    const Bytes fresh = zuna_test::PatternBytes(300, 2);
    ASSERT_TRUE(zuna_test::WriteWholeFile(strTarget, old));

    {
        COutputFile out;
        ASSERT_TRUE(out.Create(strTarget)) << ZunaU16ToUtf8(out.GetLastErrorText());
        ASSERT_TRUE(WriteAll(out, fresh));
        EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), old); // nothing written to it yet
        out.Discard();
    }
    EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), old);
    EXPECT_EQ(FolderNames(tmp.Path()), std::vector<std::string>{"out.zifp"});

    {
        COutputFile out; // given up by going out of scope
        ASSERT_TRUE(out.Create(strTarget));
        ASSERT_TRUE(WriteAll(out, fresh));
    }
    EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), old);
    EXPECT_EQ(FolderNames(tmp.Path()), std::vector<std::string>{"out.zifp"});

    COutputFile out;
    ASSERT_TRUE(out.Create(strTarget));
    ASSERT_TRUE(WriteAll(out, fresh));
    ASSERT_TRUE(out.Commit()) << ZunaU16ToUtf8(out.GetLastErrorText());
    EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), fresh);
    EXPECT_EQ(FolderNames(tmp.Path()), std::vector<std::string>{"out.zifp"});

    // A target that does not exist yet is made.
    COutputFile made;
    ASSERT_TRUE(made.Create(tmp.File("new.zifp")));
    ASSERT_TRUE(WriteAll(made, fresh));
    ASSERT_TRUE(made.Commit());
    EXPECT_EQ(zuna_test::ReadWholeFile(tmp.File("new.zifp")), fresh);
}

TEST(OutputFile, RefusalsNameTheSystemsReasonAndKeepTheTarget)
{
    zuna_test::TempDir tmp;
    const std::string strTarget = tmp.File("image.iso");
    const Bytes old = zuna_test::PatternBytes(4096, 3);
    ASSERT_TRUE(zuna_test::WriteWholeFile(strTarget, old));

    // Another opener holds the file (as an open image is held): it is not replaced.
    CZUNA_File reader;
    ASSERT_TRUE(reader.OpenFile(ZunaUtf8ToU16(strTarget), OpenMode::Read));
    COutputFile out;
    EXPECT_FALSE(out.Create(strTarget));
    EXPECT_EQ(ZunaU16ToUtf8(out.GetLastErrorText()), "The file is in use by another program.");
    reader.Close();

    // The system's own texts: "Is a directory" and "No such file or directory" on Linux.
#ifdef _WIN32
    const int nNoFolder = 3; // ERROR_PATH_NOT_FOUND
#else
    const int nNoFolder = kZunaErrNotFound;
#endif
    EXPECT_FALSE(out.Create(tmp.Path()));
    EXPECT_EQ(out.GetLastErrorText(), ZunaSystemErrorText(kZunaErrIsFolder));
    EXPECT_FALSE(out.Create(tmp.File("missing/out.zifp")));
    EXPECT_EQ(out.GetLastErrorText(), ZunaSystemErrorText(nNoFolder));

    EXPECT_EQ(zuna_test::ReadWholeFile(strTarget), old);
    EXPECT_EQ(FolderNames(tmp.Path()), std::vector<std::string>{"image.iso"});
}

} // namespace
