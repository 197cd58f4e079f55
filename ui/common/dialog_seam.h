// The one door through which the window shows message boxes, file and folder pickers and the
// number input box.
//
// Window code never creates these dialogs itself: it calls the Zuna* functions at the end of
// this file. They may be called from any thread; the dialog always runs on the user-interface
// thread and the caller waits for its answer (a blocking queued call when called from a worker).
// Tests install their own CDialogSeam to answer dialogs without modal loops and to read what
// would have been shown.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

// Results of DoModal of the pickers.
constexpr int kZunaIdOk = 1;
constexpr int kZunaIdCancel = 2;

struct MessageBoxRequest
{
    QWidget* m_pParent = nullptr;
    QString m_strCaption;
    QString m_strText;
    QMessageBox::Icon m_nIcon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons m_nButtons = QMessageBox::Ok;
    bool m_bForeground = false; // raise the box above other windows
    QString m_strDetails;       // behind the box's details part; empty: the box has none
    QString m_strCheckBox;      // label of a check box under the text; empty: none
    bool* m_pChecked = nullptr; // receives the check box's state when the box closes
};

struct FilePickRequest
{
    QWidget* m_pParent = nullptr;
    bool m_bSave = false;      // save dialog (asks before overwriting) instead of open
    QString m_strTitle;        // empty: the toolkit's own title
    QString m_strDir;          // start folder; empty: the toolkit's default
    QString m_strFileName;     // name shown at start, without folder
    QStringList m_listFilters; // Qt name filters, e.g. "Images (*.iso)"; empty: all files
    QString m_strDefExt;       // appended to a typed name without extension (save only)
};

struct FolderPickRequest
{
    QWidget* m_pParent = nullptr;
    QString m_strTitle;
    QString m_strDir; // start folder; empty: the toolkit's default. The user may leave it.
};

struct NumberRequest
{
    QWidget* m_pParent = nullptr;
    QString m_strTitle;
    QString m_strPrompt;
    uint32_t m_nValue = 0; // start value
    uint32_t m_nMax = 0;   // largest value accepted
    // Labels of the two edits and the two buttons; empty ones keep the box's built-in texts.
    QString m_strDecimalLabel;
    QString m_strHexLabel;
    QString m_strOk;
    QString m_strCancel;
    QString m_strOutOfRange; // what the box says when it refuses a value; empty: its own text
};

struct TextRequest
{
    QWidget* m_pParent = nullptr;
    QString m_strTitle;
    QString m_strPrompt;
    QString m_strValue; // the text at start
    QString m_strOk;    // labels of the buttons; empty ones keep the toolkit's
    QString m_strCancel;
};

class CDialogSeam
{
public:
    virtual ~CDialogSeam() = default;

    // The button the user chose; closing the box gives its escape button (Cancel when there
    // is one).
    virtual QMessageBox::StandardButton ShowMessage(const MessageBoxRequest& a_req) = 0;
    // True and the full path when the user accepted a file.
    virtual bool PickFile(const FilePickRequest& a_req, QString& a_strPath) = 0;
    // True and the full path when the user chose a folder.
    virtual bool PickFolder(const FolderPickRequest& a_req, QString& a_strPath) = 0;
    // True and the number after OK of the offset input box (CInputBox).
    virtual bool AskNumber(const NumberRequest& a_req, uint32_t& a_nValue) = 0;
    // True and the text after OK of a one-line text box; a seam without one cancels.
    virtual bool AskText(const TextRequest&, QString&) { return false; }
};

// The real dialogs: QMessageBox, CZUNAFileDialog (a QFileDialog) and CInputBox.
class CQtDialogSeam : public CDialogSeam
{
public:
    QMessageBox::StandardButton ShowMessage(const MessageBoxRequest& a_req) override;
    bool PickFile(const FilePickRequest& a_req, QString& a_strPath) override;
    bool PickFolder(const FolderPickRequest& a_req, QString& a_strPath) override;
    bool AskNumber(const NumberRequest& a_req, uint32_t& a_nValue) override;
    bool AskText(const TextRequest& a_req, QString& a_strText) override;
};

// The seam in use: the one last installed, else a CQtDialogSeam.
CDialogSeam& ZunaDialogSeam();
// Installs a seam (not owned; null goes back to the real dialogs) and gives the previous one
// (null when it was the real dialogs).
CDialogSeam* ZunaSetDialogSeam(CDialogSeam* a_pSeam);

// Installs a seam for the lifetime of the object, then puts the previous one back.
class CDialogSeamScope
{
public:
    explicit CDialogSeamScope(CDialogSeam& a_seam) : m_pPrevious(ZunaSetDialogSeam(&a_seam)) {}
    ~CDialogSeamScope() { ZunaSetDialogSeam(m_pPrevious); }
    CDialogSeamScope(const CDialogSeamScope&) = delete;
    CDialogSeamScope& operator=(const CDialogSeamScope&) = delete;

private:
    CDialogSeam* m_pPrevious;
};

// Entry points for window code, callable from any thread.
QMessageBox::StandardButton ZunaShowMessage(const MessageBoxRequest& a_req);
bool ZunaPickFile(const FilePickRequest& a_req, QString& a_strPath);
bool ZunaPickFolder(const FolderPickRequest& a_req, QString& a_strPath);
bool ZunaAskNumber(const NumberRequest& a_req, uint32_t& a_nValue);
bool ZunaAskText(const TextRequest& a_req, QString& a_strText);
