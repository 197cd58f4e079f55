// Apply patch, create patch and expand: jobs of the window core, with the pickers, the
// question and the number box answered by the test; patches go round trip between copies
// of a genisoimage image, read back with the test reader.
#include "commands_fixture.h"

#include "raw_frame.h"

#include <QPushButton>

#include <filesystem>
#include <regex>

namespace
{
using zuna_test::PatternBytes;
using zuna_test::ReadWholeFile;
using zuna_test::WriteWholeFile;

// The question before a patch is made, in the built-in language.
const std::string kAskBaseCrc =
    "补丁是否只用于没有改过的原版镜像？\n是：补丁记下它要替换的每个原版文件的校验值，"
    "应用时发现镜像里的文件与原版不同就拒绝，不会改错文件。\n"
    "否：补丁可以用于这个游戏的任何镜像，也包括已经改过的。";

// Clicks a button and waits for the job it started, if any.
void Click(CZUNA_UMDDlg& a_dlg, const char* a_pszButton)
{
    a_dlg.findChild<QPushButton*>(a_pszButton)->click();
    WaitWindowIdle(a_dlg, 60000);
}

std::string Copy(const std::string& a_strFrom, const std::string& a_strTo)
{
    std::filesystem::copy_file(a_strFrom, a_strTo);
    return a_strTo;
}

// Volume space size of the primary descriptor: little- and big-endian copies.
std::pair<uint32_t, uint32_t> VolumeSpace(const std::vector<uint8_t>& a_image)
{
    const uint8_t* pPvd = a_image.data() + 16 * 2048;
    return {zuna_test::GetLe32(pPvd + 80), zuna_test::GetBe32(pPvd + 84)};
}
} // namespace

class PatchCommandTest : public CommandTest
{
protected:
    // A copy of the standard image whose A.BIN is replaced by a larger file and which has a
    // new file in PSP_GAME; the base image stays as genisoimage made it.
    bool MakeModified()
    {
        m_strBase = MakeGenisoImage();
        if (m_strBase.empty())
            return false;
        m_strModified = Copy(m_strBase, m_dir.File("mod.iso"));
        CIsoOperations iso;
        EXPECT_TRUE(
            iso.OpenImage(QString::fromStdString(m_strModified).toStdU16String().c_str(), 1, 2));
        EXPECT_TRUE(WriteWholeFile(m_dir.File("A.BIN"), m_newA));
        EXPECT_TRUE(WriteWholeFile(m_dir.File("ADDED.BIN"), m_added));
        int32_t nModified = 0;
        EXPECT_TRUE(
            iso.ImportFile(&nModified, "", "A.BIN",
                           QString::fromStdString(m_dir.File("A.BIN")).toStdU16String().c_str()));
        EXPECT_TRUE(iso.ImportFile(
            &nModified, "/PSP_GAME", "ADDED.BIN",
            QString::fromStdString(m_dir.File("ADDED.BIN")).toStdU16String().c_str()));
        return true;
    }

    // Creates a patch of the image open in the window against the base; the answer to the
    // checksum question is a_button.
    void CreatePatch(const std::string& a_strPatch, QMessageBox::StandardButton a_button)
    {
        m_answers.m_fileAnswers.push_back(QString::fromStdString(m_strBase));
        m_answers.m_fileAnswers.push_back(QString::fromStdString(a_strPatch));
        m_answers.m_buttonAnswers.push_back(a_button);
        Click(m_dlg, kObjCreatePatch);
    }

    std::string m_strBase;
    std::string m_strModified;
    const std::vector<uint8_t> m_newA = PatternBytes(9000, 41);
    // Larger than the free space genisoimage leaves at the end of an image.
    const std::vector<uint8_t> m_added = PatternBytes(700000, 42);
};

