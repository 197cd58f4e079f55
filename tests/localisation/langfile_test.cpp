// Language files: line rules, key ranges, escapes, refusals, and what a language's values can
// and cannot do when they are rendered as message formats.
#include "localisation/zuna_langfile.h"

#include "localisation/zuna_langfolders.h"
#include "localisation/zuna_memtext.h"

#include "Common/iso/zuna_iso_interface.h"
#include "operations/iso_operations.h"
#include "operations/ops_messages.h"
#include "Common/iso/engine_messages.h"
#include "storage/zuna_text.h"
#include "ui/main/ui_texts.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
const std::string kBomUtf8("\xEF\xBB\xBF", 3);

std::u16string U16(const std::string& a_str)
{
    return ZunaUtf8ToU16(a_str);
}

std::u16string Text(const char16_t* a_psz)
{
    return a_psz != nullptr ? std::u16string(a_psz) : std::u16string(u"<null>");
}

size_t FilledSlots(const CLangTexts& a_texts)
{
    size_t nFilled = 0;
    for (uint32_t i = 0; i < a_texts.Count(); ++i)
        nFilled += a_texts.Get(i) != nullptr ? 1 : 0;
    return nFilled;
}

class LanguageFileTest : public ::testing::Test
{
protected:
    // Writes the bytes and loads them into m_entry.
    bool Load(const std::string& a_bytes, const char* a_pszName = "xx.lang")
    {
        const std::string strPath = m_dir.File(a_pszName);
        zuna_test::WriteWholeFile(strPath, a_bytes);
        return LoadLanguageFile(U16(strPath).c_str(), m_entry, kUiTextCount);
    }

    zuna_test::TempDir m_dir;
    LanguageEntry m_entry;
};

TEST_F(LanguageFileTest, LinesKeysAndValues)
{
    // The keys from 30001 upward end with the window's last text entry.
    const std::string kLastUiKey = std::to_string(30000 + kUiTextCount - kLangUiSecondRange);
    const std::string kPastUiKey = std::to_string(30001 + kUiTextCount - kLangUiSecondRange);
    const std::string kLastOpsKey = std::to_string(10000 + kOpsMessageCount - 1);
    const std::string kPastOpsKey = std::to_string(10000 + kOpsMessageCount);
    const std::string kPastEngineKey = std::to_string(kLangEngineSlots);
    ASSERT_TRUE(Load(kBomUtf8 +
                     "# comment\r\n"
                     "   # 7=indented comment\r\n"
                     "\t#8=tab-indented comment\r\n"
                     "\r\n"
                     "    \r\n"
                     "5 = x\r\n"
                     "6=\r\n"
                     "  9=leading blanks go, trailing stay  \r\n"
                     "\xE3\x80\x80"
                     "10=after an ideographic space\n" // U+3000
                     "11=a=b=c\r"
                     "12=first\n"
                     "12=second\n"
                     "13abc=key stops at the letter\n"
                     "+14=signed\n"
                     "=no key\n"
                     "no equals sign\n"
                     "abc=no digits\n"
                     "0=zero\n"
                     "-5=negative\n" +
                     kPastEngineKey +
                     "=past the engine table\n"
                     "9999=past the engine table\n"
                     "10000=between\n" +
                     kPastOpsKey +
                     "=past the operations table\n"
                     "20000=between\n"
                     "20026=past the window table\n"
                     "30000=no table\n"
                     "30001=second range first\n" +
                     kLastUiKey + "=second range last\n" + kPastUiKey +
                     "=past the second range\n"
                     "40001=no table\n"
                     "99999999999999999999999=huge\n"
                     "-99999999999999999999999=huge\n"
                     "10001=ops first\n" +
                     kLastOpsKey +
                     "=ops last\n"
                     "20001=ui first\n"
                     "20025=ui last\n"
                     "50=engine last"));

    EXPECT_EQ(m_entry.m_arrEngineText.Count(), kEngineJournalMessageEnd);
    EXPECT_EQ(m_entry.m_arrOpsText.Count(), kOpsMessageCount);
    EXPECT_EQ(m_entry.m_arrUiText.Count(), kUiTextCount);

    const CLangTexts& engine = m_entry.m_arrEngineText;
    EXPECT_EQ(Text(engine.Get(5)), u" x");
    EXPECT_EQ(Text(engine.Get(6)), u""); // empty, not the built-in text
    EXPECT_EQ(Text(engine.Get(9)), u"leading blanks go, trailing stay  ");
    EXPECT_EQ(Text(engine.Get(10)), u"after an ideographic space");
    EXPECT_EQ(Text(engine.Get(11)), u"a=b=c");
    EXPECT_EQ(Text(engine.Get(12)), u"second");
    EXPECT_EQ(Text(engine.Get(13)), u"key stops at the letter");
    EXPECT_EQ(Text(engine.Get(14)), u"signed");
    EXPECT_EQ(Text(engine.Get(50)), u"engine last");
    EXPECT_EQ(engine.Get(0), nullptr);
    EXPECT_EQ(engine.Get(7), nullptr);
    EXPECT_EQ(engine.Get(8), nullptr);
    EXPECT_EQ(FilledSlots(engine), 9u);

    EXPECT_EQ(Text(m_entry.m_arrOpsText.Get(1)), u"ops first");
    EXPECT_EQ(Text(m_entry.m_arrOpsText.Get(kOpsMessageCount - 1)), u"ops last");
    EXPECT_EQ(FilledSlots(m_entry.m_arrOpsText), 2u);
    EXPECT_EQ(Text(m_entry.m_arrUiText.Get(1)), u"ui first");
    EXPECT_EQ(Text(m_entry.m_arrUiText.Get(25)), u"ui last");
    // Key 20026 names no entry: the keys 20001 upward stop where the second range starts.
    EXPECT_EQ(Text(m_entry.m_arrUiText.Get(kLangUiSecondRange)), u"second range first");
    EXPECT_EQ(Text(m_entry.m_arrUiText.Get(kUiTextCount - 1)), u"second range last");
    EXPECT_EQ(FilledSlots(m_entry.m_arrUiText), 4u);
}

