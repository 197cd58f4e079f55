// Modal box asking for one unsigned 32-bit number between 0 and a maximum, shown in a decimal
// and a hexadecimal edit that follow each other as the user types. A number out of range stays
// as typed: OK then refuses it with a message that states the range, and the box stays open.
//
// Controls carry stable object names: "id1003" (decimal edit), "id1004" (hexadecimal edit),
// "id1011" (prompt), "id1" (OK), "id2" (Cancel).
//
// Window code shows it through ZunaAskNumber (dialog_seam.h), which also works from a worker.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QLineEdit;
class QLabel;
class QPushButton;

class CInputBox : public QDialog
{
    Q_OBJECT

public:
    CInputBox(const QString& a_strTitle, const QString& a_strPrompt, uint32_t a_nValue,
              uint32_t a_nMax, QWidget* a_pParent = nullptr);
    ~CInputBox() override;

    // Labels of the decimal and hexadecimal edits and of the two buttons; an empty text keeps
    // the built-in one.
    void SetLabels(const QString& a_strDecimal, const QString& a_strHex, const QString& a_strOk,
                   const QString& a_strCancel);

    // What the box says when OK refuses a number out of range; empty keeps the built-in text.
    void SetOutOfRangeText(const QString& a_strText);

    // The current value (held at the 32-bit limit); after OK, the result.
    uint32_t m_nValue;
    // Whether the number typed lies between 0 and the maximum.
    bool IsInRange() const { return m_nTyped >= 0 && m_nTyped <= static_cast<int64_t>(m_nMax); }

private slots:
    void OnEnChangeDec();
    void OnEnChangeHex();
    void OnOk();

private:
    void UpdateControls();

    uint32_t m_nMax;
    int64_t m_nTyped = 0; // the number as typed, below 0 or above the maximum too
    QString m_strOutOfRange;
    QString m_strDec;
    QString m_strHex;
    QString m_strTitle;
    QString m_strPrompt;
    QLineEdit* m_editDec = nullptr;
    QLineEdit* m_editHex = nullptr;
    QLabel* m_labelPrompt = nullptr;
    QLabel* m_labelDec = nullptr;
    QLabel* m_labelHex = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
