#pragma once

// A serial control that records every operation, in order, with its value, and
// can be told to fail any of them. Data "arrives" through feed().
//
// The taps (received, sent, portEvent) fire as MSComm's do: fed bytes while
// open, each write taken, each open, close and loss.
//
// Log entries: a set is "Name=value" ("CommPort=1", "PortOpen=true",
// "Settings=9600,N,8,1", "Output=bytes:12 34", "Output=text:ab c");
// a get is "Name?" ("CommEvent?", "InBufferCount?", "Input?"); a break is
// "sendBreak".

#include "comm/SerialControl.h"
#include "comm/Utf8StreamDecoder.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>

class FakeSerialControl : public SerialControl {
    Q_OBJECT
public:
    explicit FakeSerialControl(QObject *parent = nullptr);

    // Recording.
    QStringList log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    // Only the sets ("Name=value"), the gets left out.
    QStringList setsLogged() const;
    // The payloads of every Output, in order, as bytes on the line.
    QList<QByteArray> written() const { return m_written; }
    void clearWritten() { m_written.clear(); }

    // Failing. `operation` matches a log entry exactly ("PortOpen=true") or by
    // name ("PortOpen" matches both values). times < 0: every time.
    void failOn(const QString &operation, int number, int times = -1);
    void clearFailures() { m_failures.clear(); }
    // Opening this port number fails with `number` (like a missing or held device).
    void setPortError(qint16 port, int number) { m_portErrors.insert(port, number); }
    void clearPortErrors() { m_portErrors.clear(); }

    // The device refuses settings for which this is true (8015), as a pty
    // refuses even parity. Like the real control, a refused setting is not
    // kept: the control goes back to the last settings a device took.
    void setDeviceRefuses(std::function<bool(const QString &settings)> refuses) {
        m_deviceRefuses = std::move(refuses);
    }

    // Data and events from the "line".
    void
    feed(const QByteArray &bytes); // queues bytes; raises OnComm(2) when open and RThreshold > 0
    void raiseEvent(qint16 code);  // OnComm with that CommEvent, nothing queued
    void losePort(const QString &detail = QStringLiteral("hang-up")); // closes, emits portLost
    // Input gives at most this many bytes (to model a short read); < 0: no cap.
    void setInputCap(int bytes) { m_inputCap = bytes; }
    // Runs right after InBufferCount is read, e.g. to let more bytes arrive.
    std::function<void()> afterInBufferCountRead;
    // The unsent count the fake reports; a write past kOutputBound fails with 8021.
    void setPendingOutput(qint64 bytes) { m_pending = bytes; }
    QByteArray waiting() const { return m_in; }
    // The device the taps name for a port.
    static QString deviceName(qint16 port) { return QStringLiteral("fake%1").arg(port); }

    // SerialControl
    qint16 CommPort() const override;
    void setCommPort(qint16 port) override;
    QString Settings() const override;
    void setSettings(const QString &settings) override;
    bool PortOpen() const override;
    void setPortOpen(bool open) override;
    qint16 InBufferSize() const override;
    void setInBufferSize(qint16 size) override;
    qint16 OutBufferSize() const override;
    void setOutBufferSize(qint16 size) override;
    qint32 InputMode() const override;
    void setInputMode(qint32 mode) override;
    qint16 InputLen() const override;
    void setInputLen(qint16 length) override;
    int InBufferCount() const override;
    void setInBufferCount(qint16 count) override;
    qint16 SThreshold() const override;
    void setSThreshold(qint16 threshold) override;
    qint16 RThreshold() const override;
    void setRThreshold(qint16 threshold) override;
    QVariant Input() override;
    QByteArray takeUnfinishedText() override { return m_decoder.takePending(); }
    void setOutput(const QString &text) override;
    void setOutput(const QByteArray &bytes) override;
    qint64 OutBufferCount() const override;
    qint16 CommEvent() const override;
    bool DTREnable() const override;
    void setDTREnable(bool on) override;
    bool RTSEnable() const override;
    void setRTSEnable(bool on) override;
    LinesMissing ModemLinesMissing() const override {
        return m_open ? m_linesMissing : LinesMissing::None;
    }
    QString modemLinesDetail() const override { return m_open ? m_linesDetail : QString(); }
    LinesMissing BreakMissing() const override {
        return m_open ? m_breakMissing : LinesMissing::None;
    }
    using SerialControl::sendBreak;
    void sendBreak(int ms) override;
    bool Break() const override { return false; }
    ModemLines modemLines() const override { return m_open ? m_modemLines : ModemLines{}; }

    // What the "device" says about its control lines while open.
    void setLinesMissing(LinesMissing lines, const QString &detail, LinesMissing brk) {
        m_linesMissing = lines;
        m_linesDetail = detail;
        m_breakMissing = brk;
        Q_EMIT lineControlChanged();
    }
    void setModemLines(const ModemLines &lines) { m_modemLines = lines; }

private:
    struct Failure {
        QString operation;
        int number;
        int times;
    };
    void record(const QString &entry) const; // then throws if told to
    void output(const QByteArray &bytes, const QString &entry);
    void announce(CommPortEvent::Kind kind, const QString &reason = {});

    mutable QStringList m_log;
    mutable QList<Failure> m_failures;
    QHash<qint16, int> m_portErrors;
    QList<QByteArray> m_written;

    qint16 m_commPort = 1;
    QString m_settings = QStringLiteral("9600,N,8,1");
    QString m_acceptedSettings = QStringLiteral("9600,N,8,1");
    std::function<bool(const QString &)> m_deviceRefuses;
    bool m_open = false;
    qint16 m_inBufferSize = 1024;
    qint16 m_outBufferSize = 1024;
    qint32 m_inputMode = CommInputMode::Binary;
    qint16 m_inputLen = 0;
    qint16 m_sThreshold = 1;
    qint16 m_rThreshold = 1;
    qint16 m_commEvent = CommEventCode::None;
    QByteArray m_in;
    int m_inputCap = -1;
    qint64 m_pending = 0;
    Utf8StreamDecoder m_decoder; // as MSComm decodes
    bool m_dtr = true;
    bool m_rts = true;
    LinesMissing m_linesMissing = LinesMissing::None;
    QString m_linesDetail;
    LinesMissing m_breakMissing = LinesMissing::None;
    ModemLines m_modemLines;
};
