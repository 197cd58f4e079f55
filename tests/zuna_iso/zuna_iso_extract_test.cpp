// zuna-iso extracting folders: every file gets its name only once its data is on the disk,
// and the files of a folder are flushed in batches, not one by one.
#include "iso_builder.h"
#include "test_files.h"
#include "zuna_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace zuna_test;
namespace fs = std::filesystem;

namespace
{
#ifndef _WIN32
// zuna-iso under the fault shim: a_strFault ("fsync:1") fails that call; the counts of writes,
// flushes and closes go to a_strCounts.
CommandResult ZunaWithFault(std::vector<std::string> a_args, const std::string& a_strFault,
                            const std::string& a_strCounts)
{
    a_args.insert(a_args.begin(), ZUNA_ISO_BIN);
    // A sanitizer build's runtime must come first among the libraries unless told that the
    // preloaded shim may come before it.
    const char* pszAsan = std::getenv("ASAN_OPTIONS");
    std::string strAsan = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (pszAsan != nullptr && *pszAsan != 0)
        strAsan += std::string(":") + pszAsan;
    return RunCommand(a_args, true,
                      {"",
                       {std::string("LD_PRELOAD=") + ZUNA_FAULT_SHIM, "ZUNA_FAULT=" + a_strFault,
                        "ZUNA_FAULT_COUNT=" + a_strCounts, "LC_ALL=C", strAsan}});
}

// Regular files below a folder, by path relative to it.
std::vector<std::string> FilesBelow(const std::string& a_strFolder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(a_strFolder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), a_strFolder).string());
    std::sort(files.begin(), files.end());
    return files;
}

// Extracting a folder flushes its files in batches, not one by one, and gives a file its name
// only once its data is on the disk: when the flush fails no name holds a file (and no
// temporary file is left); when a close fails, that file has no name and the others do.
TEST(ZunaIsoExtract, NamesFilesOnlyOnceTheyAreOnTheDisk)
{
    TempDir dir;
    IsoBuilder b;
    const auto game = b.AddDir(IsoBuilder::kRoot, "PSP_GAME");
    const auto usr = b.AddDir(game, "USRDIR");
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i)
    {
        const std::string strName = "F" + std::to_string(1000 + i) + ".BIN";
        b.AddFile(usr, strName, PatternBytes(static_cast<size_t>(i % 7), static_cast<uint32_t>(i)));
        expected.push_back("PSP_GAME/USRDIR/" + strName);
    }
    b.AddFile(IsoBuilder::kRoot, "TOP.BIN", PatternBytes(3000, 1));
    expected.push_back("TOP.BIN");
    std::sort(expected.begin(), expected.end());
    const std::string strImage = dir.File("game.iso");
    b.WriteTo(strImage);

    // Sound: every file, with a handful of flushes for 301 files.
    CommandResult r = ZunaWithFault({"extract", strImage, "/", "-o", dir.File("ok")}, "none:0",
                                    dir.File("counts"));
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    EXPECT_EQ(FilesBelow(dir.File("ok")), expected);
    EXPECT_EQ(ReadWholeFile(dir.File("ok/TOP.BIN")), PatternBytes(3000, 1));
    long nWrites = 0, nFlushes = 0, nCloses = 0;
    {
        const Bytes counts = ReadWholeFile(dir.File("counts"));
        std::sscanf(std::string(counts.begin(), counts.end()).c_str(), "%ld %ld %ld", &nWrites,
                    &nFlushes, &nCloses);
    }
    EXPECT_GT(nCloses, 300);
    EXPECT_LE(nFlushes, 10);

    // The batch's flush fails: no file takes its name, none is left behind.
    r = ZunaWithFault({"extract", strImage, "/", "-o", dir.File("flush")}, "fsync:1",
                      dir.File("counts"));
    EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
    EXPECT_EQ(FilesBelow(dir.File("flush")), std::vector<std::string>());

    // A close fails part of the way: that file has no name, those before it keep theirs, and
    // nothing else is there (the n-th close is that of some file's copy, or of the empty file
    // that reserves its temporary name).
    bool bFailed = false;
    for (int n = 10; n <= 13; ++n)
    {
        const std::string strOut = dir.File("close" + std::to_string(n));
        r = ZunaWithFault({"extract", strImage, "/", "-o", strOut}, "close:" + std::to_string(n),
                          dir.File("counts"));
        if (r.m_nStatus == 0)
            continue;
        bFailed = true;
        EXPECT_EQ(r.m_nStatus, 1) << r.m_strOut;
        const std::vector<std::string> got = FilesBelow(strOut);
        EXPECT_GT(got.size(), 0u) << n;
        EXPECT_LT(got.size(), expected.size()) << n;
        for (const std::string& strFile : got)
            EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), strFile)) << strFile;
    }
    EXPECT_TRUE(bFailed);
}

#endif

// An entry named like a device of Windows is extracted under a safe name with a note, on every
// system, and the rest of the tree follows.
TEST(ZunaIsoExtract, DeviceNamesGetASafeNameAndStopNothing)
{
    TempDir dir;
    IsoBuilder b;
    const auto data = b.AddDir(IsoBuilder::kRoot, "DATA");
    b.AddFile(data, "AUX.BIN", PatternBytes(100, 1));
    b.AddFile(data, "COM1.BIN", PatternBytes(200, 2));
    b.AddFile(data, "Z.BIN", PatternBytes(300, 3));
    b.AddFile(IsoBuilder::kRoot, "NUL", PatternBytes(400, 4));
    const std::string strImage = dir.File("game.iso");
    b.WriteTo(strImage);

    CommandResult r = ZunaInLocale("C", {"extract", strImage, "/", "-o", dir.File("all")});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    EXPECT_EQ(ReadWholeFile(dir.File("all/DATA/_AUX.BIN")), PatternBytes(100, 1));
    EXPECT_EQ(ReadWholeFile(dir.File("all/DATA/_COM1.BIN")), PatternBytes(200, 2));
    EXPECT_EQ(ReadWholeFile(dir.File("all/DATA/Z.BIN")), PatternBytes(300, 3));
    EXPECT_EQ(ReadWholeFile(dir.File("all/_NUL")), PatternBytes(400, 4));
    EXPECT_NE(r.m_strOut.find("/DATA/AUX.BIN is a device name on Windows; it was exported as "
                              "_AUX.BIN"),
              std::string::npos)
        << r.m_strOut;

    r = ZunaInLocale("C", {"extract", strImage, "/DATA/COM1.BIN", "-o", dir.File("one")});
    ASSERT_EQ(r.m_nStatus, 0) << r.m_strOut;
    EXPECT_EQ(ReadWholeFile(dir.File("one/_COM1.BIN")), PatternBytes(200, 2));
    EXPECT_NE(r.m_strOut.find("/DATA/COM1.BIN is a device name"), std::string::npos) << r.m_strOut;
}
} // namespace
