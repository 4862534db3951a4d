#pragma once

// A file transfer in words: its name, how far it is, how it ended.

#include "transfer/TransferSession.h"

#include <QString>

enum class TransferProtocol { Xmodem, Xmodem1K, Ymodem, Zmodem };

// What ended a transfer from outside it.
enum class TransferStop { None, PortClosed, PortLost };

// "YMODEM 发送", "ZMODEM 接收".
QString transferTitle(TransferProtocol protocol, bool sending);

// The progress window's lines: the file, bytes of total, rate, retries and
// time left. `fileMs`: how long the current file has been on the line.
QString transferProgressText(const transfer::TransferProgress &progress, qint64 fileMs);

// One line for the receive area: which transfer ran and how it ended.
QString transferSummary(TransferProtocol protocol, bool sending,
                        const transfer::TransferSession &session, TransferStop stop);

// The message box after a transfer that did not end well: the summary, how
// much arrived, what was kept, where a receive could not write (`target`,
// its file or folder); empty after one that did.
QString transferMessage(TransferProtocol protocol, bool sending, const QString &target,
                        const transfer::TransferSession &session, TransferStop stop);
