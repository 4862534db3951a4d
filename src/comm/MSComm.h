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
    void setOutput(const QString &text) override;
    void setOutput(const QByteArray &bytes) override;
    qint64 OutBufferCount() const override;
    qint16 CommEvent() const override { return m_commEvent; }

private:
    enum class State { Closed, Open };

    void openPort();
    // Lost: the device went away; the event says so instead of a close.
    void closePort(CommPortEvent::Kind why = CommPortEvent::Kind::Closed,
                   const QString &reason = {});
    void write(const QByteArray &bytes);

    // Moves what QSerialPort has read into our buffer.
    void collect();
    qsizetype waiting() const { return m_in.size() - m_inHead; }
    void discardInput();
    void onReadyRead();
    void onLost(const QString &reason);
    void announce(CommPortEvent::Kind kind, const QString &reason = {});

    // "COM3 (/dev/ttyUSB1)", or "COM3" when it stands for no device.
    QString portLabel() const;
    [[noreturn]] void fail(int number, const QString &reason) const;

    std::unique_ptr<SerialDevice> m_line; // the open device
    State m_state = State::Closed;
    QString m_device; // the open device's address, as resolved when it was opened

    qint16 m_commPort = 1;
    QString m_settingsText = QStringLiteral("9600,N,8,1");
    CommSettings m_settings;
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
};
