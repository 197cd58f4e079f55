// Runs the zuna-iso program built with the tests.
#pragma once

#include "test_files.h"

#include <string>
#include <vector>

// zuna-iso with the arguments in the message locale a_strLocale (LC_ALL); standard error
// merged into the output unless a_bMerge is false.
inline zuna_test::CommandResult ZunaInLocale(const std::string& a_strLocale,
                                             std::vector<std::string> a_args, bool a_bMerge = true)
{
    a_args.insert(a_args.begin(), ZUNA_ISO_BIN);
    return zuna_test::RunCommand(a_args, a_bMerge, {"", {"LC_ALL=" + a_strLocale}});
}

// zuna-iso with the arguments and its built-in texts, whatever the locale of the test run.
inline zuna_test::CommandResult Zuna(std::vector<std::string> a_args, bool a_bMerge = true)
{
    return ZunaInLocale("C", std::move(a_args), a_bMerge);
}
