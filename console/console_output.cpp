#include "console/console_output.h"

#include "storage/zuna_stdio.h"

#include <cstdio>

namespace
{
const char* const kWeekdayNames[7] = {"星期日", "星期一", "星期二", "星期三",
                                      "星期四", "星期五", "星期六"};
const char* const kMonthNames[12] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                     "七月", "八月", "九月", "十月", "十一月", "十二月"};

std::string WithUnixLineEnds(std::string_view a_text)
{
    std::string out;
    out.reserve(a_text.size());
    for (size_t i = 0; i < a_text.size(); ++i)
    {
        if (a_text[i] == '\r' && i + 1 < a_text.size() && a_text[i + 1] == '\n')
            continue;
        out.push_back(a_text[i]);
    }
    return out;
}
} // namespace

bool CConsoleOutput::OpenLog()
{
    if (m_pLog != nullptr)
        return true;
    // Bytes as written: a text-mode log on Windows would turn "\n" into "\r\n", and the
    // engine's "\r\n" into "\r\r\n".
    m_pLog = std::fopen(kConsoleLogName, "ab");
    return m_pLog != nullptr;
}

void CConsoleOutput::CloseLog()
{
    if (m_pLog != nullptr)
    {
        std::fclose(m_pLog);
        m_pLog = nullptr;
    }
}

void CConsoleOutput::Print(std::string_view a_text)
{
    const std::string text = WithUnixLineEnds(a_text);
    if (!m_bQuiet)
    {
        ZunaWriteStdout(text);
        std::fflush(stdout);
    }
    WriteLog(text);
}

void CConsoleOutput::WriteLog(std::string_view a_text)
{
    if (m_pLog == nullptr)
        return;
    const std::string text = WithUnixLineEnds(a_text);
    std::fwrite(text.data(), 1, text.size(), m_pLog);
    std::fflush(m_pLog);
}

std::string FormatLogDateLine(const std::tm& a_time)
{
    if (a_time.tm_wday < 0 || a_time.tm_wday > 6 || a_time.tm_mon < 0 || a_time.tm_mon > 11)
        return std::string();
    char szLine[128];
    const int n = std::snprintf(
        szLine, sizeof(szLine), "\n========== %s, %s %02d, %d \t %02d:%02d:%02d ==========\n",
        kWeekdayNames[a_time.tm_wday], kMonthNames[a_time.tm_mon], a_time.tm_mday,
        a_time.tm_year + 1900, a_time.tm_hour, a_time.tm_min, a_time.tm_sec);
    if (n < 0 || n >= static_cast<int>(sizeof(szLine)))
        return std::string();
    return std::string(szLine, static_cast<size_t>(n));
}
