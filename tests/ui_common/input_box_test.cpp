#include "ui/common/dialog_seam.h"
#include "ui/common/zuna_input_box.h"

#include "fake_seam.h"
#include "modal.h"
#include "qt_print.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
struct Views
{
    QLineEdit* pDec;
    QLineEdit* pHex;
};

Views FindViews(CInputBox& a_box)
{
    Views v{a_box.findChild<QLineEdit*>(QStringLiteral("id1003")),
            a_box.findChild<QLineEdit*>(QStringLiteral("id1004"))};
    EXPECT_NE(v.pDec, nullptr);
    EXPECT_NE(v.pHex, nullptr);
    return v;
}

// Empties the edit with a backspace, as a user would, then types the text key by key.
void Retype(QLineEdit* a_pEdit, const QString& a_strText)
{
    a_pEdit->setFocus();
    a_pEdit->selectAll();
    QTest::keyClick(a_pEdit, Qt::Key_Backspace);
    QTest::keyClicks(a_pEdit, a_strText);
}

TEST(InputBoxTest, ShowsPromptTitleAndStartValueClampedToMaximum)
{
    CInputBox box(QStringLiteral("扩容ISO"), QStringLiteral("line 1\nline 2"), 300, 255);
    const Views v = FindViews(box);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("扩容ISO"));
    auto* pPrompt = box.findChild<QLabel*>(QStringLiteral("id1011"));
    ASSERT_NE(pPrompt, nullptr);
    EXPECT_EQ(pPrompt->text(), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(box.m_nValue, 255u);
    EXPECT_EQ(v.pDec->text(), QStringLiteral("255"));
    EXPECT_EQ(v.pHex->text(), QStringLiteral("FF"));
    EXPECT_EQ(v.pDec->maxLength(), 10);
    EXPECT_EQ(v.pHex->maxLength(), 8);
    ASSERT_NE(box.findChild<QPushButton*>(QStringLiteral("id1")), nullptr);
    EXPECT_TRUE(box.findChild<QPushButton*>(QStringLiteral("id1"))->isDefault());
    ASSERT_NE(box.findChild<QPushButton*>(QStringLiteral("id2")), nullptr);
}

struct DecCase
{
    uint32_t nMax;
    const char* pszTyped;
    const char* pszDec;
    const char* pszHex;
    uint32_t nValue;
};

TEST(InputBoxTest, DecimalViewDrivesHexAndKeepsWhatWasTyped)
{
    // A number out of range stays as typed (OK refuses it); it is never clamped.
    const DecCase cases[] = {
        {255, "300", "300", "12C", 300},
        {1000, "-5", "-5", "", 0},
        {1000, "0012", "0012", "C", 12},
        {1000, "", "", "0", 0},
        {1000, " +7x", " +7x", "7", 7},
        {1000, "abc", "abc", "0", 0},
        {4294967295u, "4294967295", "4294967295", "FFFFFFFF", 4294967295u},
        {4294967295u, "12345678901", "1234567890", "499602D2", 1234567890},
        {4294967294u, "9999999999", "9999999999", "FFFFFFFF", 4294967295u},
    };
    for (const DecCase& c : cases)
    {
        SCOPED_TRACE(c.pszTyped);
        CInputBox box(QString(), QString(), 1, c.nMax);
        box.show();
        const Views v = FindViews(box);
        Retype(v.pDec, QString::fromUtf8(c.pszTyped));
        EXPECT_EQ(v.pDec->text(), QString::fromUtf8(c.pszDec));
        EXPECT_EQ(v.pHex->text(), QString::fromUtf8(c.pszHex));
        EXPECT_EQ(box.m_nValue, c.nValue);
    }
}

struct HexCase
{
    uint32_t nMax;
    const char* pszTyped;
    const char* pszHex;
    const char* pszDec;
    uint32_t nValue;
};

TEST(InputBoxTest, HexViewDrivesDecimalAndFilters)
{
    const HexCase cases[] = {
        {1000, "ff", "FF", "255", 255},
        {1000, "00a", "00A", "10", 10},
        {255, "100", "100", "256", 256},
        {1000, "", "", "0", 0},
        {4294967295u, "FFFFFFFF", "FFFFFFFF", "4294967295", 4294967295u},
        {4294967295u, "123456789", "12345678", "305419896", 305419896},
    };
    for (const HexCase& c : cases)
    {
        SCOPED_TRACE(c.pszTyped);
        CInputBox box(QString(), QString(), 1, c.nMax);
        box.show();
        const Views v = FindViews(box);
        Retype(v.pHex, QString::fromUtf8(c.pszTyped));
        EXPECT_EQ(v.pHex->text(), QString::fromUtf8(c.pszHex));
        EXPECT_EQ(v.pDec->text(), QString::fromUtf8(c.pszDec));
        EXPECT_EQ(box.m_nValue, c.nValue);
        if (QString::fromUtf8(c.pszHex) == QString::fromUtf8(c.pszTyped).toUpper())
        {
            EXPECT_EQ(v.pHex->cursorPosition(), v.pHex->text().size());
        }
    }
}

