#pragma once

// Opens a file chosen for sending, so that no choice can hang or mislead the
// sender: the open never blocks (a FIFO waits for no writer) and only a
// regular file is taken (a folder, a device or a pipe has no end to send).

#include "transmit/SendFileRefusal.h"

#include <QFile>
#include <QString>

// True with file open for reading; false with the reason.
bool openFileToSend(QFile &file, const QString &path, SendFileRefusal *refusal);
