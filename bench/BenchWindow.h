#pragma once

// The real window of a benchmark: frmmain with the real MSComm, COM1 the
// benchmark's pty (bench::setComPorts).

#include "PtyPair.h"
#include "comm/SerialControl.h"
#include "window/frmmain.h"

#include <cstdio>

namespace bench {

// Starts `window` as the program starts (Form_Load) and shows it. False, said
// on stderr as benchmark `name`, when COM1 did not open on `pty`.
inline bool startOnCom1(const char *name, frmmain &window, const PtyPair &pty) {
    window.Form_Load();
    window.show();
    if (window.comm().PortOpen())
        return true;
    std::fprintf(stderr, "%s: COM1 did not open on %s\n", name, qPrintable(pty.slavePath()));
    return false;
}

} // namespace bench
