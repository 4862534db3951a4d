#pragma once

// A Windows COM port (\\.\COMn), in Win32 of our own: no serial library can be
// had for this build.
//
// While open, one thread of the device's own does all reading and writing with
// overlapped ReadFile and WriteFile, and hands what it received, and a loss,
// to the UI thread by queued calls. No timeouts are set. It waits for the
// first byte of a burst with a one-byte read, so nothing runs while the line
// is idle, then reads what ClearCommError says waits in the driver, which
// completes at once, until nothing waits, and hands the burst over in one
// piece. Neither WaitCommEvent nor read timeouts are used: under Wine on a pty
// the first is aborted at once, the MAXDWORD,MAXDWORD,N timeouts never
// complete a read, and a read whose total timeout runs out ends in an error.
//
// The port is opened without sharing: that is how Windows keeps other programs
// out, where Linux needs locks. (Wine does not: under Wine a second program
// opens a COM port that is open already.)

#include "comm/SerialDevice.h"

#include <memory>

class WinSerialDevice : public SerialDevice {
    Q_OBJECT
public:
    explicit WinSerialDevice(const QString &path, QObject *parent = nullptr);
    ~WinSerialDevice() override;

    void open(const CommSettings &settings) override;
    void close() override;
    bool isOpen() const override { return m_line != nullptr; }
    QString apply(const CommSettings &settings) override;
    qint64 bytesAvailable() const override { return m_in.size(); }
    QByteArray read(qint64 max) override;
    void write(const QByteArray &bytes) override;
    qint64 bytesToWrite() const override;
    // Our thread's queue and the driver's (ClearCommError's cbOutQue) are empty.
    bool outputSent() const override;
    void setReadPaused(bool paused) override;
    // EscapeCommFunction, SetCommBreak/ClearCommBreak, GetCommModemStatus.
    // Under Wine on a pty these fail (error 6 or 50): said, never fatal.
    QString setDtr(bool on) override;
    QString setRts(bool on) override;
    QString setBreak(bool on) override;
    ModemLines modemLines() const override;

    // The error number for a Win32 error of opening the port.
    static int openErrorNumber(unsigned long win32Error);

private:
    class Line;

    void received(quint64 generation, const QByteArray &bytes);
    void lose(quint64 generation, const QString &reason);
    QString escape(unsigned long function);

    const QString m_path;
    std::unique_ptr<Line> m_line; // while open
    quint64 m_generation = 0;     // which opening a queued call belongs to
    bool m_readPaused = false;
    // What DTR and RTS were last set to: SetCommState may raise them again.
    bool m_dtr = true;
    bool m_rts = true;
    QByteArray m_in; // received, not yet read; kept after a loss
};
