// Windows has no termination signals: it ends a program by closing its window
// or ending the session, which Qt answers with the same quit of the event
// loop. Nothing to set up.

#include "TerminationSignals.h"

void quitOnTerminationSignals(QObject *) {}

bool terminationRequested() {
    return false;
}

int terminationSignal() {
    return 0;
}