TEST_F(LanguageFileTest, OnlyTwoEscapes)
{
    ASSERT_TRUE(Load(kBomUtf8 + "1=a\\r\\nb\n"
                                "2=a\\nb\n"
                                "3=a\\rb\n"
                                "4=say \\\"hi\\\"\n"
                                "5=c:\\\\dir\\\\\n"
                                "6=\\\\\"\n"
                                "7=\\r\\n\\r\\n%d\n"));
    const CLangTexts& engine = m_entry.m_arrEngineText;
    EXPECT_EQ(Text(engine.Get(1)), u"a\r\nb");
    EXPECT_EQ(Text(engine.Get(2)), u"a\\nb");
    EXPECT_EQ(Text(engine.Get(3)), u"a\\rb");
    EXPECT_EQ(Text(engine.Get(4)), u"say \"hi\"");
    EXPECT_EQ(Text(engine.Get(5)), u"c:\\\\dir\\\\");
    EXPECT_EQ(Text(engine.Get(6)), u"\\\""); // backslash, then the escaped quote
    EXPECT_EQ(Text(engine.Get(7)), u"\r\n\r\n%d");
}

TEST_F(LanguageFileTest, RefusedFiles)
{
    // UTF-8 without its mark is read but not used.
    EXPECT_FALSE(Load("20006=Open\n"));
    EXPECT_EQ(FilledSlots(m_entry.m_arrUiText), 0u);

    struct Case
    {
        const char* pszName;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"UTF-16LE", std::string("\xFF\xFE"
                                 "1\0=\0x\0",
                                 8)},
        {"UTF-16BE", std::string("\xFE\xFF\0"
                                 "1\0=\0x",
                                 8)},
        {"too large", kBomUtf8 + std::string(CMemTextW::kMaxFileSize, '#')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        m_entry = LanguageEntry();
        EXPECT_FALSE(Load(c.bytes));
    }

    m_entry = LanguageEntry();
    EXPECT_FALSE(LoadLanguageFile(U16(m_dir.File("missing.lang")).c_str(), m_entry, kUiTextCount));

    // An entry is loaded once.
    m_entry = LanguageEntry();
    ASSERT_TRUE(Load(kBomUtf8 + "1=one\n", "a.lang"));
    EXPECT_FALSE(Load(kBomUtf8 + "1=two\n", "b.lang"));
    EXPECT_EQ(Text(m_entry.m_arrEngineText.Get(1)), u"one");

    // A file of the mark alone is a language without texts.
    m_entry = LanguageEntry();
    ASSERT_TRUE(Load(kBomUtf8));
    EXPECT_EQ(m_entry.m_arrUiText.Count(), kUiTextCount);
    EXPECT_EQ(FilledSlots(m_entry.m_arrEngineText) + FilledSlots(m_entry.m_arrOpsText) +
                  FilledSlots(m_entry.m_arrUiText),
              0u);
}

