#pragma once

// Reads a device's descriptor on a thread of its own, so that what arrives is
// taken from the kernel as it comes, whatever the UI thread is busy with, and
// each read is stamped with the time it returned (the capture log's frames
// are timed by the line, not by when the window got round to reading).
//
// What it reads waits in one buffer of at most bound() bytes; at the bound it
// stops reading, and the kernel and the line's flow control hold the rest.
// The UI thread takes the buffer whole when it can (no copy), with the reads
// it is made of.

#include "comm/SerialDevice.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class DeviceReader {
public:
    // Reads fd, which it closes when it goes. wake runs on the reading thread
    // when bytes come after rearm() or the line ends; it may only post to
    // another thread.
    DeviceReader(int fd, qint64 bound, std::function<void()> wake);
    ~DeviceReader();
    DeviceReader(const DeviceReader &) = delete;
    DeviceReader &operator=(const DeviceReader &) = delete;

    qint64 available() const;
    // Up to max bytes, oldest first; reads gets one entry per read they came
    // in (the first and last may be parts of one).
    QByteArray take(qint64 max, std::vector<DeviceRead> *reads = nullptr);
    void setBound(qint64 bytes);
    // Ends the reading thread; what it read stays to be taken.
    void stop();
    // The next bytes call wake again.
    void rearm() { m_woken = false; }
    // Why the line ended (hang-up, read error); empty while it goes on.
    QString endReason() const;

private:
    void run();
    void poke();

    int m_fd;
    int m_pokeFd = -1; // eventfd: stops a poll for a new bound or the end
    std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    QByteArray m_buffer;
    std::deque<DeviceRead> m_reads;
    qint64 m_bound;
    bool m_stop = false;
    QString m_end;
    std::atomic<bool> m_woken{false};
    std::thread m_thread;
};
