// Every visible text of the window follows the language: a walk over the window, its
// menus, boxes, pickers, the offset and expand boxes, the about box and the language dialog
// finds, in English, no character outside Latin-1 and, with the built-in texts (Chinese), none
// of the window's English texts.
#include "language_fixture.h"

#include "localisation/zuna_langfile.h"
#include "localisation/zuna_locale.h"
#include "storage/zuna_text.h"
#include "ui/common/zuna_input_box.h"
#include "ui/common/zuna_sort_list.h"
#include "ui/main/about_box.h"
#include "ui/main/dlg_commands.h"
#include "ui/main/dlg_language.h"
#include "ui/main/ui_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Answers pickers from queues, asks no number, says Yes to questions; keeps every request.
class CWalkSeam : public CDialogSeam
{
public:
    QMessageBox::StandardButton ShowMessage(const MessageBoxRequest& a_req) override
    {
        m_messages.push_back(a_req);
        return (a_req.m_nButtons & QMessageBox::Yes) != 0 ? QMessageBox::Yes : QMessageBox::Ok;
    }
    bool PickFile(const FilePickRequest& a_req, QString& a_strPath) override
    {
        m_files.push_back(a_req);
        return Answer(m_fileAnswers, a_strPath);
    }
    bool PickFolder(const FolderPickRequest& a_req, QString& a_strPath) override
    {
        m_folders.push_back(a_req);
        return Answer(m_folderAnswers, a_strPath);
    }
    bool AskNumber(const NumberRequest& a_req, uint32_t&) override
    {
        m_numbers.push_back(a_req);
        return false;
    }

    std::deque<QString> m_fileAnswers;
    std::deque<QString> m_folderAnswers;
    std::vector<MessageBoxRequest> m_messages;
    std::vector<FilePickRequest> m_files;
    std::vector<FolderPickRequest> m_folders;
    std::vector<NumberRequest> m_numbers;

private:
    static bool Answer(std::deque<QString>& a_queue, QString& a_strPath)
    {
        if (a_queue.empty())
            return false;
        a_strPath = a_queue.front();
        a_queue.pop_front();
        return !a_strPath.isEmpty();
    }
};

using Seen = std::vector<std::pair<std::string, QString>>; // where, visible text

void AddWidgetTexts(Seen& a_seen, const std::string& a_strWhere, const QWidget& a_widget)
{
    a_seen.emplace_back(a_strWhere + " title", a_widget.windowTitle());
    for (const QLabel* pLabel : a_widget.findChildren<QLabel*>())
        a_seen.emplace_back(a_strWhere + " label", pLabel->text());
    for (const QAbstractButton* pButton : a_widget.findChildren<QAbstractButton*>())
        a_seen.emplace_back(a_strWhere + " button", pButton->text());
}

class WindowTextsTest : public LanguageWindowTest
{
protected:
    WindowTextsTest() : m_walkScope(m_walk) {}

    // Goes through everything the window shows with an image open and collects the texts.
    Seen Walk();

    CWalkSeam m_walk;
    CDialogSeamScope m_walkScope;
};