// The placeholders of a format, in order, as the typed formatter reads them.
std::vector<std::u16string> Placeholders(std::u16string_view a_fmt)
{
    std::vector<std::u16string> result;
    for (size_t i = 0; i < a_fmt.size(); ++i)
    {
        if (a_fmt[i] != u'%')
            continue;
        if (i + 1 < a_fmt.size() && a_fmt[i + 1] == u'%')
        {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < a_fmt.size() &&
               std::u16string_view(u"-0123456789hlw").find(a_fmt[j]) != std::u16string_view::npos)
            ++j;
        result.emplace_back(a_fmt.substr(i, j + 1 - i));
        i = j;
    }
    return result;
}

bool IsPlainAscii(std::u16string_view a_text)
{
    for (char16_t c : a_text)
        if (c >= 0x7F || (c < 0x20 && c != u'\r' && c != u'\n'))
            return false;
    return true;
}

// The engine's built-in texts in key order: its table, then the journal's messages.
static std::vector<const char16_t*> EngineTexts()
{
    std::vector<const char16_t*> texts(EngineMessageTable(),
                                       EngineMessageTable() + kEngineMessageCount);
    for (uint32_t i = kEngineMessageCount; i < kEngineJournalMessageEnd; ++i)
        texts.push_back(EngineJournalMessage(i));
    return texts;
}

TEST(EnglishTranslation, EveryEntryTranslatedWithTheSamePlaceholders)
{
    const std::vector<const char16_t*> engineTexts = EngineTexts();
    const std::u16string strPath = U16(std::string(ZUNA_SOURCE_DIR) + "/lang/en-US.lang");
    LanguageEntry entry;
    ASSERT_TRUE(LoadLanguageFile(strPath.c_str(), entry, kUiTextCount));

    struct Table
    {
        const char* pszName;
        const char16_t* const* pBuiltIn;
        uint32_t nCount;
        const CLangTexts& texts;
    };
    const Table tables[] = {
        {"engine", engineTexts.data(), kEngineJournalMessageEnd, entry.m_arrEngineText},
        {"operations", OpsMessageTable(), kOpsMessageCount, entry.m_arrOpsText},
        {"window", UiTextTable(), kUiTextCount, entry.m_arrUiText},
    };
    for (const Table& table : tables)
    {
        ASSERT_EQ(table.texts.Count(), table.nCount) << table.pszName;
        EXPECT_EQ(table.texts.Get(0), nullptr) << table.pszName;
        for (uint32_t i = 1; i < table.nCount; ++i)
        {
            SCOPED_TRACE(std::string(table.pszName) + " " + std::to_string(i));
            const char16_t* pszValue = table.texts.Get(i);
            ASSERT_NE(pszValue, nullptr);
            EXPECT_FALSE(std::u16string_view(pszValue).empty());
            EXPECT_TRUE(IsPlainAscii(pszValue)) << ZunaU16ToUtf8(pszValue);
            EXPECT_EQ(Placeholders(pszValue), Placeholders(table.pBuiltIn[i]))
                << ZunaU16ToUtf8(pszValue);
        }
    }
    // Line breaks of the built-in texts are kept where they end a text.
    EXPECT_EQ(
        std::u16string_view(entry.m_arrOpsText.Get(kOpsMsgWritePatch))
            .substr(std::u16string_view(entry.m_arrOpsText.Get(kOpsMsgWritePatch)).size() - 2),
        u"\r\n");
}

