/*
 * Connects a session to a pipe and a single-shot timer. Received bytes, ticks and cancel() each
 * change the session and then go through after(), which writes what is waiting, signals progress,
 * and either reports the end or arms the timer for the next deadline. The pipe's bytesWritten only
 * calls pump() to refill its buffer.
 */
#include "TransferDriver.h"

namespace transfer {

TransferDriver::TransferDriver(std::unique_ptr<TransferSession> session, QIODevice *pipe,
                               bool readFromPipe, QObject *parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_pipe(pipe) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_session->tick(m_clock.elapsed());
        after();
    });
    if (readFromPipe)
        connect(pipe, &QIODevice::readyRead, this, &TransferDriver::readPipe);
    connect(pipe, &QIODevice::bytesWritten, this, &TransferDriver::pump);
}

void TransferDriver::start() {
    m_clock.start();
    m_session->start(m_clock.elapsed());
    after();
    // Bytes that came in before the start may bring no further readyRead, so they are fetched
    // here.
    if (m_pipe && m_pipe->bytesAvailable() > 0)
        readPipe();
}

void TransferDriver::cancel() {
    m_session->cancel();
    after();
}

void TransferDriver::readPipe() {
    if (m_pipe)
        received(m_pipe->readAll());
}

void TransferDriver::received(QByteArrayView bytes) {
    if (m_session->finished() || bytes.isEmpty())
        return;
    m_session->receive(bytes, m_clock.elapsed());
    after();
}

void TransferDriver::pump() {
    if (!m_pipe)
        return;
    // Must come before the writes, or the discard would also drop the new output.
    if (m_session->takeDiscardRequest() && m_discard)
        m_discard();
    while (m_pipe->bytesToWrite() < writeAhead && m_session->hasOutput()) {
        // Asks only for the room left: with 10 KiB queued, the budget is 6 KiB.
        const QByteArray out = m_session->takeOutput(writeAhead - m_pipe->bytesToWrite());
        if (out.isEmpty() || m_pipe->write(out) < 0)
            break;
    }
}

void TransferDriver::after() {
    pump();
    Q_EMIT progressed();
    if (m_session->finished()) {
        m_timer.stop();
        // cancel() reaches this point even on a finished session; the flag keeps finished() to one
        // emission.
        if (!m_reported) {
            m_reported = true;
            Q_EMIT finished();
        }
        return;
    }
    m_timer.start(
        int(qBound(qint64(0), m_session->nextDeadline() - m_clock.elapsed(), qint64(60000))));
}

} // namespace transfer
