// Failure texts of the operations laid out for a message box: the messages as the text, the
// engine's source locations as the details, no separator line anywhere.
#include "ui/main/failure_text.h"

#include <gtest/gtest.h>

namespace
{
const QString kSeparator = QStringLiteral("=============================");

TEST(FailureTextTest, MessagesFirstLocationsInTheDetails)
{
    struct Case
    {
        const char* pszName;
        QString strError;
        QString strText;
        QString strDetails;
    };
    const Case cases[] = {
        {"operations and engine",
         "/a/b.bin\nError writing the file into the ISO\n" + kSeparator +
             "\nfile: Common/iso/zuna_iso_base.cpp\nline: 681\nThe blocks are too few",
         "/a/b.bin\nError writing the file into the ISO\n\nThe blocks are too few",
         "file: Common/iso/zuna_iso_base.cpp\nline: 681"},
        // An empty engine account leaves no bare separator behind.
        {"engine text empty", "Opening the file failed\n" + kSeparator + "\n",
         "Opening the file failed", ""},
        {"no separator", "The patch was applied.", "The patch was applied.", ""},
        // A text carried from a second object brings its own account; one copy of a message.
        {"two accounts",
         "Making the patch failed\n" + kSeparator + "\nfile: x.cpp\nline: 1\nRead failed\n" +
             kSeparator + "\nfile: y.cpp\nline: 2\nRead failed",
         "Making the patch failed\n\nRead failed", "file: x.cpp\nline: 1\nfile: y.cpp\nline: 2"},
        {"engine text without a location",
         "Opening the ISO failed\n" + kSeparator + "\nNo such file or directory",
         "Opening the ISO failed\n\nNo such file or directory", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const FailureText text = SplitFailureText(c.strError);
        EXPECT_EQ(text.m_strText.toStdString(), c.strText.toStdString());
        EXPECT_EQ(text.m_strDetails.toStdString(), c.strDetails.toStdString());
    }
}
} // namespace
