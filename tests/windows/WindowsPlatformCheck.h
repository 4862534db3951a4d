#pragma once

// What the window tests under Wine check before the window opens a port.

#include <QString>

// Empty when the program runs on Qt's Windows platform and COM1 to COM4 are
// mapped where the harness put them; else what is wrong.
QString windowsPlatformProblem();
