// Which journal an open may apply: one that another user planted in a shared folder, or that
// anyone else could have changed, is never applied and never deleted; the image then opens for
// reading only and says so. A journal of the user's own is applied wherever its image went.
#include "journal_fixture.h"

#include "operations/iso_operations.h"
#include "storage/zuna_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <functional>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
constexpr uid_t kStranger = 65534; // "nobody" on Debian

// The stranger as the system names it.
std::string StrangerName()
{
    const struct passwd* pw = ::getpwuid(kStranger);
    return pw != nullptr ? pw->pw_name : "uid " + std::to_string(kStranger);
}

// Writes a file as another user, in a forked child that takes that user's ids.
bool WriteAs(uid_t a_uid, const std::string& a_strPath, const Bytes& a_data, mode_t a_mode = 0644)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        if (::setgid(a_uid) != 0 || ::setuid(a_uid) != 0)
            ::_exit(2);
        const int fd = ::open(a_strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, a_mode);
        if (fd < 0)
            ::_exit(3);
        const bool bOk =
            ::write(fd, a_data.data(), a_data.size()) == static_cast<ssize_t>(a_data.size());
        ::fchmod(fd, a_mode);
        ::_exit(::close(fd) == 0 && bOk ? 0 : 4);
    }
    int nStatus = 0;
    return ::waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

class TrustTest : public ::testing::Test
{
protected:
    TempDir m_dir;
    std::string m_strShared = m_dir.File("shared");
    std::string m_strImage = m_strShared + "/game.iso";
    std::string m_strJournal = JournalOf(m_strImage);
    Bytes m_base = SmallImage(SectorForm::Mode1);
    Bytes m_half;    // the image as a kill in the middle of the change left it
    Bytes m_planted; // the journal that kill left

    void SetUp() override
    {
        // A folder everyone may write to and only owners may delete from, reachable by all.
        fs::permissions(m_dir.Path(), fs::perms(0755));
        fs::create_directory(m_strShared);
        fs::permissions(m_strShared, fs::perms(01777));
        ASSERT_TRUE(WriteWholeFile(m_strImage, m_base));
        const std::string strNew = m_dir.File("EBOOT.BIN");
        ASSERT_TRUE(WriteWholeFile(strNew, PatternBytes(19000, 21)));
        const std::vector<std::string> args = {"import", m_strImage, strNew, "--dir",
                                               "PSP_GAME/SYSDIR"};
        FaultCounts counts;
        ASSERT_EQ(Zuna(args, "", &counts).m_nStatus, 0);
        // Killed at the last write of the image, before the commit mark.
        ASSERT_TRUE(WriteWholeFile(m_strImage, m_base));
        ASSERT_TRUE(Zuna(args, "kill:" + std::to_string(counts.m_nWrites - 1)).m_bKilled);
        m_half = ReadWholeFile(m_strImage);
        m_planted = ReadWholeFile(m_strJournal);
        ASSERT_FALSE(m_half == m_base);
        ASSERT_FALSE(m_planted.empty());
        fs::remove(m_strJournal);
    }

    // The notice an open gives, and whether the image became writable.
    void ExpectLeftAlone(const Bytes& a_journal, const std::string& a_strWhy,
                         const std::string& a_strCase)
    {
        CIsoOperations ops;
        ASSERT_TRUE(ops.OpenImage(ZunaUtf8ToU16(m_strImage).c_str(), 1, kIsoKindUmd))
            << a_strCase << ZunaU16ToUtf8(ops.m_strError.ToU16());
        EXPECT_EQ(ops.m_openJournal, IsoOpenJournal::Untrusted) << a_strCase;
        EXPECT_FALSE(ops.IsImageWritable()) << a_strCase;
        EXPECT_TRUE(ops.m_strReadOnlyReason == ops.m_strOpenNotice) << a_strCase;
        const std::string strNotice = ZunaU16ToUtf8(ops.m_strOpenNotice);
        EXPECT_NE(strNotice.find(m_strJournal), std::string::npos) << a_strCase << strNotice;
        EXPECT_NE(strNotice.find("zuna-iso recover " + m_strImage), std::string::npos)
            << a_strCase << strNotice;
        EXPECT_NE(strNotice.find(a_strWhy), std::string::npos) << a_strCase << strNotice;
        int32_t nModified = 0;
        EXPECT_EQ(ops.CreateDir(&nModified, "", "NEW"), 0) << a_strCase;
        EXPECT_TRUE(ops.CloseImage()) << a_strCase;
        EXPECT_TRUE(ReadWholeFile(m_strImage) == m_half) << a_strCase;
        EXPECT_TRUE(ReadWholeFile(m_strJournal) == a_journal) << a_strCase;
    }
};

