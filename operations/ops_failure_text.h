// A failure text of the image operations taken apart for people: the operations leave their
// own message, then for each engine account a separator line of "=" and the engine's located
// text ("file: ...", "line: ...", then its message). Users read the messages; the source
// locations are for developers (zuna-iso --verbose, the window's details).
#pragma once

#include <string>
#include <string_view>

struct COpsFailureText
{
    std::u16string m_strMessages;  // each message once, in order, a blank line between them
    std::u16string m_strLocations; // the "file: " and "line: " lines; empty when there are none
};

// a_text with "\n" or "\r\n" line ends; the parts have "\n" line ends.
COpsFailureText SplitOpsFailureText(std::u16string_view a_text);
