// The main window's text table (captions, headings, menu items, prompts, the information
// box, the boxes, pickers and dialogs it shows), and the program's name and version.
//
// Entries 1-25 are replaced by the language file keys 20001-20025, entries from
// kUiTextSecondRange on by the keys 30001 upward (key 30001 is entry kUiTextSecondRange).
#pragma once

#include <cstdint>

constexpr uint32_t kUiTextCount = 109;
constexpr uint32_t kUiTextSecondRange = 26;

const char16_t* const* UiTextTable();

// Entries of the table, by use.
enum : uint32_t
{
    kUiTextMenuExport = 1,
    kUiTextMenuAddFolder = 2,
    kUiTextMenuAddFile = 3,
    kUiTextMenuReplace = 4,
    kUiTextMenuImportAtOffset = 5,
    kUiTextOpenIso = 6,
    kUiTextApplyPatch = 7,
    kUiTextCreatePatch = 8,
    kUiTextExpand = 9,
    kUiTextAbout = 10,
    kUiTextWriteMode = 11,
    kUiTextReadOnlyMode = 12,
    kUiTextInfo = 13, // folders, files, total LBAs, free LBAs, free runs, largest free run
    kUiTextNoWritePermission = 14,
    kUiTextProjectRepository = 15,
    kUiTextLibraryRepository = 16,
    kUiTextExpandPrompt = 17,
    kUiTextExpandOk = 18,
    kUiTextExpandFailed = 19,
    kUiTextExportTitle = 20,
    kUiTextPickFileTitle = 21,
    kUiTextUp = 22,
    kUiTextColumnName = 23,
    kUiTextColumnLba = 24,
    kUiTextColumnSize = 25,
    // Keys 30001 upward.
    kUiTextErrorCaption = 26,
    kUiTextHintCaption = 27,
    kUiTextBusyMessage = 28,
    kUiTextListInitFailed = 29,
    kUiTextMenusInitFailed = 30,
    kUiTextIsoFilter = 31,      // "description|pattern||"
    kUiTextFilterAllFiles = 32, // "description|pattern||"
    kUiTextFilterPatch = 33,    // "description|pattern||"
    kUiTextImportFolderTitle = 34,
    kUiTextImportFileTitle = 35,
    kUiTextOffsetTitle = 36,
    kUiTextOffsetPrompt = 37,
    kUiTextOffsetDecimal = 38,
    kUiTextOffsetHex = 39,
    kUiTextExpandDecimal = 40,
    kUiTextExpandHex = 41,
    kUiTextOk = 42,
    kUiTextCancel = 43,
    kUiTextBaseImageTitle = 44,
    kUiTextNewPatchTitle = 45,
    kUiTextPatchApplied = 46,
    kUiTextPatchFailedDamaged = 47, // %s: the reason
    kUiTextPatchFailed = 48,        // %s: the reason
    kUiTextAskBaseCrc = 49,
    kUiTextOpenBaseFailed = 50,
    kUiTextOpenPatchFailed = 51,
    kUiTextPatchCreated = 52,
    kUiTextPatchCreateFailed = 53, // %s: the reason
    kUiTextLanguageButton = 54,
    kUiTextLanguageTitle = 55,
    kUiTextLanguagePrompt = 56,
    kUiTextProgrammedBy = 57,
    kUiTextPatchNeedsFolder = 58, // %s: the folder's path in the modified image
    kUiTextAskReplace = 59,       // %s: a disk path an export would replace
    kUiTextExportDone = 60,
    kUiTextRecentImages = 61, // tool tip of the recent images' button
    kUiTextStatusPlain = 62,  // status line: the image's sectors
    kUiTextStatusRawMode1 = 63,
    kUiTextStatusRawMode2 = 64,
    kUiTextStatusWritable = 65, // status line: the image's access
    kUiTextStatusReadOnly = 66,
    kUiTextStatusDiskFree = 67, // %s: free space of the image's disk, as "12.3 GiB"
    kUiTextAboutVersion = 68,   // about box labels
    kUiTextAboutLicence = 69,
    kUiTextAboutQtVersion = 70,
    kUiTextClose = 71,           // the about box's button
    kUiTextLateCancel = 72,      // Cancel came when the change was complete
    kUiTextExportCancelled = 73, // an export stopped by Cancel
    kUiTextAskLargeReplace = 74, // %s name, %s its size, %s disk file, %s its size
    kUiTextDontAskAgain = 75,    // check box of a question
    kUiTextOpenImageTitle = 76,  // picker titles
    kUiTextAddFileTitle = 77,
    kUiTextApplyPatchTitle = 78,
    kUiTextCancelled = 79,        // a job stopped by Cancel that changed nothing
    kUiTextDropReadOnly = 80,     // files dropped on an image opened for reading
    kUiTextYesToAll = 81,         // the "Yes to all" button of a question (views without their own)
    kUiTextNumberRange = 82,      // %d: the largest value a number box takes
    kUiTextNumberOutOfRange = 83, // %d: the same; a number box refused a value
    kUiTextMoreNotes = 84, // %d: notes of an export beyond those shown; Details holds them all
    kUiTextAskStopAndClose = 85, // the window is closed while a job runs
    kUiTextMenuNewFolder = 86,   // the New folder command
    kUiTextNewFolderPrompt = 87, // its name box: what a name may hold
    // The game the image holds (PSP_GAME/PARAM.SFO, UMD_DATA.BIN), in the information box.
    kUiTextGameTitle = 88,   // %ls title, %ls disc ID
    kUiTextGameDetails = 89, // %ls disc version, required system version, region, category,
                             // parental level ("-" for each the image lacks)
    kUiTextChangeTitle = 90,       // the command, and the title of its question
    kUiTextChangeTitlePrompt = 91, // the question's prompt
    kUiTextChangeTitleFailed = 92, // before the failure's text
    // Details of a failure, and the export into a folder that exists.
    kUiTextDetailOperation = 93, // %s: Details of a failure: the command
    kUiTextDetailImage = 94,     // %s: the image file
    kUiTextDetailItem = 95,      // %s: the file or folder it was about
    kUiTextDetailReason = 96,    // heading of the reason's lines
    kUiTextDetailWhere = 97,     // heading of the program's source lines
    kUiTextAskMergeFolder = 98,  // %s: an export into a disk folder that exists
    // Delete and Rename.
    kUiTextMenuDelete = 99,    // the Delete command
    kUiTextAskDelete = 100,    // %s: the entries, one a line: remove them?
    kUiTextMenuRename = 101,   // the Rename command, and the title of its name box
    kUiTextRenamePrompt = 102, // its name box: what a name may hold
    // Compacting the image.
    kUiTextCompact = 103,        // the command, and the title of its boxes
    kUiTextCompactAsk = 104,     // %lld bytes now, %lld after the cut, %d files, %lld after
                                // moving them: move and cut (Yes), only cut (No) or nothing
    kUiTextCompactAskCut = 105,  // %lld bytes now, %lld after the cut: cut it?
    kUiTextCompactNothing = 106, // nothing to gain
    kUiTextCompactDone = 107,    // %lld bytes before, %lld after, %d files moved
    kUiTextCompactFailed = 108,  // before the failure's text
};

// String resources of the program.
inline constexpr char16_t kUiProgramName[] = u"ZUNA_UMD";   // 133
inline constexpr char16_t kUiVersion[] = u"1.0.2011.07030"; // 134
inline constexpr char16_t kUiRevision[] = u"R48";           // 137

// The application's title: caption of plain boxes that give none.
inline constexpr char16_t kUiAppTitle[] = u"ZUNA_UMD";

// Built-in texts the tests and the table share.
inline constexpr char16_t kUiCaptionError[] = u"错误";
inline constexpr char16_t kUiCaptionHint[] = u"提示";
inline constexpr char16_t kUiTextBusy[] = u"当前有任务进行中，请稍后。";
inline constexpr char16_t kUiTextFileListInitError[] = u"Filelist init error!";
inline constexpr char16_t kUiTextMenuInitError[] = u"Init menu error!";
inline constexpr char16_t kUiFilterIso[] = u"光盘镜像|*.iso;*.bin;*.img;*.cso;*.zso|所有文件|*.*||";
