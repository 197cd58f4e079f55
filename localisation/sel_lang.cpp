/*
 * Shows a modal dialog with a three-column list of languages and hands back the user's pick as a
 * locale identifier. The constructor creates the controls, sizes the dialog and then fills the
 * list through OnInitDialog, which keeps each identifier as its row's item data; SetTexts and
 * AddBuiltInRow work on the finished dialog. OnBnClickedOk reads the item data back into
 * m_lcidSelected, which until then holds the identifier passed in, so a cancelled dialog still
 * reports the starting language.
 */
#include "localisation/sel_lang.h"

#include "localisation/zuna_locale.h"
#include "ui/common/dialog_seam.h"
#include "ui/common/zuna_sort_list.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace
{
constexpr char16_t kSelLangTitle[] = u"Language";
constexpr char16_t kSelLangPrompt[] = u"Select a language.";
constexpr char16_t kSelLangCaption[] = u"ZUNA_UMD"; // the application's name
constexpr char16_t kSelLangOk[] = u"确定";
constexpr char16_t kSelLangCancel[] = u"取消";
// Least widths in pixels of the native name, English name and locale name columns; FitColumns
// widens from these and does not go below them.
constexpr int kColumnWidths[3] = {100, 200, 50};
} // namespace

CSelLang::CSelLang(uint32_t a_lcidCurrent, const std::vector<uint32_t>* a_pLangIds,
                   QWidget* a_pParent)
    : QDialog(a_pParent), m_pLangIds(a_pLangIds), m_lcidCurrent(a_lcidCurrent),
      m_lcidSelected(a_lcidCurrent)
{
    setObjectName(QString::fromLatin1(kObjSelLang));
    setWindowTitle(QString::fromUtf16(kSelLangTitle));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    m_listLang = new CListCtrl_SortItems(this);
    m_listLang->setObjectName(QString::fromLatin1(kObjSelLangList));
    m_listLang->setSelectionMode(QAbstractItemView::SingleSelection);
    // No headings: the rows cannot be re-sorted and keep the order of the language list.
    m_listLang->setHeaderHidden(true);

    m_strPrompt = QString::fromUtf16(kSelLangPrompt);
    auto* pOk = new QPushButton(QString::fromUtf16(kSelLangOk), this);
    pOk->setObjectName(QString::fromLatin1(kObjSelLangOk));
    pOk->setDefault(true);
    auto* pCancel = new QPushButton(QString::fromUtf16(kSelLangCancel), this);
    pCancel->setObjectName(QString::fromLatin1(kObjSelLangCancel));
    pCancel->setAutoDefault(false);

    // Template size in dialog units, turned into pixels by the font.
    const QFontMetrics metrics(font());
    // Multiplying before the integer division keeps the precision: with an average character width
    // of 7, DluX(50) is 350 / 4 = 87 pixels, where dividing first would give 50.
    const auto DluX = [&](int a_n) { return a_n * metrics.averageCharWidth() / 4; };
    const auto DluY = [&](int a_n) { return a_n * metrics.height() / 8; };
    pOk->setMinimumWidth(DluX(50));
    pCancel->setMinimumWidth(DluX(50));

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);
    auto* pMain = new QVBoxLayout(this);
    pMain->addWidget(m_listLang, 1);
    pMain->addLayout(pButtons);
    // Must come before OnInitDialog, whose FitColumns compares the columns with the current width
    // and only ever enlarges the dialog.
    resize(std::max(DluX(253), 360), std::max(DluY(184), 260));

    connect(pOk, &QPushButton::clicked, this, &CSelLang::OnBnClickedOk);
    connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Runs last because it needs m_listLang and the final starting size.
    if (!OnInitDialog())
    {
        // A row could not be inserted: the dialog closes with Cancel as soon as it is shown.
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}

CSelLang::~CSelLang() = default;

void CSelLang::SetTexts(const QString& a_strTitle, const QString& a_strPrompt,
                        const QString& a_strOk, const QString& a_strCancel)
{
    // The buttons are not members, so they are found by the object names the constructor gave
    // them; both places have to use the same constants.
    if (!a_strTitle.isEmpty())
        setWindowTitle(a_strTitle);
    if (!a_strPrompt.isEmpty())
        m_strPrompt = a_strPrompt;
    if (!a_strOk.isEmpty())
        findChild<QPushButton*>(QString::fromLatin1(kObjSelLangOk))->setText(a_strOk);
    if (!a_strCancel.isEmpty())
        findChild<QPushButton*>(QString::fromLatin1(kObjSelLangCancel))->setText(a_strCancel);
}

