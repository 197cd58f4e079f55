// The main window's languages: the start in the user's locale, the Language button, language
// files that change one text or none, foreign placeholders, the open image's engine texts,
// and the console command, which keeps the built-in texts.
#include "Common/iso/engine_messages.h"
#include "language_fixture.h"

#include "Common/iso/zuna_iso_interface.h"
#include "iso_builder.h"
#include "localisation/zuna_locale.h"
#include "operations/iso_engine_access.h"
#include "operations/ops_messages.h"
#include "storage/zuna_text.h"
#include "ui/common/zuna_sort_list.h"
#include "ui/main/dlg_language.h"
#include "ui/main/ui_texts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace
{
std::string Utf8(const char16_t* a_psz)
{
    return a_psz != nullptr ? QString::fromUtf16(a_psz).toStdString() : "<null>";
}

TEST_F(LanguageWindowTest, StartsInTheLanguageOfTheUserLocale)
{
    ASSERT_EQ(ThreadLocaleId(), LcidEnUs()) << "the tests run with LANG=en_US.UTF-8";

    // lang/en-US.lang lies beside the test program as beside the real one.
    EXPECT_EQ(m_dlg.m_languages.m_arrLangIds, std::vector<uint32_t>{LcidEnUs()});
    EXPECT_EQ(m_dlg.m_languages.m_lcidCurrent, LcidEnUs());
    EXPECT_EQ(ButtonTexts(), kEnglishButtons);
    EXPECT_EQ(m_dlg.findChild<QPushButton*>(kObjLanguage)->text().toStdString(), "Language");
    EXPECT_EQ(ColumnHeadings(), (std::vector<std::string>{"File name", "LBA", "Size"}));

    // Window texts looked up when used, and the operations' failure texts.
    m_dlg.SetReadOnlyState();
    EXPECT_TRUE(m_dlg.windowTitle().endsWith(QStringLiteral(" [read-only mode]")))
        << m_dlg.windowTitle().toStdString();
    m_dlg.SetNoImageState();
    EXPECT_FALSE(m_dlg.OpenIso(QString::fromStdString(m_dir.File("missing.iso")), true));
    ASSERT_EQ(m_seam.m_messages.size(), 1u);
    // The messages first; the engine's source location behind the details.
    const MessageBoxRequest& box = m_seam.m_messages[0];
    EXPECT_EQ(box.m_strText.toStdString().rfind(
                  m_dir.File("missing.iso") + "\nOpening the ISO failed\n\n", 0),
              0u)
        << box.m_strText.toStdString();
    EXPECT_FALSE(box.m_strText.contains(QStringLiteral("=====")));
    EXPECT_FALSE(box.m_strText.contains(QStringLiteral("line: ")));
    // The details say what was done to which image, then where in the program it failed.
    EXPECT_TRUE(box.m_strDetails.startsWith(QStringLiteral("Operation: Open ISO\nImage: ") +
                                            QString::fromStdString(m_dir.File("missing.iso"))))
        << box.m_strDetails.toStdString();
    EXPECT_TRUE(box.m_strDetails.contains(QStringLiteral("\nWhere in the program:\nfile: ")))
        << box.m_strDetails.toStdString();
    EXPECT_EQ(m_seam.m_messages[0].m_strCaption.toStdString(), "Error");
}

// A window started with no language chosen takes the user's locale's file, else one of its
// language, else English: a container's C.UTF-8 and a German user without a German file see
// English; a Chinese user without a Chinese file the built-in (Chinese) texts. The runs in
// other locales are separate tests (ZUNA_TEST_LANG, CMakeLists.txt).
TEST_F(LanguageWindowTest, StartLanguageFollowsTheLocale)
{
    const char* pszLang = std::getenv("ZUNA_TEST_LANG");
    const std::string strLang = pszLang != nullptr ? pszLang : "en_US.UTF-8";
    const bool bChinese = strLang.rfind("zh", 0) == 0;
    EXPECT_EQ(m_dlg.m_languages.m_lcidCurrent, bChinese ? 0u : LcidEnUs()) << strLang;
    EXPECT_EQ(ButtonTexts(), bChinese ? kChineseButtons : kEnglishButtons) << strLang;
    EXPECT_EQ(ColumnHeadings(), bChinese ? (std::vector<std::string>{"文件名", "LBA", "大小"})
                                         : (std::vector<std::string>{"File name", "LBA", "Size"}))
        << strLang;
    // The failure texts too, with no source location in the message itself.
    m_dlg.SetNoImageState();
    EXPECT_FALSE(m_dlg.OpenIso(QString::fromStdString(m_dir.File("missing.iso")), true));
    ASSERT_EQ(m_seam.m_messages.size(), 1u);
    const std::string strText = m_seam.m_messages[0].m_strText.toStdString();
    EXPECT_NE(strText.find(bChinese ? "打开ISO失败" : "Opening the ISO failed"), std::string::npos)
        << strText;
    EXPECT_EQ(strText.find("file: "), std::string::npos) << strText;
}

TEST_F(LanguageWindowTest, LanguageButtonSwitchesTheSixButtonsAtOnce)
{
    WriteLang("en-US.lang", ShippedEnglish());
    WriteLang("zh-CN.lang", kBomUtf8 + "# The built-in texts are Chinese.\r\n");
    WriteLang("de-DE.lang", "20006=Öffnen\r\n"); // no byte-order mark
    UseTestLanguages();
    ASSERT_EQ(ButtonTexts(), kEnglishButtons);
    ASSERT_EQ(ColumnHeadings(), (std::vector<std::string>{"File name", "LBA", "Size"}));

    ChooseLanguage(
        [&](CSelLang& a_sel)
        {
            EXPECT_EQ(LanguageRows(a_sel).size(), 4u); // the built-in texts first
            EXPECT_EQ(LanguageRows(a_sel)[2], QLocale(QLocale::English, QLocale::UnitedStates)
                                                      .nativeLanguageName()
                                                      .toStdString() +
                                                  "|English|en-US");
            EXPECT_EQ(SelectedRows(a_sel), std::vector<int>{2}); // the current language
            PickRow(a_sel, 3);                                   // zh-CN
        });
    EXPECT_EQ(m_dlg.m_languages.m_lcidCurrent, LcidZhCn());
    EXPECT_EQ(ButtonTexts(), kChineseButtons);
    // The headings follow with the buttons.
    EXPECT_EQ(ColumnHeadings(), (std::vector<std::string>{"文件名", "LBA", "大小"}));

    // The language without a mark is offered; choosing it keeps the current texts.
    ChooseLanguage(
        [&](CSelLang& a_sel)
        {
            EXPECT_EQ(SelectedRows(a_sel), std::vector<int>{3});
            PickRow(a_sel, 1); // de-DE
        });
    EXPECT_EQ(m_dlg.m_languages.m_lcidCurrent, LcidZhCn());
    EXPECT_EQ(ButtonTexts(), kChineseButtons);

    ChooseLanguage([&](CSelLang& a_sel) { PickRow(a_sel, 2); });
    EXPECT_EQ(ButtonTexts(), kEnglishButtons);

    // Cancel changes nothing; so does choosing the current language again.
    ChooseLanguage(
        [&](CSelLang& a_sel)
        {
            a_sel.m_listLang->setCurrentItem(a_sel.m_listLang->topLevelItem(3));
            a_sel.reject();
        });
    EXPECT_EQ(ButtonTexts(), kEnglishButtons);
    ChooseLanguage([&](CSelLang& a_sel) { PickRow(a_sel, 2); });
    EXPECT_EQ(ButtonTexts(), kEnglishButtons);
    EXPECT_EQ(m_dlg.m_languages.m_lcidCurrent, LcidEnUs());
    EXPECT_TRUE(m_seam.m_messages.empty());
}

TEST_F(LanguageWindowTest, OneLineOfTheCurrentLanguageRelabelsTheOpenButton)
{
    // Keys just past the engine's and the operations' tables.
    const std::string strPastEngine = std::to_string(kEngineJournalMessageEnd);
    const std::string strPastOps = std::to_string(10000 + kOpsMessageCount);
    WriteLang("en-US.lang", kBomUtf8 +
                                "20006=Open\r\n"
                                "0=zero\r\n" +
                                strPastEngine + "=engine past\r\n" + strPastOps +
                                "=operations past\r\n"
                                "20026=window 26\r\n");
    UseTestLanguages();
    std::vector<std::string> expected = kChineseButtons;
    expected[0] = "Open";
    EXPECT_EQ(ButtonTexts(), expected);

    const LanguageEntry* pEntry = m_dlg.m_languages.Find(LcidEnUs());
    ASSERT_NE(pEntry, nullptr);
    size_t nFilled = 0;
    for (const CLangTexts* pTexts :
         {&pEntry->m_arrEngineText, &pEntry->m_arrOpsText, &pEntry->m_arrUiText})
        for (uint32_t i = 0; i < pTexts->Count(); ++i)
            nFilled += pTexts->Get(i) != nullptr ? 1 : 0;
    EXPECT_EQ(nFilled, 1u);
    // Entry 0 stays "???" and the lookups past the tables are unchanged.
    EXPECT_EQ(Utf8(GetMessageText(m_dlg.m_uiText, 0)), "???");
    EXPECT_EQ(Utf8(GetMessageText(m_dlg.m_uiText, kUiTextCount)), "<NoString>");
    EXPECT_EQ(Utf8(m_dlg.m_iso.GetMessageText(36)), "更新补丁文件头部失败");
}

TEST_F(LanguageWindowTest, WithoutLanguageFolderEveryTextIsBuiltIn)
{
    EXPECT_FALSE(ScanLanguages(m_dlg, ZunaUtf8ToU16(m_dir.Path())));
    ApplyLanguage(ThreadLocaleId(), m_dlg);
    EXPECT_TRUE(m_dlg.m_languages.m_arrLangIds.empty());
    EXPECT_EQ(m_dlg.m_languages.m_lcidCurrent, 0u);
    EXPECT_EQ(ButtonTexts(), kChineseButtons);
    EXPECT_EQ(m_dlg.m_iso.m_pMsgOverride, nullptr);
    EXPECT_EQ(m_dlg.m_iso.m_pEngineMsgOverride, nullptr);

    // The built-in texts are the one row, and the current language.
    ChooseLanguage(
        [&](CSelLang& a_sel)
        {
            ASSERT_EQ(a_sel.m_listLang->topLevelItemCount(), 1);
            EXPECT_EQ(SelectedRows(a_sel), std::vector<int>{0});
            a_sel.findChild<QPushButton*>(kObjSelLangOk)->click();
            EXPECT_FALSE(a_sel.isVisible());
        });
    EXPECT_TRUE(m_seam.m_messages.empty());
    EXPECT_EQ(m_dlg.m_languages.m_lcidCurrent, 0u);
    EXPECT_EQ(ButtonTexts(), kChineseButtons);
}

TEST_F(LanguageWindowTest, ForeignPlaceholdersRenderAsTheyStand)
{
    // Six numbers are passed to the information text; the rest stays as written.
    WriteLang("en-US.lang", kBomUtf8 + "20013=%d/%d/%d/%d/%d/%d/%d/%ls/%n/%s/%08X\r\n");
    UseTestLanguages();
    ASSERT_TRUE(m_dlg.OpenIso(QString::fromStdString(MakeImage()), true));
    ASSERT_TRUE(WaitIdle());
    const std::string strInfo = InfoText();
    EXPECT_EQ(std::count(strInfo.begin(), strInfo.end(), '/'), 10) << strInfo;
    EXPECT_TRUE(QString::fromStdString(strInfo).endsWith(QStringLiteral("/%d/%ls/%n/%s/%08X")))
        << strInfo;
    EXPECT_EQ(strInfo.rfind("1/1/", 0), 0u) << strInfo; // one folder, one file
}

TEST_F(LanguageWindowTest, OpenImageReceivesTheEngineTextsOnceTheTaskHasEnded)
{
    WriteLang("en-US.lang", ShippedEnglish());
    WriteLang("zh-CN.lang", kBomUtf8 + "5=Kein CD001\r\n");
    UseTestLanguages();
    const LanguageEntry* pEnglish = m_dlg.m_languages.Find(LcidEnUs());
    const LanguageEntry* pChinese = m_dlg.m_languages.Find(LcidZhCn());
    ASSERT_TRUE(pEnglish != nullptr && pChinese != nullptr);

    ASSERT_TRUE(m_dlg.OpenIso(QString::fromStdString(MakeImage()), true));
    ASSERT_TRUE(WaitIdle());
    CZUNA_ISO_Interface* pEngine = IsoEngineAccess::Engine(m_dlg.m_iso);
    ASSERT_NE(pEngine, nullptr);
    EXPECT_EQ(pEngine->MessageOverride(), pEnglish->m_arrEngineText.Data());
    EXPECT_EQ(Utf8(pEngine->GetMessageText(5)), "Not CD001");

    // The Language button works while a task runs; the engine object is left alone until
    // the task has ended.
    m_dlg.Hold();
    m_dlg.RefreshList(true);
    ASSERT_TRUE(m_dlg.IsBusy());
    ChooseLanguage([&](CSelLang& a_sel) { PickRow(a_sel, RowOf(a_sel, LcidZhCn())); });
    EXPECT_EQ(ButtonTexts(), kChineseButtons);
    EXPECT_EQ(m_dlg.m_iso.m_pEngineMsgOverride, pChinese->m_arrEngineText.Data());
    EXPECT_EQ(Utf8(m_dlg.m_iso.GetMessageText(35)), "%ls\r\n打开ISO失败");
    EXPECT_EQ(pEngine->MessageOverride(), pEnglish->m_arrEngineText.Data());
    m_dlg.Release();
    ASSERT_TRUE(WaitIdle());

    QElapsedTimer timer;
    timer.start();
    while (pEngine->MessageOverride() != pChinese->m_arrEngineText.Data() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(pEngine->MessageOverride(), pChinese->m_arrEngineText.Data());
    EXPECT_EQ(Utf8(pEngine->GetMessageText(5)), "Kein CD001");
    EXPECT_EQ(Utf8(pEngine->GetMessageText(6)), "不支持的 卷描述 %d.%d");
    EXPECT_TRUE(m_seam.m_messages.empty());
}

// An image whose records carry no CD-XA system use area (as other producers make them) is
// refused with engine message 60: the shipped English sentence under its key, the built-in
// text without a language file.
TEST_F(LanguageWindowTest, AnImageWithoutTheXaAreaIsRefusedInTheWindowLanguage)
{
    const std::string strEnglish = ShippedEnglish();
    const size_t uKey = strEnglish.find("\n60=");
    ASSERT_NE(uKey, std::string::npos);
    std::string strSentence =
        strEnglish.substr(uKey + 4, strEnglish.find('\n', uKey + 1) - uKey - 4);
    if (!strSentence.empty() && strSentence.back() == '\r')
        strSentence.pop_back();
    WriteLang("en-US.lang", strEnglish);
    UseTestLanguages();

    zuna_test::IsoBuilder builder;
    builder.m_bXa = false;
    builder.AddFile(builder.AddDir(zuna_test::IsoBuilder::kRoot, "PSP_GAME"), "EBOOT.BIN",
                    zuna_test::PatternBytes(100, 1));
    const std::string strImage = m_dir.File("other.iso");
    builder.WriteTo(strImage);
    const std::vector<uint8_t> before = zuna_test::ReadWholeFile(strImage);

    const struct
    {
        uint32_t m_lcid;
        std::string m_strExpected;
    } cases[] = {{LcidEnUs(), strSentence}, {0, Utf8(EngineJournalMessage(kEngMsgNoXaArea))}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_strExpected);
        ApplyLanguage(c.m_lcid, m_dlg);
        m_seam.m_messages.clear();
        m_dlg.OpenIso(QString::fromStdString(strImage), true);
        ASSERT_TRUE(WaitIdle());
        ASSERT_EQ(m_seam.m_messages.size(), 1u);
        const std::string strText = m_seam.m_messages[0].m_strText.toStdString();
        EXPECT_NE(strText.find(c.m_strExpected), std::string::npos) << strText;
        EXPECT_FALSE(m_dlg.IsImageOpen());
    }
    EXPECT_EQ(zuna_test::ReadWholeFile(strImage), before);
}

TEST_F(LanguageWindowTest, SizesFollowTheLanguagesGroupingAtOnce)
{
    WriteLang("de-DE.lang", kBomUtf8 + "20006=Öffnen\r\n");
    UseTestLanguages();
    ApplyLanguage(0, m_dlg);
    ASSERT_TRUE(m_dlg.OpenIso(QString::fromStdString(MakeImage()), true));
    ASSERT_TRUE(WaitIdle());
    m_dlg.m_strCurDir = "/PSP_GAME";
    m_dlg.RefreshList(true);
    ASSERT_TRUE(WaitIdle());
    const auto SizeShown = [&] { return FileList(m_dlg)->topLevelItem(0)->text(2).toStdString(); };
    EXPECT_EQ(SizeShown(), "5,000 (4.9 KB)");
    ApplyLanguage(LcidDeDe(), m_dlg);
    EXPECT_EQ(SizeShown(), "5.000 (4.9 KB)");
    ApplyLanguage(0, m_dlg);
    EXPECT_EQ(SizeShown(), "5,000 (4.9 KB)");
}

TEST(ConsoleLanguage, TheCommandKeepsTheBuiltInTexts)
{
    // The program in the build tree has the translation beside it.
    const std::string strExe = ZUNA_UMD_EXE;
    const std::string strBesideExe = strExe.substr(0, strExe.rfind('/')) + "/lang/en-US.lang";
    EXPECT_EQ(zuna_test::ReadWholeFile(strBesideExe),
              zuna_test::ReadWholeFile(std::string(ZUNA_SOURCE_DIR) + "/lang/en-US.lang"));

    zuna_test::TempDir dir;
    zuna_test::IsoBuilder builder;
    builder.Build();
    builder.WriteTo(dir.File("game.iso"));
    const zuna_test::CommandResult result = zuna_test::RunCommand(
        {"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANGUAGE", "LANG=en_US.UTF-8", strExe,
         "--iso=" + dir.File("game.iso"), "--file=" + dir.File("missing.bin")},
        true);
    EXPECT_EQ(result.m_nStatus, 255) << result.m_strOut;
    EXPECT_NE(result.m_strOut.find("找不到输入文件"), std::string::npos) << result.m_strOut;
    EXPECT_EQ(result.m_strOut.find("Input file not found"), std::string::npos) << result.m_strOut;
}
} // namespace

