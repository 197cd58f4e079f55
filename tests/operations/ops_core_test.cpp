// The operations object: failure texts, opening images, the path walk, the name rule and
// creating image directories.
#include "ops_fixture.h"

#include "operations/iso_engine_access.h"
#include "operations/ops_messages.h"
#include "storage/zuna_fs.h"

#include <array>

using namespace zuna_test;

namespace
{
const std::string kEngineDetailStart = "file: Common/iso/";

TEST(OpsMessages, TableHasItsEntriesUnderTheLookupRule)
{
    CIsoOperations ops;
    EXPECT_EQ(ops.m_nMsgCount, kOpsMessageCount);
    EXPECT_EQ(ZunaU16ToUtf8(ops.GetMessageText(0)), "???");
    EXPECT_EQ(ZunaU16ToUtf8(ops.GetMessageText(10)),
              "文件(%hs/%hs)的crc32校验失败\r\n当前:%08X\r\n原来:%08X");
    EXPECT_EQ(ZunaU16ToUtf8(ops.GetMessageText(20)), "不是\"%hs\"文件");
    EXPECT_EQ(ZunaU16ToUtf8(ops.GetMessageText(36)), "更新补丁文件头部失败");
    EXPECT_EQ(ZunaU16ToUtf8(ops.GetMessageText(37)), "已取消，镜像保持原样。");
    EXPECT_EQ(ZunaU16ToUtf8(ops.GetMessageText(kOpsMessageCount)), "<NoString>");
}

TEST(OpsSetError, SeparatorAndEnginePendingText)
{
    CIsoOperations ops;
    ops.SetError(u"%hs\r\n错误的ISO路径", {"A/B"});
    EXPECT_EQ(Utf8(ops.m_strError), "A/B\r\n错误的ISO路径") << "no engine: no separator";

    // A failed open leaves an engine object attached; its detail was collected by OpenImage.
    ops.OpenImage(u"/nonexistent/zuna.iso", 1, kImageKindUmd);
    ASSERT_NE(IsoEngineAccess::Engine(ops), nullptr);
    ASSERT_TRUE(IsoEngineAccess::Engine(ops)->LastError().IsEmpty());
    ops.SetError(u"X");
    EXPECT_EQ(Utf8(ops.m_strError), std::string("X") + kSeparatorLine);

    IsoEngineAccess::Engine(ops)->SetLastErrorText(u"engine detail");
    ops.SetError(u"%ls-%d", {u"Y", 7});
    EXPECT_EQ(Utf8(ops.m_strError), std::string("Y-7") + kSeparatorLine + "engine detail");
    EXPECT_TRUE(IsoEngineAccess::Engine(ops)->LastError().IsEmpty())
        << "the engine's text is collected";
}

TEST_F(OpsTest, OpenImageFailuresLeaveReadableTexts)
{
    BuildStandard();
    // Unknown kind: the fixed text, and no engine object stays attached.
    ASSERT_TRUE(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd)) << Error();
    EXPECT_EQ(m_ops.OpenImage(U16(m_strImage).c_str(), 1, 3), 0);
    EXPECT_EQ(Error(), "???");
    EXPECT_EQ(IsoEngineAccess::Engine(m_ops), nullptr);

    // A missing file: message 35 with the path, then the engine's detail with the system text.
    const std::string strMissing = m_tmp.File("missing.iso");
    EXPECT_EQ(m_ops.OpenImage(U16(strMissing).c_str(), 1, kImageKindUmd), 0);
    const std::string strText = Error();
    EXPECT_EQ(
        strText.rfind(strMissing + "\r\n打开ISO失败" + kSeparatorLine + kEngineDetailStart, 0), 0u)
        << strText;
    EXPECT_NE(strText.find(ZunaU16ToUtf8(ZunaSystemErrorText(kZunaErrNotFound))), std::string::npos)
        << strText;

    // Every later operation on the unopened engine fails in FindDir with message 11.
    IsoDirRecord dir;
    EXPECT_EQ(m_ops.FindDir("", dir), 0);
    EXPECT_EQ(Error(), std::string("读取根目录失败") + kSeparatorLine);
}

TEST_F(OpsTest, GenericImageIsNoUmdButOpensAsGenericKind)
{
    m_builder.m_pvd.m_strVolumeId = "CDROM";
    m_builder.m_pvd.m_uFileStructureVersion = 1;
    BuildStandard();
    EXPECT_EQ(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindUmd), 0);
    EXPECT_NE(Error().find("此ISO不是UMD"), std::string::npos) << Error();
    EXPECT_EQ(m_ops.OpenImage(U16(m_strImage).c_str(), 1, kImageKindGeneric), 1) << Error();
    EXPECT_EQ(IsoEngineAccess::Engine(m_ops)->Type(), kImageKindGeneric);
}