TEST_F(TrustTest, AJournalPlantedByAnotherUserIsNeitherAppliedNorDeleted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a journal as another user needs the superuser";
    ASSERT_TRUE(WriteWholeFile(m_strImage, m_half));
    ASSERT_TRUE(WriteAs(kStranger, m_strJournal, m_planted));

    // zuna-iso: reading works and says why the journal was left; writing is refused.
    const FaultRun ls = Zuna({"ls", m_strImage});
    EXPECT_EQ(ls.m_nStatus, 0) << ls.m_strOut;
    EXPECT_NE(ls.m_strOut.find(StrangerName()), std::string::npos) << ls.m_strOut;
    EXPECT_NE(ls.m_strOut.find("zuna-iso recover"), std::string::npos) << ls.m_strOut;
    const FaultRun mkdir = Zuna({"mkdir", m_strImage, "/", "NEW"});
    EXPECT_EQ(mkdir.m_nStatus, 1) << mkdir.m_strOut;
    EXPECT_TRUE(ReadWholeFile(m_strImage) == m_half);
    EXPECT_TRUE(ReadWholeFile(m_strJournal) == m_planted);
    ExpectLeftAlone(m_planted, "它属于其他用户", "planted");

    // A stranger's short file of that name is no journal of ours either: it stays.
    fs::remove(m_strJournal);
    const Bytes junk = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(WriteAs(kStranger, m_strJournal, junk));
    EXPECT_EQ(Zuna({"info", m_strImage}).m_nStatus, 0);
    ExpectLeftAlone(junk, StrangerName(), "short");

    // The image's owner's journal is the superuser's to apply: rolled back, and told.
    fs::remove(m_strJournal);
    ASSERT_EQ(::chown(m_strImage.c_str(), kStranger, kStranger), 0);
    ASSERT_TRUE(WriteAs(kStranger, m_strJournal, m_planted));
    const FaultRun own = Zuna({"ls", m_strImage});
    EXPECT_EQ(own.m_nStatus, 0) << own.m_strOut;
    EXPECT_NE(own.m_strOut.find("The last change to " + m_strImage +
                                " was interrupted; it has been undone."),
              std::string::npos)
        << own.m_strOut;
    EXPECT_TRUE(ReadWholeFile(m_strImage) == m_base);
    EXPECT_FALSE(FileExists(m_strJournal));
}

TEST_F(TrustTest, RecoverShowsAJournalLeftAloneAndRollsItBackOrDiscardsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a journal as another user needs the superuser";
    ASSERT_TRUE(WriteWholeFile(m_strImage, m_half));
    ASSERT_TRUE(WriteAs(kStranger, m_strJournal, m_planted));

    // Looking changes nothing.
    const FaultRun show = Zuna({"recover", m_strImage});
    EXPECT_EQ(show.m_nStatus, 0) << show.m_strOut;
    for (const std::string& strSays :
         {"owner: " + StrangerName() + "; not trusted: it belongs to another user",
          std::string("state: an unfinished change"), std::string("format version: 3"),
          "zuna-iso recover " + m_strImage + " --rollback"})
        EXPECT_NE(show.m_strOut.find(strSays), std::string::npos) << strSays << "\n"
                                                                  << show.m_strOut;
    EXPECT_TRUE(ReadWholeFile(m_strImage) == m_half);
    EXPECT_TRUE(ReadWholeFile(m_strJournal) == m_planted);

    // The user has seen it and asks for the rollback.
    const FaultRun rollBack = Zuna({"recover", m_strImage, "--rollback"});
    EXPECT_EQ(rollBack.m_nStatus, 0) << rollBack.m_strOut;
    EXPECT_TRUE(ReadWholeFile(m_strImage) == m_base);
    EXPECT_FALSE(FileExists(m_strJournal));

    // Or keeps the image as it is: told what is lost, the journal goes.
    ASSERT_TRUE(WriteWholeFile(m_strImage, m_half));
    ASSERT_TRUE(WriteAs(kStranger, m_strJournal, m_planted));
    const FaultRun discard = Zuna({"recover", m_strImage, "--discard"});
    EXPECT_EQ(discard.m_nStatus, 0) << discard.m_strOut;
    EXPECT_NE(discard.m_strOut.find("can no longer be undone"), std::string::npos)
        << discard.m_strOut;
    EXPECT_TRUE(ReadWholeFile(m_strImage) == m_half);
    EXPECT_FALSE(FileExists(m_strJournal));
    EXPECT_EQ(Zuna({"mkdir", m_strImage, "/", "NEW"}).m_nStatus, 0);

    // A journal of another image is never rolled back.
    Bytes other = m_half;
    other[100] ^= 1;
    ASSERT_TRUE(WriteWholeFile(m_strImage, other));
    ASSERT_TRUE(WriteWholeFile(m_strJournal, m_planted));
    const FaultRun foreign = Zuna({"recover", m_strImage, "--rollback"});
    EXPECT_EQ(foreign.m_nStatus, 1) << foreign.m_strOut;
    EXPECT_NE(foreign.m_strOut.find("does not belong to this ISO"), std::string::npos) << foreign.m_strOut;
    EXPECT_TRUE(ReadWholeFile(m_strImage) == other);
    EXPECT_TRUE(ReadWholeFile(m_strJournal) == m_planted);
}

