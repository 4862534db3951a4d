#pragma once

// The serial control the window talks to. It keeps the property model of a
// classic communications control (set properties while closed, then open;
// read what waits; write text or bytes), so the handlers read as plain
// property sets. Two implementations: MSComm over QSerialPort, and a recording
// fake in the tests.

#include "comm/LinesMissing.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// Error numbers of a failed operation. The probe relies on 8002 and 8005 being
// exact; the others only decide the message shown.
namespace CommErrorNumber {
inline constexpr int InvalidPropertyValue = 380; // a settings string that cannot be read
inline constexpr int NoSuchPort = 8002;          // no device for that port number
inline constexpr int PortAlreadyOpen = 8005;     // held by another program, or by us
inline constexpr int PermissionDenied = 8010;    // EACCES / EPERM on the device
inline constexpr int SettingRefused = 8015;      // the device refused a valid setting
inline constexpr int PortNotOpen = 8018;         // needs an open port, none is
inline constexpr int DeviceFailure = 8020;       // any other failure of the device
inline constexpr int OutputBufferFull = 8021;    // the write would pass the unsent bound
} // namespace CommErrorNumber

struct CommError {
    int number = 0;
    QString detail; // for stderr: what the system said, with the device
};

// Values of CommEvent.
namespace CommEventCode {
inline constexpr qint16 None = 0;
inline constexpr qint16 Send = 1;
inline constexpr qint16 Receive = 2;
} // namespace CommEventCode

// Values of InputMode.
namespace CommInputMode {
inline constexpr qint32 Text = 0;
inline constexpr qint32 Binary = 1;
} // namespace CommInputMode

// Something that happened to the port, as the taps report it.
struct CommPortEvent {
    enum class Kind { Opened, Closed, Lost };
    Kind kind = Kind::Opened;
    qint16 port = 0;             // COMn
    QString device;              // the device file or address behind it
    QString settings;            // "9600,N,8,1"
    QString reason;              // Lost: how
    qint64 timeNs = 0;           // commClockNs()
    bool settingsApplied = true; // false: the line runs at its own (raw TCP: the server's)
};

// The modem's input lines as the device reports them; each unknown
// (nullopt) where the device has none.
struct ModemLines {
    std::optional<bool> cts;
    std::optional<bool> dsr;
    std::optional<bool> dcd;
    std::optional<bool> ri;
};

// How long a break holds the line.
inline constexpr int kBreakMs = 250;

// The bound on output that has not reached the device yet.
inline constexpr qint64 kOutputBound = 1024 * 1024;

class SerialControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialControl() override = default;

    // Every setter and Input/setOutput may throw CommError.

    virtual qint16 CommPort() const = 0;
    virtual void setCommPort(qint16 port) = 0;

    // "baud,parity,data,stop", e.g. "9600,N,8,1"; read strictly (380), applied on open.
    virtual QString Settings() const = 0;
    virtual void setSettings(const QString &settings) = 0;

    virtual bool PortOpen() const = 0;
    virtual void setPortOpen(bool open) = 0;

    virtual qint16 InBufferSize() const = 0;
    virtual void setInBufferSize(qint16 size) = 0;
    virtual qint16 OutBufferSize() const = 0;
    virtual void setOutBufferSize(qint16 size) = 0;

    virtual qint32 InputMode() const = 0;
    virtual void setInputMode(qint32 mode) = 0;

    // 0: Input gives everything that waits; n > 0: at most n bytes.
    virtual qint16 InputLen() const = 0;
    virtual void setInputLen(qint16 length) = 0;

    // Bytes received and not yet taken by Input. Not capped at 16 bits: the
    // control keeps every byte. Setting it to 0 discards what waits.
    virtual int InBufferCount() const = 0;
    virtual void setInBufferCount(qint16 count) = 0;

    virtual qint16 SThreshold() const = 0;
    virtual void setSThreshold(qint16 threshold) = 0;

    // 0: no receive events; >= 1: OnComm with CommEvent 2 whenever data waits.
    virtual qint16 RThreshold() const = 0;
    virtual void setRThreshold(qint16 threshold) = 0;

    // Takes what waits: a QByteArray in binary mode, a QString in text mode
    // (UTF-8, decoder state kept between calls so split characters come out whole).
    virtual QVariant Input() = 0;
    // The bytes of a character that text-mode Input left unfinished, no
    // longer held (binary Input would give them first).
    virtual QByteArray takeUnfinishedText() { return {}; }

    // One write each. Text goes out as UTF-8. Throws 8018 while closed and
    // 8021 when the unsent output would pass kOutputBound.
    virtual void setOutput(const QString &text) = 0;
    virtual void setOutput(const QByteArray &bytes) = 0;

    // Bytes written and not yet taken by the device.
    virtual qint64 OutBufferCount() const = 0;

    virtual qint16 CommEvent() const = 0;

    // What the user should know about the open line, with the port's name
    // (a raw TCP port takes no settings), or empty. Said by whoever opened
    // the port for the user, once: a probe's open says nothing.
    virtual QString lineNote() const { return {}; }
    // DTR and RTS of the open port: applied right after each open and at once
    // while open. A device without modem lines opens all the same; a refusal
    // never throws, it makes ModemLinesMissing say why.
    virtual bool DTREnable() const = 0;
    virtual void setDTREnable(bool on) = 0;
    virtual bool RTSEnable() const = 0;
    virtual void setRTSEnable(bool on) = 0;
    // Why the open port's modem lines cannot be used (a pty has none, raw TCP
    // carries none); None too while closed.
    virtual LinesMissing ModemLinesMissing() const = 0;
    // The same in the device's own words, for stderr and scripts; empty for None.
    virtual QString modemLinesDetail() const = 0;
    // Why the open port cannot send a break; None while closed.
    virtual LinesMissing BreakMissing() const = 0;

    // A break of kBreakMs on the open port, begun once what was written
    // before it has left the device; what is written meanwhile waits for its
    // end. Throws 8018 while closed, 8020 when the device refuses at once (a
    // later refusal is said on stderr). A close drops a break still waiting.
    void sendBreak() { sendBreak(kBreakMs); }
    // The same, holding the line for ms (> 0).
    virtual void sendBreak(int ms) = 0;
    // A break holds the line now, or waits for the output before it.
    virtual bool Break() const = 0;

    // Read from the device now (a remote port: its last notification).
    virtual ModemLines modemLines() const = 0;

    // Opens as setPortOpen(true) does, without waiting on this thread where
    // the device would wait (a serial server): backgroundOpenDone tells how
    // it went, 0 or the error number with its detail. Meanwhile PortOpen()
    // is false. Here: at once, by setPortOpen(true).
    virtual void openInBackground();
    // Gives up an open in the background; nothing is told of it.
    virtual void cancelBackgroundOpen() {}

Q_SIGNALS:
    void OnComm();

    // The open device went away (adapter pulled, other side hung up). The
    // control has closed the port already; emitted once per loss.
    void portLost(const QString &detail);

    // Taps, for recording and counting what crossed the line. Times are
    // commClockNs(). Bytes as they were taken from the device, stamped when
    // that read returned; also those discarded unread.
    void received(const QByteArray &bytes, qint64 readTimeNs);
    // Each write that the device took, as one piece.
    void sent(const QByteArray &bytes, qint64 writeTimeNs);
    // Opened, closed (once, by whatever closed it) or lost (before portLost).
    void portEvent(const CommPortEvent &event);
    // ModemLinesMissing, BreakMissing or Break changed.
    void lineControlChanged();
    void backgroundOpenDone(int number, const QString &detail);
};

inline void SerialControl::openInBackground() {
    try {
        setPortOpen(true);
    } catch (const CommError &error) {
        Q_EMIT backgroundOpenDone(error.number, error.detail);
        return;
    }
    Q_EMIT backgroundOpenDone(0, {});
}
