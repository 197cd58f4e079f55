// What only the Windows file layer has: share modes, "\" separators, paths longer than the
// system's short form, names outside the ANSI code page.
#include "storage/zuna_disk_path.h"
#include "storage/zuna_file.h"
#include "storage/zuna_fs.h"
#include "storage/zuna_text.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

namespace
{
class Win32FileTest : public ::testing::Test
{
protected:
    // A file another program opens with every share mode, as editors and copiers do.
    static HANDLE OpenPlain(const std::string& a_strPath, DWORD a_uAccess)
    {
        return ::CreateFileW(zuna_test::DiskPath(a_strPath).c_str(), a_uAccess,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    }
    zuna_test::TempDir m_temp;
    const std::string m_dir = m_temp.Path();
};
} // namespace

TEST_F(Win32FileTest, ShareModesRefuseASecondWriterAndLetPlainReadersRead)
{
    const std::string strImage = m_dir + "/img.iso";
    ASSERT_TRUE(zuna_test::WriteWholeFile(strImage, std::string(4096, 'a')));
    CZUNA_File writer, second;
    ASSERT_TRUE(writer.OpenFile(ZunaUtf8ToU16(strImage), OpenMode::ReadWrite));
    for (const OpenMode mode : {OpenMode::ReadWrite, OpenMode::Write, OpenMode::CreateWrite,
                                OpenMode::Append, OpenMode::Read})
    {
        EXPECT_FALSE(second.OpenFile(ZunaUtf8ToU16(strImage), mode)) << static_cast<int>(mode);
        EXPECT_EQ(second.GetLastErrno(), kZunaErrInUse);
        EXPECT_EQ(second.GetLastErrorText(), u"The file is in use by another program.");
    }
    // Another program may read the image being written, never write it.
    const HANDLE hRead = OpenPlain(strImage, GENERIC_READ);
    EXPECT_NE(hRead, INVALID_HANDLE_VALUE);
    ::CloseHandle(hRead);
    EXPECT_EQ(OpenPlain(strImage, GENERIC_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The refused CreateWrite cut nothing.
    writer.Close();
    EXPECT_EQ(zuna_test::ReadWholeFile(strImage).size(), 4096u);

    // Readers share with readers, and a reader keeps writers out.
    CZUNA_File reader1, reader2;
    ASSERT_TRUE(reader1.OpenFile(ZunaUtf8ToU16(strImage), OpenMode::Read));
    EXPECT_TRUE(reader2.OpenFile(ZunaUtf8ToU16(strImage), OpenMode::Read));
    EXPECT_FALSE(writer.OpenFile(ZunaUtf8ToU16(strImage), OpenMode::ReadWrite));
    EXPECT_EQ(writer.GetLastErrno(), kZunaErrInUse);
}

TEST_F(Win32FileTest, BothSeparatorsWork)
{
    std::string strBack = m_dir;
    for (char& c : strBack)
        if (c == '/')
            c = '\\';
    ASSERT_EQ(ZunaMakeFolder(strBack + "\\sub"), 0);
    EXPECT_EQ(ZunaMakeFolder(m_dir + "/sub"), kZunaErrExists);
    CZUNA_File f;
    ASSERT_TRUE(f.OpenFile(ZunaUtf8ToU16(strBack + "\\sub/mixed.bin"), OpenMode::CreateWrite));
    EXPECT_EQ(f.Write("abc", 3), 3u);
    f.Close();
    EXPECT_EQ(zuna_test::ReadWholeFile(m_dir + "/sub/mixed.bin").size(), 3u);

    const std::u16string strPath = ZunaUtf8ToU16(strBack + "\\sub/mixed.bin");
    EXPECT_EQ(strPath.substr(ZunaLastPathSeparator(strPath)), u"/mixed.bin");
    EXPECT_EQ(ZunaLastPathSeparator(std::string("a\\b")), 1u);
    EXPECT_TRUE(ZunaIsPathSeparator(u'\\'));

    ZunaPathInfo info;
    ASSERT_EQ(ZunaGetPathInfo(strBack + "\\sub", info), 0);
    EXPECT_EQ(info.m_kind, ZunaPathKind::Folder);
    CZunaFolderReader reader;
    ASSERT_EQ(reader.Open(strBack + "\\sub\\", info), 0);
    std::string strName;
    int nError = -1;
    ASSERT_TRUE(reader.Next(strName, nError));
    EXPECT_EQ(strName, "mixed.bin");
    EXPECT_FALSE(reader.Next(strName, nError));
    EXPECT_EQ(nError, 0);
}

TEST_F(Win32FileTest, PathsLongerThan260Characters)
{
    // Folders of 50 characters each, relative to the temporary folder and absolute.
    std::string strPath = m_dir;
    for (int i = 0; i < 6; ++i)
    {
        strPath += "/" + std::string(49, static_cast<char>('a' + i));
        ASSERT_EQ(ZunaMakeFolder(strPath), 0) << strPath.size();
    }
    const std::string strFile = strPath + "/" + std::string(40, 'f') + ".bin";
    ASSERT_GT(strFile.size(), 300u);
    CZUNA_File f;
    ASSERT_TRUE(f.OpenFile(ZunaUtf8ToU16(strFile), OpenMode::CreateWrite))
        << ZunaU16ToUtf8(f.GetLastErrorText());
    EXPECT_EQ(f.Write("0123456789", 10), 10u);
    EXPECT_TRUE(f.Flush());
    f.Close();
    ASSERT_TRUE(f.OpenFile(ZunaUtf8ToU16(strFile), OpenMode::Read));
    EXPECT_EQ(f.GetSize(), 10);
    f.Close();

    ZunaPathInfo info;
    ASSERT_EQ(ZunaGetPathInfo(strFile, info), 0);
    EXPECT_EQ(info.m_kind, ZunaPathKind::File);
    EXPECT_EQ(info.m_uSize, 10u);
    const std::string strOther = strPath + "/other.bin";
    ASSERT_EQ(ZunaCreateNewFile(strOther), 0);
    EXPECT_EQ(ZunaCreateNewFile(strOther), kZunaErrExists);
    EXPECT_EQ(ZunaReplaceFile(strFile, strOther), 0);
    ASSERT_TRUE(f.OpenFile(ZunaUtf8ToU16(strOther), OpenMode::Read));
    EXPECT_EQ(f.GetSize(), 10);
    f.Close();
    EXPECT_EQ(ZunaRemoveFile(strOther), 0);
    EXPECT_NE(ZunaGetPathInfo(strOther, info), 0);
}

TEST_F(Win32FileTest, NamesOutsideTheAnsiCodePage)
{
    const std::string strName = m_dir + "/镜像_テスト.iso";
    CZUNA_File f;
    ASSERT_TRUE(f.OpenFile(ZunaUtf8ToU16(strName), OpenMode::CreateWrite));
    EXPECT_EQ(f.Write("xy", 2), 2u);
    f.Close();
    // The name on the disk is the UTF-16 one, not a code-page guess.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(m_temp.Path()) /
                                        std::filesystem::path(L"镜像_テスト.iso")));
    ZunaPathInfo info;
    ASSERT_EQ(ZunaGetPathInfo(strName, info), 0);
    EXPECT_EQ(info.m_kind, ZunaPathKind::File);
    EXPECT_EQ(info.m_uSize, 2u);
    CZunaFolderReader reader;
    ASSERT_EQ(reader.Open(m_dir, info), 0);
    std::string strFound;
    int nError = 0;
    ASSERT_TRUE(reader.Next(strFound, nError));
    EXPECT_EQ(strFound, "镜像_テスト.iso");
}

TEST_F(Win32FileTest, FailuresCarryTheSystemsText)
{
    CZUNA_File f;
    EXPECT_FALSE(f.OpenFile(ZunaUtf8ToU16(m_dir + "/missing.bin"), OpenMode::Read));
    EXPECT_EQ(f.GetLastErrno(), ERROR_FILE_NOT_FOUND);
    const std::u16string strText = f.GetLastErrorText();
    EXPECT_FALSE(strText.empty());
    EXPECT_NE(strText.back(), u'\n');
    EXPECT_FALSE(f.OpenFile(ZunaUtf8ToU16(m_dir), OpenMode::Read));
    EXPECT_EQ(f.GetLastErrno(), kZunaErrIsFolder);
}
