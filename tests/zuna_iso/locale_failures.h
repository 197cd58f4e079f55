// The failures zuna-iso is held to in every language, and the check of one failure's output:
// shared by the table test on Linux (the locale in the environment) and the one under Wine
// (the system's language, and no locale in the environment, as on a Windows machine).
#pragma once

#include "iso_builder.h"
#include "test_files.h"

#include "storage/zuna_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zuna_locale_test
{
struct Failure
{
    std::vector<std::string> args; // zuna-iso's arguments
    std::string strEnglish;        // a part of the English text
    std::string strChinese;        // the same part of the built-in Chinese text
    bool bEngineCheck = true;      // the engine's check fails (a source location to show)
};

struct Locale
{
    std::string strName; // as LC_ALL or LANG spells it
    bool bChinese;       // whether its texts are the built-in Chinese ones
};

// The locales of the table.
inline std::vector<Locale> TableLocales()
{
    return {{"en_US.UTF-8", false},
            {"en_GB.UTF-8", false},
            {"de_DE.UTF-8", false},
            {"ja_JP.UTF-8", false},
            {"zh_CN.UTF-8", true},
            {"zh_TW.UTF-8", true},
            {"C", false}};
}

// A generic CD image (no UMD) of one small file, written to a_strPath.
inline void WriteSmallCdImage(const std::string& a_strPath)
{
    zuna_test::IsoBuilder b;
    b.m_pvd.m_strVolumeId = "SOME CD";
    b.m_pvd.m_uFileStructureVersion = 1;
    b.AddFile(zuna_test::IsoBuilder::kRoot, "A.BIN", zuna_test::PatternBytes(100, 1));
    b.WriteTo(a_strPath);
}

// The failures, with their inputs made in a_dir: an image that is no UMD image, a missing
// input, a bad name, a missing entry, a damaged journal (its messages come after the engine's
// table), a missing image and a folder given as the image.
inline std::vector<Failure> MakeFailures(const zuna_test::TempDir& a_dir)
{
    const std::string strImage = a_dir.File("cd.iso");
    WriteSmallCdImage(strImage);
    const std::string strJournaled = a_dir.File("journaled.iso");
    WriteSmallCdImage(strJournaled);
    zuna_test::WriteWholeFile(strJournaled + ".zuna-journal", zuna_test::PatternBytes(100, 2));
    std::filesystem::create_directories(a_dir.File("folder.iso"));
    return {
        {{"info", strImage}, "This ISO is not a UMD image", "此ISO不是UMD"},
        {{"import", strImage, a_dir.File("missing.bin"), "--generic"},
         "Input file not found",
         "找不到输入文件"},
        {{"mkdir", strImage, "/", "BAD-NAME", "--generic"},
         "Directory names may only use",
         "目录名只能用"},
        {{"extract", strImage, "NOPE.BIN", "-o", a_dir.File("out"), "--generic"},
         "File not found in the ISO",
         "在ISO中找不到文件"},
        {{"mkdir", strJournaled, "/", "NEW", "--generic"}, "The rollback journal", "回滚日志"},
        {{"info", a_dir.File("missing.iso")}, "Opening the ISO failed", "打开ISO失败"},
        {{"info", a_dir.File("folder.iso")},
         "This is a folder, not a file.",
         "这是文件夹，不是文件",
         false},
    };
}

// Whether a text holds a CJK ideograph, kana or CJK punctuation (U+3000-U+9FFF, U+FF00-U+FFEF).
inline bool HasChinese(const std::string& a_strText)
{
    for (const char16_t c : ZunaUtf8ToU16(a_strText))
        if ((c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF))
            return true;
    return false;
}

// One failure's output in a locale: exit status 1, the failure's text in the locale's
// language, no Chinese on any line where the locale is not Chinese, the engine's source file
// and line only with --verbose, and never "not changed" beside "could not be undone".
inline void CheckFailureOutput(const Locale& a_locale, const Failure& a_failure, bool a_bVerbose,
                               int a_nStatus, const std::string& a_strOut)
{
    const std::string strWhat = a_locale.strName + (a_bVerbose ? " --verbose " : " ") +
                                a_failure.args[0] + " " + a_failure.args[1] + "\n" + a_strOut;
    EXPECT_EQ(a_nStatus, 1) << strWhat;
    EXPECT_NE(a_strOut.find(a_locale.bChinese ? a_failure.strChinese : a_failure.strEnglish),
              std::string::npos)
        << strWhat;
    static const std::regex sourceFile(R"(\.(cpp|h)\b|file: |line: \d|={20})");
    std::istringstream lines(a_strOut);
    bool bSawLocation = false;
    for (std::string strLine; std::getline(lines, strLine);)
    {
        EXPECT_FALSE(!a_locale.bChinese && HasChinese(strLine)) << strLine << "\n" << strWhat;
        bSawLocation = bSawLocation || std::regex_search(strLine, sourceFile);
    }
    EXPECT_EQ(bSawLocation, a_bVerbose && a_failure.bEngineCheck) << strWhat;
    const bool bNotChanged = a_strOut.find("not changed") != std::string::npos ||
                             a_strOut.find("未被改动") != std::string::npos;
    const bool bNotUndone = a_strOut.find("could not be undone") != std::string::npos ||
                            a_strOut.find("撤销修改失败") != std::string::npos;
    EXPECT_FALSE(bNotChanged && bNotUndone) << strWhat;
}
} // namespace zuna_locale_test
