// The file commands run through the context menu on a genisoimage image, with the window's
// pickers and boxes answered by the test; the image is then read back with the test reader,
// which shares no code with the engine.
#include "commands_fixture.h"

#include "ui/main/ui_texts.h"

#include <QProgressBar>

#include <sys/stat.h>

#include <filesystem>

namespace
{
using zuna_test::PatternBytes;
using zuna_test::ReadWholeFile;
using zuna_test::WriteWholeFile;

bool IsFolder(const std::string& a_strPath)
{
    struct stat st;
    return ::stat(a_strPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

TEST_F(CommandTest, ReplaceFileOfTheSameSizeKeepsItsLba)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::optional<zuna_test::RecordView> before = Record("/A.BIN");
    ASSERT_TRUE(before);
    const std::vector<uint8_t> data = PatternBytes(5000, 77);
    const std::string strNew = m_dir.File("other.dat");
    ASSERT_TRUE(WriteWholeFile(strNew, data));

    Select({"A.BIN"});
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strNew));
    RunMenuCommand(kUiTextMenuReplace);

    ASSERT_EQ(m_answers.m_files.size(), 1u);
    const FilePickRequest& pick = m_answers.m_files[0];
    EXPECT_EQ(Utf8(pick.m_strTitle), "选择替换用的文件…");
    EXPECT_EQ(pick.m_listFilters, QStringList{QStringLiteral("所有文件(*)")});
    EXPECT_FALSE(pick.m_bSave);
    EXPECT_TRUE(m_answers.m_messages.empty()) << MessageTexts()[0];

    // The image name stays A.BIN although the disk file has another name.
    const std::optional<zuna_test::RecordView> after = Record("/A.BIN");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->m_uExtent, before->m_uExtent);
    EXPECT_EQ(ImageFile("/A.BIN"), data);
    EXPECT_FALSE(Record("/OTHER.DAT"));
    // The list shows the directory again, with the same LBA.
    const std::string strRow = "F:A.BIN|" + std::to_string(before->m_uExtent) + "|5000";
    const std::vector<std::string> rows = ListRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), strRow), rows.end());
    EXPECT_FALSE(m_dlg.IsBusy());
}

TEST_F(CommandTest, AddFileAndAddFolderCreateTheEntriesInTheCurrentDirectory)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    GoTo("/PSP_GAME");

    const std::vector<uint8_t> newFile = PatternBytes(9000, 5);
    ASSERT_TRUE(WriteWholeFile(m_dir.File("NEW.BIN"), newFile));
    Select({});
    m_answers.m_fileAnswers.push_back(QString::fromStdString(m_dir.File("NEW.BIN")));
    RunMenuCommand(kUiTextMenuAddFile);
    // Add's picker is titled as add's, not as replace's.
    EXPECT_EQ(Utf8(m_answers.m_files.at(0).m_strTitle), "选择要添加的文件…");

    // A folder with a file and a subfolder, added with the selection on a file row.
    const std::string strFolder = m_dir.File("EXTRA");
    ASSERT_EQ(::mkdir(strFolder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((strFolder + "/SUB").c_str(), 0755), 0);
    const std::vector<uint8_t> x = PatternBytes(2048, 6);
    const std::vector<uint8_t> y = PatternBytes(12345, 7);
    ASSERT_TRUE(WriteWholeFile(strFolder + "/X.BIN", x));
    ASSERT_TRUE(WriteWholeFile(strFolder + "/SUB/Y.BIN", y));
    Select({"NEW.BIN"});
    m_answers.m_folderAnswers.push_back(QString::fromStdString(strFolder));
    RunMenuCommand(kUiTextMenuAddFolder);
    ASSERT_EQ(m_answers.m_folders.size(), 1u);
    EXPECT_EQ(Utf8(m_answers.m_folders[0].m_strTitle), "选择导入文件夹");

    EXPECT_TRUE(m_answers.m_messages.empty()) << MessageTexts()[0];
    EXPECT_EQ(ImageFile("/PSP_GAME/NEW.BIN"), newFile);
    ASSERT_TRUE(Record("/PSP_GAME/EXTRA"));
    EXPECT_TRUE(Record("/PSP_GAME/EXTRA")->IsDir());
    EXPECT_TRUE(Record("/PSP_GAME/EXTRA/SUB")->IsDir());
    EXPECT_EQ(ImageFile("/PSP_GAME/EXTRA/X.BIN"), x);
    EXPECT_EQ(ImageFile("/PSP_GAME/EXTRA/SUB/Y.BIN"), y);
    EXPECT_FALSE(Record("/NEW.BIN"));
    EXPECT_FALSE(Record("/EXTRA"));

    // isoinfo agrees.
    if (zuna_test::HaveTool("isoinfo"))
    {
        const zuna_test::CommandResult result =
            zuna_test::RunCommand({"isoinfo", "-R", "-f", "-i", strImage});
        EXPECT_NE(result.m_strOut.find("/PSP_GAME/EXTRA/SUB/Y.BIN"), std::string::npos)
            << result.m_strOut;
        EXPECT_NE(result.m_strOut.find("/PSP_GAME/NEW.BIN"), std::string::npos);
    }
    // The list shows the directory with both.
    const std::vector<std::string> rows = ListRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "D:EXTRA||"), rows.end());
    EXPECT_EQ(PathText(), "/PSP_GAME");
}

