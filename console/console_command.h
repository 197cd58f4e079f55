// The console import command: imports one disk file or folder into an image and reports
// on standard output and, with "--log", in "zuna_umd_log.txt" in the current folder.
#pragma once

// Runs the command for the process arguments (program path first). Returns the exit code:
// 0 after a successful import, after "--version" (the version is printed) and after argument
// errors or "--help" (the usage text is printed), -1 (process status 255) after a failed open or
// import.
int RunConsoleCommand(int argc, char** argv);

// Prints the usage text on standard output; returns 0.
int PrintConsoleUsage();
