#pragma once

// The text of a log capture. One line per frame, or per 32 bytes of a longer
// frame:
//
//   2025-03-04T10:11:12.345+08:00      1.234 RX  10 48 65 ... 0A   |Hello wor.|
//   <local time of the line's first byte>  <seconds since the recording
//   started>  <RX, TX; RX+ and TX+ continue a frame>  <byte count>  <hex
//   pairs, padded to 32>  |<the bytes, '.' for all but printable ASCII>|
//
// A received frame is what arrives without a pause longer than 10 ms
// (core/FrameGap.h); each send is a frame of its own. Port events take a line of their own with
// "--" as direction: START, OPEN, SWITCH (an open of another port than the last one), CLOSE, LOST,
// STOP.

#include "capture/CaptureEvent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class CaptureLogFormat {
public:
    static constexpr int kLineBytes = 32;

    // startNs and startWallMs are the same instant on the steady clock and
    // the wall clock; every line's local time is reckoned from them.
    CaptureLogFormat(qint64 startNs, qint64 startWallMs);

    // The first line: the port as it is when recording starts.
    void start(const CapturePort &port, bool open, QByteArray &out);
    void add(const CaptureEvent &event, QByteArray &out);
    // The last line, after what is still held of a frame.
    void stop(qint64 timeNs, QByteArray &out);

    // A received frame that may still grow: the bytes of its last line are
    // held until it ends.
    bool frameOpen() const { return m_frameOpen; }
    qint64 lastReceivedNs() const { return m_lastReceivedNs; }
    // Ends the open frame, writing what is held of it.
    void endFrame(QByteArray &out);

private:
    void received(qint64 timeNs, QByteArrayView bytes, QByteArray &out);
    void sent(qint64 timeNs, QByteArrayView bytes, QByteArray &out);
    void portLine(qint64 timeNs, const char *what, const QString &text, QByteArray &out);
    void dataLine(qint64 timeNs, const char *direction, QByteArrayView bytes, QByteArray &out);
    void appendTimes(qint64 timeNs, QByteArray &out);
    static QString describe(const CapturePort &port);

    qint64 m_startNs;
    qint64 m_startWallMs;

    // The local date and time to the second, with its UTC offset, for the
    // second last asked for: a flood asks for the same one many times.
    qint64 m_cachedSecond = -1;
    QByteArray m_cachedDate;   // "2025-03-04T10:11:12"
    QByteArray m_cachedOffset; // "+08:00"
    // Both time columns for the millisecond last asked for.
    qint64 m_cachedMs = -1;
    QByteArray m_cachedTimes;

    bool m_frameOpen = false;
    bool m_frameContinues = false; // the next line of the frame is not its first
    qint64 m_lastReceivedNs = 0;
    QByteArray m_held; // < kLineBytes of the open frame's last line
    qint64 m_heldNs = 0;

    bool m_haveLastOpened = false;
    CapturePort m_lastOpened;
};