bool CSelLang::OnInitDialog()
{
    m_listLang->setColumnCount(3);
    m_listLang->setHeaderLabels({QString(), QString(), QString()});
    for (int nCol = 0; nCol < 3; ++nCol)
    {
        m_listLang->setColumnWidth(nCol, kColumnWidths[nCol]);
        m_listLang->headerItem()->setTextAlignment(nCol, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // No list at all counts as success: the dialog stays open with an empty list, to which
    // AddBuiltInRow can still add.
    if (m_pLangIds == nullptr)
        return true;

    m_listLang->setUpdatesEnabled(false);
    bool bOk = true;
    for (const uint32_t lcid : *m_pLangIds)
    {
        std::u16string strNative;
        // An identifier without a native name is left out without failing the dialog; only a row
        // that cannot be added does that.
        if (!NativeLanguageName(lcid, strNative))
            continue;
        QTreeWidgetItem* pRow = m_listLang->AddRow(
            {QString::fromStdU16String(strNative), QString(), QString()}, static_cast<int>(lcid));
        if (pRow == nullptr)
        {
            // Leaves the loop rather than the method, so that updates are switched on again below.
            bOk = false;
            break;
        }
        if (lcid == m_lcidCurrent)
        {
            pRow->setSelected(true);
            m_listLang->setCurrentItem(pRow);
        }
        std::u16string strText;
        // Both lookups share strText, and a cell whose lookup fails stays empty.
        if (LocaleNameOf(lcid, strText))
            pRow->setText(2, QString::fromStdU16String(strText));
        if (EnglishLanguageName(lcid, strText))
            pRow->setText(1, QString::fromStdU16String(strText));
    }
    m_listLang->setUpdatesEnabled(true);
    FitColumns();
    return bOk;
}

void CSelLang::AddBuiltInRow()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    auto* pRow = new QTreeWidgetItem(QStringList{chinese.nativeLanguageName(),
                                                 QStringLiteral("Chinese (built in)"),
                                                 QStringLiteral("zh-CN")});
    m_listLang->insertTopLevelItem(0, pRow);
    // Item data 0 is what OnBnClickedOk returns for this row, and it matches the 0 that
    // m_lcidCurrent uses for the built-in texts.
    CListCtrl_Sortable::SetItemData(pRow, 0);
    if (m_lcidCurrent == 0)
    {
        // Drops an earlier selection first, since OK takes the topmost selected row.
        m_listLang->clearSelection();
        pRow->setSelected(true);
        m_listLang->setCurrentItem(pRow);
    }
    FitColumns();
}

void CSelLang::FitColumns()
{
    int nWidth = 0;
    for (int nCol = 0; nCol < 3; ++nCol)
    {
        // Fits the column to its contents, then raises it to its least width: contents of 30
        // pixels in the last column give 50, contents of 80 stay 80.
        m_listLang->resizeColumnToContents(nCol);
        m_listLang->setColumnWidth(nCol,
                                   std::max(m_listLang->columnWidth(nCol), kColumnWidths[nCol]));
        nWidth += m_listLang->columnWidth(nCol);
    }
    // The list's frame, scroll bar and the dialog's margins around the columns.
    const int nExtra =
        2 * m_listLang->frameWidth() + m_listLang->verticalScrollBar()->sizeHint().width() + 2 * 12;
    // Widens only, so a dialog that is already wide enough keeps its size, and the height is left
    // alone.
    if (width() < nWidth + nExtra)
        resize(nWidth + nExtra, height());
}

void CSelLang::OnBnClickedOk()
{
    for (int nRow = 0; nRow < m_listLang->topLevelItemCount(); ++nRow)
    {
        const QTreeWidgetItem* pRow = m_listLang->topLevelItem(nRow);
        if (pRow->isSelected())
        {
            // Undoes the cast to int made when the row was added, so the identifier comes back
            // unchanged.
            m_lcidSelected = static_cast<uint32_t>(CListCtrl_Sortable::GetItemData(pRow));
            // accept() is overridden to do nothing, so the dialog has to be closed through done().
            done(QDialog::Accepted);
            return;
        }
    }
    MessageBoxRequest req;
    req.m_pParent = this;
    req.m_strCaption = QString::fromUtf16(kSelLangCaption);
    req.m_strText = m_strPrompt;
    req.m_nButtons = QMessageBox::Ok;
    ZunaShowMessage(req);
}
