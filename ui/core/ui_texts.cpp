// The main window's built-in texts, numbered as the window uses them.
#include "ui/core/ui_texts.h"

#include "localisation/zuna_langfile.h"

static_assert(kUiTextSecondRange == kLangUiSecondRange);

namespace
{
const char16_t* const g_uiTexts[] = {
    u"???",            // 0 placeholder
    u"导出文件",       // 1 export files
    u"添加文件夹",     // 2 add folder
    u"添加文件",       // 3 add file
    u"替换文件",       // 4 replace file
    u"导入文件到偏移", // 5 import file at an offset
    u"打开ISO",        // 6 open image
    u"应用补丁",       // 7 apply patch
    u"创建补丁",       // 8 create patch
    u"扩容ISO",        // 9 expand image
    u"关于本软件",     // 10 about this program
    u"[写模式]",       // 11 [write mode]
    u"[只读模式]",     // 12 [read-only mode]
    u"文件夹 %d ，文件 %d\r\nLBA总数：%d ，空闲LBA总数：%d \r\n空闲的LBA块数为：%d "
    u"，最大的空闲LBA块为：%d",                         // 13 information box
    u"没有写权限",                                      // 14 no write permission
    u"项目svn",                                         // 15 project repository
    u"依赖库svn",                                       // 16 library repository
    u"输入要扩容的LBA数\r\n每个LBA的大小为%d字节",      // 17 expansion prompt
    u"扩容成功",                                        // 18 expansion succeeded
    u"扩容失败",                                        // 19 expansion failed
    u"输出路径…",                                       // 20 output path…
    u"选择替换用的文件…",                               // 21 choose the replacement file…
    u"向上",                                            // 22 up
    u"文件名",                                          // 23 file name
    u"LBA",                                             // 24 LBA
    u"大小",                                            // 25 size
    kUiCaptionError,                                    // 26 error
    kUiCaptionHint,                                     // 27 note
    kUiTextBusy,                                        // 28 a task is running, please wait
    kUiTextFileListInitError,                           // 29
    kUiTextMenuInitError,                               // 30
    kUiFilterIso,                                       // 31 image files
    u"所有文件(*.*)|*.*||",                             // 32 all files
    u"*.zifp|*.zifp||",                                 // 33 patch files
    u"选择导入文件夹",                                  // 34 choose the folder to import
    u"选择要导入的文件…",                               // 35 choose the file to import…
    u"相对于文件的偏移",                                // 36 offset in the file
    u"输入相对于文件的偏移",                            // 37 enter the offset in the file
    u"十进制偏移",                                      // 38 decimal offset
    u"十六进制偏移",                                    // 39 hexadecimal offset
    u"十进制LBA数",                                     // 40 LBA count, decimal
    u"十六进制LBA数",                                   // 41 LBA count, hexadecimal
    u"确定",                                            // 42 OK
    u"取消",                                            // 43 cancel
    u"选择原版ISO...",                                  // 44 choose the original image...
    u"保存补丁文件...",                                 // 45 save the patch file...
    u"打补丁成功",                                      // 46 patch applied
    u"打补丁失败,ISO可能已损坏\r\n\r\n失败原因:\r\n%s", // 47 failed, image may be damaged
    u"打补丁失败\r\n\r\n失败原因:\r\n%s",               // 48 patch failed
    u"补丁是否只用于没有改过的原版镜像？\r\n是：补丁记下它要替换的每个原版文件的校验值，"
    u"应用时发现镜像里的文件与原版不同就拒绝，不会改错文件。\r\n"
    u"否：补丁可以用于这个游戏的任何镜像，也包括已经改过的。", // 49 only for unchanged bases?
    u"打开ISO失败",                                            // 50 opening the image failed
    u"打开文件失败",                                           // 51 opening the file failed
    u"成功创建补丁",                                           // 52 patch created
    u"创建补丁失败\r\n%s",                                     // 53 creating the patch failed
    u"Language",         // 54 the language button: the same word in every language, to be found
    u"Language",         // 55 language dialog title
    u"请选择一种语言。", // 56 language dialog prompt
    u"程序设计",         // 57 about box label
    u"修改后的ISO有原版ISO没有的文件夹：%"
    u"s\r\n补丁不能创建文件夹，请先在原版ISO中建立这个文件夹。", // 58
    u"%s\r\n已存在。要替换吗？",                                 // 59 replace the disk file?
    u"导出完成。",                                               // 60 the export is done
    u"最近打开的镜像",                                           // 61 recent images
    u"普通镜像，每扇区2048字节",                                 // 62 plain image
    u"原始镜像，每扇区2352字节，模式1",                          // 63 raw image, mode 1
    u"原始镜像，每扇区2352字节，模式2形式1",                     // 64 raw, mode 2 form 1
    u"可写",                                                     // 65 writable
    u"只读",                                                     // 66 read-only
    u"磁盘剩余空间：%s",                                         // 67 free on disk
    u"版本",                                                     // 68 version
    u"许可证",                                                   // 69 licence
    u"Qt版本",                                                   // 70 Qt version
    u"关闭",                                                     // 71 close
    u"按下取消时更改已经完成，已保留更改。",                     // 72 late cancel
    u"导出已取消；之前导出的文件保留。",                         // 73 export cancelled
    u"%s 有 %s。\r\n要用 %s（%s）替换它吗？",                    // 74 large replace?
    u"不再询问",                                                 // 75 don't ask again
    u"打开镜像文件",                                             // 76 open an image
    u"选择要添加的文件…",                                        // 77 choose the file to add…
    u"选择要应用的补丁…",                                        // 78 choose the patch…
    u"已取消；镜像保持原样。",                                   // 79 cancelled
    u"镜像以只读方式打开，不能放入文件。",                       // 80 drop on read-only
    u"全部是",                                                   // 81 yes to all
    u"（0 到 %d）",                                              // 82 a number box's range
    u"这个数超出了范围。请输入 0 到 %d 之间的数。",              // 83 out of range
    u"另有 %d 条说明，详细信息中列出了全部说明。",               // 84 more notes
    u"当前有任务进行中。要停止任务并关闭窗口吗？\r\n任务对镜像所做的更改将被撤销。", // 85 stop and
                                                                                     // close?
    u"新建文件夹",                                           // 86 new folder
    u"新文件夹的名字（字母、数字、点、下划线；存为大写）：", // 87 its name
    u"游戏：%ls  光盘ID：%ls",                                   // 88 the game
    u"光盘版本 %ls，需要系统 %ls，地区 %ls，类别 %ls，家长级别 %ls", // 89 the game's details
    u"修改游戏标题…",                                            // 90 change title
    u"新的游戏标题（PARAM.SFO 的 TITLE）：",                      // 91 its prompt
    u"修改游戏标题失败",                                          // 92 it failed
    u"操作：%s",                                             // 93 details: operation
    u"镜像：%s",                                             // 94 details: image
    u"文件：%s",                                             // 95 details: file
    u"原因：",                                               // 96 details: reason
    u"程序中的位置：",                                       // 97 details: source lines
    u"%s\r\n这个文件夹已存在。要导出到其中吗？\r\n其中同名的文件将被替换，其他文件保留。", // 98
    u"删除",                                                  // 99 delete
    u"%s\r\n要从镜像中删除吗？文件夹会连同其中的一切一起删除。",   // 100 remove them?
    u"重命名",                                                // 101 rename
    u"新名字（字母、数字、点、下划线；存为大写）：",          // 102 its prompt
    u"整理ISO…",                                                  // 103 compact
    u"ISO现在占 %lld 字节；截去最后一个已用块之后的部分后占 %lld 字节。\r\n"
    u"先把 %d 个文件移到前面的空闲块中，可减到 %lld 字节。\r\n\r\n"
    u"按扇区号而非文件名读取文件的游戏，在文件移动后可能无法运行。\r\n\r\n"
    u"是：移动文件并截断。否：只截断。取消：不作改动。", // 104 ask
    u"ISO现在占 %lld 字节；截去最后一个已用块之后的部分后占 %lld 字节。要截断吗？", // 105
    u"ISO已在最后一个已用块处结束，也没有可以前移的文件：无可整理。", // 106 nothing
    u"ISO原占 %lld 字节，现占 %lld 字节；移动了 %d 个文件。",    // 107 done
    u"整理ISO失败",                                               // 108 failed
};
// The count the numbering declares is the table's own.
static_assert(sizeof(g_uiTexts) / sizeof(g_uiTexts[0]) == kUiTextCount);
} // namespace

const char16_t* const* UiTextTable()
{
    return g_uiTexts;
}