TEST(EnglishTranslation, EveryLineNamesAnEntryOnce)
{
    const std::vector<uint8_t> bytes =
        zuna_test::ReadWholeFile(std::string(ZUNA_SOURCE_DIR) + "/lang/en-US.lang");
    ASSERT_GE(bytes.size(), 3u);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 3), kBomUtf8);
    const std::u16string strText = U16(std::string(bytes.begin() + 3, bytes.end()));

    std::vector<int32_t> keys;
    size_t nStart = 0;
    while (nStart < strText.size())
    {
        size_t nEnd = strText.find_first_of(u"\r\n", nStart);
        if (nEnd == std::u16string::npos)
            nEnd = strText.size();
        int32_t nKey = 0;
        std::u16string strValue;
        if (ParseLanguageLine(std::u16string_view(strText).substr(nStart, nEnd - nStart), nKey,
                              strValue))
            keys.push_back(nKey);
        nStart = nEnd + 1;
    }
    std::vector<int32_t> expected;
    for (int32_t i = 1; i < static_cast<int32_t>(kEngineJournalMessageEnd); ++i)
        expected.push_back(i);
    for (int32_t i = 1; i < static_cast<int32_t>(kOpsMessageCount); ++i)
        expected.push_back(kLangKeyOpsBase + i);
    for (int32_t i = 1; i < static_cast<int32_t>(kUiTextCount); ++i)
        expected.push_back(i < static_cast<int32_t>(kLangUiSecondRange)
                               ? kLangKeyUiBase + i
                               : kLangKeyUiSecondBase + 1 + i - kLangUiSecondRange);
    EXPECT_EQ(keys, expected);
}

// A language's values are formats from outside: with more or other placeholders than the
// built-in text they still render, and never read an argument that was not passed.
class UntrustedFormatTest : public LanguageFileTest
{
};

TEST_F(UntrustedFormatTest, OperationsAndEngineTextsRenderExtraPlaceholdersAsTheyStand)
{
    std::string strFile = kBomUtf8 + "10035=[%ls|%ls|%hs|%d|%08X|%n|%s|%p|%f|%c]\n";
    for (int i = 1; i < 51; ++i)
        strFile += std::to_string(i) + "=E" + std::to_string(i) + ":%d:%d:%d:%d:%ls:%hs:%n:%s\n";
    ASSERT_TRUE(Load(strFile));

    CIsoOperations ops;
    ops.m_pMsgOverride = m_entry.m_arrOpsText.Data();
    ops.m_nMsgOverrideCount = m_entry.m_arrOpsText.Count();
    ops.m_pEngineMsgOverride = m_entry.m_arrEngineText.Data();
    ops.m_nEngineMsgOverrideCount = m_entry.m_arrEngineText.Count();

    // Only the path is passed to message 35; the engine's own text is the system's.
    const std::string strMissing = m_dir.File("missing.iso");
    EXPECT_EQ(ops.OpenImage(U16(strMissing).c_str(), 1, kImageKindUmd), 0);
    const std::u16string strMissingError = ops.m_strError.ToU16();
    EXPECT_EQ(
        strMissingError.rfind(U16("[" + strMissing + "|%ls|%hs|%d|%08X|%n|%s|%p|%f|%c]\r\n"), 0),
        0u)
        << ZunaU16ToUtf8(strMissingError);

    // A file of zeros is no volume: the engine raises one of its own messages through the
    // language's text, passing at most three numbers and never a text.
    const std::string strZeros = m_dir.File("zeros.iso");
    zuna_test::WriteWholeFile(strZeros, std::vector<uint8_t>(40 * 2048, 0));
    EXPECT_EQ(ops.OpenImage(U16(strZeros).c_str(), 1, kImageKindUmd), 0);
    const std::u16string strError = ops.m_strError.ToU16();
    const size_t nEngineText = strError.find(u"\r\nE");
    ASSERT_NE(nEngineText, std::u16string::npos) << ZunaU16ToUtf8(strError);
    const std::u16string strTail = strError.substr(nEngineText);
    EXPECT_NE(strTail.find(u":%d:%ls:%hs:%n:%s"), std::u16string::npos) << ZunaU16ToUtf8(strTail);
    EXPECT_TRUE(std::u16string_view(strTail).ends_with(u":%ls:%hs:%n:%s"))
        << ZunaU16ToUtf8(strTail);
}
} // namespace

