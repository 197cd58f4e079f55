// Locale names and identifiers from Qt's locales, the program folder, and finding and loading
// the language files of a folder.
#include "localisation/zuna_langscan.h"
#include "localisation/zuna_locale.h"
#include "localisation/zuna_progfolder.h"

#include "storage/zuna_text.h"
#include "ui/main/ui_texts.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
const std::string kBomUtf8("\xEF\xBB\xBF", 3);

uint32_t Lcid(QLocale::Language a_language, QLocale::Territory a_territory)
{
    return LcidFromLocale(QLocale(a_language, a_territory));
}

TEST(LocaleIndex, NamesAndIdentifiers)
{
    const uint32_t lcidEnUs = Lcid(QLocale::English, QLocale::UnitedStates);
    const uint32_t lcidZhCn = Lcid(QLocale::Chinese, QLocale::China);
    EXPECT_NE(lcidEnUs, 0u);
    EXPECT_NE(lcidEnUs, lcidZhCn);

    // File titles name locales without regard to ASCII letter case.
    EXPECT_EQ(LcidFromFileTitle(u"en-US"), lcidEnUs);
    EXPECT_EQ(LcidFromFileTitle(u"en-us"), lcidEnUs);
    EXPECT_EQ(LcidFromFileTitle(u"EN-US"), lcidEnUs);
    EXPECT_EQ(LcidFromFileTitle(u"zh-CN"), lcidZhCn);
    EXPECT_EQ(LcidFromFileTitle(u"de-DE"), Lcid(QLocale::German, QLocale::Germany));
    for (const char16_t* pszTitle : {u"english", u"", u"en", u"en_US", u"en-US ", u"xx-YY"})
        EXPECT_EQ(LcidFromFileTitle(pszTitle), 0u) << ZunaU16ToUtf8(pszTitle);

    std::u16string strName;
    ASSERT_TRUE(LocaleNameOf(lcidEnUs, strName));
    EXPECT_EQ(strName, u"en-US");
    ASSERT_TRUE(LocaleNameOf(lcidZhCn, strName));
    EXPECT_EQ(strName, u"zh-CN");
    EXPECT_FALSE(LocaleNameOf(0, strName));
    EXPECT_TRUE(strName.empty());
    // Japanese of Germany is no locale Qt knows.
    EXPECT_FALSE(
        LocaleNameOf((static_cast<uint32_t>(QLocale::Japanese) << 16) | QLocale::Germany, strName));

    ASSERT_TRUE(NativeLanguageName(lcidZhCn, strName));
    EXPECT_EQ(strName,
              QLocale(QLocale::Chinese, QLocale::China).nativeLanguageName().toStdU16String());
    ASSERT_TRUE(EnglishLanguageName(lcidZhCn, strName));
    EXPECT_EQ(strName, u"Chinese");
    EXPECT_FALSE(NativeLanguageName(0, strName));

    // Every name of the index leads back to itself.
    const auto& index = LocaleNameIndex();
    EXPECT_GT(index.size(), 100u);
    for (const auto& [strKey, lcid] : index)
    {
        ASSERT_TRUE(LocaleNameOf(lcid, strName)) << ZunaU16ToUtf8(strKey);
        for (char16_t& c : strName)
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 32);
        EXPECT_EQ(strName, strKey);
    }
}

TEST(ProgramFolder, FolderOfTheRunningProgram)
{
    std::u16string strFolder;
    ASSERT_TRUE(GetProgramFolder(strFolder));
    EXPECT_EQ(ZunaU16ToUtf8(strFolder), ZUNA_TEST_EXE_DIR);

    struct Case
    {
        std::u16string strPath;
        bool bOk;
        std::u16string strFolder;
    };
    const std::vector<Case> cases = {
        {u"/usr/bin/ZUNA_UMD", true, u"/usr/bin"},
        {u"/a/p", true, u"/a"},
        {u"/ZUNA_UMD", false, u""}, // the root has no folder path of 2 characters
        {u"/ab", false, u""},
        {u"relative", false, u""},
        // 519 characters and the terminator fill the 520 of the program path.
        {u"/" + std::u16string(516, u'd') + u"/p", true, u"/" + std::u16string(516, u'd')},
        {u"/" + std::u16string(517, u'd') + u"/p", false, u""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ProgramFolderOf(c.strPath, strFolder), c.bOk) << c.strPath.size();
        EXPECT_EQ(strFolder, c.strFolder);
    }
}

