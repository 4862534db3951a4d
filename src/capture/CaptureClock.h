#pragma once

// The clock every capture time is read from: the steady clock, in
// nanoseconds, so that frame gaps and the seconds since a recording started
// never go backwards when the wall clock is set.

#include <QtGlobal>

#include <chrono>

inline qint64 captureClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
