#pragma once

// One line to what stands behind a COM number: a local serial device, a port
// on a serial server, a Windows COM port. MSComm keeps the control's property
// model, the input buffer and the bounds; a device only opens, configures,
// moves bytes and reports its loss. Seen from MSComm everything happens on the
// UI thread: a device that works on a thread of its own hands its results
// over by queued calls.

#include "comm/CommClock.h"
#include "comm/CommSettings.h"
#include "comm/SerialControl.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One read from the line: how many bytes it gave and when it returned.
struct DeviceRead {
    qsizetype size = 0;
    qint64 timeNs = 0; // commClockNs()
};

class SerialDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialDevice() override = default;

    // Opens the line at these settings. Throws CommError whose detail is the
    // reason alone (MSComm puts "COMn (address): " in front): 8002 no such
    // device, 8005 held by another program, 8010 no permission, 8015 a setting
    // refused (the device is closed again), 8020 anything else.
    virtual void open(const CommSettings &settings) = 0;
    // The same without waiting on the UI thread where open() would (a
    // serial server): done runs on the UI thread afterwards, with the error
    // or nothing. No other call meanwhile but deletion, which gives it up.
    // Here: open() at once.
    using OpenDone = std::function<void(const std::optional<CommError> &failure)>;
    // By value: a device that opens on a thread of its own keeps it there.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual void openInBackground(const CommSettings &settings, OpenDone done) {
        try {
            open(settings);
        } catch (const CommError &error) {
            done(error);
            return;
        }
        done(std::nullopt);
    }
    // Drops unsent output and what is unread. Safe when closed; emits nothing.
    virtual void close() = 0;
    // Takes no more from the line, so that what it has taken can all be read
    // before close(): bytes once read from the line are never dropped.
    virtual void stopReading() {}
    virtual bool isOpen() const = 0;

    // New settings for the open line. Returns an empty string, or what the
    // device refused; the line then keeps the settings it had.
    virtual QString apply(const CommSettings &settings) = 0;

    virtual qint64 bytesAvailable() const = 0;
    // Takes up to max bytes of what has been received.
    virtual QByteArray read(qint64 max) = 0;
    // The same, and how the bytes came: one entry per read from the line, in
    // order, with the time it returned. A device that cannot tell stamps them
    // now, as one read.
    virtual QByteArray readTimed(qint64 max, std::vector<DeviceRead> &reads) {
        QByteArray got = read(max);
        if (!got.isEmpty())
            reads.push_back({got.size(), commClockNs()});
        return got;
    }

    // Queues the bytes and returns at once. Throws CommError 8020.
    virtual void write(const QByteArray &bytes) = 0;
    // Bytes queued and not yet taken by the line.
    virtual qint64 bytesToWrite() const = 0;
    // True once everything written has left for the line, so that a break
    // begun now damages none of it. Asked again and again while a break
    // waits: it must return at once. A device whose own queue is all there
    // is (a server's stream, which keeps the break after the bytes) needs no
    // more than bytesToWrite().
    virtual bool outputSent() const { return bytesToWrite() == 0; }

    // While paused the device takes no more from the line, so that the
    // kernel, the server or the line's flow control hold what comes.
    virtual void setReadPaused(bool paused) = 0;

    // What the user should know about the open line, or empty: for example
    // that a raw TCP port carries no line settings.
    virtual QString note() const { return {}; }
    // False when the line runs at settings of its own whatever open() and
    // apply() were given (raw TCP: the server's).
    virtual bool appliesSettings() const { return true; }

    // The modem's control lines and break on the open line. Each returns an
    // empty string, or why the device refused (a pty has no modem lines).
    virtual QString setDtr(bool on) = 0;
    virtual QString setRts(bool on) = 0;
    virtual QString setBreak(bool on) = 0;
    // The input lines now.
    virtual ModemLines modemLines() const = 0;
    // Why this line can carry no control lines at all (raw TCP), or None:
    // then nothing is tried.
    virtual LinesMissing controlLinesMissing() const { return LinesMissing::None; }

Q_SIGNALS:
    // Received bytes wait for read(). At most once per burst; never counted.
    void readyRead();
    // The open line went away (adapter pulled, server gone). The device has
    // closed already, but what it received before stays readable; emitted
    // once per loss.
    void lost(const QString &reason);
};
