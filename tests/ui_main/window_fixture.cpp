/*
 * Drives the window through its own controls and turns what it shows into plain strings that tests
 * can compare. An image is built in the test's temporary folder, then opened by queuing the
 * picker's answer and clicking the button. The readers take the state of the moment from the
 * widgets and the recorded requests, so a listing still under way shows up only after a wait for
 * idle.
 */
#include "window_fixture.h"

#include "ui/common/zuna_sort_list.h"
#include "ui/main/ui_texts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <sys/stat.h>

std::string Utf8(const QString& a_str)
{
    return a_str.toStdString();
}

void WindowTest::TearDown()
{
    // A worker must never outlive the window it works for.
    m_dlg.Release();
    // Needs the release above: a worker held at the gate would use up the whole 10000 ms.
    WaitIdle();
}

void WindowTest::OpenThroughButton(const std::string& a_strPath)
{
    // Queued before the click, because the picker asks for its answer while the click is handled.
    // The task may still run on return.
    m_seam.m_answers.push_back(QString::fromStdString(a_strPath));
    m_dlg.findChild<QPushButton*>(kObjOpenIso)->click();
}

std::string WindowTest::MakeGenisoImage()
{
    if (!zuna_test::HaveTool("genisoimage"))
        return {};
    const std::string strTree = m_dir.File("tree");
    for (const char* pszDir :
         {"", "/PSP_GAME", "/PSP_GAME/SYSDIR", "/PSP_GAME/USRDIR", "/PSP_GAME/USRDIR/MOVIE"})
        ::mkdir((strTree + pszDir).c_str(), 0755);
    // No size is a multiple of the 2048-byte sector: 5000 bytes take 3 sectors, 31 take 1.
    zuna_test::WriteWholeFile(strTree + "/A.BIN", zuna_test::PatternBytes(5000, 1));
    zuna_test::WriteWholeFile(strTree + "/UMD_DATA.BIN", zuna_test::PatternBytes(31, 2));
    zuna_test::WriteWholeFile(strTree + "/PSP_GAME/SYSDIR/EBOOT.BIN",
                              zuna_test::PatternBytes(3000, 3));
    zuna_test::WriteWholeFile(strTree + "/PSP_GAME/USRDIR/DATA.BIN",
                              zuna_test::PatternBytes(70000, 4));
    const std::string strImage = m_dir.File("game.iso");
    const zuna_test::CommandResult result = zuna_test::RunCommand(
        {"genisoimage", "-quiet", "-XA", "-N", "-V", "PSP GAME", "-o", strImage, strTree});
    return result.m_nStatus == 0 ? strImage : std::string();
}

std::vector<std::string> WindowTest::ListRows() const
{
    std::vector<std::string> rows;
    const QTreeWidget* pList = FileList(m_dlg);
    for (int i = 0; i < pList->topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* pItem = pList->topLevelItem(i);
        std::string strRow = CListCtrl_Sortable::GetItemData(pItem) == 0 ? "D:" : "F:";
        // Sizes by their value; how they are grouped is the figures' test's business.
        const QVariant size = pItem->data(2, CListCtrl_SortItems::kSortKeyRole);
        // A.BIN gives 5000 here whatever its grouped text; a row without a sort key keeps its
        // text.
        strRow += Utf8(pItem->text(0)) + "|" + Utf8(pItem->text(1)) + "|" +
                  (size.isValid() ? std::to_string(size.toULongLong()) : Utf8(pItem->text(2)));
        rows.push_back(strRow);
    }
    return rows;
}

std::string WindowTest::PathText() const
{
    return Utf8(m_dlg.findChild<QLineEdit*>(kObjPath)->text());
}

std::string WindowTest::InfoText() const
{
    return Utf8(m_dlg.findChild<QPlainTextEdit*>(kObjInfo)->toPlainText());
}

// Counts from the test's start, so callers compare with a running total. The checks inside are
// EXPECT because ASSERT needs a void function.
int WindowTest::BusyMessages() const
{
    int nCount = 0;
    for (const MessageBoxRequest& req : m_seam.m_messages)
        if (req.m_strText == QString::fromUtf16(kUiTextBusy))
        {
            EXPECT_EQ(Utf8(req.m_strCaption), "提示");
            EXPECT_EQ(req.m_nIcon, QMessageBox::Information);
            ++nCount;
        }
    return nCount;
}
