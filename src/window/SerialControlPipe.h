#pragma once

// The serial control as a byte pipe for a transfer's driver: writes go
// through the control's output (so the taps and the bound see them),
// bytesToWrite() is what the control has not handed to the device yet, and
// bytesWritten() follows the device taking it. Nothing is read through it:
// the transfer's owner takes the control's input and hands it over.

#include <QIODevice>
#include <QTimer>

class SerialControl;

class SerialControlPipe : public QIODevice {
    Q_OBJECT
public:
    explicit SerialControlPipe(SerialControl &comm, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesToWrite() const override;

    // How often the output is looked at while some waits: no device says when
    // its output has left.
    static constexpr int kPollMs = 1;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void poll();

    SerialControl &m_comm;
    QTimer m_poll;
    qint64 m_unreported = 0; // written, not yet told as gone
};
