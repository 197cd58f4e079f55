// Disk paths keep every byte through UTF-16, UTF-8 or not.
#include "storage/zuna_disk_path.h"
#include "storage/zuna_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(DiskPathText, EveryByteSurvivesTheRoundTrip)
{
    const std::string cases[] = {
        "PSP_GAME/SYSDIR/EBOOT.BIN",
        "\xE6\x96\x87\xE4\xBB\xB6/\xF0\x9F\x98\x80.BIN", // valid UTF-8, one outside the BMP
        "A\xFF.BIN",
        "A\xFE.BIN",
        "\xE6\x96",             // cut short
        "\xC0\xAF",             // overlong "/"
        "\xED\xA0\x80",         // an encoded surrogate
        "\xF0\x9F\x98\x80\xFF", // a pair followed by a stray byte
        "\x80\x81\x82",
        "\xF0\x90\x82\x80\x80", // U+10080 (its low surrogate looks like a byte), then 0x80
    };
    for (const std::string& strPath : cases)
    {
        SCOPED_TRACE(strPath);
        const std::u16string str16 = ZunaDiskPathToU16(strPath);
        EXPECT_EQ(ZunaU16ToDiskPath(str16), strPath);
    }
    // Valid UTF-8 converts as the ordinary conversion does; other bytes never merge.
    EXPECT_EQ(ZunaDiskPathToU16(cases[1]), ZunaUtf8ToU16(cases[1]));
    EXPECT_NE(ZunaDiskPathToU16("A\xFF.BIN"), ZunaDiskPathToU16("A\xFE.BIN"));
    EXPECT_EQ(ZunaUtf8ToU16("A\xFF.BIN"), ZunaUtf8ToU16("A\xFE.BIN")); // why the above exists
    // Text from elsewhere converts as before, its unpaired surrogates included.
    EXPECT_EQ(ZunaU16ToDiskPath(u"a\xD800"
                                u"b"),
              ZunaU16ToUtf8(u"a\xD800"
                            u"b"));
}
