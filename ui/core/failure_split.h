// A failure text of the operations layer, split for a message box: its messages (each once,
// without the separator lines) as the text, the engine's source locations as the details.
#pragma once

#include <string>

struct CoreFailureText
{
    std::u16string m_strText;    // the messages, an empty line between two
    std::u16string m_strDetails; // "file: ..." and "line: ..." lines
};

CoreFailureText SplitFailure(const std::u16string& a_strError);
