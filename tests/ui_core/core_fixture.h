// A view and a query for the window core that need no display: posted calls wait in a queue
// that the test runs, every message is recorded, questions and pickers answer from scripts.
#pragma once

#include "ui/core/window_core.h"

#include "iso_builder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CQueueView : public IWindowView
{
public:
    void PostToUi(std::function<void()> a_fn) override;
    void ShowMessage(const CoreMessage& a_message) override { m_messages.push_back(a_message); }
    void OnStateChanged() override { ++m_nStateChanges; }
    void OnListChanged() override { ++m_nListChanges; }
    void OnInfoChanged() override { ++m_nInfoChanges; }
    void CloseWindow() override { ++m_nCloses; }
    // Runs posted calls until a_core is idle; false after 20 s.
    bool WaitIdle(const CWindowCore& a_core);
    // Runs posted calls until a_done() holds; false after 20 s.
    bool RunUntil(const std::function<bool()>& a_done);

    std::vector<CoreMessage> m_messages;
    int m_nStateChanges = 0;
    int m_nListChanges = 0;
    int m_nInfoChanges = 0;
    int m_nCloses = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_queue;
};

class CScriptQuery : public IWindowQuery
{
public:
    CoreAnswer Ask(const CoreQuestion& a_question) override;
    std::optional<uint32_t> AskNumber(const CoreNumberQuestion& a_question) override;
    std::optional<std::u16string> AskText(const std::u16string& a_strTitle, const std::u16string&,
                                          const std::u16string&) override;
    std::optional<std::u16string> Pick(const CorePickerRequest& a_request) override;

    std::deque<CoreAnswer> m_answers;              // questions; empty: Cancel
    std::deque<std::optional<uint32_t>> m_numbers; // number boxes; empty: cancelled
    std::deque<std::optional<std::u16string>> m_picks;
    std::deque<std::optional<std::u16string>> m_texts; // text boxes; empty: cancelled
    std::vector<std::u16string> m_textTitles;
    std::vector<std::u16string> m_textValues; // the value each text box offered
    std::vector<CoreQuestion> m_questions;
    std::vector<CoreNumberQuestion> m_numberQuestions;
    std::vector<CorePickerRequest> m_pickRequests;
};

class CoreTest : public ::testing::Test
{
protected:
    CoreTest() : m_core(m_view, m_query, m_settings) {}
    bool WaitIdle() { return m_view.WaitIdle(m_core); }
    // Opens an image through the core and waits; true when it is open afterwards.
    bool Open(const std::string& a_strPath);
    // Names of the list's rows, "D:" or "F:" first.
    std::vector<std::string> Rows() const;
    // The texts of the messages shown, in UTF-8.
    std::vector<std::string> MessageTexts() const;
    // A UMD image: A.BIN (5000), BIG.BIN (9 MiB), PSP_GAME/ with EBOOT.BIN (3000), and room to
    // grow.
    std::string MakeImage(const std::string& a_strName = "game.iso");

    zuna_test::TempDir m_dir;
    CQueueView m_view;
    CScriptQuery m_query;
    CMemorySettings m_settings;
    CWindowCore m_core;
};

std::u16string U16(const std::string& a_str);
std::string U8(const std::u16string& a_str);
