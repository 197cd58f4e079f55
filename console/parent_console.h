// ZUNA_UMD on Windows is a window program: it starts without a console, so the console command
// joins the console of the program that started it (a Command Prompt) before it writes.
#pragma once

// Attaches the process to its parent's console and points standard output and standard error
// there, each unless it was already redirected to a file, a pipe or a device; nothing on
// systems where a program keeps the console it was started from.
void AttachParentConsole();
