#pragma once

// Waiting for a lost port to come back, and reopening it: "断开后自动重连",
// remembered in Kelvora.conf as [port] reconnect (off by default).
//
// The serial control keeps the settings, DTR and RTS, and what was received
// before the loss, so reopening is only setPortOpen(true). How the return is
// noticed depends on what stands behind the COM number:
// - a device file: inotify on its folder (the nearest one that exists), so
//   nothing runs while it is away; while the file is there but does not open
//   yet (udev still setting its rights, a hung-up pty), a try every kPollMs;
// - a serial server: tries after 1 s, 2 s, 4 s, ... at most kMaxDelayMs,
//   each an open in the background, so that a server that does not answer
//   holds up nothing, and stop() gives it up at once;
// - Windows' COM ports, which have no file to watch: a try every kPollMs.

#include "comm/SerialControl.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>

class QFileSystemWatcher;

class PortReconnect : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 500;
    static constexpr int kFirstDelayMs = 1000;
    static constexpr int kMaxDelayMs = 10000;

    // busy: true while no handler may run (a message box is open); a try
    // then waits.
    PortReconnect(SerialControl &comm, std::function<bool()> busy, QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    // Remembered; turning it off stops a wait in progress (the port stays closed).
    void setEnabled(bool on);

    // The port was lost and reconnecting is on: wait for it.
    void start(qint16 port, const QString &device);
    // Stops waiting; the port stays closed.
    void stop();
    // Runs before each reopening; false: not now (it has stopped the wait).
    void setBeforeReopen(std::function<bool()> prepare) { m_beforeReopen = std::move(prepare); }
    bool waiting() const { return m_port != 0; }
    // The port waited for, 0 when not waiting.
    qint16 waitingPort() const { return m_port; }

Q_SIGNALS:
    void waitingChanged(bool waiting);
    // The port is open again.
    void reopened();

private:
    enum class Watch { File, Server, Poll };

    void attempt();
    void onAttemptDone(int number);
    void attemptFailed();
    void reopenedNow();
    void retryLater(int ms);
    void watchFolder();
    void onFolderChanged();

    SerialControl &m_comm;
    std::function<bool()> m_busy;
    std::function<bool()> m_beforeReopen;
    bool m_enabled;
    qint16 m_port = 0; // waited for; 0 when not waiting
    QString m_device;
    Watch m_watch = Watch::Poll;
    int m_delayMs = kFirstDelayMs;
    QTimer m_retry;
    bool m_attempting = false; // an open in the background runs
    QFileSystemWatcher *m_folder = nullptr;
};