// Which file a locale takes: its own, one of its language, English; Chinese keeps the built-in
// texts, C and POSIX are English; and whether the system's texts may then speak the locale.
TEST(LanguageChoice, WholeTagThenLanguageThenEnglish)
{
    const std::vector<std::string> shipped = {"en-US.lang"};
    const std::vector<std::string> several = {"de-AT.lang", "EN-us.lang", "fr-FR.lang",
                                              "zh-CN.lang"};
    const struct
    {
        std::string strLocale;
        const std::vector<std::string>& names;
        std::string strChosen;
        bool bSystemSpeaksLocale;
    } cases[] = {
        {"en-US", shipped, "en-US.lang", true},
        {"en-GB", shipped, "en-US.lang", true},
        {"en_gb", shipped, "en-US.lang", true},
        {"de-DE", shipped, "en-US.lang", false},
        {"ja-JP", shipped, "en-US.lang", false},
        {"", shipped, "en-US.lang", true}, // C and POSIX
        {"zh-CN", shipped, "", true},      // the built-in texts are Chinese
        {"zh-TW", shipped, "", true},
        {"zh", shipped, "", true},
        {"de-DE", several, "de-AT.lang", true},
        {"fr-FR", several, "fr-FR.lang", true},
        {"fr-CA", several, "fr-FR.lang", true},
        {"zh-TW", several, "zh-CN.lang", true},
        {"en-AU", several, "EN-us.lang", true},
        {"ja-JP", several, "EN-us.lang", false},
        {"ja-JP", {}, "", false}, // no files at all: only the built-in texts are left
        {"en-US", {"en-GB.lang", "en-US.lang"}, "en-US.lang", true},
        {"de-DE", {"en-GB.lang"}, "en-GB.lang", false},
    };
    for (const auto& c : cases)
    {
        const std::string strChosen = ChooseLanguageFile(c.strLocale, c.names);
        EXPECT_EQ(strChosen, c.strChosen) << "locale '" << c.strLocale << "'";
        EXPECT_EQ(LanguageFileSpeaksLocale(c.strLocale, strChosen), c.bSystemSpeaksLocale)
            << "locale '" << c.strLocale << "'";
    }
}

