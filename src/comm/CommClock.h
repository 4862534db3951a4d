#pragma once

// The clock the serial control's taps stamp their events with: the steady
// clock, in nanoseconds, so that gaps between reads never go backwards or jump
// when the wall clock is set.

#include <QtGlobal>

#include <chrono>

inline qint64 commClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