TEST_F(TrustTest, AJournalOthersCouldHaveChangedIsLeftAlone)
{
    // The user's own journal, reached in ways that let others change what it says.
    ASSERT_TRUE(WriteWholeFile(m_strImage, m_half));
    const std::string strElsewhere = m_dir.File("elsewhere.journal");
    struct Case
    {
        const char* m_pszName;
        const char* m_pszWhy;
        std::function<void()> m_fnMake;
    } cases[] = {
        {"symbolic link", "它是符号链接", [&] { fs::create_symlink(strElsewhere, m_strJournal); }},
        {"dangling symbolic link", "它是符号链接",
         [&]
         {
             fs::remove(strElsewhere);
             fs::create_symlink(strElsewhere, m_strJournal);
         }},
        {"hard link", "它有多个硬链接", [&] { fs::create_hard_link(strElsewhere, m_strJournal); }},
        {"group writable", "不能写此ISO的用户却能写它",
         [&]
         {
             fs::copy_file(strElsewhere, m_strJournal);
             fs::permissions(m_strJournal, fs::perms(0664));
         }},
        {"world writable", "不能写此ISO的用户却能写它",
         [&]
         {
             fs::copy_file(strElsewhere, m_strJournal);
             fs::permissions(m_strJournal, fs::perms(0646));
         }},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WriteWholeFile(strElsewhere, m_planted));
        c.m_fnMake();
        const Bytes journal = ReadWholeFile(m_strJournal);
        EXPECT_EQ(Zuna({"ls", m_strImage}).m_nStatus, 0) << c.m_pszName;
        ExpectLeftAlone(journal, c.m_pszWhy, c.m_pszName);
        EXPECT_TRUE(FileExists(m_strJournal)) << c.m_pszName;
        fs::remove(m_strJournal);
    }
    // Group write is no more than the image allows when the image is group writable too.
    ASSERT_TRUE(WriteWholeFile(m_strJournal, m_planted));
    fs::permissions(m_strJournal, fs::perms(0664));
    fs::permissions(m_strImage, fs::perms(0664));
    EXPECT_EQ(OpenAndClose(m_strImage), "");
    EXPECT_TRUE(ReadWholeFile(m_strImage) == m_base);
    EXPECT_FALSE(FileExists(m_strJournal));
}

TEST_F(TrustTest, AnImageMovedWithItsJournalIsStillRolledBack)
{
    // Copied, as a file manager copies a folder to another drive: new inodes, same bytes.
    const std::string strMoved = m_dir.File("moved/game.iso");
    fs::create_directory(m_dir.File("moved"));
    ASSERT_TRUE(WriteWholeFile(strMoved, m_half));
    ASSERT_TRUE(WriteWholeFile(JournalOf(strMoved), m_planted));
    CIsoOperations ops;
    ASSERT_TRUE(ops.OpenImage(ZunaUtf8ToU16(strMoved).c_str(), 0, kIsoKindUmd))
        << ZunaU16ToUtf8(ops.m_strError.ToU16());
    EXPECT_EQ(ops.m_openJournal, IsoOpenJournal::RolledBack);
    EXPECT_EQ(ZunaU16ToUtf8(ops.m_strOpenNotice), "上次对 " + strMoved + " 的修改被中断，已撤销。");
    EXPECT_TRUE(ops.CloseImage());
    EXPECT_TRUE(ReadWholeFile(strMoved) == m_base);
    EXPECT_FALSE(FileExists(JournalOf(strMoved)));

    // Beside another image (one byte of its system area differs) it is not applied.
    Bytes other = m_half;
    other[100] ^= 1;
    ASSERT_TRUE(WriteWholeFile(strMoved, other));
    ASSERT_TRUE(WriteWholeFile(JournalOf(strMoved), m_planted));
    const std::string strError = OpenAndClose(strMoved);
    EXPECT_NE(strError.find("不属于此ISO"), std::string::npos) << strError;
    EXPECT_TRUE(ReadWholeFile(strMoved) == other);
    EXPECT_TRUE(ReadWholeFile(JournalOf(strMoved)) == m_planted);
}
} // namespace
