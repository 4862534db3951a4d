#include "capture/CaptureWriter.h"

#include "capture/CaptureFile.h"
#include "capture/CaptureLogFormat.h"
#include "capture/WriterThread.h"
#include "comm/CommClock.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
// Bytes that make a write worth its system call; smaller pieces wait for
// the flush deadline.
constexpr qsizetype kWriteChunk = 64 * 1024;
// A frame is closed by the writer's own clock only well after its gap, so
// that a read made just before that moment and still on its way through the
// queue is not split off.
constexpr qint64 kIdleFrameEndNs = 100'000'000;
// A batch is gathered for this long, or until this much is queued.
constexpr auto kGatherFor = std::chrono::milliseconds(10);
constexpr qsizetype kWakeBytes = 1024 * 1024;
// Each queued event costs about this much besides its bytes.
constexpr qsizetype kEventOverhead = 64;

qsizetype eventCost(const CaptureEvent &event) {
    return event.bytes.size() + kEventOverhead;
}
} // namespace

CaptureWriter::CaptureWriter(int fd, const QString &path, CaptureFormat format,
                             const CapturePort &port, bool portOpen, qint64 startNs,
                             qint64 startWallMs, qsizetype queueBound,
                             std::function<void(const Outcome &)> done, WriteFunction write)
    : m_fd(fd)
    , m_path(path)
    , m_format(format)
    , m_port(port)
    , m_portOpen(portOpen)
    , m_startNs(startNs)
    , m_startWallMs(startWallMs)
    , m_queueBound(queueBound)
    , m_done(std::move(done))
    , m_write(write ? std::move(write) : WriteFunction([](int to, const char *data, qint64 size) {
        return qint64(::write(to, data, size_t(size)));
    }))
    , m_thread([this] { run(); }) {}

CaptureWriter::~CaptureWriter() {
    finish();
    if (m_thread.joinable())
        m_thread.join();
}

CaptureWriter::Push CaptureWriter::push(CaptureEvent event) {
    const qsizetype cost = eventCost(event);
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return Push::Stopped;
        if (m_queuedBytes + cost > m_queueBound)
            return Push::Full;
        m_queuedBytes += cost;
        m_queue.push_back(std::move(event));
        // While the writer gathers a batch it wakes by itself; waking it for
        // every read would cost the UI thread a system call each.
        wake =
            m_sleep == Sleep::Idle || (m_sleep == Sleep::Gathering && m_queuedBytes >= kWakeBytes &&
                                       m_queuedBytes - cost < kWakeBytes);
    }
    if (wake)
        m_wake.notify_one();
    return Push::Queued;
}

void CaptureWriter::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
        m_stopped = true;
    }
    m_wake.notify_one();
}

void CaptureWriter::abandon() {
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_finishing = true;
        m_stopped = true;
        m_queue.clear();
        m_queuedBytes = 0;
    }
    m_wake.notify_one();
}

bool CaptureWriter::waitFor(int ms) {
    std::unique_lock lock(m_mutex);
    return m_endedSignal.wait_for(lock, std::chrono::milliseconds(ms),
                                  [this] { return m_ended.load(); });
}

void CaptureWriter::fail(CaptureProblem problem, const QString &detail) {
    m_outcome.failed = true;
    m_outcome.problem = problem;
    m_outcome.detail = detail;
}

// A parser of the log never meets half a line: what a failed write left of
// its last line goes again.
void CaptureWriter::cutToWholeLines(qint64 fileStart, const QByteArray &buffer, qsizetype written) {
    const qsizetype whole = written > 0 ? buffer.lastIndexOf('\n', written - 1) + 1 : 0;
    if (whole == written)
        return;
    if (::ftruncate(m_fd, off_t(fileStart + whole)) == 0)
        m_bytesWritten.store(fileStart + whole, std::memory_order_relaxed);
}

bool CaptureWriter::writeOut(QByteArray &buffer) {
    const qint64 fileStart = m_bytesWritten.load(std::memory_order_relaxed);
    const char *p = buffer.constData();
    qsizetype left = buffer.size();
    while (left > 0) {
        const qint64 n = m_write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            fail(captureProblemOfErrno(error), QString::fromLocal8Bit(std::strerror(error)));
            if (m_format == CaptureFormat::Log)
                cutToWholeLines(fileStart, buffer, p - buffer.constData());
            buffer.clear();
            return false;
        }
        p += n;
        left -= n;
        m_bytesWritten.fetch_add(n, std::memory_order_relaxed);
    }
    buffer.clear();
    return true;
}

// What the writer's thread carries from one batch to the next.
struct CaptureWriter::Writing {
    std::optional<CaptureLogFormat> log;
    QByteArray out;
    std::chrono::steady_clock::time_point lastFlush;
    std::chrono::steady_clock::time_point lastLook;
    qint64 writtenAtLook = 0;
    bool finishing = false;
    bool abandoned = false;
};

