/*
 * Gives the language tests their shared data and helpers: locale identifiers, language files and a
 * small image in a temporary folder, and readers that turn widgets into plain strings or row
 * numbers for comparison. A window test typically writes language files, has the window scan and
 * apply them, then reads back its captions. ChooseLanguage opens the language dialog through the
 * window's button and hands it to a callback, where RowOf and PickRow can make the choice. The
 * readers that take a dialog also work on one created without the main window.
 */
#include "language_fixture.h"

#include "iso_builder.h"

#include "localisation/zuna_locale.h"
#include "storage/zuna_text.h"
#include "ui/common/zuna_sort_list.h"
#include "ui/main/dlg_language.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <sys/stat.h>

const std::string kBomUtf8("\xEF\xBB\xBF", 3);

// Both caption lists follow the order in which ButtonTexts visits the buttons; a change to one
// needs the same change to the others.
const std::vector<std::string> kEnglishButtons = {"Open ISO",   "Apply patch", "Create patch",
                                                  "Expand ISO", "About",       "Up"};
const std::vector<std::string> kChineseButtons = {"打开ISO", "应用补丁",   "创建补丁",
                                                  "扩容ISO", "关于本软件", "向上"};

uint32_t LcidEnUs()
{
    return LcidFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

uint32_t LcidZhCn()
{
    return LcidFromLocale(QLocale(QLocale::Chinese, QLocale::China));
}

uint32_t LcidDeDe()
{
    return LcidFromLocale(QLocale(QLocale::German, QLocale::Germany));
}

// Reads the language file from the source tree and returns its bytes untouched, so a byte order
// mark or line ending in it is kept.
std::string ShippedEnglish()
{
    const std::vector<uint8_t> bytes =
        zuna_test::ReadWholeFile(std::string(ZUNA_SOURCE_DIR) + "/lang/en-US.lang");
    return std::string(bytes.begin(), bytes.end());
}

void LanguageWindowTest::TearDown()
{
    // A worker must never outlive the window it works for.
    m_dlg.Release();
    WaitIdle();
}

// Can be called repeatedly: from the second file on, mkdir fails because the folder exists, and
// its result is ignored.
void LanguageWindowTest::WriteLang(const std::string& a_strName, const std::string& a_bytes)
{
    ::mkdir(m_dir.File("lang").c_str(), 0755);
    zuna_test::WriteWholeFile(m_dir.File("lang/" + a_strName), a_bytes);
}

void LanguageWindowTest::UseTestLanguages()
{
    // Takes the folder that contains "lang", not "lang" itself, so files must have been put there
    // with WriteLang first. A failed assertion leaves only this helper; the calling test carries
    // on.
    ASSERT_TRUE(ScanLanguages(m_dlg, ZunaUtf8ToU16(m_dir.Path())));
    ApplyLanguage(ThreadLocaleId(), m_dlg);
}

std::string LanguageWindowTest::MakeImage()
{
    zuna_test::IsoBuilder builder;
    const auto dir = builder.AddDir(zuna_test::IsoBuilder::kRoot, "PSP_GAME");
    builder.AddFile(dir, "EBOOT.BIN", zuna_test::PatternBytes(5000, 1));
    builder.AddFile(zuna_test::IsoBuilder::kRoot, "UMD_DATA.BIN", zuna_test::PatternBytes(31, 2));
    // The layout has to be built after the last file is added and before the image is written out.
    builder.Build();
    const std::string strPath = m_dir.File("game.iso");
    builder.WriteTo(strPath);
    return strPath;
}

// Each name must belong to a button in the window, since the pointer found is used without a
// check.
std::vector<std::string> LanguageWindowTest::ButtonTexts() const
{
    std::vector<std::string> texts;
    for (const char* pszName :
         {kObjOpenIso, kObjApplyPatch, kObjCreatePatch, kObjExpand, kObjAbout, kObjUp})
        texts.push_back(m_dlg.findChild<QPushButton*>(pszName)->text().toStdString());
    return texts;
}

std::vector<std::string> LanguageWindowTest::ColumnHeadings() const
{
    std::vector<std::string> texts;
    for (int nCol = 0; nCol < FileList(m_dlg)->columnCount(); ++nCol)
        texts.push_back(FileList(m_dlg)->headerItem()->text(nCol).toStdString());
    return texts;
}

std::string LanguageWindowTest::InfoText() const
{
    return m_dlg.findChild<QPlainTextEdit*>(kObjInfo)->toPlainText().toStdString();
}

void LanguageWindowTest::ChooseLanguage(const std::function<void(CSelLang&)>& a_fn)
{
    bool bSeen = false;
    QTimer timer;
    timer.setInterval(5);
    // The dialog can hold up the click below until it closes, so a_fn cannot simply follow that
    // click. The timer polls every 5 ms from within the event loop and calls a_fn once the dialog
    // is visible.
    QObject::connect(&timer, &QTimer::timeout,
                     [&]
                     {
                         CSelLang* pSel = m_dlg.findChild<CSelLang*>();
                         if (pSel == nullptr || !pSel->isVisible() || bSeen)
                             return;
                         // Set, and the timer stopped, before a_fn runs: a_fn may process events,
                         // and another tick would otherwise call it a second time.
                         bSeen = true;
                         timer.stop();
                         a_fn(*pSel);
                         // Closes a dialog that a_fn left open, so the click that opened it can
                         // return and the test does not hang.
                         if (pSel->isVisible())
                             pSel->reject();
                     });
    // Must start before the click, or nothing would be there to drive the dialog once it is open.
    timer.start();
    m_dlg.findChild<QPushButton*>(kObjLanguage)->click();
    EXPECT_TRUE(bSeen) << "the language dialog was not shown";
}

// Joins the three columns of each row with bars, as in "English name|English|en-US", so a whole
// row compares as one string.
std::vector<std::string> LanguageRows(const CSelLang& a_dlg)
{
    std::vector<std::string> rows;
    for (int i = 0; i < a_dlg.m_listLang->topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* pRow = a_dlg.m_listLang->topLevelItem(i);
        rows.push_back(pRow->text(0).toStdString() + "|" + pRow->text(1).toStdString() + "|" +
                       pRow->text(2).toStdString());
    }
    return rows;
}

std::vector<int> SelectedRows(const CSelLang& a_dlg)
{
    std::vector<int> rows;
    for (int i = 0; i < a_dlg.m_listLang->topLevelItemCount(); ++i)
        if (a_dlg.m_listLang->topLevelItem(i)->isSelected())
            rows.push_back(i);
    return rows;
}

std::vector<std::string> ClippedNames(const CSelLang& a_dlg)
{
    std::vector<std::string> clipped;
    const QTreeWidget& list = *a_dlg.m_listLang;
    // A cell shows its text with a few pixels of margin on either side.
    const int nMargin = 2 * list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list);
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        for (int nCol = 0; nCol < list.columnCount(); ++nCol)
        {
            const QString strText = list.topLevelItem(i)->text(nCol);
            // With a margin of 2 on each side, a text 96 wide just fits a column of 100, while one
            // of 97 needs 101 and is reported. Entries read "column:text", so a failure names the
            // column too.
            if (list.fontMetrics().horizontalAdvance(strText) + nMargin > list.columnWidth(nCol))
                clipped.push_back(std::to_string(nCol) + ":" + strText.toStdString());
        }
    return clipped;
}

// Finds a row by the identifier stored in it, not by its text, and gives -1 if there is none.
// Check for that before PickRow, as the tree has no item at -1.
int RowOf(const CSelLang& a_dlg, uint32_t a_lcid)
{
    for (int i = 0; i < a_dlg.m_listLang->topLevelItemCount(); ++i)
        if (CListCtrl_Sortable::GetItemData(a_dlg.m_listLang->topLevelItem(i)) ==
            static_cast<int>(a_lcid))
            return i;
    return -1;
}

void PickRow(CSelLang& a_dlg, int a_nRow)
{
    // Making the row current also selects it in this single-selection list. It must come before
    // the click, because OK without a selection asks for one instead of closing.
    a_dlg.m_listLang->setCurrentItem(a_dlg.m_listLang->topLevelItem(a_nRow));
    a_dlg.findChild<QPushButton*>(kObjSelLangOk)->click();
}
