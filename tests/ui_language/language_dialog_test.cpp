// The language dialog on its own: rows, columns, the selection at start, OK without a
// selection, OK with one, Cancel.
#include "language_fixture.h"

#include "localisation/zuna_locale.h"
#include "ui/common/zuna_sort_list.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTest>

namespace
{
// The upper 16 bits hold Qt's language number and the lower 16 its territory number. Asking Qt for
// the expected name lets the tests follow the spelling of whichever Qt they run with.
std::string Native(uint32_t a_lcid)
{
    return QLocale(static_cast<QLocale::Language>(a_lcid >> 16),
                   static_cast<QLocale::Territory>(a_lcid & 0xFFFF))
        .nativeLanguageName()
        .toStdString();
}

class LanguageDialogTest : public ::testing::Test
{
protected:
    LanguageDialogTest() : m_seamScope(m_seam) {}

    // Must be declared before the scope: members are built in declaration order and destroyed in
    // reverse, so the scope gets a finished seam and ends before it does.
    CRecordingSeam m_seam;
    CDialogSeamScope m_seamScope;
};

TEST_F(LanguageDialogTest, ListsTheLanguagesInListOrderAndSelectsTheCurrentOne)
{
    // An identifier Qt knows no language of is left out.
    const std::vector<uint32_t> ids = {LcidZhCn(), LcidEnUs(), 0x7FFF0001u, LcidDeDe()};
    CSelLang dlg(LcidEnUs(), &ids);

    EXPECT_EQ(dlg.windowTitle().toStdString(), "Language");
    EXPECT_EQ(dlg.findChild<QPushButton*>(kObjSelLangOk)->text().toStdString(), "确定");
    EXPECT_EQ(dlg.findChild<QPushButton*>(kObjSelLangCancel)->text().toStdString(), "取消");
    EXPECT_TRUE(dlg.findChild<QPushButton*>(kObjSelLangOk)->isDefault());
    // Starts as the current language, so a caller reading it before any choice sees no change.
    EXPECT_EQ(dlg.m_lcidSelected, LcidEnUs());

    EXPECT_EQ(LanguageRows(dlg), (std::vector<std::string>{
                                     Native(LcidZhCn()) + "|Chinese|zh-CN",
                                     Native(LcidEnUs()) + "|English|en-US",
                                     Native(LcidDeDe()) + "|German|de-DE",
                                 }));
    // German was fourth in the identifiers but is the third row, so the unknown one leaves no gap.
    // The row carries the identifier as an int, hence the cast.
    EXPECT_EQ(CListCtrl_Sortable::GetItemData(dlg.m_listLang->topLevelItem(2)),
              static_cast<int>(LcidDeDe()));
    EXPECT_EQ(SelectedRows(dlg), std::vector<int>{1});

    // No headings to click, so the rows keep their order.
    EXPECT_TRUE(dlg.m_listLang->isHeaderHidden());
    EXPECT_EQ(dlg.m_listLang->selectionMode(), QAbstractItemView::SingleSelection);
    // At least the columns' own widths, and wide enough for every name.
    const int nWidths[3] = {100, 200, 50};
    for (int nCol = 0; nCol < 3; ++nCol)
        EXPECT_GE(dlg.m_listLang->columnWidth(nCol), nWidths[nCol]);
    // Compared with an empty vector instead of calling empty(), so that a failure prints the names
    // that were cut off.
    EXPECT_EQ(ClippedNames(dlg), std::vector<std::string>{});
}

TEST_F(LanguageDialogTest, OkWithoutASelectionAsksForOne)
{
    const std::vector<uint32_t> none;
    CSelLang empty(LcidEnUs(), &none);
    EXPECT_EQ(empty.m_listLang->topLevelItemCount(), 0);
    empty.findChild<QPushButton*>(kObjSelLangOk)->click();
    // Asserted, not just expected, because the next line takes the first element. The message is
    // recorded by the seam, so no real box waits for an answer.
    ASSERT_EQ(m_seam.m_messages.size(), 1u);
    // This reference points into the vector and may dangle once another message is recorded. The
    // second message below is therefore read through a fresh index.
    const MessageBoxRequest& req = m_seam.m_messages[0];
    EXPECT_EQ(req.m_strText.toStdString(), "Select a language.");
    EXPECT_EQ(req.m_strCaption.toStdString(), "ZUNA_UMD");
    EXPECT_EQ(req.m_nButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(req.m_nIcon, QMessageBox::NoIcon);
    EXPECT_NE(empty.result(), QDialog::Accepted);

    // No language applied yet: nothing is selected at start, and Enter asks too.
    const std::vector<uint32_t> ids = {LcidZhCn(), LcidEnUs()};
    // Identifier 0 matches neither row, which stands for a start without a language.
    CSelLang dlg(0, &ids);
    EXPECT_TRUE(SelectedRows(dlg).empty());
    dlg.show();
    // Return triggers the default button, OK, so this takes the same path as the click above.
    QTest::keyClick(&dlg, Qt::Key_Return);
    // The seam is shared by both dialogs of this test, so the count goes on from the first one's
    // message.
    ASSERT_EQ(m_seam.m_messages.size(), 2u);
    EXPECT_EQ(m_seam.m_messages[1].m_strText.toStdString(), "Select a language.");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.m_lcidSelected, 0u);

    // With a row chosen, Enter gives it.
    dlg.m_listLang->setCurrentItem(dlg.m_listLang->topLevelItem(0));
    QTest::keyClick(&dlg, Qt::Key_Return);
    // Still two: accepting a chosen row asks nothing more.
    EXPECT_EQ(m_seam.m_messages.size(), 2u);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_lcidSelected, LcidZhCn());
}

TEST_F(LanguageDialogTest, CancelKeepsTheCurrentLanguage)
{
    const std::vector<uint32_t> ids = {LcidZhCn(), LcidEnUs()};
    CSelLang dlg(LcidEnUs(), &ids);
    dlg.show();
    // Another row is picked before cancelling, to show that the selection alone does not change
    // the result; only OK takes it over.
    dlg.m_listLang->setCurrentItem(dlg.m_listLang->topLevelItem(0));
    dlg.findChild<QPushButton*>(kObjSelLangCancel)->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.m_lcidSelected, LcidEnUs());

    // Escape gets a dialog of its own because the first one is already closed. It must end like
    // the Cancel button, and neither way may show a message.
    CSelLang escaped(LcidEnUs(), &ids);
    escaped.show();
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_FALSE(escaped.isVisible());
    EXPECT_EQ(escaped.result(), QDialog::Rejected);
    EXPECT_TRUE(m_seam.m_messages.empty());
}
} // namespace