class ScanTest : public ::testing::Test
{
protected:
    void SetUp() override { ::mkdir(m_dir.File("lang").c_str(), 0755); }
    void Put(const std::string& a_strName, const std::string& a_bytes)
    {
        zuna_test::WriteWholeFile(m_dir.File("lang/" + a_strName), a_bytes);
    }
    bool Scan() { return ScanLanguages(m_langs, ZunaUtf8ToU16(m_dir.Path()), kUiTextCount); }

    zuna_test::TempDir m_dir;
    CLanguageSet m_langs;
};

TEST_F(ScanTest, FindsLocaleNamedFilesAndLoadsTheUsableOnes)
{
    const uint32_t lcidEnUs = Lcid(QLocale::English, QLocale::UnitedStates);
    const uint32_t lcidDeDe = Lcid(QLocale::German, QLocale::Germany);
    const uint32_t lcidFrFr = Lcid(QLocale::French, QLocale::France);
    const uint32_t lcidJaJp = Lcid(QLocale::Japanese, QLocale::Japan);
    const uint32_t lcidKoKr = Lcid(QLocale::Korean, QLocale::SouthKorea);

    Put("en-us.lang", kBomUtf8 + "20006=Open\r\n");
    Put("EN-US.lang", kBomUtf8 + "20006=Open (upper-case name)\r\n");
    Put("english.lang", kBomUtf8 + "20006=Never\r\n");
    Put("de-DE.lang", "20006=Ohne Kennung\r\n"); // UTF-8 without mark
    Put("fr-FR.LANG", kBomUtf8 + "20006=Ouvrir\r\n");
    Put("ko-KR.lang", kBomUtf8 + std::string(1048576, '#')); // one byte too many
    Put("xx-YY.lang", kBomUtf8 + "20006=Nobody\r\n");
    Put("ja-JP.txt", kBomUtf8 + "20006=Not a language file\r\n");
    ::mkdir(m_dir.File("lang/ja-JP.lang").c_str(), 0755);

    ASSERT_TRUE(Scan());
    // In name order; one locale once (the first of two names differing only in case).
    EXPECT_EQ(m_langs.m_arrLangIds,
              (std::vector<uint32_t>{lcidDeDe, lcidEnUs, lcidFrFr, lcidJaJp, lcidKoKr}));
    ASSERT_EQ(m_langs.m_mapLanguages.size(), 2u);
    EXPECT_EQ(m_langs.m_lcidCurrent, 0u);

    const LanguageEntry* pEnUs = m_langs.Find(lcidEnUs);
    ASSERT_NE(pEnUs, nullptr);
    EXPECT_EQ(pEnUs->m_lcid, lcidEnUs);
    EXPECT_EQ(
        pEnUs->m_strNativeName,
        QLocale(QLocale::English, QLocale::UnitedStates).nativeLanguageName().toStdU16String());
    EXPECT_EQ(std::u16string(pEnUs->m_arrUiText.Get(6)), u"Open (upper-case name)");
    const LanguageEntry* pFrFr = m_langs.Find(lcidFrFr);
    ASSERT_NE(pFrFr, nullptr);
    EXPECT_EQ(std::u16string(pFrFr->m_arrUiText.Get(6)), u"Ouvrir");

    // Listed, yet without texts: no mark, a folder, a file too large.
    EXPECT_EQ(m_langs.Find(lcidDeDe), nullptr);
    EXPECT_EQ(m_langs.Find(lcidJaJp), nullptr);
    EXPECT_EQ(m_langs.Find(lcidKoKr), nullptr);
}

