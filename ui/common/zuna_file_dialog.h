// File pickers that remember, between showings, the folder and name of the last file the user
// accepted, and the folder picker. All three show their dialog through the dialog seam
// (dialog_seam.h), so they may be used from a worker thread too.
#pragma once

#include "ui/common/dialog_seam.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

// Turns a filter of the form "desc|pattern|desc|pattern||" (patterns separated by ";") into
// Qt name filters: "镜像文件(*.iso)|*.iso||" gives "镜像文件(*.iso)". "*.*" matches every file.
QStringList ZunaQtNameFilters(const QString& a_strFilter);

// The QFileDialog the real seam shows for a FilePickRequest or a FolderPickRequest.
class CZUNAFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    explicit CZUNAFileDialog(const FilePickRequest& a_req);
    explicit CZUNAFileDialog(const FolderPickRequest& a_req);
    ~CZUNAFileDialog() override;

    // The first accepted path, or empty.
    QString AcceptedPath() const;
};

// What the open and save pickers share: the remembered folder and name, filter and title.
class CZUNAFilePicker
{
public:
    virtual ~CZUNAFilePicker() = default;

    // Title of the next showing; empty gives the toolkit's own title.
    void SetTitle(const QString& a_strTitle) { m_strTitle = a_strTitle; }
    // Filter of the next showing, in the "desc|pattern||" form.
    void SetFilter(const QString& a_strFilter) { m_strFilter = a_strFilter; }
    // Full path of the file accepted at the last showing that was not cancelled; empty before.
    QString GetPathName() const { return m_strPathName; }
    // Folder the next showing starts in (after an accepted showing, that file's folder).
    QString GetDir() const { return m_strDir; }
    void SetDir(const QString& a_strDir) { m_strDir = a_strDir; }

protected:
    CZUNAFilePicker(const QString& a_strFilter, const QString& a_strDefExt)
        : m_strFilter(a_strFilter), m_strDefExt(a_strDefExt)
    {
    }
    int Show(bool a_bSave, QWidget* a_pParent);

    QString m_strDir;      // start folder of the next showing
    QString m_strFilter;   // "desc|pattern||" form
    QString m_strDefExt;   // save only
    QString m_strFileName; // start name of the next showing, without folder
    QString m_strTitle;
    QString m_strPathName; // last accepted full path
};

class CZUNAFileDialog_Open : public CZUNAFilePicker
{
public:
    explicit CZUNAFileDialog_Open(const QString& a_strFilter) : CZUNAFilePicker(a_strFilter, {}) {}
    // kZunaIdOk when the user accepted an existing file, else kZunaIdCancel.
    int DoModal(QWidget* a_pParent = nullptr) { return Show(false, a_pParent); }
};

class CZUNAFileDialog_Save : public CZUNAFilePicker
{
public:
    CZUNAFileDialog_Save(const QString& a_strFilter, const QString& a_strDefExt)
        : CZUNAFilePicker(a_strFilter, a_strDefExt)
    {
    }
    // kZunaIdOk when the user accepted a name (after confirming an overwrite), else kZunaIdCancel.
    int DoModal(QWidget* a_pParent = nullptr) { return Show(true, a_pParent); }
};

// Folder picker. It starts in its start folder, but the user may go to any folder; after a
// choice the next showing of the same object starts in the folder chosen.
class CZUNA_DirDlg
{
public:
    // An empty title gives "请选择一个文件夹" (please choose a folder); an empty start folder
    // leaves the toolkit's default.
    explicit CZUNA_DirDlg(QWidget* a_pOwner, const QString& a_strInitDir = {},
                          const QString& a_strTitle = {});
    virtual ~CZUNA_DirDlg() = default;

    // True when a folder was chosen; a_strPath then holds its full path, else it is empty.
    bool Browse(QString& a_strPath);

    QString GetTitle() const { return m_strTitle; }
    QString GetInitDir() const { return m_strInitDir; }
    void SetInitDir(const QString& a_strInitDir) { m_strInitDir = a_strInitDir; }

private:
    QWidget* m_pOwner;
    QString m_strTitle;
    QString m_strInitDir;
};
