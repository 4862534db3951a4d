#pragma once

// A serial device file of this machine, over QSerialPort (POSIX only).
//
// The device is held with our own locks as well as Qt's (DeviceLock) and is
// watched for its loss: QSerialPort's error signal, and once a second whether
// the device file still exists.

#include "comm/SerialDevice.h"
#include "comm/local/DeviceLock.h"

#include <QSerialPort>
#include <QTimer>

class LocalSerialDevice : public SerialDevice {
    Q_OBJECT
public:
    explicit LocalSerialDevice(const QString &path, QObject *parent = nullptr);
    ~LocalSerialDevice() override;

    void open(const CommSettings &settings) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    QString apply(const CommSettings &settings) override;
    qint64 bytesAvailable() const override;
    QByteArray read(qint64 max) override;
    void write(const QByteArray &bytes) override;
    qint64 bytesToWrite() const override;
    void setReadPaused(bool paused) override;
    // ioctls on the open descriptor: a pty refuses the modem lines (ENOTTY).
    QString setDtr(bool on) override;
    QString setRts(bool on) override;
    QString setBreak(bool on) override;
    ModemLines modemLines() const override;

    // How often the open device's file is looked for.
    static constexpr int kDeviceCheckMs = 1000;
    // What QSerialPort may still take from the line while reading is paused.
    static constexpr qint64 kPausedReadBuffer = 64 * 1024;

private:
    void onError(QSerialPort::SerialPortError error);
    void checkDevice();
    void lose(const QString &reason);
    QString setModemBit(int bit, bool on);

    const QString m_path;
    QSerialPort m_port{this};
    QTimer m_deviceCheck{this};
    DeviceLock m_lock;
    bool m_open = false;
    bool m_applyingSettings = false;
    QByteArray m_unread; // received before a loss, not yet read
};
