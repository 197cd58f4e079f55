// The main window: controls, initialisation, texts, control states, message boxes, closing.
#include "ui/main/zuna_umd_dlg.h"

#include "storage/zuna_format.h"
#include "ui/common/dialog_seam.h"
#include "ui/common/zuna_sort_list.h"
#include "ui/main/dlg_settings.h"
#include "ui/main/failure_text.h"
#include "ui/main/ui_texts.h"

#include <QAction>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace
{
QString FromU16(const char16_t* a_psz)
{
    return QString::fromUtf16(a_psz);
}

QPushButton* MakeButton(QWidget* a_pParent, const char* a_pszName, const QString& a_strText)
{
    auto* pButton = new QPushButton(a_strText, a_pParent);
    pButton->setObjectName(QString::fromLatin1(a_pszName));
    // No button is a default button: Enter presses none of them.
    pButton->setAutoDefault(false);
    pButton->setDefault(false);
    return pButton;
}
} // namespace

QString ZunaDisplayText(const std::u16string& a_str)
{
    QString str = QString::fromStdU16String(a_str);
    str.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return str;
}

QString ZunaDisplayText(const char16_t* a_psz)
{
    return ZunaDisplayText(std::u16string(a_psz != nullptr ? a_psz : u""));
}

CZUNA_UMDDlg::CZUNA_UMDDlg(QWidget* a_pParent)
    : QDialog(a_pParent), m_core(*this, *this, m_settingsStore), m_iso(m_core.Iso()),
      m_uiText(m_core.m_uiText), m_strCurDir(m_core.CurrentDirRef()),
      m_nLastOffset(m_core.m_nLastOffset), m_strOutDir(m_core.m_strOutDir)
{
    m_core.SetListingHook([this] { OnWorkerListing(); });
    m_hIcon = QIcon(QStringLiteral(":/zuna_umd/zuna_umd.svg"));

    setWindowTitle(FromU16(kUiProgramName));
    // An application window with a task bar entry, minimise and maximise boxes; resizable.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    CreateControls();

    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &CZUNA_UMDDlg::OnTimer);

    m_bInitOk = OnInitDialog();
}

CZUNA_UMDDlg::~CZUNA_UMDDlg()
{
    m_timer.stop();
    if (m_bInitOk)
        SaveSettings();
    // m_iso releases the open image's engine object.
}

