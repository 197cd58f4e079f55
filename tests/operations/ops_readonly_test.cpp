// An image asked for with write access that can only be opened for reading: every write is
// refused before it starts, saying why, and the image stays as it was.
#include "ops_fixture.h"

#include "operations/ops_messages.h"
#include "storage/zuna_file.h"
#include "storage/zuna_fs.h"

#include <filesystem>
#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{

std::string ReadOnlyText(const std::string& a_strWhat, const std::string& a_strReason)
{
    return ZunaU16ToUtf8(ZunaFormat(OpsMessageTable()[kOpsMsgWriteToImage], {U16(a_strWhat)})) +
           "\r\n" + a_strReason + kSeparatorLine;
}

TEST_F(OpsTest, ImageHeldByAnotherOpenerIsRefusedWithTheReason)
{
    BuildStandard();
    const zuna_test::Bytes before = zuna_test::ReadWholeFile(m_strImage);
    CZUNA_File reader; // another program reading the image
    ASSERT_TRUE(reader.OpenFile(U16(m_strImage), OpenMode::Read));
    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd)) << Error();
    EXPECT_EQ(ZunaU16ToUtf8(m_ops.m_strReadOnlyReason), "The file is in use by another program.");

    const std::string strDisk = m_tmp.File("NEW.BIN");
    ASSERT_TRUE(zuna_test::WriteWholeFile(strDisk, zuna_test::PatternBytes(100, 9)));
    int32_t nModified = -1;
    EXPECT_EQ(m_ops.ImportFile(&nModified, "PSP_GAME", "NEW.BIN", U16(strDisk).c_str()), 0);
    EXPECT_EQ(nModified, 0);
    EXPECT_EQ(Error(), ReadOnlyText(strDisk, "The file is in use by another program."));
    EXPECT_EQ(m_ops.CreateDir(&nModified, "PSP_GAME", "DIR"), 0);
    EXPECT_EQ(nModified, 0);
    EXPECT_EQ(Error(), ReadOnlyText("DIR", "The file is in use by another program."));
    m_ops.CloseImage();
    reader.Close();
    EXPECT_EQ(zuna_test::ReadWholeFile(m_strImage), before);

    // Opened for reading on purpose: the same refusal, saying so.
    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 0, kImageKindUmd)) << Error();
    EXPECT_EQ(m_ops.ImportFile(&nModified, "PSP_GAME", "NEW.BIN", U16(strDisk).c_str()), 0);
    EXPECT_EQ(Error(), ReadOnlyText(strDisk, ZunaU16ToUtf8(kOpsTextOpenedReadOnly)));
}

// A file without write permission. Root writes such files anyway, so as root the check runs
// in a child process that has become an unprivileged user.
TEST_F(OpsTest, ReadOnlyImageFileIsRefusedWithTheReason)
{
    BuildStandard();
    const std::string strDisk = m_tmp.File("NEW.BIN");
    ASSERT_TRUE(zuna_test::WriteWholeFile(strDisk, zuna_test::PatternBytes(100, 9)));
    const zuna_test::Bytes before = zuna_test::ReadWholeFile(m_strImage);

    auto check = [&](const std::string& a_strReason) -> bool
    {
        CIsoOperations ops;
        if (!ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd))
            return false;
        int32_t nModified = -1;
        return ops.ImportFile(&nModified, "PSP_GAME", "NEW.BIN", U16(strDisk).c_str()) == 0 &&
               nModified == 0 && Utf8(ops.m_strError) == ReadOnlyText(strDisk, a_strReason);
    };
#ifdef _WIN32
    // The read-only attribute binds every account; the reason is the system's text.
    if (!zuna_test::SetReadOnly(m_strImage, true))
    {
        zuna_test::SetReadOnly(m_strImage, false);
        GTEST_SKIP() << "the read-only attribute does not bind here (Wine run as root)";
    }
    EXPECT_TRUE(check(ZunaU16ToUtf8(ZunaSystemErrorText(5)))); // ERROR_ACCESS_DENIED
    zuna_test::SetReadOnly(m_strImage, false);
#else
    ASSERT_EQ(::chmod(m_strImage.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(strDisk.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(m_tmp.Path().c_str(), 0755), 0);
    const std::string strReason = "Permission denied";
    if (::geteuid() != 0)
        EXPECT_TRUE(check(strReason));
    else
    {
        const struct passwd* pNobody = ::getpwnam("nobody");
        if (pNobody == nullptr)
            GTEST_SKIP() << "no unprivileged user to run as";
        const uid_t uid = pNobody->pw_uid;
        const gid_t gid = pNobody->pw_gid;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            const bool bOk = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 &&
                             ::setuid(uid) == 0 && check(strReason);
            ::_exit(bOk ? 0 : 1);
        }
        int nStatus = 0;
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
        EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    }
#endif
    EXPECT_EQ(zuna_test::ReadWholeFile(m_strImage), before);
}

} // namespace
