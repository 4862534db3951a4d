#pragma once

// A file name as a sender announced it (YMODEM block 0, ZMODEM ZFILE) is
// untrusted: it becomes one plain name that can be created inside the chosen
// folder on Linux and on Windows, or nothing when no safe name is left.

#include <QByteArrayView>
#include <QString>

namespace transfer {

// The last component of `announced` (after any '/' or '\'), with control
// characters and the characters Windows refuses replaced by '_', trailing
// dots and spaces removed, a Windows device name (CON, NUL, COM1...) given a
// leading '_', shortened to fit a file system's 255 bytes with room for
// " (n)" and ".part". Empty when nothing safe remains ("", ".", "..").
QString safeReceivedName(QByteArrayView announced);

// `name` with " (n)" before its extension: "a.bin" -> "a (2).bin".
QString numberedName(const QString &name, int n);

} // namespace transfer
