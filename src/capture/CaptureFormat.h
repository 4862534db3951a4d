#pragma once

#include <QString>

enum class CaptureFormat {
    Raw, // the received bytes exactly as they came, nothing added
    Log, // one text line per frame, with times, direction, hex and text
};

// ".log" and ".txt" name a log; any other name a raw capture.
CaptureFormat captureFormatForPath(const QString &path);
