#pragma once

// A serial device file of this machine, over QSerialPort (POSIX only).
//
// The device is held with our own locks as well as Qt's (DeviceLock) and is
// watched for its loss: a failed read, QSerialPort's error signal, and once a
// second whether the device file still exists.
//
// QSerialPort opens the device for writing only: it sets the line up, writes
// and serves the modem lines on the UI thread. Reading is a DeviceReader's,
// on a thread of its own, through the descriptor the lock holds.

#include "comm/SerialDevice.h"
#include "comm/local/DeviceLock.h"
#include "comm/local/DeviceReader.h"

#include <QSerialPort>
#include <QTimer>

#include <deque>
#include <memory>

class LocalSerialDevice : public SerialDevice {
    Q_OBJECT
public:
    explicit LocalSerialDevice(const QString &path, QObject *parent = nullptr);
    ~LocalSerialDevice() override;

    void open(const CommSettings &settings) override;
    void close() override;
    void stopReading() override;
    bool isOpen() const override { return m_open; }
    QString apply(const CommSettings &settings) override;
    qint64 bytesAvailable() const override;
    QByteArray read(qint64 max) override;
    QByteArray readTimed(qint64 max, std::vector<DeviceRead> &reads) override;
    void write(const QByteArray &bytes) override;
    qint64 bytesToWrite() const override;
    // QSerialPort's buffer, the kernel's output queue (TIOCOUTQ) and, where
    // the driver tells (TIOCSERGETLSR), the UART's transmitter are empty.
    bool outputSent() const override;
    void setReadPaused(bool paused) override;
    // ioctls on the open descriptor: a pty refuses the modem lines (ENOTTY).
    QString setDtr(bool on) override;
    QString setRts(bool on) override;
    QString setBreak(bool on) override;
    ModemLines modemLines() const override;

    // How often the open device's file is looked for.
    static constexpr int kDeviceCheckMs = 1000;
    // What the reading thread holds at most while its bytes are taken, and
    // while reading is paused; past it the kernel holds the rest.
    static constexpr qint64 kReadBuffer = 512 * 1024;
    static constexpr qint64 kPausedReadBuffer = 64 * 1024;

private:
    void onError(QSerialPort::SerialPortError error);
    void checkDevice();
    void lose(const QString &reason);
    QString setModemBit(int bit, bool on);
    void onReaderWake();

    const QString m_path;
    QSerialPort m_port{this};
    QTimer m_deviceCheck{this};
    DeviceLock m_lock;
    bool m_open = false;
    bool m_applyingSettings = false;
    std::unique_ptr<DeviceReader> m_reader; // while open
    QByteArray m_unread;                    // received before a loss, not yet read
    std::deque<DeviceRead> m_unreadReads;   // and how it was read
};
