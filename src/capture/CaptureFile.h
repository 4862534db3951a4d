#pragma once

// Opening a capture or save file, and what went wrong with one.
//
// A capture file is a regular file or a new name; anything else (a FIFO, a
// device, a folder) is refused without being opened for real: the open does
// not block (O_NONBLOCK, then fstat). Run by root or not, a symbolic link in
// a sticky world-writable folder (/tmp) is followed only when it belongs to
// the user or to the folder's owner, as the kernel's protected-symlinks rule
// has it; a new name is created without following a link. A name that does
// not survive the conversion to the system's encoding is refused, never
// replaced by another name.

#include "capture/CaptureProblem.h"

#include <QString>

struct CaptureFileOpen {
    int fd = -1;                                   // >= 0 when opened
    CaptureProblem problem = CaptureProblem::None; // otherwise: why
    QString detail;                                // and what the system said, for stderr
    bool refused() const { return problem != CaptureProblem::None; }
};

// Creates or empties the file for writing. Blocks only as long as open(2).
CaptureFileOpen openCaptureFile(const QString &path);

// The same checks without opening anything: no problem when path may be
// written (a regular file or a new name). For a save that writes through
// a temporary file of its own.
CaptureFileOpen checkCapturePath(const QString &path);

// Whether fd, opened from path, is still the file of that name: false once it
// was deleted, or its name now stands for another file.
bool captureFileStillAt(int fd, const QString &path);
