// Running the ZUNA_UMD binary in a folder of its own, and the texts it prints.
#pragma once

#include "iso_builder.h"
#include "image_readback.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef ZUNA_UMD_BINARY
#error "ZUNA_UMD_BINARY must name the program under test"
#endif

// Starts the program under test in a temporary folder and gives tests the means to place files
// there and read its log. Run makes that folder the current one, so relative arguments find what
// File wrote and Log finds zuna_umd_log.txt. The usage text is kept whole, with examples that
// differ by platform, so that tests can compare complete outputs.
inline const std::string kUsage =
    "ZUNA_UMD Console Command Mode\n"
    "ZUNA_UMD <--iso=a.iso> <--file=file|dir> [--importdir=pspdir] [--quiet] [--log]\n"
    "example:\n"
#ifdef _WIN32
    "    ZUNA_UMD --iso=D:\\umd\\umd0001.iso --file=.\\EBOOT.BIN --importdir=PSP_GAME/SYSDIR "
    "--log\n"
    "    ZUNA_UMD --iso=umd0002.iso --file=.\\PSP_GAME --log --quiet\n";
#else
    "    ZUNA_UMD --iso=/home/user/umd0001.iso --file=./EBOOT.BIN --importdir=PSP_GAME/SYSDIR "
    "--log\n"
    "    ZUNA_UMD --iso=umd0002.iso --file=./PSP_GAME --log --quiet\n";
#endif

class ConsoleTest : public ::testing::Test
{
protected:
    zuna_test::TempDir m_tmp;

    // Runs the program with the arguments, the temporary folder being the current folder.
    zuna_test::CommandResult Run(const std::vector<std::string>& a_args)
    {
        // The program's own path must be the first element, ahead of the arguments.
        std::vector<std::string> argv = {ZUNA_UMD_BINARY};
        argv.insert(argv.end(), a_args.begin(), a_args.end());
        return zuna_test::RunCommand(argv, false, {m_tmp.Path(), {}});
    }

    std::string Log() const
    {
        // Read anew at each call, so a test can compare the log before and after another run.
        const auto bytes = zuna_test::ReadWholeFile(m_tmp.File("zuna_umd_log.txt"));
        return std::string(bytes.begin(), bytes.end());
    }

    std::string File(const std::string& a_strRel, const zuna_test::Bytes& a_data)
    {
        const std::string strPath = m_tmp.File(a_strRel);
        EXPECT_TRUE(zuna_test::WriteWholeFile(strPath, a_data));
        return strPath;
    }
};
