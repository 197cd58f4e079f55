/*
 * Builds the about box in two passes. The constructor creates the controls and sizes them from a
 * template in dialog units, which scale with the font; LayOut then keeps the template's sizes for
 * the icon and the heights of the name, label and credits, measures the link text, and stacks
 * everything in one centred column. LayOut needs all the controls to exist, so it comes last in
 * the constructor, and it runs again when the Close caption changes.
 */
#include "ui/main/about_box.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace
{
// Geometry of the box's template, in dialog units: the box, then x, y, width, height of the
// controls.
constexpr int kBoxWidth = 219;
constexpr int kBoxHeight = 143;
constexpr int kIconRect[4] = {57, 7, 20, 20};
constexpr int kNameRect[4] = {81, 7, 101, 19};
constexpr int kLinksRect[4] = {7, 33, 205, 41};
constexpr int kLabelRect[4] = {7, 79, 205, 8};
constexpr int kCreditsRect[4] = {7, 90, 205, 46};

// Widest link text searched for; far beyond any screen.
constexpr int kMaxLinkWidth = 8192;
} // namespace

CAboutBox::CAboutBox(QWidget* a_pParent, const QIcon& a_icon, const QString& a_strTitle,
                     const QString& a_strNameLine, const QString& a_strLinks,
                     const QString& a_strCredits)
    : QDialog(a_pParent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(a_strTitle);
    setWindowIcon(a_icon);

    const QFontMetrics metrics(font());
    const auto Place = [&](QWidget* a_pWidget, const int(&a_rect)[4])
    {
        // A horizontal unit is a quarter of the average character width, a vertical one an eighth
        // of the font height. With a font 7 wide and 16 high, the box's 219 by 143 units become
        // 383 by 286 pixels. Multiplying before dividing matters: 7 / 4 taken first would round
        // down to 1 and give 219.
        a_pWidget->setGeometry(
            a_rect[0] * metrics.averageCharWidth() / 4, a_rect[1] * metrics.height() / 8,
            a_rect[2] * metrics.averageCharWidth() / 4, a_rect[3] * metrics.height() / 8);
    };
    resize(kBoxWidth * metrics.averageCharWidth() / 4, kBoxHeight * metrics.height() / 8);

    m_pIcon = new QLabel(this);
    m_pIcon->setObjectName(QStringLiteral("about_icon_1000"));
    Place(m_pIcon, kIconRect);
    m_pIcon->setAlignment(Qt::AlignCenter);
    // The shorter side is used so that the square icon fits even where the font makes the control
    // oblong.
    const int nIcon = std::min(m_pIcon->width(), m_pIcon->height());
    m_pIcon->setPixmap(a_icon.pixmap(nIcon, nIcon));

    m_pName = new QLabel(a_strNameLine, this);
    m_pName->setObjectName(QStringLiteral("about_name_1003"));
    // Shows any markup characters in the name line as they are, unlike the link text below.
    m_pName->setTextFormat(Qt::PlainText);
    m_pName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Place(m_pName, kNameRect);

    m_pLinks = new QLabel(this);
    m_pLinks->setObjectName(QStringLiteral("about_links_1001"));
    m_pLinks->setTextFormat(Qt::RichText);
    m_pLinks->setWordWrap(true);
    m_pLinks->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pLinks->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With this on, QLabel would open the links itself and not emit linkActivated, so OpenLink
    // would be passed by.
    m_pLinks->setOpenExternalLinks(false);
    m_pLinks->setText(a_strLinks);
    Place(m_pLinks, kLinksRect);
    connect(m_pLinks, &QLabel::linkActivated, this, &CAboutBox::OpenLink);

    m_pLabel = new QLabel(QStringLiteral("Programmed by"), this);
    m_pLabel->setObjectName(QStringLiteral("about_label"));
    m_pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Place(m_pLabel, kLabelRect);

    m_pCredits = new QTextEdit(this);
    m_pCredits->setObjectName(QStringLiteral("about_credits_1002"));
    m_pCredits->setReadOnly(true);
    m_pCredits->setAcceptRichText(false);
    m_pCredits->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    m_pCredits->setPlainText(a_strCredits);
    Place(m_pCredits, kCreditsRect);

    // Below the credits; Enter and Esc end the box as it does.
    m_pClose = new QPushButton(QStringLiteral("关闭"), this);
    m_pClose->setObjectName(QStringLiteral("about_close"));
    m_pClose->setDefault(true);
    connect(m_pClose, &QPushButton::clicked, this, &QDialog::accept);

    LayOut();
}

CAboutBox::~CAboutBox() = default;

void CAboutBox::SetLabel(const QString& a_strLabel)
{
    m_pLabel->setText(a_strLabel);
}

void CAboutBox::SetCloseText(const QString& a_strText)
{
    m_pClose->setText(a_strText);
    // A longer caption changes the button's size hint, and with it the button's place and perhaps
    // the box's height.
    LayOut();
}