TEST_F(ScanTest, NoLanguageFolder)
{
    ::rmdir(m_dir.File("lang").c_str());
    EXPECT_FALSE(Scan());
    EXPECT_TRUE(m_langs.m_arrLangIds.empty());
    EXPECT_TRUE(m_langs.m_mapLanguages.empty());
}

// An installed program (<prefix>/bin) finds its files in <prefix>/share/zuna-umd/lang; a
// "lang" folder beside the program wins, and then the installed one is not looked at.
TEST_F(ScanTest, InstalledFolderWhenNoneBesideTheProgram)
{
    const uint32_t lcidEnUs = Lcid(QLocale::English, QLocale::UnitedStates);
    const uint32_t lcidFrFr = Lcid(QLocale::French, QLocale::France);
    for (const char* pszDir : {"prefix", "prefix/bin", "prefix/share", "prefix/share/zuna-umd",
                               "prefix/share/zuna-umd/lang"})
        ASSERT_EQ(::mkdir(m_dir.File(pszDir).c_str(), 0755), 0) << pszDir;
    zuna_test::WriteWholeFile(m_dir.File("prefix/share/zuna-umd/lang/en-US.lang"),
                              kBomUtf8 + "20006=Installed\r\n");
    zuna_test::WriteWholeFile(m_dir.File("prefix/share/zuna-umd/lang/fr-FR.lang"),
                              kBomUtf8 + "20006=Ouvrir\r\n");
    const std::u16string strBin = ZunaUtf8ToU16(m_dir.File("prefix/bin"));

    EXPECT_EQ(LanguageFolders(strBin),
              (std::vector<std::string>{m_dir.File("prefix/bin/lang"),
                                        m_dir.File("prefix/bin/../share/zuna-umd/lang")}));
    ASSERT_TRUE(ScanLanguages(m_langs, strBin, kUiTextCount));
    EXPECT_EQ(m_langs.m_arrLangIds, (std::vector<uint32_t>{lcidEnUs, lcidFrFr}));
    ASSERT_NE(m_langs.Find(lcidEnUs), nullptr);
    EXPECT_EQ(std::u16string(m_langs.Find(lcidEnUs)->m_arrUiText.Get(6)), u"Installed");

    // A folder beside the program, even one with fewer languages, is the one used.
    ASSERT_EQ(::mkdir(m_dir.File("prefix/bin/lang").c_str(), 0755), 0);
    zuna_test::WriteWholeFile(m_dir.File("prefix/bin/lang/en-US.lang"),
                              kBomUtf8 + "20006=Beside\r\n");
    CLanguageSet langs;
    ASSERT_TRUE(ScanLanguages(langs, strBin, kUiTextCount));
    EXPECT_EQ(langs.m_arrLangIds, (std::vector<uint32_t>{lcidEnUs}));
    ASSERT_NE(langs.Find(lcidEnUs), nullptr);
    EXPECT_EQ(std::u16string(langs.Find(lcidEnUs)->m_arrUiText.Get(6)), u"Beside");
}

TEST_F(ScanTest, ShippedEnglishTranslationIsFound)
{
    const std::vector<uint8_t> bytes =
        zuna_test::ReadWholeFile(std::string(ZUNA_SOURCE_DIR) + "/lang/en-US.lang");
    Put("en-US.lang", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(Scan());
    const LanguageEntry* pEnUs = m_langs.Find(Lcid(QLocale::English, QLocale::UnitedStates));
    ASSERT_NE(pEnUs, nullptr);
    EXPECT_EQ(std::u16string(pEnUs->m_arrUiText.Get(kUiTextOpenIso)), u"Open ISO");
}
} // namespace
