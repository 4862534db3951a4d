/*
 * Runs the wait for a lost port as a small state machine. start() picks one of three ways to
 * notice the return, the retry timer or a folder change leads to attempt(), and a try ends in
 * reopenedNow() or in attemptFailed(), which arms the next one. A non-zero m_port marks a wait as
 * running, so callbacks that may come late test it before they act.
 */
#include "port/PortReconnect.h"

#include "comm/CommMessages.h"
#include "comm/ConfigKeys.h"
#include "comm/PortKind.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {} // namespace

PortReconnect::PortReconnect(SerialControl &comm, std::function<bool()> busy, QObject *parent)
    : QObject(parent)
    , m_comm(comm)
    , m_busy(std::move(busy))
    , m_enabled(configValue(ConfigKeys::portReconnect)) {
    // Single shot, because the outcome of a try decides the next delay.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &PortReconnect::attempt);
    connect(&m_comm, &SerialControl::backgroundOpenDone, this,
            [this](int number, const QString &) { onAttemptDone(number); });
}

void PortReconnect::setEnabled(bool on) {
    m_enabled = on;
    setConfigValue(ConfigKeys::portReconnect, on);
    if (!on)
        stop();
}

void PortReconnect::start(qint16 port, const QString &device) {
    // Ends an earlier wait first, so that no old timer, watcher or background open survives into
    // the new one.
    stop();
    m_port = port;
    m_device = device;
    m_delayMs = kFirstDelayMs;
    const PortKind *kind = portKindOf(device);
    switch (kind ? kind->reconnect : PortKind::Reconnect::Poll) {
    case PortKind::Reconnect::WatchFile:
        m_watch = Watch::File;
        break;
    case PortKind::Reconnect::Backoff:
        m_watch = Watch::Server;
        break;
    case PortKind::Reconnect::Poll:
        m_watch = Watch::Poll;
        break;
    }
    writeStderrLine(u"COM%1 (%2): waiting for it to come back"_s.arg(port).arg(device));
    Q_EMIT waitingChanged(true);
    switch (m_watch) {
    case Watch::File:
        watchFolder();
        // Not at once: a device that is still there may be lost again at
        // once, and a pause keeps that from running in a loop.
        if (QFileInfo::exists(m_device))
            retryLater(kPollMs);
        break;
    case Watch::Server:
        retryLater(m_delayMs);
        break;
    case Watch::Poll:
        retryLater(kPollMs);
        break;
    }
}

void PortReconnect::stop() {
    m_retry.stop();
    // The flag is cleared before the cancel, so onAttemptDone() ignores a result that still comes
    // in.
    if (std::exchange(m_attempting, false))
        m_comm.cancelBackgroundOpen();
    if (m_folder) {
        // Not deleted at once: stop() can run inside this watcher's own signal, by way of
        // onFolderChanged(), attempt() and reopenedNow().
        m_folder->deleteLater();
        m_folder = nullptr;
    }
    // m_port is 0 before the signal goes out, so its receivers see waiting() false; without a wait
    // nothing is emitted.
    if (std::exchange(m_port, 0) != 0)
        Q_EMIT waitingChanged(false);
}

void PortReconnect::retryLater(int ms) {
    m_retry.start(ms);
}

void PortReconnect::watchFolder() {
    // The nearest folder that exists: /dev/serial/by-id goes with the last
    // adapter that was plugged in.
    QString folder = QFileInfo(m_device).absolutePath();
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    // A watched folder that was removed drops out of directories(), so the lists differ then and a
    // new watcher is made.
    if (m_folder && m_folder->directories() == QStringList{folder})
        return;
    if (m_folder)
        m_folder->deleteLater();
    m_folder = new QFileSystemWatcher(this);
    connect(m_folder, &QFileSystemWatcher::directoryChanged, this, &PortReconnect::onFolderChanged);
    // Without a watch (inotify refused) the folder is looked at as often.
    if (!m_folder->addPath(folder))
        m_watch = Watch::Poll;
}

void PortReconnect::onFolderChanged() {
    if (!waiting() || m_watch != Watch::File)
        return;
    if (QFileInfo::exists(m_device)) {
        // An active timer means a try is already due, and a burst of folder changes must not bring
        // it forward.
        if (!m_retry.isActive())
            attempt();
        return;
    }
    m_retry.stop();
    watchFolder();
}

void PortReconnect::attempt() {
    if (!waiting())
        return;
    if (m_busy && m_busy()) {
        retryLater(kPollMs);
        return;
    }
    if (m_watch == Watch::File && !QFileInfo::exists(m_device)) {
        watchFolder();
        if (m_watch == Watch::Poll)
            retryLater(kPollMs);
        return;
    }
    if (m_beforeReopen && !m_beforeReopen())
        return;
    if (m_watch == Watch::Server) {
        m_attempting = true;
        m_comm.openInBackground();
        return;
    }
    try {
        m_comm.setPortOpen(true);
    } catch (const CommError &) {
        attemptFailed();
        return;
    }
    reopenedNow();
}

void PortReconnect::onAttemptDone(int number) {
    // Takes the flag, so a result counts once, and not after stop().
    if (!std::exchange(m_attempting, false) || !waiting())
        return;
    if (number != 0)
        attemptFailed();
    else
        reopenedNow();
}

void PortReconnect::attemptFailed() {
    // Said once when the wait began; each try would repeat it.
    if (m_watch == Watch::Server) {
        // With the constants in the header the waits run 1000, 2000, 4000, 8000 and then 10000 ms.
        m_delayMs = std::min(m_delayMs * 2, kMaxDelayMs);
        retryLater(m_delayMs);
    } else {
        if (m_watch == Watch::File)
            watchFolder();
        retryLater(kPollMs);
    }
}

void PortReconnect::reopenedNow() {
    writeStderrLine(u"COM%1 (%2): open again"_s.arg(m_port).arg(m_device));
    // Comes after the log line, which needs m_port, and before reopened(), whose receivers then
    // find no wait running.
    stop();
    Q_EMIT reopened();
}
