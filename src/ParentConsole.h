#pragma once

// Where the windowless run's stdout and stderr go. Kelvora.exe is a windowed
// program: started from a console, it has none of its own, so its output
// would be lost; it writes to its parent's console then (Windows,
// ParentConsoleWin.cpp). Elsewhere, and where the output goes to a pipe or
// file already, nothing changes.
void useParentConsoleForOutput();
