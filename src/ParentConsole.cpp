/*
 * Does nothing here: stdout and stderr stay as they were.
 */
#include "ParentConsole.h"

void useParentConsoleForOutput() {}
