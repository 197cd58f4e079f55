// Finding entries and listing directories.
#include "ops_fixture.h"
#include "operations/iso_engine_access.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace zuna_test;

namespace
{
TEST_F(OpsTest, ListingReturnsEveryEntryOnceThenOk)
{
    OpenStandard();
    IsoFindHandle* pFind = m_ops.FindFirstEntry("");
    ASSERT_NE(pFind, nullptr) << Error();
    EXPECT_EQ(pFind->m_nOffset, 48);
    std::map<std::string, IsoEntryInfo> seen;
    IsoEntryInfo info;
    // FindNextEntry returns 0 once the entries are used up, so the loop alone cannot tell a normal
    // end from a failure. The "OK" text checked after it does.
    while (m_ops.FindNextEntry(pFind, info))
        EXPECT_TRUE(seen.emplace(info.m_szName, info).second) << "twice: " << info.m_szName;
    EXPECT_EQ(Error(), std::string("OK") + kSeparatorLine);
    m_ops.CloseFind(pFind);

    // Two entries also means that the directory's own "." and ".." records are not handed out.
    ASSERT_EQ(seen.size(), 2u);
    const IsoEntryInfo& game = seen.at("PSP_GAME");
    EXPECT_EQ(game.m_bDir, 1);
    EXPECT_EQ(game.m_uLba, static_cast<uint32_t>(m_builder.Where(m_idPspGame).m_nExtent));
    const IsoEntryInfo& data = seen.at("UMD_DATA.BIN");
    EXPECT_EQ(data.m_bDir, 0);
    EXPECT_EQ(data.m_uDataLen, 16u);
    EXPECT_EQ(data.m_uLba, static_cast<uint32_t>(m_builder.Where(m_idUmdData).m_nExtent));
    // The seven date bytes of the record arrive unchanged; the expected ones are the default of
    // EntrySpec.
    EXPECT_EQ(std::memcmp(data.m_Date, EntrySpec().m_date.data(), 7), 0);
}

TEST_F(OpsTest, ListingOfABadPathFails)
{
    OpenStandard();
    EXPECT_EQ(m_ops.FindFirstEntry("PSP_GAME/NOPE"), nullptr);
    EXPECT_EQ(Error().rfind(std::string("PSP_GAME/NOPE\r\n错误的ISO路径") + kSeparatorLine, 0), 0u);
    // A find that fails must not leave a handle registered, since the caller got no pointer to
    // close it with.
    EXPECT_TRUE(m_ops.m_findHandles.empty());
}

// A walk opens a folder through the entry its parent's listing gave: the same entries as by
// its path; a file entry is refused and opens no listing.
TEST_F(OpsTest, ListingThroughAnEntryEqualsListingByPath)
{
    OpenStandard();
    // Collects the names in listing order and closes the handle. A null handle gives an empty
    // list, because the loop does not run and CloseFind ignores null.
    const auto Names = [this](IsoFindHandle* a_pFind)
    {
        std::vector<std::string> names;
        IsoEntryInfo info;
        while (a_pFind != nullptr && m_ops.FindNextEntry(a_pFind, info))
            names.push_back(info.m_szName);
        m_ops.CloseFind(a_pFind);
        return names;
    };
    IsoEntryInfo game;
    ASSERT_EQ(m_ops.GetEntryInfo(game, "", "PSP_GAME"), 1) << Error();
    const std::vector<std::string> byEntry = Names(m_ops.FindFirstEntryAt(game));
    EXPECT_EQ(byEntry, Names(m_ops.FindFirstEntry("PSP_GAME")));
    // Two failed finds would give two empty lists and compare equal, so the list must also hold
    // something.
    EXPECT_FALSE(byEntry.empty());

    IsoEntryInfo file;
    ASSERT_EQ(m_ops.GetEntryInfo(file, "", "UMD_DATA.BIN"), 1) << Error();
    EXPECT_EQ(m_ops.FindFirstEntryAt(file), nullptr);
    EXPECT_TRUE(m_ops.m_findHandles.empty());
}

TEST_F(OpsTest, EntryLookup)
{
    OpenStandard();
    IsoEntryInfo info;
    // The stored name is EBOOT.BIN: the lookup ignores case, and slashes around the folder do no
    // harm.
    ASSERT_EQ(m_ops.GetEntryInfo(info, "/PSP_GAME/SYSDIR/", "eboot.bin"), 1) << Error();
    EXPECT_STREQ(info.m_szName, "eboot.bin") << "the name as asked for";
    EXPECT_EQ(info.m_uDataLen, 5000u);
    EXPECT_EQ(info.m_uLba, static_cast<uint32_t>(m_builder.Where(m_idEboot).m_nExtent));
    EXPECT_EQ(info.m_bDir, 0);

    // An empty name is the directory itself.
    IsoDirRecord ent;
    ASSERT_EQ(m_ops.LocateEntry(ent, "PSP_GAME/SYSDIR", ""), 1) << Error();
    EXPECT_EQ(DirEntExtent(ent), m_builder.Where(m_idSysDir).m_nExtent);
    EXPECT_TRUE(DirEntIsDir(ent));

    // A missing name quotes the directory path followed directly by the name.
    EXPECT_EQ(m_ops.LocateEntry(ent, "/PSP_GAME/", "NOPE.BIN"), 0);
    const std::string strText = Error();
    EXPECT_EQ(strText.rfind(std::string("/PSP_GAME/NOPE.BIN\r\n在ISO中找不到文件") +
                                kSeparatorLine + "file: Common/iso/",
                            0),
              0u)
        << strText;
    // The engine's reason closes the text. The length is counted in UTF-8 bytes, three for each of
    // the five characters, so 15.
    EXPECT_EQ(strText.substr(strText.size() - std::strlen("没找到文件")), "没找到文件");

    // A folder given without its trailing "/" is still quoted as folder, "/", name.
    EXPECT_EQ(m_ops.LocateEntry(ent, "PSP_GAME/SYSDIR", "NOPE.BIN"), 0);
    EXPECT_EQ(Error().rfind("PSP_GAME/SYSDIR/NOPE.BIN\r\n", 0), 0u) << Error();
}

TEST_F(OpsTest, CloseFindIgnoresUnknownHandles)
{
    OpenStandard();
    // A second object with no finds of its own, to show that a handle belongs to the object that
    // opened it.
    CIsoOperations other;
    IsoFindHandle* pFirst = m_ops.FindFirstEntry("PSP_GAME");
    IsoFindHandle* pSecond = m_ops.FindFirstEntry("");
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    other.CloseFind(pFirst); // not the other object's handle: nothing happens
    EXPECT_EQ(m_ops.m_findHandles.size(), 2u);
    IsoEntryInfo info;
    // The handle must still be alive after the foreign CloseFind, not merely still be listed.
    EXPECT_EQ(m_ops.FindNextEntry(pFirst, info), 1) << "still usable";
    m_ops.CloseFind(pFirst);
    // The pointer is stale by now, so CloseFind has to compare it with its list of open handles
    // before reading through it.
    m_ops.CloseFind(pFirst); // already closed: nothing happens
    m_ops.CloseFind(nullptr);
    // An ASSERT, because the next line indexes the first element.
    ASSERT_EQ(m_ops.m_findHandles.size(), 1u);
    EXPECT_EQ(m_ops.m_findHandles[0], pSecond);
    m_ops.CloseFind(pSecond);
}
} // namespace
