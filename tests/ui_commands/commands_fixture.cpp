#include "commands_fixture.h"

#include "ui/main/dlg_commands.h"
#include "ui/main/ui_texts.h"

#include <QAction>
#include <QCoreApplication>

QMessageBox::StandardButton CAnswerSeam::ShowMessage(const MessageBoxRequest& a_req)
{
    m_messages.push_back(a_req);
    if ((a_req.m_nButtons & ~QMessageBox::StandardButtons(QMessageBox::Ok)) == 0)
        return QMessageBox::Ok;
    if (m_buttonAnswers.empty())
        return QMessageBox::Cancel;
    const QMessageBox::StandardButton button = m_buttonAnswers.front();
    m_buttonAnswers.pop_front();
    return button;
}

bool CAnswerSeam::PickFile(const FilePickRequest& a_req, QString& a_strPath)
{
    m_files.push_back(a_req);
    if (m_fileAnswers.empty())
        return false;
    a_strPath = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return !a_strPath.isEmpty();
}

bool CAnswerSeam::PickFolder(const FolderPickRequest& a_req, QString& a_strPath)
{
    m_folders.push_back(a_req);
    if (m_folderAnswers.empty())
        return false;
    a_strPath = m_folderAnswers.front();
    m_folderAnswers.pop_front();
    return !a_strPath.isEmpty();
}

bool CAnswerSeam::AskNumber(const NumberRequest& a_req, uint32_t& a_nValue)
{
    m_numbers.push_back(a_req);
    if (m_numberAnswers.empty() || !m_numberAnswers.front())
    {
        if (!m_numberAnswers.empty())
            m_numberAnswers.pop_front();
        return false;
    }
    a_nValue = *m_numberAnswers.front();
    m_numberAnswers.pop_front();
    return true;
}

bool CAnswerSeam::AskText(const TextRequest& a_req, QString& a_strText)
{
    m_texts.push_back(a_req);
    if (m_textAnswers.empty())
        return false;
    const std::optional<QString> text = m_textAnswers.front();
    m_textAnswers.pop_front();
    if (!text)
        return false;
    a_strText = *text;
    return true;
}

CommandTest::CommandTest() : m_answerScope(m_answers)
{
    ZunaSetPopupMenuFn(
        [this](QMenu& a_menu, const QPoint&)
        {
            m_shownMenus.push_back(&a_menu);
            const QList<QAction*> actions = a_menu.actions();
            if (m_nChooseRow >= 0 && m_nChooseRow < actions.size())
                actions[m_nChooseRow]->trigger(); // a disabled row ignores this, as a click
        });
}

CommandTest::~CommandTest()
{
    ZunaSetPopupMenuFn(nullptr);
}

void CommandTest::Open(const std::string& a_strImage, bool a_bWrite)
{
    m_strImage = a_strImage;
    ASSERT_TRUE(m_dlg.OpenIso(QString::fromStdString(a_strImage), a_bWrite));
    ASSERT_TRUE(WaitIdle());
}

void CommandTest::GoTo(const std::string& a_strDir)
{
    m_dlg.m_strCurDir = a_strDir;
    m_dlg.RefreshList(false);
    QCoreApplication::processEvents();
}

void CommandTest::Select(const std::vector<std::string>& a_names)
{
    QTreeWidget* pList = FileList(m_dlg);
    pList->clearSelection();
    for (const std::string& strName : a_names)
    {
        bool bFound = false;
        for (int i = 0; i < pList->topLevelItemCount(); ++i)
            if (pList->topLevelItem(i)->text(0) == QString::fromStdString(strName))
            {
                pList->topLevelItem(i)->setSelected(true);
                bFound = true;
            }
        EXPECT_TRUE(bFound) << strName;
    }
}

int CommandTest::RightClick(int a_nRow)
{
    m_shownMenus.clear();
    m_nChooseRow = a_nRow;
    // The list's own request, at a point of its viewport.
    emit FileList(m_dlg)->customContextMenuRequested(QPoint(4, 4));
    m_nChooseRow = -1;
    if (m_shownMenus.empty())
        return -1;
    EXPECT_EQ(m_shownMenus.size(), 1u);
    return MenuIndex(m_dlg, m_shownMenus.back());
}

void CommandTest::RunMenuCommand(uint32_t a_nTextEntry)
{
    // Rows of the text entries in every menu: export 0, add folder 2, add file 3, replace 5,
    // import at an offset 6, new folder 8.
    const int nRow = a_nTextEntry == kUiTextMenuExport      ? 0
                     : a_nTextEntry == kUiTextMenuAddFolder ? 2
                     : a_nTextEntry == kUiTextMenuAddFile   ? 3
                     : a_nTextEntry == kUiTextMenuReplace   ? 5
                     : a_nTextEntry == kUiTextMenuNewFolder ? 8
                                                            : 6;
    ASSERT_GE(RightClick(nRow), 0);
    ASSERT_TRUE(WaitIdle());
}

std::vector<std::string> CommandTest::MessageTexts() const
{
    std::vector<std::string> texts;
    for (const MessageBoxRequest& req : m_answers.m_messages)
        texts.push_back(Utf8(req.m_strText));
    return texts;
}

std::vector<uint8_t> CommandTest::Image() const
{
    return zuna_test::ReadWholeFile(m_strImage);
}

std::optional<zuna_test::RecordView> CommandTest::Record(const std::string& a_strPath) const
{
    return zuna_test::LookupPath(Image(), a_strPath);
}

std::optional<std::vector<uint8_t>> CommandTest::ImageFile(const std::string& a_strPath) const
{
    return zuna_test::ReadImageFile(Image(), a_strPath);
}

int MenuIndex(const CZUNA_UMDDlg& a_dlg, const QMenu* a_pMenu)
{
    for (int i = 0; i < kMenuCount; ++i)
        if (a_dlg.m_menuPopup[i] == a_pMenu)
            return i;
    return -1;
}
