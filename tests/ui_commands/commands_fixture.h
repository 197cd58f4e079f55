// What the command tests share: a dialog seam that answers pickers, folder pickers, the number
// box and question boxes from queues and records every request, a popup menu stand-in that
// records the menu shown and chooses one of its rows, and readers of the image on disk that
// do not use the project's engine.
#pragma once

#include "window_fixture.h"

#include "iso_view.h"

#include <QMenu>

#include <sys/resource.h>

#include <csignal>

#include <deque>
#include <optional>
#include <string>
#include <vector>

class CAnswerSeam : public CDialogSeam
{
public:
    QMessageBox::StandardButton ShowMessage(const MessageBoxRequest& a_req) override;
    bool PickFile(const FilePickRequest& a_req, QString& a_strPath) override;
    bool PickFolder(const FolderPickRequest& a_req, QString& a_strPath) override;
    bool AskNumber(const NumberRequest& a_req, uint32_t& a_nValue) override;
    bool AskText(const TextRequest& a_req, QString& a_strText) override;

    // Answers in order; an empty path or nullopt cancels, as does an empty queue.
    std::deque<QString> m_fileAnswers;
    std::deque<QString> m_folderAnswers;
    std::deque<std::optional<uint32_t>> m_numberAnswers;
    std::deque<std::optional<QString>> m_textAnswers;
    // Buttons for boxes that ask (more than an OK button); an empty queue closes the box.
    std::deque<QMessageBox::StandardButton> m_buttonAnswers;

    std::vector<MessageBoxRequest> m_messages;
    std::vector<FilePickRequest> m_files;
    std::vector<FolderPickRequest> m_folders;
    std::vector<NumberRequest> m_numbers;
    std::vector<TextRequest> m_texts;
};

class CommandTest : public WindowTest
{
protected:
    CommandTest();
    ~CommandTest() override;

    // Opens the image in the window and waits for its listing.
    void Open(const std::string& a_strImage, bool a_bWrite = true);
    // Lists another directory of the open image at once.
    void GoTo(const std::string& a_strDir);
    // Selects exactly the rows with these names.
    void Select(const std::vector<std::string>& a_names);
    // Right click on the list; a_nRow >= 0 chooses that row of the menu shown. The index of
    // the menu shown, or -1 when none was.
    int RightClick(int a_nRow = -1);
    // Right click and the row of that text entry, then waits for the task it started.
    void RunMenuCommand(uint32_t a_nTextEntry);

    // Texts of the message boxes shown so far.
    std::vector<std::string> MessageTexts() const;

    // The image file as it is on disk now, and one file of it read with the test reader.
    std::vector<uint8_t> Image() const;
    std::optional<zuna_test::RecordView> Record(const std::string& a_strPath) const;
    std::optional<std::vector<uint8_t>> ImageFile(const std::string& a_strPath) const;

    CAnswerSeam m_answers;
    CDialogSeamScope m_answerScope;
    std::string m_strImage; // image opened last
    std::vector<QMenu*> m_shownMenus;
    int m_nChooseRow = -1;
};

// Index of the menu among the window's four, or -1.
int MenuIndex(const CZUNA_UMDDlg& a_dlg, const QMenu* a_pMenu);

// Sets the process's file size limit while it lives, with SIGXFSZ ignored, so that a write
// past the limit fails (EFBIG). Root ignores file permissions but not this limit: with the
// limit at an image's size, whatever must grow the image fails while writing.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t a_nLimit)
    {
        m_pfnOld = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = a_nLimit;
        m_bSet = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_pfnOld);
    }
    bool IsSet() const { return m_bSet; }

private:
    struct rlimit m_old;
    void (*m_pfnOld)(int);
    bool m_bSet = false;
};