Seen WindowTextsTest::Walk()
{
    Seen seen;
    const std::string strImage = MakeImage();
    const std::string strNotAnImage = m_dir.File("not_an_image.bin");
    zuna_test::WriteWholeFile(strNotAnImage, std::string(3000, 'x'));

    // An error box, then the image opened through the open button's picker.
    EXPECT_FALSE(m_dlg.OpenIso(QString::fromStdString(m_dir.File("missing.iso")), true));
    m_walk.m_fileAnswers = {QString::fromStdString(strImage)};
    m_dlg.findChild<QPushButton*>(kObjOpenIso)->click();
    EXPECT_TRUE(WaitIdle());
    EXPECT_TRUE(m_dlg.IsImageWritable());

    // The window itself and its menus.
    seen.emplace_back("window title", m_dlg.windowTitle());
    for (const QPushButton* pButton : m_dlg.findChildren<QPushButton*>())
        seen.emplace_back("button " + pButton->objectName().toStdString(), pButton->text());
    seen.emplace_back("recent images", m_dlg.findChild<QToolButton*>(kObjRecent)->toolTip());
    for (int nCol = 0; nCol < FileList(m_dlg)->columnCount(); ++nCol)
        seen.emplace_back("heading", FileList(m_dlg)->headerItem()->text(nCol));
    seen.emplace_back("information", m_dlg.findChild<QPlainTextEdit*>(kObjInfo)->toPlainText());
    seen.emplace_back("status line", m_dlg.findChild<QLabel*>(kObjStatus)->text());
    EXPECT_FALSE(m_dlg.findChild<QLabel*>(kObjStatus)->text().isEmpty());
    for (const QMenu* pMenu : m_dlg.m_menuPopup)
        for (const QAction* pAction : pMenu->actions())
            seen.emplace_back("menu", pAction->text());

    // The file commands up to their pickers and the offset box.
    FileList(m_dlg)->clearSelection();
    for (int i = 0; i < FileList(m_dlg)->topLevelItemCount(); ++i)
        if (FileList(m_dlg)->topLevelItem(i)->text(0) == QStringLiteral("UMD_DATA.BIN"))
            FileList(m_dlg)->topLevelItem(i)->setSelected(true);
    m_walk.m_fileAnswers = {QString::fromStdString(strNotAnImage)};
    OnImportAtOffset(m_dlg);
    EXPECT_TRUE(WaitIdle());
    // Each command runs as a job: the next one waits for it, or it would only meet the busy
    // message.
    OnReplaceFile(m_dlg);
    EXPECT_TRUE(WaitIdle());
    OnAddFile(m_dlg);
    EXPECT_TRUE(WaitIdle());
    OnAddFolder(m_dlg);
    EXPECT_TRUE(WaitIdle());
    OnExportFiles(m_dlg);
    EXPECT_TRUE(WaitIdle());
    m_dlg.findChild<QPushButton*>(kObjExpand)->click();
    EXPECT_TRUE(WaitIdle());

    // Patches: one made and applied, then a base that is no image and a patch that is none.
    const QString strPatch = QString::fromStdString(m_dir.File("made.zifp"));
    m_walk.m_fileAnswers = {QString::fromStdString(strImage), strPatch};
    m_dlg.findChild<QPushButton*>(kObjCreatePatch)->click();
    EXPECT_TRUE(WaitIdle());
    m_walk.m_fileAnswers = {strPatch};
    m_dlg.findChild<QPushButton*>(kObjApplyPatch)->click();
    EXPECT_TRUE(WaitIdle());
    m_walk.m_fileAnswers = {QString::fromStdString(strNotAnImage), strPatch};
    m_dlg.findChild<QPushButton*>(kObjCreatePatch)->click();
    EXPECT_TRUE(WaitIdle());
    m_walk.m_fileAnswers = {QString::fromStdString(strNotAnImage)};
    m_dlg.findChild<QPushButton*>(kObjApplyPatch)->click();
    EXPECT_TRUE(WaitIdle());

    // The busy message.
    m_dlg.Hold();
    m_dlg.RefreshList(true);
    m_dlg.findChild<QPushButton*>(kObjOpenIso)->click();
    m_dlg.Release();
    EXPECT_TRUE(WaitIdle());

    // The about box.
    m_dlg.findChild<QPushButton*>(kObjAbout)->click();
    for (CAboutBox* pBox : m_dlg.findChildren<CAboutBox*>())
    {
        AddWidgetTexts(seen, "about", *pBox);
        delete pBox;
    }

    // The language dialog, and its prompt for OK without a row.
    ChooseLanguage(
        [&](CSelLang& a_sel)
        {
            AddWidgetTexts(seen, "language dialog", a_sel);
            for (int i = 0; i < a_sel.m_listLang->topLevelItemCount(); ++i)
            {
                const QTreeWidgetItem* pRow = a_sel.m_listLang->topLevelItem(i);
                // The built-in language's row names it in its own script.
                if (CListCtrl_Sortable::GetItemData(pRow) == 0)
                    continue;
                for (int nCol = 0; nCol < 3; ++nCol)
                    seen.emplace_back("language row", pRow->text(nCol));
            }
            a_sel.m_listLang->clearSelection();
            a_sel.OnBnClickedOk();
        });

    // What the seam was asked to show, as the real dialogs show it.
    for (const MessageBoxRequest& req : m_walk.m_messages)
    {
        QMessageBox box(req.m_nIcon, req.m_strCaption, req.m_strText, req.m_nButtons);
        box.setDetailedText(req.m_strDetails);
        seen.emplace_back("box caption", req.m_strCaption);
        seen.emplace_back("box text", req.m_strText);
        for (const QAbstractButton* pButton : box.buttons())
            seen.emplace_back("box button of " + req.m_strText.toStdString(), pButton->text());
    }
    for (const NumberRequest& req : m_walk.m_numbers)
    {
        CInputBox box(req.m_strTitle, req.m_strPrompt, req.m_nValue, req.m_nMax);
        box.SetLabels(req.m_strDecimalLabel, req.m_strHexLabel, req.m_strOk, req.m_strCancel);
        AddWidgetTexts(seen, "number box " + req.m_strTitle.toStdString(), box);
    }
    for (const FilePickRequest& req : m_walk.m_files)
    {
        seen.emplace_back("picker title", req.m_strTitle);
        for (const QString& strFilter : req.m_listFilters)
            seen.emplace_back("picker filter", strFilter);
    }
    for (const FolderPickRequest& req : m_walk.m_folders)
        seen.emplace_back("folder picker title", req.m_strTitle);

    // Everything above was reached.
    EXPECT_EQ(m_walk.m_numbers.size(), 2u);
    EXPECT_GE(m_walk.m_folders.size(), 2u);
    EXPECT_GE(m_walk.m_files.size(), 9u);
    EXPECT_GE(m_walk.m_messages.size(), 7u);
    return seen;
}