TEST(InputBoxTest, HexViewDropsOtherCharactersAndKeepsTheCaret)
{
    CInputBox box(QString(), QString(), 0xAB, 1000);
    box.show();
    const Views v = FindViews(box);
    v.pHex->setFocus();
    v.pHex->setCursorPosition(1);
    QTest::keyClicks(v.pHex, QStringLiteral("g"));
    EXPECT_EQ(v.pHex->text(), QStringLiteral("AB"));
    EXPECT_EQ(v.pHex->cursorPosition(), 1);
    EXPECT_EQ(v.pDec->text(), QStringLiteral("171"));

    // Several characters at once (a paste): each dropped one before the caret moves it left.
    v.pHex->setCursorPosition(0);
    v.pHex->insert(QStringLiteral("z1-"));
    EXPECT_EQ(v.pHex->text(), QStringLiteral("1AB"));
    EXPECT_EQ(v.pHex->cursorPosition(), 1);
    EXPECT_EQ(v.pHex->selectedText(), QString());
    EXPECT_EQ(box.m_nValue, 0x1ABu);
}

TEST(InputBoxTest, OkRefusesANumberOutOfRangeWithAMessageAndTheBoxStaysOpen)
{
    CFakeSeam seam;
    CDialogSeamScope scope(seam);
    CInputBox box(QStringLiteral("Offset"), QString(), 0, 9);
    box.SetOutOfRangeText(QStringLiteral("From 0 to 9 only."));
    box.show();
    const Views v = FindViews(box);
    auto* pOk = box.findChild<QPushButton*>(QStringLiteral("id1"));
    for (const char* pszTyped : {"100", "-1"})
    {
        SCOPED_TRACE(pszTyped);
        seam.m_messages.clear();
        Retype(v.pDec, QString::fromUtf8(pszTyped));
        EXPECT_EQ(v.pDec->text(), QString::fromUtf8(pszTyped)); // 100 does not become 9
        QTest::mouseClick(pOk, Qt::LeftButton);
        ASSERT_EQ(seam.m_messages.size(), 1u);
        EXPECT_EQ(seam.m_messages[0].m_strText, QStringLiteral("From 0 to 9 only."));
        EXPECT_EQ(seam.m_messages[0].m_strCaption, QStringLiteral("Offset"));
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(box.result(), 0);
    }
    Retype(v.pHex, QStringLiteral("9"));
    QTest::mouseClick(pOk, Qt::LeftButton);
    EXPECT_EQ(box.result(), static_cast<int>(QDialog::Accepted));
    EXPECT_EQ(box.m_nValue, 9u);
}

TEST(InputBoxTest, RealSeamGivesTheValueOnOkAndNothingOnCancel)
{
    NumberRequest req;
    req.m_strTitle = QStringLiteral("相对于文件的偏移");
    req.m_strPrompt = QStringLiteral("输入相对于文件的偏移");
    req.m_nValue = 7;
    req.m_nMax = 255;

    QString strSeenTitle;
    WhenModalShown<CInputBox>(
        [&](CInputBox* a_pBox)
        {
            strSeenTitle = a_pBox->windowTitle();
            Retype(a_pBox->findChild<QLineEdit*>(QStringLiteral("id1003")), QStringLiteral("200"));
            QTest::mouseClick(a_pBox->findChild<QPushButton*>(QStringLiteral("id1")),
                              Qt::LeftButton);
        });
    uint32_t nValue = 0;
    EXPECT_TRUE(ZunaAskNumber(req, nValue));
    EXPECT_EQ(nValue, 200u);
    EXPECT_EQ(strSeenTitle, QStringLiteral("相对于文件的偏移"));

    WhenModalShown<CInputBox>(
        [](CInputBox* a_pBox)
        {
            Retype(a_pBox->findChild<QLineEdit*>(QStringLiteral("id1003")), QStringLiteral("9"));
            QTest::mouseClick(a_pBox->findChild<QPushButton*>(QStringLiteral("id2")),
                              Qt::LeftButton);
        });
    nValue = 42;
    EXPECT_FALSE(ZunaAskNumber(req, nValue));
    EXPECT_EQ(nValue, 42u);
}
} // namespace
