#pragma once

// Reads a device's descriptor on a thread of its own, so that what arrives is
// taken from the kernel as it comes, whatever the UI thread is busy with, and
// each read is stamped with the time it returned (the capture log's frames
// are timed by the line, not by when the window got round to reading).
//
// The thread reads straight into one ring of bytes, kept for the reader's
// life, and tells each read through a ring of records; the UI thread copies
// out what it takes. Neither side waits for the other: the rings' ends are
// atomics, one written by each side. At bound() bytes held (or with every
// record in use) the thread stops reading, and the kernel and the line's flow
// control hold the rest.

#include "comm/SerialDevice.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class DeviceReader {
public:
    // Reads fd, which it closes when it goes, holding at most capacity bytes.
    // wake runs on the reading thread when bytes come after rearm() or the
    // line ends; it may only post to another thread.
    DeviceReader(int fd, qint64 capacity, std::function<void()> wake);
    ~DeviceReader();
    DeviceReader(const DeviceReader &) = delete;
    DeviceReader &operator=(const DeviceReader &) = delete;

    // The calls below are the UI thread's.
    qint64 available() const;
    // Up to max bytes, oldest first; reads gets one entry per read they came
    // in (the first and last may be parts of one).
    QByteArray take(qint64 max, std::vector<DeviceRead> *reads = nullptr);
    // At most the capacity.
    void setBound(qint64 bytes);
    // Ends the reading thread; what it read stays to be taken.
    void stop();
    // The next bytes call wake again.
    void rearm() { m_woken.store(false, std::memory_order_relaxed); }
    // Why the line ended (hang-up, read error); empty while it goes on.
    QString endReason() const;

    // Reads told and not yet taken; past this many the thread waits.
    static constexpr quint64 kRecords = 16384;

private:
    struct Record {
        qsizetype size;
        qint64 timeNs;
    };

    void run();
    // Whether a read may go into the ring now; if not, waits to be poked.
    bool waitForRoom();
    void end(const QString &reason);
    void poke();

    int m_fd;
    int m_pokeFd = -1; // eventfd: stops a poll for room, a new bound or the end
    std::function<void()> m_wake;
    const quint64 m_capacity;
    std::unique_ptr<char[]> m_ring;
    std::unique_ptr<Record[]> m_records;
    // Bytes and records ever read (the thread's) and taken (the UI's); the
    // rings hold what lies between.
    std::atomic<quint64> m_tail{0};
    std::atomic<quint64> m_head{0};
    std::atomic<quint64> m_recordTail{0};
    std::atomic<quint64> m_recordHead{0};
    qsizetype m_frontTaken = 0; // of the oldest record, by earlier takes
    std::atomic<quint64> m_bound;
    std::atomic<bool> m_waitingForRoom{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_woken{false};
    std::atomic<bool> m_ended{false};
    QString m_end; // written before m_ended
    std::thread m_thread;
};