TEST_F(CommandTest, NewFolderAsksItsNameInABoxAndMakesItInTheCurrentDirectory)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    GoTo("/PSP_GAME");
    Select({});
    m_answers.m_textAnswers.push_back(QStringLiteral("saves"));
    RunMenuCommand(kUiTextMenuNewFolder);
    ASSERT_EQ(m_answers.m_texts.size(), 1u);
    EXPECT_EQ(Utf8(m_answers.m_texts[0].m_strTitle), "新建文件夹");
    EXPECT_EQ(Utf8(m_answers.m_texts[0].m_strOk), "确定");
    EXPECT_TRUE(m_answers.m_messages.empty()) << MessageTexts()[0];
    ASSERT_TRUE(Record("/PSP_GAME/SAVES"));
    EXPECT_TRUE(Record("/PSP_GAME/SAVES")->IsDir());
    const std::vector<std::string> rows = ListRows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "D:SAVES||"), rows.end());

    // Cancelled in the box: nothing written.
    const std::vector<uint8_t> before = Image();
    RunMenuCommand(kUiTextMenuNewFolder);
    EXPECT_EQ(m_answers.m_texts.size(), 2u);
    EXPECT_TRUE(m_answers.m_messages.empty());
    EXPECT_EQ(Image(), before);
}

TEST_F(CommandTest, PickerCancelledOrNameRefusedChangesNothing)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::vector<uint8_t> before = Image();

    // Cancelled pickers: no task, no message.
    Select({"A.BIN"});
    for (const uint32_t nEntry : {kUiTextMenuExport, kUiTextMenuAddFolder, kUiTextMenuAddFile,
                                  kUiTextMenuReplace, kUiTextMenuImportAtOffset})
        RunMenuCommand(nEntry);
    EXPECT_EQ(m_answers.m_folders.size(), 2u);
    EXPECT_EQ(m_answers.m_files.size(), 3u);
    EXPECT_TRUE(m_answers.m_messages.empty());
    // A folder without a name of its own gives nothing to create.
    m_answers.m_folderAnswers.push_back(QStringLiteral("/"));
    RunMenuCommand(kUiTextMenuAddFolder);
    EXPECT_TRUE(m_answers.m_messages.empty());

    // A name the image cannot take fails in the operation, in a plain box; the image stays.
    const std::string strBad = m_dir.File("bad name.bin");
    ASSERT_TRUE(WriteWholeFile(strBad, PatternBytes(10, 1)));
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strBad));
    RunMenuCommand(kUiTextMenuAddFile);
    ASSERT_EQ(m_answers.m_messages.size(), 1u);
    EXPECT_NE(MessageTexts()[0].find("文件名只能用 字母 数字 点 下划线"), std::string::npos)
        << MessageTexts()[0];
    EXPECT_EQ(Utf8(m_answers.m_messages[0].m_strCaption), "ZUNA_UMD");
    EXPECT_EQ(m_answers.m_messages[0].m_nIcon, QMessageBox::NoIcon);
    EXPECT_TRUE(m_dlg.IsImageWritable());
    EXPECT_EQ(Image(), before);
}