namespace
{
// Records every box and answers a question with No.
class CNoSeam : public CScriptSeam
{
public:
    QMessageBox::StandardButton ShowMessage(const MessageBoxRequest& a_req) override
    {
        CScriptSeam::ShowMessage(a_req);
        return (a_req.m_nButtons & QMessageBox::No) != 0 ? QMessageBox::No : QMessageBox::Ok;
    }
};

bool IsLatin1(const QString& a_str)
{
    return std::all_of(a_str.begin(), a_str.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}
} // namespace

TEST_F(LanguageWindowTest, PatchCreationSpeaksTheWindowLanguage)
{
    WriteLang("en-US.lang", ShippedEnglish());
    UseTestLanguages();
    const std::string strBase = MakeImage();
    const std::string strModified = m_dir.File("mod.iso");
    zuna_test::WriteWholeFile(strModified, zuna_test::ReadWholeFile(strBase));
    {
        // A folder in the modified image where the base has a file of that name: no patch can
        // turn the one into the other.
        CIsoOperations iso;
        ASSERT_TRUE(iso.OpenImage(ZunaUtf8ToU16(strModified).c_str(), 1, kIsoKindUmd));
        int32_t nModified = 0;
        ASSERT_TRUE(iso.CreateDir(&nModified, "/PSP_GAME", "EXTRA"));
        CIsoOperations base;
        ASSERT_TRUE(base.OpenImage(ZunaUtf8ToU16(strBase).c_str(), 1, kIsoKindUmd));
        const std::string strDisk = m_dir.File("EXTRA");
        zuna_test::WriteWholeFile(strDisk, zuna_test::PatternBytes(100, 1));
        ASSERT_TRUE(base.Import(&nModified, ZunaUtf8ToU16(strDisk).c_str(), "/PSP_GAME"));
    }
    ASSERT_TRUE(m_dlg.OpenIso(QString::fromStdString(strModified), true));
    ASSERT_TRUE(WaitIdle());

    CNoSeam seam;
    CDialogSeamScope scope(seam);
    const std::string strPatch = m_dir.File("new.zifp");
    seam.m_answers = {QString::fromStdString(strBase), QString::fromStdString(strPatch)};
    m_dlg.findChild<QPushButton*>(kObjCreatePatch)->click();
    ASSERT_TRUE(WaitIdle()); // the patch is made as a job

    ASSERT_EQ(seam.m_messages.size(), 2u); // the checksum question, the failure
    const MessageBoxRequest& box = seam.m_messages[1];
    EXPECT_TRUE(box.m_strText.contains(QStringLiteral(
        "/PSP_GAME/EXTRA\nA file of this name is where the patch puts a folder")))
        << box.m_strText.toStdString();
    EXPECT_TRUE(IsLatin1(box.m_strText)) << box.m_strText.toStdString();
    EXPECT_TRUE(IsLatin1(box.m_strDetails)) << box.m_strDetails.toStdString();
    EXPECT_EQ(box.m_strCaption.toStdString(), strPatch);
    EXPECT_FALSE(std::filesystem::exists(strPatch));
    EXPECT_TRUE(m_dlg.IsImageWritable());
}

TEST_F(LanguageWindowTest, SwitchingWithAnImageOpenRelabelsTitleAndInformationBothWays)
{
    WriteLang("en-US.lang", ShippedEnglish());
    UseTestLanguages();
    ASSERT_TRUE(m_dlg.OpenIso(QString::fromStdString(MakeImage()), true));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_dlg.windowTitle().endsWith(QStringLiteral(" [write mode]")));
    EXPECT_EQ(InfoText().rfind("Folders: 1, files: 1\n", 0), 0u) << InfoText();