namespace
{
struct SourceText
{
    int nLine;
    std::string strText; // the literal's characters, escapes \r \n \t \" \\ decoded
};

// The string literals of a C++ source, adjacent ones joined as the compiler joins them.
std::vector<SourceText> StringLiterals(const std::string& a_strSource)
{
    std::vector<SourceText> out;
    const std::string& s = a_strSource;
    int nLine = 1;
    bool bJoin = false; // only blanks and comments since the last literal
    for (size_t i = 0; i < s.size();)
    {
        const char c = s[i];
        if (c == '\n')
        {
            ++nLine;
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/')
        {
            while (i < s.size() && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*')
        {
            const size_t nEnd = s.find("*/", i + 2);
            const size_t nStop = nEnd == std::string::npos ? s.size() : nEnd + 2;
            nLine += static_cast<int>(std::count(s.begin() + static_cast<ptrdiff_t>(i),
                                                 s.begin() + static_cast<ptrdiff_t>(nStop), '\n'));
            i = nStop;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r')
        {
            ++i;
            continue;
        }
        if (c == '\'')
        {
            // A character literal (a digit separator cannot follow a blank or an operator).
            for (++i; i < s.size() && s[i] != '\'' && s[i] != '\n'; ++i)
                if (s[i] == '\\')
                    ++i;
            ++i;
            bJoin = false;
            continue;
        }
        // Encoding prefixes belong to the literal that follows.
        size_t nQuote = i;
        while (nQuote < s.size() && nQuote - i < 3 && std::strchr("uU8LR", s[nQuote]) != nullptr)
            ++nQuote;
        const bool bPrefixed = nQuote == i || (i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_'));
        if (nQuote < s.size() && s[nQuote] == '"' && bPrefixed)
        {
            const int nStartLine = nLine;
            std::string strText;
            const bool bRaw = nQuote > i && s[nQuote - 1] == 'R';
            if (bRaw)
            {
                const size_t nOpen = s.find('(', nQuote);
                const std::string strEnd = ")" + s.substr(nQuote + 1, nOpen - nQuote - 1) + "\"";
                const size_t nClose = s.find(strEnd, nOpen);
                strText = s.substr(nOpen + 1, nClose - nOpen - 1);
                nLine += static_cast<int>(std::count(strText.begin(), strText.end(), '\n'));
                i = nClose + strEnd.size();
            }
            else
            {
                for (i = nQuote + 1; i < s.size() && s[i] != '"' && s[i] != '\n'; ++i)
                {
                    if (s[i] != '\\' || i + 1 >= s.size())
                    {
                        strText += s[i];
                        continue;
                    }
                    const char e = s[++i];
                    strText += e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
                ++i;
            }
            if (bJoin && !out.empty())
                out.back().strText += strText;
            else
                out.push_back({nStartLine, strText});
            bJoin = true;
            continue;
        }
        bJoin = false;
        ++i;
    }
    return out;
}

bool HasChineseText(const std::string& a_strText)
{
    for (const char16_t c : ZunaUtf8ToU16(a_strText))
        if ((c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF))
            return true;
    return false;
}
} // namespace

// Every text a user can read in Chinese is a built-in entry of a message table, which gives it
// a key and (by EveryEntryTranslatedWithTheSamePlaceholders) an English text. A Chinese text
// written straight into the code has neither: this names it, with its file and line.
TEST(EnglishTranslation, NoChineseTextOutsideTheMessageTables)
{
    std::vector<std::string> tableTexts;
    for (const char16_t* psz : EngineTexts())
        tableTexts.push_back(ZunaU16ToUtf8(psz));
    for (uint32_t i = 0; i < kOpsMessageCount; ++i)
        tableTexts.push_back(ZunaU16ToUtf8(OpsMessageTable()[i]));
    for (uint32_t i = 0; i < kUiTextCount; ++i)
        tableTexts.push_back(ZunaU16ToUtf8(UiTextTable()[i]));
    // Texts that stay Chinese by design, which no language file replaces: file, text.
    const std::vector<std::pair<std::string, std::string>> fixed = {
        // The console command's log line names weekday and month in Chinese.
        {"console/console_output.cpp", ""},
        // The text loader's own failure texts, read by no user (the language loader drops a
        // file it cannot read without a message).
        {"localisation/zuna_memtext.cpp", ""},
        // Measures the width of the information box; never shown.
        {"ui/main/zuna_umd_dlg.cpp", "空闲LBA block"},
        // The folder picker's title when its caller gives none; the window always gives one
        // from its table.
        {"ui/common/zuna_file_dialog.cpp", "请选择一个文件夹"},
    };
    const std::string strRoot = ZUNA_SOURCE_DIR;
    size_t nFiles = 0;
    for (const char* pszFolder :
         {"storage", "Common", "operations", "console", "ui", "localisation"})
        for (const auto& file :
             std::filesystem::recursive_directory_iterator(strRoot + "/" + pszFolder))
        {
            const std::string strPath = file.path().generic_string();
            const std::string strExt = file.path().extension().string();
            if (strExt != ".cpp" && strExt != ".h")
                continue;
            ++nFiles;
            const std::vector<uint8_t> bytes = zuna_test::ReadWholeFile(strPath);
            for (const SourceText& text :
                 StringLiterals(std::string(bytes.begin(), bytes.end())))
            {
                if (!HasChineseText(text.strText))
                    continue;
                const auto Holds = [&](const std::string& a_strWhole)
                { return a_strWhole.find(text.strText) != std::string::npos; };
                const std::string strFile = strPath.substr(strRoot.size() + 1);
                const bool bFixed =
                    std::any_of(fixed.begin(), fixed.end(),
                                [&](const std::pair<std::string, std::string>& a_fixed)
                                {
                                    return a_fixed.first == strFile &&
                                           (a_fixed.second.empty() || a_fixed.second == text.strText);
                                });
                EXPECT_TRUE(bFixed || std::any_of(tableTexts.begin(), tableTexts.end(), Holds))
                    << strFile << ":" << text.nLine << ": the text \""
                    << text.strText
                    << "\" has no key: make it an entry of its layer's message table (appended, "
                       "with a named number), look it up by that number, and give it an English "
                       "text in lang/en-US.lang";
            }
        }
    EXPECT_GT(nFiles, 100u);
}
