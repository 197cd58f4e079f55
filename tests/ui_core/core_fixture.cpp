/*
 * Runs the window core's tests by hand: work posted from other threads waits in a locked queue
 * until the test thread calls RunUntil, so its effects appear at points the test chooses. Each
 * query method records the request, then takes the next scripted answer, or gives its default
 * answer once the script is empty. Tests therefore fill the scripts before issuing a command and
 * wait for idle before checking the result.
 */
#include "core_fixture.h"

#include "storage/zuna_text.h"

#include <chrono>

std::u16string U16(const std::string& a_str)
{
    return ZunaUtf8ToU16(a_str);
}

std::string U8(const std::u16string& a_str)
{
    return ZunaU16ToUtf8(a_str);
}

void CQueueView::PostToUi(std::function<void()> a_fn)
{
    {
        // The lock ends before the notify, so the woken thread does not run straight into a mutex
        // still held here.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(a_fn));
    }
    m_posted.notify_one();
}

bool CQueueView::WaitIdle(const CWindowCore& a_core)
{
    return RunUntil([&a_core] { return !a_core.IsBusy(); });
}

bool CQueueView::RunUntil(const std::function<bool()>& a_done)
{
    // One deadline covers the whole run, not each call.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!a_done())
    {
        std::function<void()> fn;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // With a call already queued this returns true even past the deadline, so the limit
            // bounds waiting, not the running of calls.
            if (!m_posted.wait_until(lock, deadline, [this] { return !m_queue.empty(); }))
                return false;
            fn = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs unlocked, because fn may itself call PostToUi, which takes the same non-recursive
        // mutex.
        fn();
    }
    return true;
}

CoreAnswer CScriptQuery::Ask(const CoreQuestion& a_question)
{
    m_questions.push_back(a_question);
    if (m_answers.empty())
        return {};
    const CoreAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::optional<uint32_t> CScriptQuery::AskNumber(const CoreNumberQuestion& a_question)
{
    m_numberQuestions.push_back(a_question);
    if (m_numbers.empty())
        return std::nullopt;
    // A scripted nullopt cancels one box and still lets later ones be answered.
    const std::optional<uint32_t> value = m_numbers.front();
    m_numbers.pop_front();
    return value;
}

std::optional<std::u16string> CScriptQuery::AskText(const std::u16string& a_strTitle,
                                                    const std::u16string&,
                                                    const std::u16string& a_strValue)
{
    m_textTitles.push_back(a_strTitle);
    m_textValues.push_back(a_strValue);
    if (m_texts.empty())
        return std::nullopt;
    const std::optional<std::u16string> text = m_texts.front();
    m_texts.pop_front();
    return text;
}

std::optional<std::u16string> CScriptQuery::Pick(const CorePickerRequest& a_request)
{
    m_pickRequests.push_back(a_request);
    if (m_picks.empty())
        return std::nullopt;
    const std::optional<std::u16string> path = m_picks.front();
    m_picks.pop_front();
    return path;
}

bool CoreTest::Open(const std::string& a_strPath)
{
    if (!m_core.OpenImage(U16(a_strPath)) || !WaitIdle())
        return false;
    return m_core.Iso().IsImageOpen();
}

std::vector<std::string> CoreTest::Rows() const
{
    std::vector<std::string> rows;
    for (const CoreEntry& entry : m_core.List().Rows())
        rows.push_back((entry.m_bDir ? "D:" : "F:") + entry.m_strName);
    return rows;
}

std::vector<std::string> CoreTest::MessageTexts() const
{
    std::vector<std::string> texts;
    for (const CoreMessage& message : m_view.m_messages)
        texts.push_back(U8(message.m_strText));
    return texts;
}

std::string CoreTest::MakeImage(const std::string& a_strName)
{
    zuna_test::IsoBuilder builder;
    builder.AddFile(zuna_test::IsoBuilder::kRoot, "A.BIN", zuna_test::PatternBytes(5000, 1));
    builder.AddFile(zuna_test::IsoBuilder::kRoot, "BIG.BIN",
                    zuna_test::PatternBytes(9 * 1024 * 1024, 2));
    const auto dir = builder.AddDir(zuna_test::IsoBuilder::kRoot, "PSP_GAME");
    builder.AddFile(dir, "EBOOT.BIN", zuna_test::PatternBytes(3000, 3));
    // The three files fill 3 + 4608 + 2 = 4613 blocks of 2048 bytes, which leaves over 1300 for
    // the volume's own structures and for growth.
    builder.m_nMinTotalBlocks = 6000;
    builder.Build();
    const std::string strPath = m_dir.File(a_strName);
    builder.WriteTo(strPath);
    return strPath;
}
