// The image operations' built-in message texts, numbered as raised by this layer.
#include "operations/ops_messages.h"

#include "Common/iso/engine_messages.h"

const uint32_t kOpsEngineTextSlots = kEngineJournalMessageEnd;


const char16_t kOpsTextUnknown[] = u"???";
const char16_t kOpsTextListingEnd[] = u"OK";
const char16_t kOpsTextFolderUnreadable[] = u"%ls\r\n读取目录失败: %ls";
const char16_t kOpsTextFolderLoop[] = u"%ls\r\n目录链接指向自身或正在导入的上级目录，已停止导入";
const char16_t kOpsTextUnsafeName[] = u"%hs\r\n此文件名不能用作磁盘文件名，已拒绝导出";
const char16_t kOpsTextListingFailed[] = u"%hs\r\n读取ISO目录失败";
const char16_t kOpsTextNameTooLong[] = u"%hs\r\n文件名太长（最多120字节）";
const char16_t kOpsTextNameIsDirectory[] = u"%ls\r\nISO中已有同名目录，不能写成文件";
const char16_t kOpsTextMakePatchFailed[] = u"制作补丁失败";
const char16_t kOpsTextWritePatchFile[] = u"写补丁文件失败";
const char16_t kOpsTextImageInUse[] = u"The file is in use by another program.";
const char16_t kOpsTextOpenedReadOnly[] = u"ISO以只读方式打开";
const char16_t kOpsTextExportedTwice[] = u"%ls\r\n本次导出已写过同名文件，拒绝覆盖";
const char16_t kOpsTextWriteBackUndone[] = u"写回ISO失败，本次修改已撤销";
const char16_t kOpsTextNotUndone[] =
    u"\r\n撤销修改失败，ISO可能停在修改了一半的状态；下次打开时将按回滚日志还原";
const char16_t kOpsTextCloseFailed[] = u"关闭ISO文件失败: %ls";
const char16_t kOpsTextDeviceName[] = u"%hs 在 Windows 上是设备名，已导出为 %hs";

