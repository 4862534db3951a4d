#pragma once

#include <QString>

enum class CaptureFormat {
    Raw, // the received bytes exactly as they came, nothing added
    Log, // one text line per frame, with times, direction, hex and text
};

// ".log" and ".txt" name a log, ".bin" a raw capture; any other name the
// format given.
CaptureFormat captureFormatForPath(const QString &path,
                                   CaptureFormat otherwise = CaptureFormat::Raw);
