// The console import command: imports one disk file or folder into an image and reports
// on standard output and, with "--log", in "zuna_umd_log.txt" in the current folder.
#pragma once

// Exit codes of the console import command; zuna-iso has statuses of its own (kCliExit...).
constexpr int kConsoleExitOk = 0;
// 255 and not -1: a Windows process would end with status 4294967295.
constexpr int kConsoleExitFailed = 255;
// An argument error (unknown argument, a missing --iso= or --file=, a log that cannot be
// opened): the usage text is printed and nothing is done, which a script must not take for a
// successful import.
constexpr int kConsoleExitUsage = 2;

// Runs the command for the process arguments (program path first). Returns the exit code:
// kConsoleExitOk after a successful import, after "--version" (the version is printed) and
// after "--help" (the usage text is printed), kConsoleExitUsage after argument errors (the
// errors and the usage text are printed), kConsoleExitFailed after a failed open or import.
int RunConsoleCommand(int argc, char** argv);

// Prints the usage text on standard output; returns 0.
int PrintConsoleUsage();
