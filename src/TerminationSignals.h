#pragma once

// SIGTERM, SIGINT and SIGHUP end the program the way closing the window does:
// the event loop quits, so the port is closed and its locks are let go. The
// handler only writes a byte to a pipe; the event loop reads it (POSIX; on
// Windows, TerminationSignalsWin.cpp, the window is closed instead).

class QObject;

// Call once, after the application object exists.
void quitOnTerminationSignals(QObject *context);

// A signal came (and left a loop that was running then, a message box's).
bool terminationRequested();

// The number of the last signal that came, 0 for none.
int terminationSignal();