TEST_F(PatchCommandTest, PatchCreatedFromAReadOnlyImageAppliesToACopyOfTheBase)
{
    if (!MakeModified())
        GTEST_SKIP() << "genisoimage is not available";
    const std::string strTarget = Copy(m_strBase, m_dir.File("target.iso"));
    Open(m_strModified, false);
    const std::string strPatch = m_dir.File("fix.zifp");

    CreatePatch(strPatch, QMessageBox::Yes);
    ASSERT_EQ(m_answers.m_files.size(), 2u);
    const FilePickRequest& base = m_answers.m_files[0];
    EXPECT_EQ(Utf8(base.m_strTitle), "选择原版ISO...");
    EXPECT_EQ(base.m_listFilters, (QStringList{QStringLiteral("光盘镜像 (*.iso *.bin *.img *.cso *.zso)"),
                                               QStringLiteral("所有文件 (*)")}));
    EXPECT_FALSE(base.m_bSave);
    const FilePickRequest& save = m_answers.m_files[1];
    EXPECT_TRUE(save.m_bSave);
    EXPECT_EQ(Utf8(save.m_strDefExt), "zifp");
    ASSERT_EQ(save.m_listFilters.size(), 1);
    EXPECT_TRUE(save.m_listFilters[0].endsWith(QStringLiteral("(*.zifp)")));

    ASSERT_EQ(m_answers.m_messages.size(), 2u) << MessageTexts().back();
    const MessageBoxRequest& ask = m_answers.m_messages[0];
    EXPECT_EQ(Utf8(ask.m_strText), kAskBaseCrc);
    EXPECT_EQ(Utf8(ask.m_strCaption), "ZUNA_UMD");
    EXPECT_EQ(ask.m_nButtons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(MessageTexts()[1], "成功创建补丁");
    EXPECT_EQ(Utf8(m_answers.m_messages[1].m_strCaption), strPatch);
    const std::vector<uint8_t> patch = ReadWholeFile(strPatch);
    ASSERT_GT(patch.size(), 2088u);
    EXPECT_EQ(std::string(patch.begin(), patch.begin() + 16), "ZUNA-IsoFilePack");
    // Neither image changed; the window is still read-only.
    EXPECT_TRUE(m_dlg.IsImageOpen());
    EXPECT_NE(Utf8(m_dlg.windowTitle()).find("[只读模式]"), std::string::npos);
    EXPECT_EQ(ImageFile("/A.BIN"), m_newA);

    // Apply to a copy of the base.
    Open(strTarget);
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strPatch));
    Click(m_dlg, kObjApplyPatch);
    ASSERT_EQ(m_answers.m_files.size(), 3u);
    // The picker says what it is for.
    EXPECT_EQ(Utf8(m_answers.m_files[2].m_strTitle), "选择要应用的补丁…");
    ASSERT_EQ(m_answers.m_messages.size(), 3u);
    EXPECT_EQ(MessageTexts()[2], "打补丁成功");
    EXPECT_EQ(Utf8(m_answers.m_messages[2].m_strCaption), "ZUNA_UMD");
    EXPECT_TRUE(m_dlg.IsImageWritable());
    EXPECT_EQ(ImageFile("/A.BIN"), m_newA);
    EXPECT_EQ(ImageFile("/PSP_GAME/ADDED.BIN"), m_added);
    EXPECT_EQ(ImageFile("/PSP_GAME/USRDIR/DATA.BIN"), PatternBytes(70000, 4));
}

TEST_F(PatchCommandTest, CancelledQuestionOrPickerCreatesNoFile)
{
    if (!MakeModified())
        GTEST_SKIP() << "genisoimage is not available";
    Open(m_strModified);
    const std::string strPatch = m_dir.File("none.zifp");
    CreatePatch(strPatch, QMessageBox::Cancel);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kAskBaseCrc});
    EXPECT_FALSE(std::filesystem::exists(strPatch));

    // Closing the question box, or cancelling a picker, the same.
    m_answers.m_fileAnswers = {QString::fromStdString(m_strBase), QString::fromStdString(strPatch)};
    Click(m_dlg, kObjCreatePatch);
    m_answers.m_fileAnswers = {QString::fromStdString(m_strBase)};
    Click(m_dlg, kObjCreatePatch);
    Click(m_dlg, kObjApplyPatch);
    EXPECT_EQ(MessageTexts().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(strPatch));
    // The base picker is kept and starts where the user found the base last.
    ASSERT_GE(m_answers.m_files.size(), 4u);
    EXPECT_EQ(Utf8(m_answers.m_files[2].m_strDir), m_dir.Path());
    EXPECT_EQ(Utf8(m_answers.m_files[2].m_strFileName), "game.iso");
}

