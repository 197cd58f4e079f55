// The one start with an argument that opens the window: "ZUNA_UMD IMAGE", where IMAGE is an
// existing file that opens as an image (what "Open with", a drop on the program and a desktop
// file's %f give). Every other argument list keeps the console command's meaning.
#pragma once

// Whether the arguments are exactly one existing file that opens as an image (UMD or generic),
// read-only.
bool IsWindowImageArgument(int argc, char** argv);
