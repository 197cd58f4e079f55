#include "Common/iso/engine_messages.h"
#include "storage/zuna_msgtable.h"

#include <gtest/gtest.h>

#include <string>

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
