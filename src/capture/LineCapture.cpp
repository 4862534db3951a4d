/*
 * Feeds two consumers from the serial control's signals: the counters take every event, the
 * recorder only those that arrive while it records. Each opening of the port is also remembered,
 * so that a recording started later can be told which port is already open. Whether the port is
 * open is kept by the counters alone, and both ways of starting a recording ask them.
 */
#include "capture/LineCapture.h"

#include "comm/CommClock.h"
#include "comm/SerialControl.h"

using namespace Qt::StringLiterals;

namespace {
CapturePort capturePort(const CommPortEvent &event) {
    return CapturePort{event.port, event.device, event.settings};
}
} // namespace

LineCapture::LineCapture(SerialControl &comm, QObject *parent)
    : QObject(parent) {
    connect(&comm, &SerialControl::received, this, [this](const QByteArray &bytes, qint64 t) {
        m_counters.received(bytes.size(), t);
        // A copy of its own: sharing the control's buffer while the writer
        // holds it would make the control copy the buffer at its next append.
        if (m_recorder.isRecording())
            m_recorder.record(CaptureEvent{CaptureEvent::Kind::Received,
                                           t,
                                           QByteArray(bytes.constData(), bytes.size()),
                                           {},
                                           {}});
    });
    connect(&comm, &SerialControl::sent, this, [this](const QByteArray &bytes, qint64 t) {
        m_counters.sent(bytes.size());
        // Passing the array on shares its data instead of copying it, unlike the received bytes
        // above.
        if (m_recorder.isRecording())
            m_recorder.record(CaptureEvent{CaptureEvent::Kind::Sent, t, bytes, {}, {}});
    });
    connect(&comm, &SerialControl::portEvent, this, &LineCapture::onPortEvent);
}

// The counters are brought up to date whether or not anything records. Lost and Closed are the
// same to them; only the recorded event tells the two apart.
void LineCapture::onPortEvent(const CommPortEvent &event) {
    CaptureEvent::Kind kind = CaptureEvent::Kind::Opened;
    switch (event.kind) {
    case CommPortEvent::Kind::Opened:
        m_counters.opened(event);
        m_lastOpened = event;
        kind = CaptureEvent::Kind::Opened;
        break;
    case CommPortEvent::Kind::Closed:
        m_counters.closed();
        kind = CaptureEvent::Kind::Closed;
        break;
    case CommPortEvent::Kind::Lost:
        m_counters.closed();
        kind = CaptureEvent::Kind::Lost;
        break;
    }
    if (m_recorder.isRecording())
        m_recorder.record(CaptureEvent{kind, event.timeNs, {}, capturePort(event), event.reason});
}

// The text travels in the field that holds the reason of a port event. With no recording running
// it is dropped, not kept for the next one.
void LineCapture::note(const QString &text) {
    if (m_recorder.isRecording())
        m_recorder.record(CaptureEvent{CaptureEvent::Kind::Note, commClockNs(), {}, {}, text});
}

// m_lastOpened keeps its value after the port closes, so the open state decides whether it still
// counts.
CapturePort LineCapture::currentPort() const {
    return m_counters.isOpen() ? capturePort(m_lastOpened) : CapturePort{};
}

bool LineCapture::startRecording(const QString &path, CaptureFormat format, CaptureProblem *problem,
                                 QString *detail) {
    return m_recorder.start(path, format, currentPort(), m_counters.isOpen(), problem, detail);
}

void LineCapture::startRecording(int fd, const QString &path, CaptureFormat format) {
    m_recorder.start(fd, path, format, currentPort(), m_counters.isOpen());
}