TEST_F(CommandTest, ExportWritesFilesAndFolderTreesAndThePickerMayLeaveTheLastFolder)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage, false); // export works on read-only images too
    const std::string strOut = m_dir.File("out");
    ASSERT_EQ(::mkdir(strOut.c_str(), 0755), 0);

    Select({"UMD_DATA.BIN", "PSP_GAME", "A.BIN"});
    m_answers.m_folderAnswers.push_back(QString::fromStdString(strOut));
    RunMenuCommand(kUiTextMenuExport);
    ASSERT_EQ(m_answers.m_folders.size(), 1u);
    EXPECT_EQ(Utf8(m_answers.m_folders[0].m_strTitle), "输出路径…");
    EXPECT_EQ(Utf8(m_answers.m_folders[0].m_strDir), "");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"导出完成。"});
    // One separator is added to the folder.
    EXPECT_EQ(m_dlg.m_strOutDir, QString::fromStdString(strOut + "/").toStdU16String());

    for (const char* pszFile :
         {"/A.BIN", "/UMD_DATA.BIN", "/PSP_GAME/SYSDIR/EBOOT.BIN", "/PSP_GAME/USRDIR/DATA.BIN"})
    {
        const std::optional<std::vector<uint8_t>> inImage = ImageFile(pszFile);
        ASSERT_TRUE(inImage) << pszFile;
        EXPECT_EQ(ReadWholeFile(strOut + pszFile), *inImage) << pszFile;
    }
    EXPECT_TRUE(IsFolder(strOut + "/PSP_GAME/USRDIR/MOVIE"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(strOut),
                            std::filesystem::directory_iterator()),
              3);

    // The next export starts in that folder, and the user may choose one outside it.
    const std::string strElsewhere = m_dir.File("elsewhere");
    ASSERT_EQ(::mkdir(strElsewhere.c_str(), 0755), 0);
    Select({"A.BIN"});
    m_answers.m_folderAnswers.push_back(QString::fromStdString(strElsewhere + "/"));
    RunMenuCommand(kUiTextMenuExport);
    ASSERT_EQ(m_answers.m_folders.size(), 2u);
    EXPECT_EQ(Utf8(m_answers.m_folders[1].m_strDir), strOut + "/");
    EXPECT_EQ(ReadWholeFile(strElsewhere + "/A.BIN"), PatternBytes(5000, 1));
    EXPECT_EQ(m_dlg.m_strOutDir, QString::fromStdString(strElsewhere + "/").toStdU16String());
    // Add folder starts there as well.
    m_dlg.OpenIso(QString::fromStdString(strImage), true);
    ASSERT_TRUE(WaitIdle());
    RunMenuCommand(kUiTextMenuAddFolder);
    ASSERT_EQ(m_answers.m_folders.size(), 3u);
    EXPECT_EQ(Utf8(m_answers.m_folders[2].m_strDir), strElsewhere + "/");
}

