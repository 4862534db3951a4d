#pragma once

// The thread that writes one capture file. The UI thread hands it events
// through a bounded queue and never waits for the disk: push() only copies a
// reference into the queue, and refuses when the queue is full, which means
// the disk cannot keep up. The file is written in pieces and handed to the
// system at least every kFlushMs, at the end, and before the thread ends; as
// often, the writer checks that the file is still there under its name. A log
// holds only whole lines: a write that fails halfway is cut back.

#include "capture/CaptureEvent.h"
#include "capture/CaptureFormat.h"

#include "capture/CaptureProblem.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CaptureWriter {
public:
    static constexpr int kFlushMs = 250;
    static constexpr qsizetype kDefaultQueueBound = 64 * 1024 * 1024;

    // What puts bytes into the file: write(2), or a stand-in in tests.
    using WriteFunction = std::function<qint64(int fd, const char *data, qint64 size)>;

    struct Outcome {
        bool failed = false;
        CaptureProblem problem = CaptureProblem::None; // when failed: why
        QString detail;                                // and what the system said
        qint64 bytesWritten = 0;
    };

    // Takes fd, opened from path, and writes from the thread it starts. done
    // runs on that thread once, after the file is closed.
    CaptureWriter(int fd, const QString &path, CaptureFormat format, const CapturePort &port,
                  bool portOpen, qint64 startNs, qint64 startWallMs, qsizetype queueBound,
                  std::function<void(const Outcome &)> done, WriteFunction write = {});
    // Waits for the thread: whatever was pushed is written.
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter &) = delete;
    CaptureWriter &operator=(const CaptureWriter &) = delete;

    enum class Push { Queued, Full, Stopped };
    // Full: the queue holds queueBound bytes already, the disk is behind.
    // Stopped: the writer takes nothing more (finishing, or failed).
    Push push(CaptureEvent event);
    // The rest is written, then the file closed.
    void finish();
    // What is queued is dropped; the file is closed after the write under way.
    void abandon();
    // Waits for the thread until the deadline; true when it has ended.
    bool waitFor(int ms);

    qint64 bytesWritten() const { return m_bytesWritten.load(std::memory_order_relaxed); }
    bool ended() const { return m_ended.load(); }

private:
    struct Writing;
    void run();
    // Waits for events as the queue and the flush deadline say, and takes them.
    void takeBatch(Writing &w, std::deque<CaptureEvent> &batch);
    bool writeBatch(Writing &w, const std::deque<CaptureEvent> &batch); // false on failure
    bool keepUp(Writing &w);                                            // false on failure
    bool stillThere(Writing &w);
    // Closes the file and tells how it went.
    void end(bool ok);
    bool writeOut(QByteArray &buffer); // false on failure, with m_outcome set
    void fail(CaptureProblem problem, const QString &detail);
    void cutToWholeLines(qint64 fileStart, const QByteArray &buffer, qsizetype written);

    int m_fd;
    QString m_path;
    CaptureFormat m_format;
    CapturePort m_port;
    bool m_portOpen;
    qint64 m_startNs;
    qint64 m_startWallMs;
    qsizetype m_queueBound;
    std::function<void(const Outcome &)> m_done;
    WriteFunction m_write;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_endedSignal;
    std::deque<CaptureEvent> m_queue;
    qsizetype m_queuedBytes = 0;
    bool m_finishing = false;
    bool m_abandoned = false;
    bool m_stopped = false; // failed or finishing: push refuses
    // How the writer waits: idle, it is woken by the next push; gathering a
    // batch, only once a lot is queued.
    enum class Sleep { Awake, Gathering, Idle };
    Sleep m_sleep = Sleep::Awake;
    std::atomic<bool> m_ended{false};

    std::atomic<qint64> m_bytesWritten{0};
    Outcome m_outcome;
    std::thread m_thread;
};
