#include "Common/iso/engine_error_text.h"
#include "Common/iso/engine_messages.h"
#include "Common/iso/zuna_iso_base.h"
#include "storage/zuna_memfile.h"
#include "storage/zuna_msgtable.h"
#include "storage/zuna_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

TEST(MessageTable, LookupRule)
{
    ZunaMsgTableRef ref{EngineMessageTable(), kEngineMessageCount, nullptr, 0};
    EXPECT_EQ(std::u16string(GetMessageText(ref, 0)), u"???");
    EXPECT_EQ(std::u16string(GetMessageText(ref, 5)), u"不是 CD001");
    EXPECT_EQ(std::u16string(GetMessageText(ref, 50)), u"读取ISO信息失败");
    EXPECT_EQ(std::u16string(GetMessageText(ref, 51)), u"<NoString>");

    const char16_t* overrides[51] = {};
    ref.m_pMsgOverride = overrides;
    ref.m_nMsgOverrideCount = 51;
    EXPECT_EQ(std::u16string(GetMessageText(ref, 5)), u"不是 CD001"); // null slot falls back
    overrides[5] = u"not CD001";
    EXPECT_EQ(std::u16string(GetMessageText(ref, 5)), u"not CD001");
    EXPECT_EQ(std::u16string(GetMessageText(nullptr, 0, nullptr, 0, 1)), u"<NoString>");
}

TEST(MessageTable, EngineTableIsComplete)
{
    const char16_t* const* table = EngineMessageTable();
    for (uint32_t i = 0; i < kEngineMessageCount; ++i)
        ASSERT_NE(table[i], nullptr) << i;
    EXPECT_EQ(std::u16string(table[8]), u"逻辑块Size不为 2048 , (%d)");
    EXPECT_EQ(std::u16string(table[19]),
              u"参数错误 a_ParentDirEnt.size_le = %08X , nLbaOffset = %d , "
              u"(2048-DEF_FN_make_DirLen(0)) = %d");
    EXPECT_EQ(std::u16string(table[49]), u"文件结构版本不为 2 or 1");
}

// A failure text kept for later renders exactly as one rendered at once, whatever became of
// the arguments' own storage in between.
TEST(EngineErrorText, KeptTextRendersAsAtOnce)
{
    const char* const kFile = "Common/iso/x.cpp";
    std::u16string strWide;
    std::string strNarrow;
    using RaiseFn = std::function<void(CZUNA_ErrorText&, bool)>;
    const RaiseFn cases[] = {
        [&](CZUNA_ErrorText& t, bool b) { t.Raise(kFile, 12, u"plain", {}, b); },
        [&](CZUNA_ErrorText& t, bool b) {
            t.Raise(kFile, 12, u"%d.%d %08X %u", {-5, 7, 0xBEEFu, 12345678901ull}, b);
        },
        [&](CZUNA_ErrorText& t, bool b) {
            t.Raise(kFile, 12, u"%ls / %ls / %s", {strWide, strNarrow, u"short"}, b);
        },
        [&](CZUNA_ErrorText& t, bool b)
        {
            t.Raise(kFile, 12, u"%ls %hs",
                    {static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)}, b);
        },
        [&](CZUNA_ErrorText& t, bool b) {
            t.Raise(kFile, 12, u"%ls %d", {7, strWide}, b);
        },
        // More arguments than are kept: rendered at once.
        [&](CZUNA_ErrorText& t, bool b) {
            t.Raise(kFile, 12, u"%d %d %d %d %ls", {1, 2, 3, 4, strWide}, b);
        },
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        strWide.assign(40, u'w'); // longer than a string keeps in place
        strNarrow = "utf-8 \xC3\xBC and longer than sixteen bytes";
        CZUNA_ErrorText now;
        cases[i](now, false);
        CZUNA_ErrorText later;
        cases[i](later, true);
        strWide.assign(40, u'#'); // the caller's storage changes before the text is read
        strNarrow.assign(strNarrow.size(), '#');
        EXPECT_FALSE(later.IsEmpty());
        const CZUNA_ErrorText copy = later; // copied while still kept
        later.Raise("Common/iso/y.cpp", 3, u"other", {}, true);
        EXPECT_EQ(copy.ToU16(), now.ToU16()) << i;
        EXPECT_EQ(copy.GetLength(), now.GetLength()) << i;
        EXPECT_EQ(later.ToU16(), u"file: Common/iso/y.cpp\r\nline: 3\r\nother");
    }
    CZUNA_ErrorText text;
    EXPECT_TRUE(text.IsEmpty());
    text.Raise("a.cpp", 1, u"x", {}, true);
    text.Clear();
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(text.GetLength(), 0);
    text.Raise("a.cpp", 1, u"x", {}, true);
    text.Assign(u"given");
    EXPECT_EQ(text.ToU16(), u"given");
}

// A text from a language is rendered when raised: the language may be changed or dropped
// before anyone reads the text.
TEST(EngineErrorText, LanguageTextOutlivesTheLanguage)
{
    CZUNA_ISO_Base engine;
    auto pTexts = std::make_unique<std::u16string[]>(kEngineMessageCount);
    std::vector<const char16_t*> slots(kEngineMessageCount, nullptr);
    pTexts[kEngMsgBadArgument] = u"bad argument";
    slots[kEngMsgBadArgument] = pTexts[kEngMsgBadArgument].c_str();
    engine.SetMessageOverride(slots.data(), kEngineMessageCount);
    ISO_DirEnt none{};
    CZUNA_memFile out;
    ASSERT_FALSE(engine.ReadFileData(none, 1, 0, &out));
    engine.SetMessageOverride(nullptr, 0);
    pTexts.reset();
    slots.assign(slots.size(), u"dropped");
    const std::u16string strText = engine.LastError().ToU16();
    EXPECT_EQ(strText.substr(strText.size() - 12), u"bad argument");

    // The built-in text, kept for later, renders the same once read.
    ASSERT_FALSE(engine.ReadFileData(none, 1, 0, &out));
    const std::u16string strBuiltIn = engine.LastError().ToU16();
    EXPECT_EQ(strBuiltIn.substr(strBuiltIn.find(u"\r\n", strBuiltIn.find(u"line: ")) + 2),
              EngineMessageTable()[kEngMsgBadArgument]);
}