TEST_F(CommandTest, ExportStopsAtTheFirstFailureInAnErrorBox)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    // A folder where the second file of the list would go.
    const std::string strOut = m_dir.File("out2");
    ASSERT_EQ(::mkdir(strOut.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((strOut + "/UMD_DATA.BIN").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((strOut + "/UMD_DATA.BIN/x").c_str(), 0755), 0);

    Select({"PSP_GAME", "A.BIN", "UMD_DATA.BIN"});
    m_answers.m_folderAnswers.push_back(QString::fromStdString(strOut));
    m_answers.m_buttonAnswers = {QMessageBox::Yes}; // replace the folder in the way
    RunMenuCommand(kUiTextMenuExport);
    ASSERT_EQ(m_answers.m_messages.size(), 2u);
    EXPECT_EQ(Utf8(m_answers.m_messages[1].m_strCaption), "错误");
    EXPECT_EQ(m_answers.m_messages[1].m_nIcon, QMessageBox::Critical);
    // Rows in list order: the folder and A.BIN came first and stay exported.
    EXPECT_EQ(ReadWholeFile(strOut + "/A.BIN"), PatternBytes(5000, 1));
    EXPECT_TRUE(IsFolder(strOut + "/PSP_GAME/SYSDIR"));
    EXPECT_TRUE(m_dlg.IsImageWritable());
    EXPECT_FALSE(m_dlg.IsBusy());
}

TEST_F(CommandTest, ImportAtOffsetChangesExactlyTheBytesAsked)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    GoTo("/PSP_GAME/USRDIR");
    const std::optional<zuna_test::RecordView> before = Record("/PSP_GAME/USRDIR/DATA.BIN");
    ASSERT_TRUE(before);
    std::vector<uint8_t> expected = PatternBytes(70000, 4);
    const std::vector<uint8_t> patch = PatternBytes(100, 99);
    const std::string strPatch = m_dir.File("piece.bin");
    ASSERT_TRUE(WriteWholeFile(strPatch, patch));

    Select({"DATA.BIN"});
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strPatch));
    m_answers.m_numberAnswers.push_back(1000u);
    RunMenuCommand(kUiTextMenuImportAtOffset);

    ASSERT_EQ(m_answers.m_files.size(), 1u);
    EXPECT_EQ(Utf8(m_answers.m_files[0].m_strTitle), "选择要导入的文件…");
    ASSERT_EQ(m_answers.m_numbers.size(), 1u);
    const NumberRequest& ask = m_answers.m_numbers[0];
    EXPECT_EQ(Utf8(ask.m_strTitle), "相对于文件的偏移");
    // The prompt states the range.
    EXPECT_EQ(Utf8(ask.m_strPrompt), "输入相对于文件的偏移\n（0 到 70000）");
    EXPECT_EQ(ask.m_nValue, 0u);
    EXPECT_EQ(ask.m_nMax, 70000u); // the file's size is the upper limit
    EXPECT_EQ(ask.m_pParent, &m_dlg);
    EXPECT_TRUE(m_answers.m_messages.empty()) << MessageTexts()[0];
    EXPECT_EQ(m_dlg.m_nLastOffset, 1000);

    std::copy(patch.begin(), patch.end(), expected.begin() + 1000);
    EXPECT_EQ(ImageFile("/PSP_GAME/USRDIR/DATA.BIN"), expected);
    EXPECT_EQ(Record("/PSP_GAME/USRDIR/DATA.BIN")->m_uExtent, before->m_uExtent);

    // The next time starts at the last offset; cancelling the box ends the task unchanged.
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strPatch));
    m_answers.m_numberAnswers.push_back(std::nullopt);
    Select({"DATA.BIN"});
    const std::vector<uint8_t> image = Image();
    // A mark in the list that a new listing would remove.
    FileList(m_dlg)->topLevelItem(0)->setText(1, QStringLiteral("marker"));
    RunMenuCommand(kUiTextMenuImportAtOffset);
    ASSERT_EQ(m_answers.m_numbers.size(), 2u);
    EXPECT_EQ(m_answers.m_numbers[1].m_nValue, 1000u);
    EXPECT_EQ(Image(), image);
    EXPECT_TRUE(m_answers.m_messages.empty());
    // No listing after a cancel.
    EXPECT_EQ(Utf8(FileList(m_dlg)->topLevelItem(0)->text(1)), "marker");
    EXPECT_FALSE(m_dlg.IsBusy());
    EXPECT_TRUE(FileList(m_dlg)->isEnabled());
}