void CaptureWriter::run() {
    prepareCaptureWriterThread();
    Writing w;
    w.out.reserve(kWriteChunk * 2);
    if (m_format == CaptureFormat::Log) {
        w.log.emplace(m_startNs, m_startWallMs);
        w.log->start(m_port, m_portOpen, w.out);
    }
    w.lastFlush = w.lastLook = std::chrono::steady_clock::now();
    bool ok = true;
    std::deque<CaptureEvent> batch;
    for (;;) {
        takeBatch(w, batch);
        if (w.abandoned)
            break;
        ok = writeBatch(w, batch);
        batch.clear();
        if (!ok)
            break;
        if (w.finishing) {
            if (w.log)
                w.log->stop(commClockNs(), w.out);
            ok = writeOut(w.out) && stillThere(w);
            break;
        }
        if (!(ok = keepUp(w)))
            break;
    }
    end(ok);
}

// Deleted, or its folder: nothing said, everything would go to a file no one
// can open.
bool CaptureWriter::stillThere(Writing &w) {
    w.writtenAtLook = m_bytesWritten.load(std::memory_order_relaxed);
    if (captureFileStillAt(m_fd, m_path))
        return true;
    fail(CaptureProblem::DeletedOrMoved, u"the file was deleted or moved"_s);
    return false;
}

void CaptureWriter::takeBatch(Writing &w, std::deque<CaptureEvent> &batch) {
    std::unique_lock lock(m_mutex);
    if (m_queue.empty() && !m_finishing) {
        const auto now = std::chrono::steady_clock::now();
        const bool idle = w.out.isEmpty() && !(w.log && w.log->frameOpen());
        // Idle: until something comes. Otherwise until the next flush is due
        // or an open frame may be closed, gathering what comes meanwhile for
        // one batch.
        auto until = now + std::chrono::seconds(10);
        if (!idle) {
            until = std::min(w.lastFlush + std::chrono::milliseconds(kFlushMs), now + kGatherFor);
            if (w.log && w.log->frameOpen())
                until =
                    std::min(until, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(
                                        w.log->lastReceivedNs() + kIdleFrameEndNs)));
        }
        m_sleep = idle ? Sleep::Idle : Sleep::Gathering;
        m_wake.wait_until(lock, until, [this, idle] {
            return m_finishing || (idle ? !m_queue.empty() : m_queuedBytes >= kWakeBytes);
        });
        m_sleep = Sleep::Awake;
    } else if (!m_finishing && m_queuedBytes < kWakeBytes) {
        // Something came while the last batch was written: gather a little
        // more before taking it.
        m_sleep = Sleep::Gathering;
        m_wake.wait_for(lock, kGatherFor,
                        [this] { return m_finishing || m_queuedBytes >= kWakeBytes; });
        m_sleep = Sleep::Awake;
    }
    batch.swap(m_queue);
    m_queuedBytes = 0;
    w.finishing = m_finishing;
    w.abandoned = m_abandoned;
}

bool CaptureWriter::writeBatch(Writing &w, const std::deque<CaptureEvent> &batch) {
    for (const CaptureEvent &event : batch) {
        if (w.log) {
            w.log->add(event, w.out);
        } else if (event.kind == CaptureEvent::Kind::Received) {
            if (event.bytes.size() >= kWriteChunk && w.out.isEmpty()) {
                QByteArray whole = event.bytes;
                if (!writeOut(whole))
                    return false;
                continue;
            }
            w.out += event.bytes;
        }
        if (w.out.size() >= kWriteChunk && !writeOut(w.out))
            return false;
    }
    return true;
}

// Between batches: a frame the device has gone quiet on is closed, the file
// is looked for now and then, and what waits is written once a flush is due.
bool CaptureWriter::keepUp(Writing &w) {
    if (w.log && w.log->frameOpen() && commClockNs() - w.log->lastReceivedNs() > kIdleFrameEndNs)
        w.log->endFrame(w.out);
    const auto flushEvery = std::chrono::milliseconds(kFlushMs);
    const auto now = std::chrono::steady_clock::now();
    if (now - w.lastLook >= flushEvery &&
        m_bytesWritten.load(std::memory_order_relaxed) != w.writtenAtLook) {
        w.lastLook = now;
        if (!stillThere(w))
            return false;
    }
    if (!w.out.isEmpty() && now - w.lastFlush >= flushEvery) {
        if (!writeOut(w.out))
            return false;
        w.lastFlush = now;
    } else if (w.out.isEmpty()) {
        w.lastFlush = now;
    }
    return true;
}

void CaptureWriter::end(bool ok) {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_queue.clear();
        m_queuedBytes = 0;
    }
    if (::close(m_fd) != 0 && ok && errno != EINTR) {
        const int error = errno;
        fail(captureProblemOfErrno(error), QString::fromLocal8Bit(std::strerror(error)));
    }
    m_outcome.bytesWritten = m_bytesWritten.load();
    if (m_done)
        m_done(m_outcome);
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_endedSignal.notify_all();
}