TEST_F(PatchCommandTest, FailuresToOpenShowTheirTextWithThePathAsCaption)
{
    if (!MakeModified())
        GTEST_SKIP() << "genisoimage is not available";
    Open(m_strModified);
    // The base cannot be opened (not an image).
    const std::string strNotImage = m_dir.File("note.iso");
    ASSERT_TRUE(WriteWholeFile(strNotImage, std::string("not an image")));
    m_answers.m_fileAnswers = {QString::fromStdString(strNotImage),
                               QString::fromStdString(m_dir.File("p1.zifp"))};
    m_answers.m_buttonAnswers = {QMessageBox::No};
    Click(m_dlg, kObjCreatePatch);
    // The patch cannot be written: it is the image open in the window, which stays whole.
    const std::vector<uint8_t> image = Image();
    m_answers.m_fileAnswers = {QString::fromStdString(m_strBase),
                               QString::fromStdString(m_strModified)};
    m_answers.m_buttonAnswers = {QMessageBox::No};
    Click(m_dlg, kObjCreatePatch);

    ASSERT_EQ(m_answers.m_messages.size(), 4u);
    EXPECT_EQ(MessageTexts()[1], "打开ISO失败");
    EXPECT_EQ(Utf8(m_answers.m_messages[1].m_strCaption), strNotImage);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("p1.zifp")));
    EXPECT_EQ(MessageTexts()[3], "打开文件失败");
    EXPECT_EQ(Utf8(m_answers.m_messages[3].m_strCaption), m_strModified);
    EXPECT_EQ(Image(), image);
    EXPECT_TRUE(m_dlg.IsImageWritable());
}

TEST_F(PatchCommandTest, PatchOfAnotherGameFailsAndLeavesTheImageOpen)
{
    if (!MakeModified())
        GTEST_SKIP() << "genisoimage is not available";
    // A patch of the modified image against the base, applied to an unrelated image.
    Open(m_strModified);
    const std::string strPatch = m_dir.File("fix.zifp");
    CreatePatch(strPatch, QMessageBox::No);
    ASSERT_EQ(MessageTexts().back(), "成功创建补丁");

    zuna_test::IsoBuilder other;
    other.AddFile(zuna_test::IsoBuilder::kRoot, "OTHER.BIN", PatternBytes(3000, 9));
    other.Build();
    const std::string strOther = m_dir.File("other.iso");
    other.WriteTo(strOther, zuna_test::SectorForm::Plain);
    Open(strOther);
    const std::vector<uint8_t> before = Image();
    m_answers.m_fileAnswers.push_back(QString::fromStdString(strPatch));
    Click(m_dlg, kObjApplyPatch);

    const std::string strText = MessageTexts().back();
    EXPECT_EQ(strText.rfind("打补丁失败\n\n失败原因:\n", 0), 0u) << strText;
    EXPECT_GT(strText.size(), std::string("打补丁失败\n\n失败原因:\n").size());
    EXPECT_TRUE(m_dlg.m_iso.m_strError.IsEmpty());
    EXPECT_TRUE(m_dlg.IsImageWritable());
    EXPECT_EQ(Image(), before);
}

TEST_F(PatchCommandTest, PatchFailingWhileWritingIsUndoneAndLeavesTheImageOpen)
{
    if (!MakeModified())
        GTEST_SKIP() << "genisoimage is not available";
    Open(m_strModified);
    const std::string strPatch = m_dir.File("fix.zifp");
    CreatePatch(strPatch, QMessageBox::No);
    ASSERT_EQ(MessageTexts().back(), "成功创建补丁");

    // The patch's files need more room than the base has; the image cannot grow.
    const std::string strTarget = Copy(m_strBase, m_dir.File("target.iso"));
    Open(strTarget);
    const std::vector<uint8_t> before = Image();
    {
        FileSizeLimit limit(Image().size());
        ASSERT_TRUE(limit.IsSet());
        m_answers.m_fileAnswers.push_back(QString::fromStdString(strPatch));
        Click(m_dlg, kObjApplyPatch);
    }
    // The files written before the failure are undone: the image is as it was and stays open.
    const std::string strText = MessageTexts().back();
    EXPECT_EQ(strText.rfind("打补丁失败\n\n失败原因:\n", 0), 0u) << strText;
    EXPECT_TRUE(m_dlg.IsImageWritable());
    EXPECT_FALSE(ListRows().empty());
    EXPECT_EQ(Image(), before);
}

