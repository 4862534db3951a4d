#pragma once

// The waits of the serial control that run no event loop (a remote open,
// its name lookup, a settings answer) end at once when the program is asked
// to end: a termination signal's handler calls interruptWaits().

// Async-signal-safe.
void interruptWaits();
bool waitsInterrupted();