void CZUNA_UMDDlg::CreateControls()
{
    m_pBtnOpenIso = MakeButton(this, kObjOpenIso, QStringLiteral("打开ISO"));
    m_pBtnApplyPatch = MakeButton(this, kObjApplyPatch, QStringLiteral("应用补丁"));
    m_pBtnCreatePatch = MakeButton(this, kObjCreatePatch, QStringLiteral("创建补丁"));
    m_pBtnExpand = MakeButton(this, kObjExpand, QStringLiteral("扩容ISO"));
    m_pBtnCompact = MakeButton(this, kObjCompact, QStringLiteral("整理ISO…"));
    m_pBtnChangeTitle = MakeButton(this, kObjChangeTitle, QStringLiteral("修改游戏标题…"));
    m_pBtnAbout = MakeButton(this, kObjAbout, QStringLiteral("关于本软件"));
    m_pBtnLanguage = MakeButton(this, kObjLanguage, QStringLiteral("Language"));
    m_pBtnUp = MakeButton(this, kObjUp, QStringLiteral("UP"));
    m_pBtnRecent = new QToolButton(this);
    m_pBtnRecent->setObjectName(QString::fromLatin1(kObjRecent));
    m_pBtnRecent->setArrowType(Qt::DownArrow);
    m_pBtnRecent->setPopupMode(QToolButton::InstantPopup);
    m_pMenuRecent = new QMenu(m_pBtnRecent);
    m_pBtnRecent->setMenu(m_pMenuRecent);
    m_pBtnRecent->setEnabled(false);

    m_pEditPath = new QLineEdit(this);
    m_pEditPath->setObjectName(QString::fromLatin1(kObjPath));
    m_pEditPath->setReadOnly(true);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QString::fromLatin1(kObjProgress));
    m_progress->setTextVisible(false);
    // The bar keeps its place when hidden, so the list does not jump when a task starts.
    QSizePolicy policy = m_progress->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(policy);
    m_pBtnCancelTask = MakeButton(this, kObjCancelTask, QStringLiteral("取消"));
    m_pBtnCancelTask->hide();

    m_listFiles = new CListCtrl_SortItems(this);
    m_listFiles->setObjectName(QString::fromLatin1(kObjFileList));
    m_listFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listFiles->SetKeepGroups(true); // folders (0) above files (1) in either order
    m_listFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listFiles->setAcceptDrops(true);
    m_listFiles->viewport()->setAcceptDrops(true);
    m_listFiles->viewport()->installEventFilter(this);
    // The core sorts: a click on a heading goes to it, and the list shows its order and mark.
    disconnect(m_listFiles->header(), &QHeaderView::sectionClicked, m_listFiles, nullptr);
    connect(m_listFiles->header(), &QHeaderView::sectionClicked, this,
            [this](int a_nCol)
            {
                if (a_nCol >= 0 && a_nCol <= 2)
                    m_core.ClickHeading(static_cast<CoreSortColumn>(a_nCol));
            });

    m_pEditFilter = new QLineEdit(this);
    m_pEditFilter->setObjectName(QString::fromLatin1(kObjFilter));
    m_pEditFilter->setClearButtonEnabled(true);
    m_pEditFilter->hide();
    connect(m_pEditFilter, &QLineEdit::textChanged, this,
            [this](const QString& a_str) { m_core.SetFilter(a_str.toStdU16String()); });

    m_pEditInfo = new QPlainTextEdit(this);
    m_pEditInfo->setObjectName(QString::fromLatin1(kObjInfo));
    m_pEditInfo->setReadOnly(true);
    m_pEditInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pGameIcon = new QLabel(this);
    m_pGameIcon->setObjectName(QString::fromLatin1(kObjGameIcon));
    m_pGameIcon->hide();

    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QString::fromLatin1(kObjStatus));
    m_pStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Geometry of the dialog template in dialog units, turned into pixels by the font; the
    // list takes whatever room the window gains.
    const QFontMetrics metrics(font());
    const auto DluX = [&](int a_n) { return a_n * metrics.averageCharWidth() / 4; };
    const auto DluY = [&](int a_n) { return a_n * metrics.height() / 8; };
    for (QPushButton* pButton : {m_pBtnOpenIso, m_pBtnApplyPatch, m_pBtnCreatePatch, m_pBtnExpand,
                                 m_pBtnCompact, m_pBtnAbout, m_pBtnLanguage})
        pButton->setMinimumWidth(DluX(50));
    // UP is a narrow button in front of the path box.
    m_pBtnUp->setFixedWidth(
        std::max(DluX(23), metrics.horizontalAdvance(QStringLiteral("向上")) + 20));
    m_progress->setFixedHeight(std::max(DluY(10), 8));
    // Room for the three lines of the information text. The height of a line comes from a
    // laid-out sample, so that the fonts standing in for the Chinese characters count too.
    QTextLayout sample(QStringLiteral("空闲LBA块"), font());
    sample.beginLayout();
    const QTextLine line = sample.createLine();
    sample.endLayout();
    const int nLine = std::max(metrics.lineSpacing(), static_cast<int>(std::ceil(line.height())));
    // Two more lines tell the game the image holds.
    const int nInfoHeight = 5 * nLine + 2 * m_pEditInfo->frameWidth() +
                            2 * static_cast<int>(m_pEditInfo->document()->documentMargin()) + 2;
    m_pEditInfo->setFixedHeight(std::max(DluY(33), nInfoHeight));

    auto* pButtons = new QGridLayout;
    pButtons->setContentsMargins(0, 0, 0, 0);
    pButtons->setVerticalSpacing(2);
    auto* pOpenRow = new QHBoxLayout;
    pOpenRow->setContentsMargins(0, 0, 0, 0);
    pOpenRow->setSpacing(0);
    pOpenRow->addWidget(m_pBtnOpenIso, 1);
    pOpenRow->addWidget(m_pBtnRecent);
    m_pBtnRecent->setFixedHeight(m_pBtnOpenIso->sizeHint().height());
    pButtons->addLayout(pOpenRow, 0, 0);
    pButtons->addWidget(m_pBtnCompact, 1, 0);
    pButtons->addWidget(m_pBtnApplyPatch, 0, 1);
    pButtons->addWidget(m_pBtnCreatePatch, 1, 1);
    pButtons->setColumnStretch(2, 1);
    pButtons->addWidget(m_pBtnExpand, 0, 3);
    pButtons->addWidget(m_pBtnChangeTitle, 1, 3);
    pButtons->addWidget(m_pBtnAbout, 0, 4);
    pButtons->addWidget(m_pBtnLanguage, 1, 4);

    auto* pPathRow = new QHBoxLayout;
    pPathRow->setContentsMargins(0, 0, 0, 0);
    pPathRow->setSpacing(0);
    pPathRow->addWidget(m_pBtnUp);
    pPathRow->addWidget(m_pEditPath, 1);

    auto* pMain = new QVBoxLayout(this);
    pMain->setSpacing(4);
    pMain->addLayout(pButtons);
    pMain->addSpacing(2);
    pMain->addLayout(pPathRow);
    auto* pProgressRow = new QHBoxLayout;
    pProgressRow->setContentsMargins(0, 0, 0, 0);
    pProgressRow->addWidget(m_progress, 1);
    pProgressRow->addWidget(m_pBtnCancelTask);
    pMain->addLayout(pProgressRow);
    pMain->addWidget(m_pEditFilter);
    pMain->addWidget(m_listFiles, 1);
    auto* pInfoRow = new QHBoxLayout;
    pInfoRow->setContentsMargins(0, 0, 0, 0);
    pInfoRow->addWidget(m_pEditInfo, 1);
    pInfoRow->addWidget(m_pGameIcon);
    pMain->addLayout(pInfoRow);
    pMain->addWidget(m_pStatus);

    // The three columns are 480 pixels wide; leave the list room for them.
    resize(std::max(DluX(319), 560), std::max(DluY(214), 420));

    connect(m_pBtnOpenIso, &QPushButton::clicked, this, &CZUNA_UMDDlg::OnBnClickedOpenIso);
    connect(m_pBtnUp, &QPushButton::clicked, this, &CZUNA_UMDDlg::OnBnClickedUp);
    connect(m_pBtnApplyPatch, &QPushButton::clicked, this, &CZUNA_UMDDlg::OnBnClickedApplyPatch);
    connect(m_pBtnCreatePatch, &QPushButton::clicked, this, &CZUNA_UMDDlg::OnBnClickedCreatePatch);
    connect(m_pBtnExpand, &QPushButton::clicked, this, &CZUNA_UMDDlg::OnBnClickedExpand);
    connect(m_pBtnCompact, &QPushButton::clicked, this, [this] { m_core.CmdCompact(); });
    connect(m_pBtnChangeTitle, &QPushButton::clicked, this,
            [this]
            {
                if (!m_core.RefuseWhenBusy())
                    m_core.CmdChangeTitle();
            });
    connect(m_pBtnAbout, &QPushButton::clicked, this, &CZUNA_UMDDlg::OnBnClickedAbout);
    connect(m_pBtnLanguage, &QPushButton::clicked, this, &CZUNA_UMDDlg::OnLanguage);
    connect(m_pBtnCancelTask, &QPushButton::clicked, this, &CZUNA_UMDDlg::OnCancelTask);
    connect(m_listFiles, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* a_pItem, int) { OnItemActivateFileList(a_pItem); });
    connect(m_listFiles, &QWidget::customContextMenuRequested, this,
            &CZUNA_UMDDlg::OnRClickFileList);
    CreateShortcuts();
}