TEST_F(CommandTest, FailedWriteAfterWritingBeganIsUndoneAndKeepsTheImageOpen)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    GoTo("/PSP_GAME");
    const std::vector<uint8_t> before = Image();
    const std::string strBig = m_dir.File("BIG.BIN");
    ASSERT_TRUE(WriteWholeFile(strBig, PatternBytes(1000000, 8)));

    {
        // The image cannot grow: writing fails after the file's first blocks went in.
        FileSizeLimit limit(before.size());
        ASSERT_TRUE(limit.IsSet());
        m_answers.m_fileAnswers.push_back(QString::fromStdString(strBig));
        Select({});
        RunMenuCommand(kUiTextMenuAddFile);
    }

    ASSERT_EQ(m_answers.m_messages.size(), 1u);
    EXPECT_NE(MessageTexts()[0].find("写文件到ISO出错"), std::string::npos) << MessageTexts()[0];
    EXPECT_NE(MessageTexts()[0].find("File too large"), std::string::npos) << MessageTexts()[0];
    EXPECT_EQ(Utf8(m_answers.m_messages[0].m_strCaption), "ZUNA_UMD");
    EXPECT_FALSE(m_dlg.IsBusy());
    // The change was undone: the image is byte for byte as before and stays open.
    EXPECT_EQ(Image(), before);
    EXPECT_FALSE(std::filesystem::exists(strImage + ".zuna-journal"));
    EXPECT_TRUE(m_dlg.IsImageWritable());
    EXPECT_EQ(PathText(), "/PSP_GAME");
    EXPECT_FALSE(ListRows().empty());
    EXPECT_FALSE(Record("/PSP_GAME/BIG.BIN"));
    EXPECT_EQ(ImageFile("/PSP_GAME/USRDIR/DATA.BIN"), PatternBytes(70000, 4));
}

TEST_F(CommandTest, HarmlessRefusalsKeepTheImageOpenAndUnchanged)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::vector<uint8_t> before = Image();

    // A folder row is neither replaced nor written at an offset, even when the handlers are
    // reached without the menu: no picker, no box, no task.
    Select({"PSP_GAME"});
    OnReplaceFile(m_dlg);
    OnImportAtOffset(m_dlg);
    EXPECT_TRUE(m_answers.m_files.empty());
    EXPECT_TRUE(m_answers.m_messages.empty());
    EXPECT_FALSE(m_dlg.IsBusy());

    // A.BIN (5000 bytes, 3 blocks) is followed by another file: 5000 bytes at 4000 would have
    // to move it. The refusal comes before the engine writes anything.
    const std::string strPiece = m_dir.File("piece.bin");
    const std::vector<uint8_t> piece = PatternBytes(5000, 9);
    ASSERT_TRUE(WriteWholeFile(strPiece, piece));
    Select({"A.BIN"});
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strPiece));
    m_answers.m_numberAnswers.push_back(4000u);
    RunMenuCommand(kUiTextMenuImportAtOffset);
    ASSERT_EQ(m_answers.m_messages.size(), 1u);
    EXPECT_NE(MessageTexts()[0].find("写文件到ISO出错"), std::string::npos) << MessageTexts()[0];
    // The engine's reason in the text, its source location behind the details.
    EXPECT_NE(MessageTexts()[0].find("你可以先写偏移0"), std::string::npos) << MessageTexts()[0];
    EXPECT_EQ(MessageTexts()[0].find("====="), std::string::npos) << MessageTexts()[0];
    EXPECT_TRUE(m_answers.m_messages[0].m_strDetails.contains(QStringLiteral("line: ")));
    EXPECT_EQ(Image(), before);
    EXPECT_TRUE(m_dlg.IsImageWritable());
    EXPECT_FALSE(ListRows().empty());

    // DATA.BIN, the last file, has free blocks after it: the same write past its end fits
    // there and the file keeps its place.
    GoTo("/PSP_GAME/USRDIR");
    const std::optional<zuna_test::RecordView> data = Record("/PSP_GAME/USRDIR/DATA.BIN");
    ASSERT_TRUE(data);
    Select({"DATA.BIN"});
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strPiece));
    m_answers.m_numberAnswers.push_back(69000u);
    RunMenuCommand(kUiTextMenuImportAtOffset);
    EXPECT_EQ(m_answers.m_messages.size(), 1u) << MessageTexts().back();
    std::vector<uint8_t> expected = PatternBytes(70000, 4);
    expected.resize(69000);
    expected.insert(expected.end(), piece.begin(), piece.end());
    EXPECT_EQ(ImageFile("/PSP_GAME/USRDIR/DATA.BIN"), expected);
    EXPECT_EQ(Record("/PSP_GAME/USRDIR/DATA.BIN")->m_uExtent, data->m_uExtent);
    EXPECT_EQ(PathText(), "/PSP_GAME/USRDIR");
}

