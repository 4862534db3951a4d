#pragma once

// The line settings a pty's slave has now, as the program or a serial server
// set them: what the tests read back after an open or a switch.

#include "PtyPair.h"

#include <termios.h>

struct PtyLine {
    speed_t speed = 0; // a Bnnn value
    bool twoStopBits = false;
};

PtyLine ptyLine(const PtyPair &pty);