void CZUNA_UMDDlg::CreateShortcuts()
{
    const auto Add =
        [this](QWidget* a_pOn, const QKeySequence& a_keys, Qt::ShortcutContext a_context, auto a_fn)
    {
        auto* pShortcut = new QShortcut(a_keys, a_pOn);
        pShortcut->setContext(a_context);
        connect(pShortcut, &QShortcut::activated, this, a_fn);
    };
    // In the list: Delete asks, then removes the selected rows; F2 renames the one selected
    // (in the filter box Delete deletes a letter).
    Add(m_listFiles, QKeySequence(Qt::Key_Delete), Qt::WidgetShortcut,
        [this]
        {
            const std::vector<std::string> names = SelectedNames();
            if (m_core.IsEnabled(CoreCommand::Delete, m_core.SelectionOf(names)))
                m_core.CmdDelete(names);
        });
    Add(m_listFiles, QKeySequence(Qt::Key_F2), Qt::WidgetShortcut,
        [this]
        {
            const std::vector<std::string> names = SelectedNames();
            if (m_core.IsEnabled(CoreCommand::Rename, m_core.SelectionOf(names)))
                m_core.CmdRename(names.front());
        });
    // In the list: Backspace goes up (in the filter box it deletes a letter).
    Add(m_listFiles, QKeySequence(Qt::Key_Backspace), Qt::WidgetShortcut,
        [this] { m_core.CmdUp(); });
    Add(this, QKeySequence(Qt::ALT | Qt::Key_Up), Qt::WindowShortcut, [this] { m_core.CmdUp(); });
    Add(this, QKeySequence(Qt::ALT | Qt::Key_Left), Qt::WindowShortcut,
        [this] { m_core.CmdBack(); });
    Add(this, QKeySequence(Qt::Key_F5), Qt::WindowShortcut, [this] { m_core.CmdRefresh(); });
    Add(this, QKeySequence(Qt::CTRL | Qt::Key_O), Qt::WindowShortcut, [this] { m_core.CmdOpen(); });
    Add(this, QKeySequence(Qt::CTRL | Qt::Key_F), Qt::WindowShortcut,
        [this]
        {
            if (!m_core.IsEnabled(CoreCommand::Filter))
                return;
            m_pEditFilter->show();
            m_pEditFilter->setFocus(Qt::ShortcutFocusReason);
            m_pEditFilter->selectAll();
        });
    Add(this, QKeySequence(Qt::Key_Escape), Qt::WindowShortcut, [this] { OnEscape(); });
    Add(this, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), Qt::WindowShortcut,
        [this]
        {
            // Nothing without a writable image, as the grayed menu row.
            if (m_core.IsEnabled(CoreCommand::NewFolder))
                m_core.CmdNewFolder();
        });
    // Enter in the filter box goes back to the list.
    connect(m_pEditFilter, &QLineEdit::returnPressed, this,
            [this] { m_listFiles->setFocus(Qt::OtherFocusReason); });
}

