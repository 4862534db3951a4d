#pragma once

// Runs one transfer over a byte pipe (a serial port, a socket, a process):
// what the pipe reads goes to the session, what the session gives is
// written as the pipe takes it, and a timer brings the session's deadlines.
// Or, for an owner that reads the pipe itself, received() takes the bytes.

#include "transfer/TransferSession.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace transfer {

class TransferDriver : public QObject {
    Q_OBJECT
public:
    // `readFromPipe` false: the owner reads and calls received().
    TransferDriver(std::unique_ptr<TransferSession> session, QIODevice *pipe,
                   bool readFromPipe = true, QObject *parent = nullptr);

    // How to drop what the pipe still holds to write (QSerialPort::clear,
    // say), for a session that restarts; without it the restart waits its turn.
    void setDiscardOutput(std::function<void()> discard) { m_discard = std::move(discard); }

    void start();
    void cancel();
    void received(QByteArrayView bytes);

    const TransferSession &session() const { return *m_session; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

    // How much may wait in the pipe's write buffer: enough to keep a fast
    // line busy, little enough that a ZRPOS does not find megabytes queued.
    static constexpr qint64 writeAhead = 16 * 1024;

Q_SIGNALS:
    void progressed();
    void finished();

private:
    void readPipe();
    void pump();
    void after();

    std::unique_ptr<TransferSession> m_session;
    QPointer<QIODevice> m_pipe;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_reported = false;
    std::function<void()> m_discard;
};

} // namespace transfer
