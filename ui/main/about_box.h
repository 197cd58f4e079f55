// The about box: program icon, name line, a text with links, a fixed "Programmed by" label,
// the credits and a Close button. It sizes itself so that the link text is shown at its
// natural width, and opens a clicked link in the system's browser.
//
// Controls carry stable object names: "about_icon_1000", "about_name_1003",
// "about_links_1001", "about_label", "about_credits_1002", "about_close".
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;

class CAboutBox : public QDialog
{
public:
    // a_strLinks is rich text whose anchors carry the addresses to open.
    CAboutBox(QWidget* a_pParent, const QIcon& a_icon, const QString& a_strTitle,
              const QString& a_strNameLine, const QString& a_strLinks, const QString& a_strCredits);
    ~CAboutBox() override;
    // The label above the credits.
    void SetLabel(const QString& a_strLabel);
    // The caption of the Close button.
    void SetCloseText(const QString& a_strText);

    // Width of the link control: the smallest width at which its text needs no more lines than
    // it has.
    int LinkWidth() const { return m_nLinkWidth; }

    // Opens a clicked link (an empty address does nothing).
    static void OpenLink(const QString& a_strLink);

protected:
    void keyPressEvent(QKeyEvent* a_pEvent) override;

private:
    void LayOut();

    QLabel* m_pIcon = nullptr;
    QLabel* m_pName = nullptr;
    QLabel* m_pLinks = nullptr;
    QLabel* m_pLabel = nullptr;
    QTextEdit* m_pCredits = nullptr;
    QPushButton* m_pClose = nullptr;
    int m_nLinkWidth = 0;
};