TEST_F(CommandTest, ExpandGrowsTheImageAndListsItAgain)
{
    const std::string strImage = MakeGenisoImage();
    if (strImage.empty())
        GTEST_SKIP() << "genisoimage is not available";
    Open(strImage);
    const std::vector<uint8_t> before = Image();
    const uint32_t uTotal = VolumeSpace(before).first;
    ASSERT_EQ(before.size(), uTotal * 2048u);

    m_answers.m_numberAnswers.push_back(100u);
    Click(m_dlg, kObjExpand);
    ASSERT_EQ(m_answers.m_numbers.size(), 1u);
    const NumberRequest& ask = m_answers.m_numbers[0];
    EXPECT_EQ(Utf8(ask.m_strTitle), "扩容ISO");
    EXPECT_EQ(Utf8(ask.m_strPrompt), "输入要扩容的LBA数\n每个LBA的大小为2048字节\n（0 到 " +
                                         std::to_string(0x7FFFFFFFu - uTotal) + "）");
    EXPECT_EQ(ask.m_nValue, 0u);
    EXPECT_EQ(ask.m_nMax, 0x7FFFFFFFu - uTotal);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"扩容成功"});

    const std::vector<uint8_t> after = Image();
    EXPECT_EQ(after.size(), (uTotal + 100) * 2048u);
    EXPECT_EQ(VolumeSpace(after), std::make_pair(uTotal + 100, uTotal + 100));
    EXPECT_TRUE(std::equal(before.begin() + 17 * 2048, before.end(), after.begin() + 17 * 2048));
    // The information box: the new total, and at least the 100 new blocks free.
    std::smatch match;
    const std::string strInfo = InfoText();
    ASSERT_TRUE(
        std::regex_search(strInfo, match, std::regex("LBA总数：(\\d+) ，空闲LBA总数：(\\d+)")))
        << strInfo;
    EXPECT_EQ(std::stoul(match[1]), uTotal + 100);
    EXPECT_GE(std::stoul(match[2]), 100u);

    // 0 and Cancel do nothing.
    m_answers.m_numberAnswers = {0u, std::nullopt};
    Click(m_dlg, kObjExpand);
    Click(m_dlg, kObjExpand);
    EXPECT_EQ(m_answers.m_numbers.size(), 3u);
    EXPECT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(Image(), after);
    EXPECT_FALSE(m_dlg.IsBusy());

    // A read-only image: neither expand nor apply patch asks anything.
    Open(strImage, false);
    m_dlg.OnBnClickedExpand();
    m_dlg.OnBnClickedApplyPatch();
    EXPECT_EQ(m_answers.m_numbers.size(), 3u);
    EXPECT_TRUE(m_answers.m_files.empty());
}

TEST_F(CommandTest, ExpandPromptOfARawImageNamesItsSectorSize)
{
    const std::string strPlain = MakeGenisoImage();
    if (strPlain.empty())
        GTEST_SKIP() << "genisoimage is not available";
    const std::string strRaw = m_dir.File("raw.bin");
    ASSERT_TRUE(WriteWholeFile(strRaw, zuna_test::FrameImage(ReadWholeFile(strPlain), 1)));
    Open(strRaw);
    ASSERT_TRUE(m_dlg.IsImageWritable());
    m_answers.m_numberAnswers.push_back(std::nullopt);
    Click(m_dlg, kObjExpand);
    ASSERT_EQ(m_answers.m_numbers.size(), 1u);
    EXPECT_EQ(Utf8(m_answers.m_numbers[0].m_strPrompt)
                  .rfind("输入要扩容的LBA数\n每个LBA的大小为2352字节\n", 0),
              0u);
}
