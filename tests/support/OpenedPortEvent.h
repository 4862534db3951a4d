#pragma once

// The port the counters' tests report as opened (no device is: only the
// event is made): COM2 on a path that does not exist, at 115200,N,8,1,
// and the traffic they count.

#include "comm/SerialControl.h"

#include <QString>

namespace TestPort {
inline constexpr qint64 kMs = 1'000'000;

inline CommPortEvent openedAt(qint64 timeNs) {
    return CommPortEvent{
        CommPortEvent::Kind::Opened,    2,  QStringLiteral("/dev/kelvora-no-such-device"),
        QStringLiteral("115200,N,8,1"), {}, timeNs};
}

// Counters (LineCounters) opened on that port at t0, that then count 3,500
// bytes received (at 0.1 s and 3.7 s) and 42 sent.
template <class Counters> void countTraffic(Counters &counters, qint64 t0) {
    counters.opened(openedAt(t0));
    counters.received(1000, t0 + 100 * kMs);
    counters.received(2500, t0 + 3700 * kMs);
    counters.sent(12);
    counters.sent(30);
}
} // namespace TestPort