void CZUNA_UMDDlg::OnEscape()
{
    // Esc closes the filter box, or stops the running job; it never closes the window.
    if (m_pEditFilter->isVisible())
    {
        m_pEditFilter->clear();
        m_pEditFilter->hide();
        m_listFiles->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_core.IsEnabled(CoreCommand::CancelJob))
        OnCancelTask();
}

bool CZUNA_UMDDlg::OnInitDialog()
{
    setWindowIcon(m_hIcon);
    InitLanguages();
    SetNoImageState();
    m_listFiles->AddNumericColumn(1);
    m_listFiles->AddNumericColumn(2);
    m_progress->hide();

    m_listFiles->setColumnCount(3);
    m_listFiles->setHeaderLabels(
        {m_strColumnHeadings[0], m_strColumnHeadings[1], m_strColumnHeadings[2]});
    if (m_listFiles->columnCount() != 3)
    {
        ErrorBox(UiText(kUiTextListInitFailed));
        return false;
    }
    const int nWidths[3] = {300, 80, 100};
    for (int nCol = 0; nCol < 3; ++nCol)
    {
        m_listFiles->setColumnWidth(nCol, nWidths[nCol]);
        m_listFiles->headerItem()->setTextAlignment(nCol, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The name column takes what the window gains or gives up (eventFilter); the last column
    // keeps its width.
    m_listFiles->header()->setStretchLastSection(false);

    if (!BuildContextMenus())
    {
        ErrorBox(UiText(kUiTextMenusInitFailed));
        return false;
    }
    LoadSettings();
    return true;
}

int CZUNA_UMDDlg::exec()
{
    if (!m_bInitOk)
        return QDialog::Rejected;
    return QDialog::exec();
}

QString CZUNA_UMDDlg::UiText(uint32_t a_nEntry) const
{
    return ZunaDisplayText(GetMessageText(m_uiText, a_nEntry));
}

void CZUNA_UMDDlg::ApplyUiTexts()
{
    m_pBtnOpenIso->setText(UiText(kUiTextOpenIso));
    m_pBtnApplyPatch->setText(UiText(kUiTextApplyPatch));
    m_pBtnCreatePatch->setText(UiText(kUiTextCreatePatch));
    m_pBtnExpand->setText(UiText(kUiTextExpand));
    m_pBtnCompact->setText(UiText(kUiTextCompact));
    m_pBtnChangeTitle->setText(UiText(kUiTextChangeTitle));
    m_pBtnAbout->setText(UiText(kUiTextAbout));
    m_pBtnUp->setText(UiText(kUiTextUp));
    m_pBtnLanguage->setText(UiText(kUiTextLanguageButton));
    m_pBtnCancelTask->setText(UiText(kUiTextCancel));
    m_pBtnRecent->setToolTip(UiText(kUiTextRecentImages));
    m_strColumnHeadings[0] = UiText(kUiTextColumnName);
    m_strColumnHeadings[1] = UiText(kUiTextColumnLba);
    m_strColumnHeadings[2] = UiText(kUiTextColumnSize);
    // The title's mode suffix, and the information box unless a task is about to list again.
    ShowTitle();
    if (!IsBusy() && IsImageOpen() && !m_core.InfoText().empty())
    {
        m_core.RefreshInfoText();
        ShowInfo();
        m_pStatus->setText(ZunaDisplayText(FormatStatus()));
    }
    RegroupSizes();
    // Columns and menus made already follow at once.
    if (m_listFiles->columnCount() == 3)
        m_listFiles->setHeaderLabels(
            {m_strColumnHeadings[0], m_strColumnHeadings[1], m_strColumnHeadings[2]});
    for (QMenu* pMenu : m_menuPopup)
    {
        if (pMenu == nullptr)
            continue;
        for (QAction* pAction : pMenu->actions())
        {
            const auto it = m_mapCommand.find(static_cast<uint16_t>(pAction->data().toInt()));
            if (!pAction->isSeparator() && it != m_mapCommand.end())
                pAction->setText(UiText(it->second->nTextIndex));
        }
    }
}

void CZUNA_UMDDlg::ShowTitle()
{
    // The open image's file name first, so that it shows on the task bar.
    const std::u16string strSuffix =
        m_nTitleSuffix != 0 ? GetMessageText(m_uiText, m_nTitleSuffix) : std::u16string();
    const QString strTitle = ZunaDisplayText(
        CoreWindowTitle(IsImageOpen() ? m_core.ImagePath() : std::u16string(), strSuffix));
    if (windowTitle() != strTitle)
        setWindowTitle(strTitle);
}

QString CZUNA_UMDDlg::BaseTitle()
{
    return ZunaDisplayText(CoreBaseTitle());
}

// --- message boxes --------------------------------------------------------------------

QMessageBox::StandardButton CZUNA_UMDDlg::ShowBox(const QString& a_strCaption,
                                                  const QString& a_strText,
                                                  QMessageBox::Icon a_nIcon,
                                                  QMessageBox::StandardButtons a_nButtons,
                                                  bool a_bForeground, const QString& a_strDetails)
{
    MessageBoxRequest req;
    req.m_pParent = this;
    req.m_strCaption = a_strCaption;
    req.m_strText = a_strText;
    req.m_nIcon = a_nIcon;
    req.m_nButtons = a_nButtons;
    req.m_bForeground = a_bForeground;
    req.m_strDetails = a_strDetails;
    return ZunaShowMessage(req);
}

void CZUNA_UMDDlg::ErrorBox(const QString& a_strText, const QString& a_strDetails)
{
    ShowBox(UiText(kUiTextErrorCaption), a_strText, QMessageBox::Critical, QMessageBox::Ok, true,
            a_strDetails);
}

void CZUNA_UMDDlg::HintBox(const QString& a_strText)
{
    ShowBox(UiText(kUiTextHintCaption), a_strText, QMessageBox::Information, QMessageBox::Ok,
            false);
}

QMessageBox::StandardButton CZUNA_UMDDlg::PlainBox(const QString& a_strText,
                                                   const QString& a_strCaption,
                                                   QMessageBox::StandardButtons a_nButtons,
                                                   const QString& a_strDetails)
{
    return ShowBox(a_strCaption.isEmpty() ? FromU16(kUiAppTitle) : a_strCaption, a_strText,
                   QMessageBox::NoIcon, a_nButtons, false, a_strDetails);
}

void CZUNA_UMDDlg::FailureBox(BoxKind a_kind, const QString& a_strError,
                              const QString& a_strCaption)
{
    const FailureText text = SplitFailureText(a_strError);
    if (a_kind == BoxKind::Error)
        ErrorBox(text.m_strText, text.m_strDetails);
    else
        PlainBox(text.m_strText, a_strCaption, QMessageBox::Ok, text.m_strDetails);
}

void CZUNA_UMDDlg::BusyMessage()
{
    HintBox(UiText(kUiTextBusyMessage));
}

bool CZUNA_UMDDlg::RefuseWhenBusy()
{
    return m_core.RefuseWhenBusy();
}

void CZUNA_UMDDlg::ShowLastError(BoxKind a_kind)
{
    const QString strText = ZunaDisplayText(m_iso.m_strError.ToU16());
    m_iso.m_strError.Clear();
    FailureBox(a_kind, strText);
}

// --- image state ------------------------------------------------------------------------

bool CZUNA_UMDDlg::IsImageOpen() const
{
    return m_iso.IsImageOpen();
}

bool CZUNA_UMDDlg::IsImageWritable() const
{
    return m_iso.IsImageWritable();
}

void CZUNA_UMDDlg::SetImageState(bool a_bOpen, bool a_bWritable, uint32_t a_nTitleSuffix)
{
    m_listFiles->setEnabled(a_bOpen);
    m_pBtnUp->setEnabled(a_bOpen);
    m_pBtnExpand->setEnabled(a_bWritable);
    m_pBtnCompact->setEnabled(a_bWritable);
    m_pBtnChangeTitle->setEnabled(m_core.IsEnabled(CoreCommand::ChangeTitle));
    m_pBtnApplyPatch->setEnabled(a_bWritable);
    m_pBtnCreatePatch->setEnabled(a_bOpen);
    m_nTitleSuffix = a_nTitleSuffix;
    ShowTitle();
}

void CZUNA_UMDDlg::SetNoImageState()
{
    SetImageState(false, false, 0);
}

void CZUNA_UMDDlg::SetReadOnlyState()
{
    SetImageState(true, false, kUiTextReadOnlyMode);
}

void CZUNA_UMDDlg::SetWriteState()
{
    SetImageState(true, true, kUiTextWriteMode);
}

// --- closing and the list's drops ---------------------------------------------------------

bool CZUNA_UMDDlg::OnClose()
{
    if (!m_core.QueryClose())
        return false;
    done(QDialog::Rejected);
    return true;
}

void CZUNA_UMDDlg::closeEvent(QCloseEvent* a_pEvent)
{
    if (OnClose())
        a_pEvent->accept();
    else
        a_pEvent->ignore();
}

bool CZUNA_UMDDlg::eventFilter(QObject* a_pWatched, QEvent* a_pEvent)
{
    if (a_pWatched != m_listFiles->viewport())
        return QDialog::eventFilter(a_pWatched, a_pEvent);
    if (a_pEvent->type() == QEvent::Resize)
    {
        // Columns stretch with the window: the name column follows the list's width.
        const auto* pResize = static_cast<QResizeEvent*>(a_pEvent);
        const int nOld = pResize->oldSize().width();
        if (nOld > 0)
        {
            const int nMin = m_listFiles->header()->minimumSectionSize();
            m_listFiles->setColumnWidth(
                0, std::max(nMin, m_listFiles->columnWidth(0) + pResize->size().width() - nOld));
        }
        return false;
    }
    // Local files and folders dropped on the list; the list's own item moving stays off.
    switch (a_pEvent->type())
    {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    {
        auto* pDrag = static_cast<QDropEvent*>(a_pEvent);
        if (pDrag->mimeData()->hasUrls())
            pDrag->acceptProposedAction();
        else
            pDrag->ignore();
        return true;
    }
    case QEvent::Drop:
    {
        auto* pDrop = static_cast<QDropEvent*>(a_pEvent);
        QStringList paths;
        for (const QUrl& url : pDrop->mimeData()->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
        // A drop on a folder row goes into that folder.
        QString strFolder;
        const QTreeWidgetItem* pItem = m_listFiles->itemAt(pDrop->position().toPoint());
        if (pItem != nullptr && CListCtrl_Sortable::GetItemData(pItem) == 0)
            strFolder = pItem->text(0);
        // The drag source learns whether the files went in: an image opened for reading, or a
        // running job, takes nothing.
        if (IsImageWritable() && !IsBusy())
            pDrop->acceptProposedAction();
        else
            pDrop->ignore();
        OnDropFiles(paths, strFolder);
        return true;
    }
    default:
        return QDialog::eventFilter(a_pWatched, a_pEvent);
    }
}
