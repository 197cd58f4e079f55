// Every built-in text of the engine and of the image operations, written out as it must read.
// The product's tables are compared with these literals, so a slip in a table (a changed
// placeholder, a lost character) fails here instead of passing through tests that build
// their expected texts from the same tables.
#include "Common/iso/engine_messages.h"
#include "operations/ops_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

const std::vector<std::u16string> kEngineTexts = {
    u"???",
    u"未知的 2352 Mode",
    u"创建LBA分配表失败",
    u"设置LBA保留区失败",
    u"分配 根目录LBA失败",
    u"不是 CD001",
    u"不支持的 卷描述 %d.%d",
    u"逻辑块大小数不同",
    u"逻辑块Size不为 2048 , (%d)",
    u"根目录 size 错误",
    u"LBA大小总数不同",
    u"LBAPathTableSize大小不同",
    u"v6大小不同",
    u"根目录校验失败",
    u"不支持的子ISO系统(ISO9660)",
    u"不支持的子ISO系统(JOLIET)",
    u"不支持的子ISO系统(未知)",
    u"参数错误",
    u"参数错误 nLbaIndex(%d) >= nLbaCount(%d)",
    u"参数错误 a_ParentDirEnt.size_le = %08X , nLbaOffset = %d , (2048-DEF_FN_make_DirLen(0)) = %d",
    u"读数据出错",
    u"错误的目录项,文件名长度错误",
    u"错误的目录项,目录项校验错误",
    u"参数错误,错误的DirEnt",
    u"不是DirEnt(1)",
    u"不是DirEnt(2)",
    u"申请LBA失败",
    u"不能查找空文件名",
    u"没找到文件",
    u"dir预定长度超过250",
    u"dir实际长度 != 预定长度",
    u"文件长度不足",
    u"读取数据错误",
    u"输出数据错误",
    u"预定长度超过250",
    u"不能写目录",
    u"创建目录失败,已存在同名文件",
    u"目录项长度 与 预定长度不符",
    u"释放LBA失败",
    u"ISO空间不足,尝试扩容ISO失败",
    u"释放LBA失败,这不可能",
    u"申请LBA失败,这不可能,怎么会这样",
    u"当前LBA块不足以容得下写入的数据，你可以先写偏移0，扩大文件后再写偏移",
    u"添加文件只能从偏移 0 开始",
    u"目录空间不足",
    u"写文件失败",
    u"读文件失败",
    u"文件结构版本不为 1",
    u"此ISO不是UMD",
    u"文件结构版本不为 2 or 1",
    u"读取ISO信息失败",
};