TEST_F(CommandTest, ExportAsksBeforeReplacingADiskFileAndSaysWhenDone)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::string strOut = m_dir.File("out");
    ASSERT_EQ(::mkdir(strOut.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((strOut + "/PSP_GAME").c_str(), 0755), 0);
    const std::vector<uint8_t> old = PatternBytes(10, 42);
    ASSERT_TRUE(WriteWholeFile(strOut + "/A.BIN", old));
    ASSERT_TRUE(WriteWholeFile(strOut + "/UMD_DATA.BIN", old));

    // Rows in list order: PSP_GAME is kept (No), A.BIN replaced (Yes to all), and UMD_DATA.BIN
    // then without a question.
    Select({"PSP_GAME", "A.BIN", "UMD_DATA.BIN"});
    m_answers.m_folderAnswers.push_back(QString::fromStdString(strOut));
    m_answers.m_buttonAnswers = {QMessageBox::No, QMessageBox::YesToAll};
    RunMenuCommand(kUiTextMenuExport);
    ASSERT_EQ(m_answers.m_messages.size(), 3u);
    // A folder is exported into the one there: the question says so.
    EXPECT_EQ(MessageTexts()[0], strOut + "/PSP_GAME\n这个文件夹已存在。要导出到其中吗？\n"
                                          "其中同名的文件将被替换，其他文件保留。");
    EXPECT_EQ(m_answers.m_messages[0].m_nButtons,
              QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(MessageTexts()[1], strOut + "/A.BIN\n已存在。要替换吗？");
    EXPECT_EQ(MessageTexts()[2], "导出完成。");
    EXPECT_FALSE(IsFolder(strOut + "/PSP_GAME/SYSDIR"));
    EXPECT_EQ(ReadWholeFile(strOut + "/A.BIN"), PatternBytes(5000, 1));
    EXPECT_EQ(ReadWholeFile(strOut + "/UMD_DATA.BIN"), PatternBytes(31, 2));

    // Cancel stops the export there, without the closing note.
    ASSERT_TRUE(WriteWholeFile(strOut + "/A.BIN", old));
    Select({"A.BIN", "UMD_DATA.BIN"});
    m_answers.m_folderAnswers.push_back(QString::fromStdString(strOut));
    m_answers.m_buttonAnswers = {QMessageBox::Cancel};
    RunMenuCommand(kUiTextMenuExport);
    ASSERT_EQ(m_answers.m_messages.size(), 4u);
    EXPECT_EQ(MessageTexts()[3], strOut + "/A.BIN\n已存在。要替换吗？");
    EXPECT_EQ(ReadWholeFile(strOut + "/A.BIN"), old);
    EXPECT_TRUE(m_dlg.IsImageWritable());
}
