#pragma once

// The serial control, on the UI thread, over whatever device stands behind
// the COM number (SerialDevice).
//
// Received bytes are moved out of the device at once into a buffer of our own
// so that InBufferCount and Input see every byte. The device's loss closes the
// port and emits portLost once.

#include "comm/CommSettings.h"
#include "comm/SerialControl.h"
#include "comm/SerialDevice.h"
#include "comm/Utf8StreamDecoder.h"

#include <memory>

class QTimer;

class MSComm : public SerialControl {
    Q_OBJECT
public:
    explicit MSComm(QObject *parent = nullptr);
    ~MSComm() override;

    qint16 CommPort() const override { return m_commPort; }
    void setCommPort(qint16 port) override;
    QString Settings() const override { return m_settingsText; }
    void setSettings(const QString &settings) override;
    bool PortOpen() const override { return m_state == State::Open; }
    void setPortOpen(bool open) override;
    qint16 InBufferSize() const override { return m_inBufferSize; }
    void setInBufferSize(qint16 size) override;
    qint16 OutBufferSize() const override { return m_outBufferSize; }
    void setOutBufferSize(qint16 size) override;
    qint32 InputMode() const override { return m_inputMode; }
    void setInputMode(qint32 mode) override;
    qint16 InputLen() const override { return m_inputLen; }
    void setInputLen(qint16 length) override;
    int InBufferCount() const override;
    void setInBufferCount(qint16 count) override;
    qint16 SThreshold() const override { return m_sThreshold; }
    void setSThreshold(qint16 threshold) override;
    qint16 RThreshold() const override { return m_rThreshold; }
    void setRThreshold(qint16 threshold) override;
    QVariant Input() override;
    QByteArray takeUnfinishedText() override { return m_decoder.takePending(); }
    void setOutput(const QString &text) override;
    void setOutput(const QByteArray &bytes) override;
    qint64 OutBufferCount() const override;
    qint16 CommEvent() const override { return m_commEvent; }
    QString lineNote() const override;
    bool DTREnable() const override { return m_dtr; }
    void setDTREnable(bool on) override;
    bool RTSEnable() const override { return m_rts; }
    void setRTSEnable(bool on) override;
    LinesMissing ModemLinesMissing() const override;
    QString modemLinesDetail() const override;
    LinesMissing BreakMissing() const override;
    using SerialControl::sendBreak;
    void sendBreak(int ms) override;
    bool Break() const override { return m_break || m_breakWaiting; }
    ModemLines modemLines() const override;
    void openInBackground() override;
    void cancelBackgroundOpen() override;

    // Received bytes held for a handler that does not take them (a message
    // box is open): 16 MiB is minutes of any serial line and seconds of the
    // fastest USB adapters, after which the kernel and flow control hold the
    // rest; the window keeps about a byte of memory per byte shown.
    static constexpr qsizetype kHeldInputBound = 16 * 1024 * 1024;
    // The most one Input gives when InputLen is 0; more waits for the next
    // OnComm, so that the window repaints between slices.
    static constexpr qsizetype kInputSlice = 1024 * 1024;
    // How often a waiting break asks whether the output before it has left.
    static constexpr int kBreakSentPollMs = 5;

private:
    enum class State { Closed, Open };

    void openPort();
    // The device for the COM number, not yet open, and its address; or throws.
    std::unique_ptr<SerialDevice> createLine(QString &device, QString &label);
    // A refused setting is not kept (the next open would fail on it again).
    void forgetRefusedSetting(const CommError &error);
    // The line opened: the port is open on it.
    void adoptLine(std::unique_ptr<SerialDevice> line, const QString &device);
    void backgroundOpenFinished(const QString &label, const std::optional<CommError> &failure);
    // Lost: the device went away; the event says so instead of a close.
    void closePort(CommPortEvent::Kind why = CommPortEvent::Kind::Closed,
                   const QString &reason = {});
    void write(const QByteArray &bytes);

    // Moves what the device has read into our buffer, up to the held bound.
    // True when it moved any.
    bool collect();
    void resumeReading();
    // OnComm once more, after the events already posted.
    void scheduleOnComm();
    static QByteArray take(QByteArray &buffer, qsizetype &head, qsizetype n);
    qsizetype waiting() const { return m_in.size() - m_inHead; }
    void discardInput();
    void onReadyRead();
    void onLost(const QString &reason);
    // Reads up to max bytes from the device; the one place received is emitted.
    QByteArray takeFromLine(qint64 max);
    void announce(CommPortEvent::Kind kind, const QString &reason = {});
    // Sets DTR or RTS on the open line; a refusal is said once per open.
    void applyLine(QString (SerialDevice::*set)(bool), bool on);
    // Begins the break once everything written before it has left.
    void startBreakWhenSent();
    void endBreak();
    // What waited for the break goes out, in the order written.
    void releaseHeldOutput();

    // "COM3 (/dev/ttyUSB1)", or "COM3" when it stands for no device.
    QString portLabel() const;
    [[noreturn]] void fail(int number, const QString &reason) const;

    std::unique_ptr<SerialDevice> m_line;    // the open device
    std::unique_ptr<SerialDevice> m_opening; // opening in the background
    QString m_openingDevice;
    State m_state = State::Closed;
    QString m_device; // the open device's address, as resolved when it was opened

    qint16 m_commPort = 1;
    QString m_settingsText = QStringLiteral("9600,N,8,1");
    CommSettings m_settings;
    // The last settings a device took, or those of the start: what a refused
    // setting falls back to.
    CommSettings m_acceptedSettings;
    QString m_acceptedSettingsText = QStringLiteral("9600,N,8,1");
    qint16 m_inBufferSize = 1024;
    qint16 m_outBufferSize = 1024;
    qint32 m_inputMode = CommInputMode::Binary;
    qint16 m_inputLen = 0;
    qint16 m_sThreshold = 1;
    qint16 m_rThreshold = 1;
    qint16 m_commEvent = CommEventCode::None;

    // Received bytes not yet taken: m_in from m_inHead on. Taking from the
    // front only moves the head; the taken part is dropped once it is the
    // larger half, so reading in small pieces stays linear.
    QByteArray m_in;
    qsizetype m_inHead = 0;
    Utf8StreamDecoder m_decoder;
    // What a closed port received and nobody took yet; Input gives it first.
    QByteArray m_ended;
    bool m_paused = false; // the device stopped reading at the held bound
    bool m_onCommScheduled = false;

    bool m_dtr = true;
    bool m_rts = true;
    LinesMissing m_linesMissing = LinesMissing::None; // of the open line
    QString m_linesDetail;                            // and why, in the device's words
    QString m_saidNoLinesFor;    // the device whose missing lines stderr has heard of
    bool m_break = false;        // the break holds the line
    bool m_breakWaiting = false; // for the output written before it to leave
    QTimer *m_breakTimer;
    QTimer *m_sentPoll;      // while the break waits: no device says when its output has left
    QByteArray m_heldOutput; // written while the break waits or holds
};
