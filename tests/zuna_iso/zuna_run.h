// Runs the zuna-iso program built with the tests.
#pragma once

#include "test_files.h"

#include <string>
#include <vector>

// zuna-iso with the arguments; standard error merged into the output unless a_bMerge is false.
inline zuna_test::CommandResult Zuna(std::vector<std::string> a_args, bool a_bMerge = true)
{
    a_args.insert(a_args.begin(), ZUNA_ISO_BIN);
    return zuna_test::RunCommand(a_args, a_bMerge);
}
