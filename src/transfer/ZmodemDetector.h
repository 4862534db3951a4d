#pragma once

// Watches the received bytes for the start of a ZMODEM transfer by the
// device: its sender's ZRQINIT (the device runs sz: receive) or its
// receiver's ZRINIT (the device runs rz: send). Only a whole hex header with
// a good CRC counts, so text that merely contains "**" does not.

#include "transfer/ZmodemFrames.h"

namespace transfer {

class ZmodemDetector {
public:
    enum class Found { Nothing, SenderStarting, ReceiverWaiting };

    // Looks at the next received bytes; what precedes a match carries over
    // between calls.
    Found scan(QByteArrayView bytes);
    void reset() { m_reader = {}; }

private:
    zmodem::Reader m_reader;
};

} // namespace transfer