const std::vector<std::u16string> kOpsTexts = {
    u"???",
    u"GetHead error",
    u"写补丁文件头部失败",
    u"两ISO是不同的游戏",
    u"ISO类型不同",
    u"ISO还没打开呢",
    u"原ISO还没打开呢",
    u"写补丁失败\r\n",
    u"初始化临时文件错误",
    u"读取补丁文件错误",
    u"文件(%hs/%hs)的crc32校验失败\r\n当前:%08X\r\n原来:%08X",
    u"读取根目录失败",
    u"补丁文件参数错误(m_nFileCount)",
    u"补丁文件校验错误(m_uCrc32)",
    u"补丁文件参数错误(m_uSize)",
    u"此补丁不适用于本ISO",
    u"文件大小错误（nFileSize < head.m_nSize）",
    u"文件头校验错误（m_nSize）",
    u"文件头校验错误（m_uCrc32）",
    u"版本错误或者是不支持的版本",
    u"不是\"%hs\"文件",
    u"读补丁信息失败",
    u"%hs\r\n在ISO中找不到文件",
    u"%ls\r\n打开文件失败",
    u"%hs\r\n错误的ISO路径",
    u"%hs\r\n不能写ISO目录",
    u"%ls\r\n创建目录失败",
    u"%ls\r\n找不到输入文件",
    u"%ls\r\n取文件名失败",
    u"%ls\r\n文件大小错误",
    u"%ls\r\n写文件到ISO出错",
    u"%ls\r\n导出文件失败",
    u"%hs\r\n文件名只能用 字母 数字 点 下划线",
    u"%hs\r\n创建ISO目录失败",
    u"%hs\r\n目录名只能用 字母 数字 点 下划线",
    u"%ls\r\n打开ISO失败",
    u"更新补丁文件头部失败",
    u"已取消，镜像保持原样。",
    u"ISO文件只有 %lld 个扇区，而卷有 %lld "
    u"个扇区：文件被截断了，因此不会写入任何内容（仍可读取和导出其中现有的部分）。请先找回完整的ISO"
    u"。",
    u"补丁使用了本程序不认识的标志(%08X)",
    u"%hs/%hs\r\n补丁中同一文件出现了两次",
    u"补丁的第 %d 块超出了文件头声明的大小",
    u"补丁内容的校验和不符，补丁已损坏\r\n当前:%08X\r\n原来:%08X",
    u"补丁末尾的校验记录已损坏",
    u"修改均已保存到磁盘；只是随后关闭ISO文件时系统报告了错误: %ls",
    u"%ls\r\n读取目录失败: %ls",
    u"%ls\r\n目录链接指向自身或正在导入的上级目录，已停止导入",
    u"%hs\r\n此文件名不能用作磁盘文件名，已拒绝导出",
    u"%hs\r\n读取ISO目录失败",
    u"%hs\r\n文件名太长（最多120字节）",
    u"%ls\r\nISO中已有同名目录，不能写成文件",
    u"制作补丁失败",
    u"写补丁文件失败",
    u"%ls\r\n本次导出已写过同名文件，拒绝覆盖",
    u"The file is in use by another program.",
    u"ISO以只读方式打开",
    u"写回ISO失败，本次修改已撤销",
    u"\r\n撤销修改失败，ISO可能停在修改了一半的状态；下次打开时将按回滚日志还原",
    u"关闭ISO文件失败: %ls",
    u"%hs\r\n不支持的压缩格式，可用 cso 或 zso",
    u"%lld\r\n块大小必须是2048到262144之间的2的幂",
    u"%lld\r\n压缩级别必须在1（最快）到12（最小）之间",
    u"ISO是2352字节的原始扇区；压缩ISO只存2048字节扇区，因此不压缩",
    u"%ls\r\n输出文件就是ISO文件本身，请另选输出文件",
    u"ISO没有压缩，无需解压或检查压缩块",
    u"%ls\r\n写输出文件失败（原有的同名文件保持不变）: %ls",
    u"读取ISO失败（第 %lld 字节处）: %ls",
    u"%hs 在 Windows 上是设备名，已导出为 %hs",
    u"这是文件夹，不是文件",
    u"这不是普通文件（而是管道、套接字或设备）",
    u"%hs\r\n这个文件夹里已有同名的文件或文件夹，请换一个名字",
    u"PARAM.SFO 已损坏: %ls",
    u"文件比表头还短",
    u"文件不以 \"\\0PSF\" 开头",
    u"键表或值表超出了文件",
    u"条目数 %u 超出了键表之前的空间",
    u"第 %u 项的键起点超出了键表",
    u"第 %u 项的键在键表内没有结束",
    u"第 %u 项的值长度大于其最大长度",
    u"第 %u 项的值超出了文件",
    u"第 %u 项的值格式未知",
    u"文件大于 %u 字节",
    u"ISO中没有 PSP_GAME/PARAM.SFO",
    u"PARAM.SFO 中没有键 %hs",
    u"%hs 是整数值；\"%hs\" 不是整数（十进制，或 0x 加十六进制，小于 4294967296）",
    u"%hs: 值不是 UTF-8 文本，或含有零字节",
    u"%hs\r\n此处已有同名文件；补丁不会把文件变成文件夹",
    u"补丁的第 %d 个文件夹记录已损坏",
    u"%hs\r\n这是根目录，或目录的“.”或“..”，不能删除或改名",
    u"%hs\r\n从ISO中删除失败",
    u"%hs\r\n在ISO中改名失败",
    u"%hs\r\n这个文件夹不是空的",
    u"无法整理ISO：无法建立其块分配表（有记录指向卷的末尾之后、两个记录共用块，或目录已损坏），未作"
    u"任何改动",
    u"整理ISO失败",
};