TEST_F(OpsTest, LanguageOverridesApplyToBothTables)
{
    std::array<const char16_t*, 37> opsOverride{};
    opsOverride[24] = u"PATH? %hs";
    std::array<const char16_t*, 51> engineOverride{};
    engineOverride[28] = u"NOT FOUND";
    m_ops.m_pMsgOverride = opsOverride.data();
    m_ops.m_nMsgOverrideCount = 37;
    m_ops.m_pEngineMsgOverride = engineOverride.data();
    m_ops.m_nEngineMsgOverrideCount = 51;
    OpenStandard();
    IsoDirRecord dir;
    EXPECT_EQ(m_ops.FindDir("PSP_GAME/NOPE", dir), 0);
    const std::string strText = Error();
    EXPECT_EQ(strText.rfind(std::string("PATH? PSP_GAME/NOPE") + kSeparatorLine, 0), 0u) << strText;
    EXPECT_EQ(strText.substr(strText.size() - 9), "NOT FOUND") << strText;
}

TEST_F(OpsTest, FindDirWalksPathsFromTheRoot)
{
    OpenStandard();
    const int32_t nSysDir = m_builder.Where(m_idSysDir).m_nExtent;
    const int32_t nRoot = m_builder.Where(IsoBuilder::kRoot).m_nExtent;
    const struct
    {
        const char* m_pszPath;
        int32_t m_nExtent;
    } good[] = {{"", nRoot},
                {"/", nRoot},
                {"PSP_GAME/SYSDIR", nSysDir},
                {"/PSP_GAME/SYSDIR/", nSysDir},
                {"//psp_game//sysdir", nSysDir}};
    for (const auto& c : good)
    {
        IsoDirRecord dir{};
        EXPECT_EQ(m_ops.FindDir(c.m_pszPath, dir), 1) << c.m_pszPath << ": " << Error();
        EXPECT_EQ(DirEntExtent(dir), c.m_nExtent) << c.m_pszPath;
    }

    // A missing component, or one that names a file, quotes the path as given.
    for (const char* pszBad : {"PSP_GAME/NOPE", "/PSP_GAME/PARAM.SFO/", "UMD_DATA.BIN"})
    {
        IsoDirRecord dir{};
        EXPECT_EQ(m_ops.FindDir(pszBad, dir), 0) << pszBad;
        EXPECT_EQ(Error().rfind(std::string(pszBad) + "\r\n错误的ISO路径" + kSeparatorLine, 0), 0u)
            << Error();
    }
}

TEST(OpsNameRule, LettersDigitsDotUnderscoreOnly)
{
    const struct
    {
        const char* m_pszName;
        int32_t m_nValid;
    } cases[] = {{"EBOOT.BIN", 1}, {"a_b.9", 1},    {"", 1},     {".HIDDEN", 1}, {"A B", 0},
                 {"a-b", 0},       {"中文.BIN", 0}, {"\x80", 0}, {"a/b", 0},     {"a;1", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CIsoOperations::IsValidName(c.m_pszName), c.m_nValid) << c.m_pszName;
}

TEST_F(OpsTest, CreateDirCreatesReusesAndRefuses)
{
    OpenStandard();
    int32_t nFlag = -5;
    EXPECT_EQ(m_ops.CreateDir(&nFlag, "PSP_GAME", "USRDIR"), 1) << Error();
    EXPECT_EQ(nFlag, 1);
    IsoEntryInfo info;
    ASSERT_EQ(m_ops.GetEntryInfo(info, "PSP_GAME/", "USRDIR"), 1) << Error();
    EXPECT_EQ(info.m_bDir, 1);

    // An existing directory is reused, whatever the case of the name.
    EXPECT_EQ(m_ops.CreateDir(&nFlag, "", "psp_game"), 1) << Error();

    // The name rule comes first; nothing is handed to the engine.
    EXPECT_EQ(m_ops.CreateDir(&nFlag, "", "NEW DIR"), 0);
    EXPECT_EQ(nFlag, 0);
    EXPECT_EQ(Error(), std::string("NEW DIR\r\n目录名只能用 字母 数字 点 下划线") + kSeparatorLine);

    // A missing parent path fails in the walk, before the flag is set.
    EXPECT_EQ(m_ops.CreateDir(&nFlag, "NOPE", "X"), 0);
    EXPECT_EQ(nFlag, 0);

    // A file of that name makes the engine refuse after the flag was set; nothing was
    // written, so the flag is back at 0.
    EXPECT_EQ(m_ops.CreateDir(&nFlag, "PSP_GAME", "PARAM.SFO"), 0);
    EXPECT_EQ(nFlag, 0);
    EXPECT_EQ(Error().rfind(std::string("PARAM.SFO\r\n创建ISO目录失败") + kSeparatorLine +
                                kEngineDetailStart,
                            0),
              0u)
        << Error();
    EXPECT_NE(Error().find("创建目录失败,已存在同名文件"), std::string::npos) << Error();
}

TEST_F(OpsTest, OperationsWithoutEngineFailWithoutText)
{
    int32_t nFlag = 7;
    IsoDirRecord dir;
    IsoEntryInfo info;
    EXPECT_EQ(m_ops.FindDir("", dir), 0);
    EXPECT_EQ(m_ops.CreateDir(&nFlag, "", "A"), 0);
    EXPECT_EQ(nFlag, 0);
    EXPECT_EQ(m_ops.GetEntryInfo(info, "", "A"), 0);
    EXPECT_EQ(m_ops.FindFirstEntry(""), nullptr);
    EXPECT_EQ(m_ops.ExportFile(u"/tmp/x", "", "A"), 0);
    EXPECT_TRUE(m_ops.m_strError.IsEmpty());
}
} // namespace
