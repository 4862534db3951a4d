#pragma once

// Opening a capture file, and the words for what went wrong with one.

#include <QString>

struct CaptureFileOpen {
    int fd = -1;    // >= 0 when opened
    QString reason; // otherwise: why, in Chinese
    QString detail; // and what the system said, for stderr
};

// Creates or empties the file for writing. Blocks only as long as open(2).
CaptureFileOpen openCaptureFile(const QString &path);

// What errno means to a user, in Chinese.
QString captureErrorReason(int error);
