// POSIX: the program keeps the terminal it was started from.
#include "console/parent_console.h"

void AttachParentConsole()
{
}
