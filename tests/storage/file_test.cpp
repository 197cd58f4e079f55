#include "storage/crc32.h"
#include "storage/zuna_file.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace
{
class FileTest : public ::testing::Test
{
protected:
    std::u16string Path(const std::string& a_name) { return ZunaUtf8ToU16(m_dir + "/" + a_name); }
    void WriteBytes(const std::string& a_name, const std::vector<unsigned char>& a_bytes)
    {
        zuna_test::WriteWholeFile(m_dir + "/" + a_name, std::vector<uint8_t>(a_bytes));
    }
    zuna_test::TempDir m_temp;
    const std::string m_dir = m_temp.Path();
};
} // namespace

TEST_F(FileTest, OpenModesAndTheirFailures)
{
    CZUNA_File f;
    for (int mode : {0, 5, 6, 7, 8, 10})
    {
        EXPECT_FALSE(f.OpenFile(Path("new.bin").c_str(), mode)) << mode;
        EXPECT_FALSE(f.IsOpen());
    }
    EXPECT_FALSE(f.OpenFile(Path("missing.bin"), OpenMode::Read));
    EXPECT_FALSE(f.GetLastErrorText().empty());
    EXPECT_FALSE(f.OpenFile(Path("missing.bin"), OpenMode::ReadWrite));

    WriteBytes("hundred.bin", std::vector<unsigned char>(100, 7));
    ASSERT_TRUE(f.OpenFile(Path("hundred.bin"), OpenMode::Append));
    EXPECT_EQ(f.Tell(), 100);
    EXPECT_TRUE(f.CanRead());
    EXPECT_TRUE(f.CanWrite());
    f.Close();
    EXPECT_FALSE(f.CanRead());
    EXPECT_FALSE(f.CanWrite());

    ASSERT_TRUE(f.OpenFile(Path("hundred.bin"), OpenMode::CreateWrite));
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_FALSE(f.CanRead());
    EXPECT_EQ(f.WriteStringW(u"abc"), true);
    EXPECT_EQ(f.GetSize(), 6); // three UTF-16 units, no terminator
    EXPECT_FALSE(f.WriteStringW(nullptr));
    f.Close();

    EXPECT_EQ(f.Read(nullptr, 1), 0u);
    char buf[4];
    EXPECT_EQ(f.Read(buf, 4), 0u);
    EXPECT_EQ(f.Write(buf, 4), 0u);
    EXPECT_EQ(f.GetSize(), -1);
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_FALSE(f.Seek(0));
    ASSERT_TRUE(f.OpenFile(Path("hundred.bin"), OpenMode::Read));
    EXPECT_FALSE(f.Seek(-1));
    EXPECT_TRUE(f.Seek(1000)); // past the end is allowed
    EXPECT_EQ(f.Read(buf, 4), 0u);
}

TEST_F(FileTest, SharingRule)
{
    WriteBytes("img.iso", std::vector<unsigned char>(10, 1));
    CZUNA_File reader1, reader2, writer;
    ASSERT_TRUE(reader1.OpenFile(Path("img.iso"), OpenMode::Read));
    ASSERT_TRUE(reader2.OpenFile(Path("img.iso"), OpenMode::Read)); // readers share
    EXPECT_FALSE(writer.OpenFile(Path("img.iso"), OpenMode::ReadWrite));
    EXPECT_FALSE(writer.OpenFile(Path("img.iso"), OpenMode::CreateWrite));
    reader1.Close();
    reader2.Close();
    EXPECT_EQ(writer.GetLastErrorText(), u"The file is in use by another program.");

    ASSERT_TRUE(writer.OpenFile(Path("img.iso"), OpenMode::ReadWrite));
    EXPECT_FALSE(
        reader1.OpenFile(Path("img.iso"), OpenMode::Read)); // nobody opens a file being written
    CZUNA_File second;
    EXPECT_FALSE(second.OpenFile(Path("img.iso"), OpenMode::CreateWrite));
    writer.Close();
    // The failed CreateWrite never truncated the file.
    ASSERT_TRUE(reader1.OpenFile(Path("img.iso"), OpenMode::Read));
    EXPECT_EQ(reader1.GetSize(), 10);
}

TEST_F(FileTest, SpecialFilesAreRefusedWithoutWaiting)
{
#ifdef _WIN32
    CZUNA_File f;
    EXPECT_FALSE(f.OpenFile(u"NUL", OpenMode::Read));
    EXPECT_EQ(f.GetLastErrorText(), u"Not a regular file.");
    EXPECT_FALSE(f.OpenFile(ZunaUtf8ToU16(m_dir), OpenMode::Read));
    EXPECT_FALSE(f.GetLastErrorText().empty());
#else
    const std::string strFifo = m_dir + "/pipe";
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
    CZUNA_File f;
    EXPECT_FALSE(f.OpenFile(Path("pipe"), OpenMode::Read)); // no writer: would block
    EXPECT_EQ(f.GetLastErrorText(), u"Not a regular file.");
    EXPECT_FALSE(f.OpenFile(ZunaUtf8ToU16(m_dir), OpenMode::Read));
    EXPECT_FALSE(f.OpenFile(u"/dev/null", OpenMode::Read));
#endif
}

TEST_F(FileTest, SetSizeAndCrcInPieces)
{
    // Larger than the 32 MiB read buffer and not a multiple of it.
    const size_t nSize = 32u * 1024 * 1024 + 12345;
    std::vector<unsigned char> bytes(nSize);
    std::mt19937 rng(1);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(rng());
    WriteBytes("big.bin", bytes);
    const uint32_t uExpected = CCrc32().Update(bytes.data(), bytes.size());

    CZUNA_File f;
    ASSERT_TRUE(f.OpenFile(Path("big.bin"), OpenMode::ReadWrite));
    ASSERT_TRUE(f.Seek(77));
    EXPECT_EQ(f.GetCrc32(), uExpected);
    EXPECT_EQ(f.Tell(), 77); // the position does not move

    ASSERT_TRUE(f.SetSize(5));
    EXPECT_EQ(f.Tell(), 5);
    EXPECT_EQ(f.GetSize(), 5);
    EXPECT_EQ(f.GetCrc32(), CCrc32().Update(bytes.data(), 5));
    ASSERT_TRUE(f.SetSize(0));
    EXPECT_EQ(f.GetCrc32(), 0u);
}

TEST_F(FileTest, PathInfoTellsKindAndFileSize)
{
    WriteBytes("five.bin", std::vector<unsigned char>(5000, 7));
    CZUNA_File writer; // a file open for writing still shows its size
    ASSERT_TRUE(writer.OpenFile(Path("five.bin"), OpenMode::ReadWrite));
    ASSERT_TRUE(writer.SetSize(6000));
    const struct
    {
        std::string strPath;
        int nResult; // 0, or any failure
        ZunaPathKind kind;
        uint64_t uSize;
    } cases[] = {
        {m_dir + "/five.bin", 0, ZunaPathKind::File, 6000},
        {m_dir, 0, ZunaPathKind::Folder, 0},
        {m_dir + "/missing.bin", kZunaErrNotFound, ZunaPathKind::Missing, 0},
    };
    for (const auto& c : cases)
    {
        ZunaPathInfo info;
        EXPECT_EQ(ZunaGetPathInfo(c.strPath, info), c.nResult) << c.strPath;
        EXPECT_EQ(info.m_kind, c.kind) << c.strPath;
        EXPECT_EQ(info.m_uSize, c.uSize) << c.strPath;
    }
}