const std::vector<std::u16string> kJournalTexts = {
    u"无法建立回滚日志 %ls ，ISO未被改动: %ls",
    u"写回滚日志 %ls 失败，ISO未被改动: %ls",
    u"回滚日志 %ls 不属于此ISO文件，已拒绝打开；\"zuna-iso recover\" 可显示它的内容并在确认无用后丢弃它",
    u"回滚日志 %ls 已损坏，已拒绝打开；ISO可能停在修改了一半的状态",
    u"按回滚日志 %ls 还原ISO失败: %ls",
    u"写回ISO失败: %ls",
    u"ISO有未完成修改的回滚日志 %ls ，须能以写方式打开ISO才能还原: %ls",
    u"未使用回滚日志，已写入ISO的部分无法还原",
    u"操作已取消",
    u"此ISO的目录记录没有CD-XA系统使用区，无法打开（--generic "
    u"也一样）；请重新制作带CD-XA记录的ISO，"
    u"例如用 genisoimage -XA",
    u"磁盘空间不足，无法为ISO增加 %lld 个块: %ls",
    u"上次对 %ls 的修改被中断，已撤销。",
    u"上次对 %ls 的修改可能未完成，但其回滚日志 %ls 不可信（%ls；所有者: %ls），既未应用也未删除。"
    u"ISO仅以只读方式打开；在 \"zuna-iso recover %ls\" 显示日志内容并回滚或丢弃它之前，拒绝写入。",
    u"它是符号链接",
    u"它不是普通文件",
    u"它有多个硬链接",
    u"不能写此ISO的用户却能写它",
    u"它属于其他用户",
    u"无法读取它的所有者和权限",
    u"不支持的子ISO系统(ISO 9660:1999 增强卷描述)",
    u"压缩镜像的文件头无法识别：版本、块大小或索引位移不受支持",
    u"压缩镜像声明的大小超过了镜像所能容纳的大小",
    u"压缩镜像的块索引不完整：文件在索引中途结束",
    u"压缩镜像的块索引在第 %d 块处顺序错乱或指向文件末尾之后",
    u"压缩镜像的第 %d 块已损坏：为空、过短或解压后的大小不符",
    u"压缩镜像只能包含 2048 字节扇区的ISO，此镜像包含 2352 字节的原始扇区",
};

void ExpectTable(const char* a_pszName, const char16_t* const* a_table, uint32_t a_nCount,
                 const std::vector<std::u16string>& a_expected)
{
    ASSERT_EQ(a_nCount, a_expected.size()) << a_pszName;
    for (uint32_t i = 0; i < a_nCount; ++i)
    {
        ASSERT_NE(a_table[i], nullptr) << a_pszName << " " << i;
        EXPECT_TRUE(std::u16string(a_table[i]) == a_expected[i]) << a_pszName << " entry " << i;
    }
}

} // namespace

TEST(MessageTexts, EngineTableReadsAsWritten)
{
    ExpectTable("engine", EngineMessageTable(), kEngineMessageCount, kEngineTexts);
}

TEST(MessageTexts, OperationsTableReadsAsWritten)
{
    ExpectTable("operations", OpsMessageTable(), kOpsMessageCount, kOpsTexts);
}

TEST(MessageTexts, JournalMessagesReadAsWrittenAndFollowTheTable)
{
    ASSERT_EQ(kEngineJournalMessageEnd - kEngineMessageCount, kJournalTexts.size());
    for (uint32_t i = 0; i < kJournalTexts.size(); ++i)
    {
        const char16_t* pszText = EngineJournalMessage(kEngineMessageCount + i);
        ASSERT_NE(pszText, nullptr) << i;
        EXPECT_TRUE(std::u16string(pszText) == kJournalTexts[i]) << "journal entry " << i;
    }
    EXPECT_EQ(EngineJournalMessage(kEngineMessageCount - 1), nullptr);
    EXPECT_EQ(EngineJournalMessage(kEngineJournalMessageEnd), nullptr);
}
