// The image engine's built-in message texts, numbered as raised by the engine.
#include "Common/iso/engine_messages.h"

namespace
{
const char16_t* const g_engineMessages[] = {
    u"???", // 0
    u"未知的 2352 Mode", // 1
    u"创建LBA分配表失败", // 2
    u"设置LBA保留区失败", // 3
    u"分配 根目录LBA失败", // 4
    u"不是 CD001", // 5
    u"不支持的 卷描述 %d.%d", // 6
    u"逻辑块大小数不同", // 7
    u"逻辑块Size不为 2048 , (%d)", // 8
    u"根目录 size 错误", // 9
    u"LBA大小总数不同", // 10
    u"LBAPathTableSize大小不同", // 11
    u"v6大小不同", // 12
    u"根目录校验失败", // 13
    u"不支持的子ISO系统(ISO9660)", // 14
    u"不支持的子ISO系统(JOLIET)", // 15
    u"不支持的子ISO系统(未知)", // 16
    u"参数错误", // 17
    u"参数错误 nLbaIndex(%d) >= nLbaCount(%d)", // 18
    u"参数错误 a_ParentDirEnt.size_le = %08X , nLbaOffset = %d , (2048-DEF_FN_make_DirLen(0)) = %d", // 19
    u"读数据出错", // 20
    u"错误的目录项,文件名长度错误", // 21
    u"错误的目录项,目录项校验错误", // 22
    u"参数错误,错误的DirEnt", // 23
    u"不是DirEnt(1)", // 24
    u"不是DirEnt(2)", // 25
    u"申请LBA失败", // 26
    u"不能查找空文件名", // 27
    u"没找到文件", // 28
    u"dir预定长度超过250", // 29
    u"dir实际长度 != 预定长度", // 30
    u"文件长度不足", // 31
    u"读取数据错误", // 32
    u"输出数据错误", // 33
    u"预定长度超过250", // 34
    u"不能写目录", // 35
    u"创建目录失败,已存在同名文件", // 36
    u"目录项长度 与 预定长度不符", // 37
    u"释放LBA失败", // 38
    u"ISO空间不足,尝试扩容ISO失败", // 39
    u"释放LBA失败,这不可能", // 40
    u"申请LBA失败,这不可能,怎么会这样", // 41
    u"当前LBA块不足以容得下写入的数据，你可以先写偏移0，扩大文件后再写偏移", // 42
    u"添加文件只能从偏移 0 开始", // 43
    u"目录空间不足", // 44
    u"写文件失败", // 45
    u"读文件失败", // 46
    u"文件结构版本不为 1", // 47
    u"此ISO不是UMD", // 48
    u"文件结构版本不为 2 or 1", // 49
    u"读取ISO信息失败", // 50
};
// The count the numbering declares is the table's own.
static_assert(sizeof(g_engineMessages) / sizeof(g_engineMessages[0]) == kEngineMessageCount);
} // namespace

const char16_t* const* EngineMessageTable()
{
    return g_engineMessages;
}

namespace
{
const char16_t* const g_journalMessages[] = {
    u"无法建立回滚日志 %ls ，ISO未被改动: %ls",                          // 51
    u"写回滚日志 %ls 失败，ISO未被改动: %ls",                            // 52
    u"回滚日志 %ls 不属于此ISO文件，已拒绝打开；\"zuna-iso recover\" 可显示它的内容并在确认无用后丢弃它", // 53
    u"回滚日志 %ls 已损坏，已拒绝打开；ISO可能停在修改了一半的状态",     // 54
    u"按回滚日志 %ls 还原ISO失败: %ls",                                  // 55
    u"写回ISO失败: %ls",                                                 // 56
    u"ISO有未完成修改的回滚日志 %ls ，须能以写方式打开ISO才能还原: %ls", // 57
    u"未使用回滚日志，已写入ISO的部分无法还原",                          // 58
    u"操作已取消",                                                       // 59
    // 60
    (u"此ISO的目录记录没有CD-XA系统使用区，无法打开（--generic "
     u"也一样）；请重新制作带CD-XA记录的ISO，"
     u"例如用 genisoimage -XA"),
    u"磁盘空间不足，无法为ISO增加 %lld 个块: %ls", // 61
    u"上次对 %ls 的修改被中断，已撤销。", // 62
    // 63
    (u"上次对 %ls 的修改可能未完成，但其回滚日志 %ls 不可信（%ls；所有者: %ls），既未应用也未删除。"
     u"ISO仅以只读方式打开；在 \"zuna-iso recover %ls\" 显示日志内容并回滚或丢弃它之前，拒绝写入。"),
    u"它是符号链接",                 // 64
    u"它不是普通文件",               // 65
    u"它有多个硬链接",               // 66
    u"不能写此ISO的用户却能写它",    // 67
    u"它属于其他用户",               // 68
    u"无法读取它的所有者和权限",     // 69
    u"不支持的子ISO系统(ISO 9660:1999 增强卷描述)", // 70
    u"压缩镜像的文件头无法识别：版本、块大小或索引位移不受支持",                // 71
    u"压缩镜像声明的大小超过了镜像所能容纳的大小",                              // 72
    u"压缩镜像的块索引不完整：文件在索引中途结束",                              // 73
    u"压缩镜像的块索引在第 %d 块处顺序错乱或指向文件末尾之后",                  // 74
    u"压缩镜像的第 %d 块已损坏：为空、过短或解压后的大小不符",                  // 75
    u"压缩镜像只能包含 2048 字节扇区的ISO，此镜像包含 2352 字节的原始扇区",     // 76
};
// The count the numbering declares is the table's own.
static_assert(sizeof(g_journalMessages) / sizeof(g_journalMessages[0]) ==
              kEngineJournalMessageEnd - kEngineMessageCount);
} // namespace

const char16_t* EngineJournalMessage(uint32_t a_nMessage)
{
    if (a_nMessage < kEngineMessageCount || a_nMessage >= kEngineJournalMessageEnd)
        return nullptr;
    return g_journalMessages[a_nMessage - kEngineMessageCount];
}
