#include "ui/common/zuna_input_box.h"

#include "ui/common/dialog_seam.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace
{
// Leading white space and one sign, then digits up to the first other character; no digits
// gives 0. Held at the limits of the 64-bit range.
int64_t ParseDec64(const QString& a_str)
{
    int i = 0;
    const int n = a_str.size();
    while (i < n && a_str[i].isSpace())
        ++i;
    bool bNegative = false;
    if (i < n && (a_str[i] == u'-' || a_str[i] == u'+'))
        bNegative = a_str[i++] == u'-';
    uint64_t uMagnitude = 0;
    const uint64_t uLimit = bNegative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                      : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < n && a_str[i] >= u'0' && a_str[i] <= u'9'; ++i)
    {
        const uint64_t uDigit = a_str[i].unicode() - u'0';
        uMagnitude = uMagnitude > (uLimit - uDigit) / 10 ? uLimit : uMagnitude * 10 + uDigit;
    }
    if (!bNegative)
        return static_cast<int64_t>(uMagnitude);
    return uMagnitude == uLimit ? std::numeric_limits<int64_t>::min()
                                : -static_cast<int64_t>(uMagnitude);
}

// Hexadecimal digits 0-9 and A-F only; more than fits is held at the 32-bit limit.
uint32_t ParseHex32(const QString& a_str)
{
    uint64_t uValue = 0;
    for (QChar c : a_str)
    {
        const int nDigit = c >= u'0' && c <= u'9' ? c.unicode() - u'0' : c.unicode() - u'A' + 10;
        uValue = std::min<uint64_t>(uValue * 16 + nDigit, 0xFFFFFFFFu);
    }
    return static_cast<uint32_t>(uValue);
}

QString Hex(uint32_t a_nValue)
{
    return QString::number(a_nValue, 16).toUpper();
}
} // namespace

CInputBox::CInputBox(const QString& a_strTitle, const QString& a_strPrompt, uint32_t a_nValue,
                     uint32_t a_nMax, QWidget* a_pParent)
    : QDialog(a_pParent), m_nValue(a_nValue), m_nMax(a_nMax), m_strDec(QStringLiteral("0")),
      m_strHex(QStringLiteral("0")), m_strTitle(a_strTitle), m_strPrompt(a_strPrompt)
{
    setObjectName(QStringLiteral("id131"));
    setWindowTitle(QStringLiteral("相对于文件的偏移"));

    m_labelPrompt = new QLabel(this);
    m_labelPrompt->setObjectName(QStringLiteral("id1011"));
    m_labelPrompt->setWordWrap(true);
    m_labelPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_labelPrompt->setMinimumSize(200, 60);

    m_editDec = new QLineEdit(this);
    m_editDec->setObjectName(QStringLiteral("id1003"));
    m_editDec->setMaxLength(10);
    m_editHex = new QLineEdit(this);
    m_editHex->setObjectName(QStringLiteral("id1004"));
    m_editHex->setMaxLength(8);

    m_labelDec = new QLabel(QStringLiteral("十进制偏移"), this);
    m_labelDec->setBuddy(m_editDec);
    m_labelHex = new QLabel(QStringLiteral("十六进制偏移"), this);
    m_labelHex->setBuddy(m_editHex);

    m_pOk = new QPushButton(QStringLiteral("确定"), this);
    m_pOk->setObjectName(QStringLiteral("id1"));
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("取消"), this);
    m_pCancel->setObjectName(QStringLiteral("id2"));

    auto* pFields = new QGridLayout;
    pFields->addWidget(m_labelDec, 0, 0);
    pFields->addWidget(m_editDec, 0, 1);
    pFields->addWidget(m_labelHex, 1, 0);
    pFields->addWidget(m_editHex, 1, 1);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOk);
    pButtons->addWidget(m_pCancel);
    pButtons->addStretch();
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_labelPrompt, 1);
    pLayout->addLayout(pFields);
    pLayout->addLayout(pButtons);

    connect(m_pOk, &QPushButton::clicked, this, &CInputBox::OnOk);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for the user's edits only, never for the texts set below.
    connect(m_editDec, &QLineEdit::textEdited, this, &CInputBox::OnEnChangeDec);
    connect(m_editHex, &QLineEdit::textEdited, this, &CInputBox::OnEnChangeHex);

    m_labelPrompt->setText(m_strPrompt);
    setWindowTitle(m_strTitle);
    if (m_nValue > m_nMax)
        m_nValue = m_nMax;
    m_nTyped = m_nValue;
    m_strDec = QString::number(m_nValue);
    m_strHex = Hex(m_nValue);
    UpdateControls();
}

CInputBox::~CInputBox() = default;

void CInputBox::SetLabels(const QString& a_strDecimal, const QString& a_strHex,
                          const QString& a_strOk, const QString& a_strCancel)
{
    if (!a_strDecimal.isEmpty())
        m_labelDec->setText(a_strDecimal);
    if (!a_strHex.isEmpty())
        m_labelHex->setText(a_strHex);
    if (!a_strOk.isEmpty())
        m_pOk->setText(a_strOk);
    if (!a_strCancel.isEmpty())
        m_pCancel->setText(a_strCancel);
}

void CInputBox::SetOutOfRangeText(const QString& a_strText)
{
    m_strOutOfRange = a_strText;
}

void CInputBox::OnOk()
{
    if (IsInRange())
    {
        accept();
        return;
    }
    // Refused, never clamped: the user sees the range and corrects the number.
    MessageBoxRequest req;
    req.m_pParent = this;
    req.m_strCaption = windowTitle();
    // Without a text of its own the box names the range alone.
    req.m_strText = !m_strOutOfRange.isEmpty() ? m_strOutOfRange
                                               : QStringLiteral("0 - %1").arg(m_nMax);
    req.m_nIcon = QMessageBox::Warning;
    ZunaShowMessage(req);
    m_editDec->setFocus(Qt::OtherFocusReason);
    m_editDec->selectAll();
}

void CInputBox::UpdateControls()
{
    // A text is only set when it changes, so an edit the user is typing in keeps its caret.
    if (m_editDec->text() != m_strDec)
        m_editDec->setText(m_strDec);
    if (m_editHex->text() != m_strHex)
        m_editHex->setText(m_strHex);
}

void CInputBox::OnEnChangeDec()
{
    m_strDec = m_editDec->text();
    // The number stays as typed, in range or not; OK judges it.
    m_nTyped = ParseDec64(m_strDec);
    m_nValue = static_cast<uint32_t>(std::clamp<int64_t>(m_nTyped, 0, 0xFFFFFFFF));
    m_strHex = m_nTyped < 0 ? QString() : Hex(m_nValue);
    UpdateControls();
}

void CInputBox::OnEnChangeHex()
{
    const int nTypedCaret = m_editHex->cursorPosition();
    int nCaret = nTypedCaret;
    const QString strTyped = m_editHex->text().toUpper();
    QString strFiltered;
    for (int i = 0; i < strTyped.size(); ++i)
    {
        const QChar c = strTyped[i];
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))
            strFiltered += c;
        else if (i < nTypedCaret)
            --nCaret;
    }
    m_strHex = strFiltered;

    m_nValue = ParseHex32(m_strHex);
    m_nTyped = m_nValue;
    m_strDec = QString::number(m_nValue);
    UpdateControls();
    m_editHex->setCursorPosition(std::min<int>(nCaret, m_strHex.size()));
}