    // The built-in texts are a row of their own, first; the current language is selected and
    // every name is shown whole.
    ChooseLanguage(
        [&](CSelLang& a_sel)
        {
            ASSERT_EQ(a_sel.m_listLang->topLevelItemCount(), 2);
            EXPECT_EQ(CListCtrl_Sortable::GetItemData(a_sel.m_listLang->topLevelItem(0)), 0);
            EXPECT_EQ(SelectedRows(a_sel), std::vector<int>{1});
            EXPECT_EQ(ClippedNames(a_sel), std::vector<std::string>{});
            PickRow(a_sel, 0);
        });
    EXPECT_EQ(m_dlg.m_languages.m_lcidCurrent, 0u);
    EXPECT_EQ(ButtonTexts(), kChineseButtons);
    EXPECT_TRUE(m_dlg.windowTitle().endsWith(QStringLiteral(" [写模式]")))
        << m_dlg.windowTitle().toStdString();
    EXPECT_EQ(InfoText().rfind("文件夹 1 ，文件 1\n", 0), 0u) << InfoText();

    ChooseLanguage(
        [&](CSelLang& a_sel)
        {
            EXPECT_EQ(SelectedRows(a_sel), std::vector<int>{0});
            PickRow(a_sel, 1);
        });
    EXPECT_EQ(ButtonTexts(), kEnglishButtons);
    EXPECT_TRUE(m_dlg.windowTitle().endsWith(QStringLiteral(" [write mode]")));
}
