#pragma once

// A flood through MSComm's output in pieces the unsent bound takes, while
// the device side is read: what the device got, all of `bytes` or what came
// before the deadline. readSome(count) takes at most `count` bytes from the
// device side, waiting a moment for them.

#include "comm/SerialControl.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>

template <typename ReadSome>
QByteArray sendInBoundedPieces(SerialControl &comm, const QByteArray &bytes, ReadSome &&readSome,
                               std::chrono::milliseconds deadline) {
    QByteArray atDevice;
    qsizetype sent = 0;
    const QDeadlineTimer end(deadline);
    while (atDevice.size() < bytes.size() && !end.hasExpired()) {
        if (sent < bytes.size() && comm.OutBufferCount() < kOutputBound / 2) {
            const qsizetype chunk = std::min<qsizetype>(64 * 1024, bytes.size() - sent);
            comm.setOutput(bytes.sliced(sent, chunk));
            sent += chunk;
        }
        atDevice += readSome(bytes.size() - atDevice.size());
        QCoreApplication::processEvents();
    }
    return atDevice;
}
