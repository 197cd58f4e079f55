// The dialog seam the window tests install: it answers file pickers from a script and records
// every request and message box (with the thread it was shown on).
#pragma once

#include "ui/common/dialog_seam.h"

#include <QThread>

#include <deque>
#include <vector>

class CScriptSeam : public CDialogSeam
{
public:
    QMessageBox::StandardButton ShowMessage(const MessageBoxRequest& a_req) override
    {
        m_messages.push_back(a_req);
        m_threads.push_back(QThread::currentThread());
        return QMessageBox::Ok;
    }
    bool PickFile(const FilePickRequest& a_req, QString& a_strPath) override
    {
        m_files.push_back(a_req);
        if (m_answers.empty())
            return false;
        a_strPath = m_answers.front();
        m_answers.pop_front();
        return !a_strPath.isEmpty();
    }
    bool PickFolder(const FolderPickRequest& a_req, QString&) override
    {
        m_folders.push_back(a_req);
        return false;
    }
    bool AskNumber(const NumberRequest& a_req, uint32_t&) override
    {
        m_numbers.push_back(a_req);
        return false;
    }

    std::deque<QString> m_answers; // file picker answers in order; empty cancels
    std::vector<MessageBoxRequest> m_messages;
    std::vector<QThread*> m_threads; // thread each message box was shown on
    std::vector<FilePickRequest> m_files;
    std::vector<FolderPickRequest> m_folders;
    std::vector<NumberRequest> m_numbers;
};
