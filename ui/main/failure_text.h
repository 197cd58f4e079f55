// A failure text of the image operations laid out for a message box. The operations leave
// their own message, then for each engine account a separator line of "=" and the engine's
// located text ("file: ...", "line: ...", then its message). The box shows the messages as
// plain sentences; the separator lines and the source locations go into the box's details.
#pragma once

#include <QString>

struct FailureText
{
    QString m_strText;    // the messages, the operations' first; no separator line
    QString m_strDetails; // the source files and lines; empty when the text names none
};

// a_strError with "\n" line ends (ZunaDisplayText).
FailureText SplitFailureText(const QString& a_strError);