namespace
{
// clang-format off
const char16_t* const g_opsMessages[] = {
    u"???", // 0
    u"GetHead error", // 1
    u"写补丁文件头部失败", // 2
    u"两ISO是不同的游戏", // 3
    u"ISO类型不同", // 4
    u"ISO还没打开呢", // 5
    u"原ISO还没打开呢", // 6
    u"写补丁失败\r\n", // 7
    u"初始化临时文件错误", // 8
    u"读取补丁文件错误", // 9
    u"文件(%hs/%hs)的crc32校验失败\r\n当前:%08X\r\n原来:%08X", // 10
    u"读取根目录失败", // 11
    u"补丁文件参数错误(m_nFileCount)", // 12
    u"补丁文件校验错误(m_uCrc32)", // 13
    u"补丁文件参数错误(m_uSize)", // 14
    u"此补丁不适用于本ISO", // 15
    u"文件大小错误（nFileSize < head.m_nSize）", // 16
    u"文件头校验错误（m_nSize）", // 17
    u"文件头校验错误（m_uCrc32）", // 18
    u"版本错误或者是不支持的版本", // 19
    u"不是\"%hs\"文件", // 20
    u"读补丁信息失败", // 21
    u"%hs\r\n在ISO中找不到文件", // 22
    u"%ls\r\n打开文件失败", // 23
    u"%hs\r\n错误的ISO路径", // 24
    u"%hs\r\n不能写ISO目录", // 25
    u"%ls\r\n创建目录失败", // 26
    u"%ls\r\n找不到输入文件", // 27
    u"%ls\r\n取文件名失败", // 28
    u"%ls\r\n文件大小错误", // 29
    u"%ls\r\n写文件到ISO出错", // 30
    u"%ls\r\n导出文件失败", // 31
    u"%hs\r\n文件名只能用 字母 数字 点 下划线", // 32
    u"%hs\r\n创建ISO目录失败", // 33
    u"%hs\r\n目录名只能用 字母 数字 点 下划线", // 34
    u"%ls\r\n打开ISO失败", // 35
    u"更新补丁文件头部失败", // 36
    u"已取消，镜像保持原样。", // 37
    u"ISO文件只有 %lld 个扇区，而卷有 %lld 个扇区：文件被截断了，因此不会写入任何内容（仍可读取和导出其中现有的部分）。请先找回完整的ISO。", // 38
    u"补丁使用了本程序不认识的标志(%08X)", // 39
    u"%hs/%hs\r\n补丁中同一文件出现了两次", // 40
    u"补丁的第 %d 块超出了文件头声明的大小", // 41
    u"补丁内容的校验和不符，补丁已损坏\r\n当前:%08X\r\n原来:%08X", // 42
    u"补丁末尾的校验记录已损坏", // 43
    u"修改均已保存到磁盘；只是随后关闭ISO文件时系统报告了错误: %ls", // 44
    kOpsTextFolderUnreadable, // 45
    kOpsTextFolderLoop, // 46
    kOpsTextUnsafeName, // 47
    kOpsTextListingFailed, // 48
    kOpsTextNameTooLong, // 49
    kOpsTextNameIsDirectory, // 50
    kOpsTextMakePatchFailed, // 51
    kOpsTextWritePatchFile, // 52
    kOpsTextExportedTwice, // 53
    kOpsTextImageInUse, // 54
    kOpsTextOpenedReadOnly, // 55
    kOpsTextWriteBackUndone, // 56
    kOpsTextNotUndone, // 57
    kOpsTextCloseFailed, // 58
    u"%hs\r\n不支持的压缩格式，可用 cso 或 zso", // 59
    u"%lld\r\n块大小必须是2048到262144之间的2的幂", // 60
    u"%lld\r\n压缩级别必须在1（最快）到12（最小）之间", // 61
    u"ISO是2352字节的原始扇区；压缩ISO只存2048字节扇区，因此不压缩", // 62
    u"%ls\r\n输出文件就是ISO文件本身，请另选输出文件", // 63
    u"ISO没有压缩，无需解压或检查压缩块", // 64
    u"%ls\r\n写输出文件失败（原有的同名文件保持不变）: %ls", // 65
    u"读取ISO失败（第 %lld 字节处）: %ls", // 66
    kOpsTextDeviceName, // 67
    u"这是文件夹，不是文件", // 68
    u"这不是普通文件（而是管道、套接字或设备）", // 69
    u"%hs\r\n这个文件夹里已有同名的文件或文件夹，请换一个名字", // 70
    u"PARAM.SFO 已损坏: %ls", // 71
    u"文件比表头还短", // 72
    u"文件不以 \"\\0PSF\" 开头", // 73
    u"键表或值表超出了文件", // 74
    u"条目数 %u 超出了键表之前的空间", // 75
    u"第 %u 项的键起点超出了键表", // 76
    u"第 %u 项的键在键表内没有结束", // 77
    u"第 %u 项的值长度大于其最大长度", // 78
    u"第 %u 项的值超出了文件", // 79
    u"第 %u 项的值格式未知", // 80
    u"文件大于 %u 字节", // 81
    u"ISO中没有 PSP_GAME/PARAM.SFO", // 82
    u"PARAM.SFO 中没有键 %hs", // 83
    u"%hs 是整数值；\"%hs\" 不是整数（十进制，或 0x 加十六进制，小于 4294967296）", // 84
    u"%hs: 值不是 UTF-8 文本，或含有零字节", // 85
    u"%hs\r\n此处已有同名文件；补丁不会把文件变成文件夹", // 86
    u"补丁的第 %d 个文件夹记录已损坏", // 87
    u"%hs\r\n这是根目录，或目录的“.”或“..”，不能删除或改名", // 88
    u"%hs\r\n从ISO中删除失败", // 89
    u"%hs\r\n在ISO中改名失败", // 90
    u"%hs\r\n这个文件夹不是空的", // 91
    u"无法整理ISO：无法建立其块分配表（有记录指向卷的末尾之后、两个记录共用块，或目录已损坏），未作任何改动", // 92
    u"整理ISO失败", // 93
};
// The count the numbering declares is the table's own.
static_assert(sizeof(g_opsMessages) / sizeof(g_opsMessages[0]) == kOpsMessageCount);
// clang-format on
} // namespace

const char16_t* const* OpsMessageTable()
{
    return g_opsMessages;
}
