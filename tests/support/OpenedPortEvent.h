#pragma once

// The port the counters' tests open: COM2 on /dev/ttyUSB0 at 115200,N,8,1.

#include "comm/SerialControl.h"

#include <QString>

namespace TestPort {
inline constexpr qint64 kMs = 1'000'000;

inline CommPortEvent openedAt(qint64 timeNs) {
    return CommPortEvent{CommPortEvent::Kind::Opened,    2,  QStringLiteral("/dev/ttyUSB0"),
                         QStringLiteral("115200,N,8,1"), {}, timeNs};
}
} // namespace TestPort