void CAboutBox::LayOut()
{
    // Applies the style's font and metrics first; measuring an unpolished widget could give sizes
    // that no longer hold once it is shown.
    ensurePolished();
    // The box starts from its current width and only grows from there, so a second call never
    // makes it narrower.
    int nWidth = width();
    const int nIconWidth = m_pIcon->width();
    const int nIconHeight = m_pIcon->height();
    const int nNameHeight = m_pName->height();
    const int nLabelHeight = m_pLabel->height();
    const int nCreditsHeight = m_pCredits->height();

    // The link text's own height (its lines unwrapped), then the smallest width that keeps
    // that height, also two pixels wider, so that it is no chance fit: the text's natural
    // width. Words that do not fit are broken when measuring, so no line can hide by running
    // past the edge.
    QTextDocument doc;
    // Font and margin must match what is being measured: the label's own font, and no document
    // margin, because the control's margins are added separately further down.
    doc.setDefaultFont(m_pLinks->font());
    doc.setDocumentMargin(0);
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setHtml(m_pLinks->text());
    const auto IdealHeight = [&](int a_nWidth)
    {
        doc.setTextWidth(a_nWidth);
        return static_cast<int>(std::ceil(doc.size().height()));
    };
    // At this width only the text's own line breaks count, so three short lines measure as three
    // lines high.
    const int nTextHeight = IdealHeight(kMaxLinkWidth);
    m_nLinkWidth = kMaxLinkWidth;
    // Tries widths upwards one pixel at a time, so the first hit is the smallest. If none fits,
    // m_nLinkWidth keeps kMaxLinkWidth.
    for (int w = 1; w < kMaxLinkWidth; ++w)
    {
        if (IdealHeight(w) == nTextHeight && IdealHeight(w + 2) == nTextHeight)
        {
            m_nLinkWidth = w;
            break;
        }
    }
    // The control's frame and margins around the text.
    const QMargins margins = m_pLinks->contentsMargins();
    // From here on the width is that of the whole control: a text 300 wide with side margins of 1
    // each and a label margin of 2 gives 304 + 2 = 306. heightForWidth expects this outer width.
    m_nLinkWidth += margins.left() + margins.right() + 2 * m_pLinks->margin();
    const int nLinksHeight = m_pLinks->heightForWidth(m_nLinkWidth);
    // Leaves 8 pixels on either side: a control 500 wide in a box 438 wide widens the box to 516.
    if (m_nLinkWidth >= nWidth - 16)
        nWidth = m_nLinkWidth + 16;
    const QSize closeSize = m_pClose->sizeHint();
    const int nCloseHeight = closeSize.height();
    // 52 is the sum of the gaps used below, 8 + 10 + 16 + 16 + 2, and the last 8 is the gap above
    // the Close button. Changing a gap below means changing it here too.
    setFixedSize(nWidth, nIconHeight + nNameHeight + nLinksHeight + nLabelHeight + nCreditsHeight +
                             52 + nCloseHeight + 8);

    // Everything centred in the inner width, 8 pixels in from the left.
    const int nInner = nWidth - 16;
    const auto Centre = [&](QWidget* a_pWidget, int a_nTop, int a_nWidth, int a_nHeight)
    {
        // Caps a control at the inner width. In an inner width of 422, a button 80 wide starts at
        // 8 + 171 = 179.
        const int nW = std::min(a_nWidth, nInner);
        a_pWidget->setGeometry(8 + (nInner - nW) / 2, a_nTop, nW, a_nHeight);
    };
    Centre(m_pIcon, 8, nIconWidth, nIconHeight);
    const int nNameTop = 8 + nIconHeight + 10;
    Centre(m_pName, nNameTop, nInner, nNameHeight);
    const int nLinksTop = nNameTop + nNameHeight + 16;
    Centre(m_pLinks, nLinksTop, m_nLinkWidth, nLinksHeight);
    const int nLabelTop = nLinksTop + nLinksHeight + 16;
    Centre(m_pLabel, nLabelTop, nInner, nLabelHeight);
    const int nCreditsTop = nLabelTop + nLabelHeight + 2;
    Centre(m_pCredits, nCreditsTop, nInner, nCreditsHeight);
    // At least 80 pixels wide, so a short caption does not give a tiny button.
    Centre(m_pClose, nCreditsTop + nCreditsHeight + 8, std::max(closeSize.width(), 80),
           nCloseHeight);
}

void CAboutBox::OpenLink(const QString& a_strLink)
{
    if (!a_strLink.isEmpty())
        QDesktopServices::openUrl(QUrl(a_strLink));
}

void CAboutBox::keyPressEvent(QKeyEvent* a_pEvent)
{
    // Enter ends the box as Esc does (there is no button to press).
    if (a_pEvent->key() == Qt::Key_Return || a_pEvent->key() == Qt::Key_Enter)
    {
        // Ends with the result Accepted, whereas Esc goes on to QDialog, which rejects.
        accept();
        return;
    }
    QDialog::keyPressEvent(a_pEvent);
}