// The shipped English texts of the window whose built-in text differs: what the window must
// not show while its language is the built-in one. Long ones are looked for inside texts
// (up to their first placeholder), short ones as whole texts.
std::vector<QString> EnglishOnlyTexts()
{
    const std::string strPath = std::string(ZUNA_SOURCE_DIR) + "/lang/en-US.lang";
    LanguageEntry entry;
    EXPECT_TRUE(LoadLanguageFile(ZunaUtf8ToU16(strPath).c_str(), entry, kUiTextCount));
    std::vector<QString> texts;
    for (uint32_t i = 1; i < kUiTextCount; ++i)
    {
        const char16_t* pszEnglish = entry.m_arrUiText.Get(i);
        if (pszEnglish == nullptr || std::u16string(pszEnglish) == UiTextTable()[i])
            continue;
        QString strText = QString::fromUtf16(pszEnglish);
        strText = strText.left(strText.indexOf(u'%')).section(QStringLiteral("\r\n"), 0, 0);
        if (!strText.trimmed().isEmpty())
            texts.push_back(strText.trimmed());
    }
    return texts;
}
} // namespace

TEST_F(WindowTextsTest, InEnglishNoVisibleTextLeavesLatin1)
{
    WriteLang("en-US.lang", ShippedEnglish());
    ASSERT_TRUE(ScanLanguages(m_dlg, ZunaUtf8ToU16(m_dir.Path())));
    ApplyLanguage(LcidEnUs(), m_dlg);

    const Seen seen = Walk();
    for (const auto& [strWhere, strText] : seen)
        for (const QChar c : strText)
            if (c.unicode() > 0xFF)
            {
                ADD_FAILURE() << strWhere << ": " << strText.toStdString();
                break;
            }
}

TEST_F(WindowTextsTest, InTheBuiltInLanguageNoEnglishTextOfTheWindowIsShown)
{
    WriteLang("en-US.lang", ShippedEnglish());
    ASSERT_TRUE(ScanLanguages(m_dlg, ZunaUtf8ToU16(m_dir.Path())));
    ApplyLanguage(0, m_dlg); // no language: the built-in texts, and Qt's Chinese ones

    const std::vector<QString> english = EnglishOnlyTexts();
    ASSERT_GT(english.size(), 40u);
    const Seen seen = Walk();
    for (const auto& [strWhere, strText] : seen)
        for (const QString& strEnglish : english)
        {
            const bool bFound = strEnglish.size() >= 8 ? strText.contains(strEnglish)
                                                       : strText.trimmed() == strEnglish;
            EXPECT_FALSE(bFound) << strWhere << ": " << strText.toStdString() << " shows \""
                                 << strEnglish.toStdString() << "\"";
        }
}
