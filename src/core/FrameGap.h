#pragma once

// A frame is what arrives without a pause longer than 10 ms between the reads
// that took them, timed from when each read returned: the stamps of the
// receive area and the lines of the capture log both go by it.

#include <QtGlobal>

inline constexpr qint64 kFrameGapNs = 10'000'000;

// Whether a read at readNs begins a frame after a read at lastReadNs.
constexpr bool beginsFrame(qint64 lastReadNs, qint64 readNs) {
    return readNs - lastReadNs > kFrameGapNs;
}
