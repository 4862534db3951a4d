#pragma once

// A file send in words: why it cannot begin, how it ended, how far it is.

#include "transmit/FileSender.h"
#include "transmit/SendFileRefusal.h"

#include <QString>

// "文件不存在"; the system's words where no code says it. Empty for None.
QString sendFileRefusalText(const SendFileRefusal &refusal);

// What the user is told when a send ended otherwise than done; empty for done.
QString fileSendMessage(FileSender::Outcome outcome, qint64 sent, qint64 total,
                        const QString &detail);

// "已发送 1.5 MB / 20.0 MB，850.0 KB/s，剩余约 22 秒" for the progress window.
QString fileSendProgressText(qint64 sent, qint64 total, qint64 elapsedMs);
