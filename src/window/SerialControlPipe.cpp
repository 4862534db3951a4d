/*
 * Lends the serial control to a transfer as a write-only device whose progress is found by
 * polling. A write goes straight to the control and adds to a running count; a timer compares that
 * count with what the control still holds and reports the difference, and it runs only while
 * something is outstanding.
 */
#include "window/SerialControlPipe.h"

#include "comm/SerialControl.h"

#include <algorithm>

SerialControlPipe::SerialControlPipe(SerialControl &comm, QObject *parent)
    : QIODevice(parent)
    , m_comm(comm) {
    m_poll.setInterval(kPollMs);
    m_poll.setTimerType(Qt::PreciseTimer);
    connect(&m_poll, &QTimer::timeout, this, &SerialControlPipe::poll);
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

qint64 SerialControlPipe::bytesToWrite() const {
    return m_comm.PortOpen() ? m_comm.OutBufferCount() : 0;
}

qint64 SerialControlPipe::readData(char * /*data*/, qint64 /*maxSize*/) {
    return 0;
}

qint64 SerialControlPipe::writeData(const char *data, qint64 size) {
    try {
        m_comm.setOutput(QByteArray(data, qsizetype(size)));
    } catch (const CommError &error) {
        setErrorString(error.detail);
        return -1;
    }
    // Told from the timer, never from inside the write: the driver writes
    // again when told.
    m_unreported += size;
    if (!m_poll.isActive())
        m_poll.start();
    return size;
}

void SerialControlPipe::poll() {
    // With 100 bytes unreported and 30 still queued, 70 are told as gone and 30 stay counted. The
    // cap keeps bytes queued by others out of the count. A closed port counts as nothing queued,
    // so the rest is told as gone.
    const qint64 unsent = std::min(bytesToWrite(), m_unreported);
    const qint64 gone = m_unreported - unsent;
    m_unreported = unsent;
    if (unsent == 0)
        m_poll.stop();
    if (gone > 0)
        Q_EMIT bytesWritten(gone);
}
