#include "capture/CaptureRecorder.h"

#include "capture/CaptureFile.h"
#include "comm/CommClock.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
void logLine(const QString &text) {
    std::fputs(QString(u"kelvora: "_s + text + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}
// Writers whose disk hung when their recorder went: kept, and reachable, to
// the end of the process, whose exit must not wait for them.
std::vector<std::unique_ptr<CaptureWriter>> &stuckWriters() {
    static auto *writers = new std::vector<std::unique_ptr<CaptureWriter>>;
    return *writers;
}
} // namespace

CaptureRecorder::CaptureRecorder(QObject *parent)
    : QObject(parent)
    , m_link(std::make_shared<Link>()) {
    m_link->recorder = this;
}

CaptureRecorder::~CaptureRecorder() {
    {
        std::lock_guard lock(m_link->mutex);
        m_link->recorder = nullptr;
    }
    for (Writer &w : m_writers)
        w.writer->finish();
    // What was recorded reaches the file, unless the disk hangs. A writer that
    // fell behind has nothing left to write: it is not waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitWaitMs);
    bool told = false;
    for (Writer &w : m_writers) {
        if (w.reported)
            continue;
        if (!w.writer->waitFor(kExitQuietWaitMs) && !told) {
            logLine(u"waiting up to %1 s for %2 to be written out"_s.arg(kExitWaitMs / 1000)
                        .arg(w.path));
            told = true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        w.writer->waitFor(int(std::max<qint64>(0, left.count())));
    }
    for (Writer &w : m_writers) {
        if (!w.writer->ended()) {
            if (!w.reported)
                logLine(u"%1 could not be written out in time"_s.arg(w.path));
            // Its thread may be stuck on the disk for good: left to the end of
            // the process, never joined.
            stuckWriters().push_back(std::move(w.writer));
        }
    }
    m_writers.clear();
}

bool CaptureRecorder::start(const QString &path, CaptureFormat format, const CapturePort &port,
                            bool portOpen, CaptureProblem *problem, QString *detail) {
    const CaptureFileOpen opened = openCaptureFile(path);
    if (opened.fd < 0) {
        if (problem)
            *problem = opened.problem;
        if (detail)
            *detail = opened.detail;
        return false;
    }
    start(opened.fd, path, format, port, portOpen);
    return true;
}

void CaptureRecorder::start(int fd, const QString &path, CaptureFormat format,
                            const CapturePort &port, bool portOpen) {
    if (m_active)
        stop();
    const quint64 id = m_nextId++;
    // The same instant on both clocks; local times are reckoned from it.
    const qint64 startNs = commClockNs();
    const qint64 startWallMs = QDateTime::currentMSecsSinceEpoch();
    auto writer = std::make_unique<CaptureWriter>(
        fd, path, format, port, portOpen, startNs, startWallMs, m_queueBound,
        [link = m_link, id](const CaptureWriter::Outcome &outcome) {
            std::lock_guard lock(link->mutex);
            if (CaptureRecorder *recorder = link->recorder)
                QMetaObject::invokeMethod(
                    recorder, [recorder, id, outcome] { recorder->writerDone(id, outcome); },
                    Qt::QueuedConnection);
        },
        m_write);
    m_active = writer.get();
    m_activeId = id;
    m_path = path;
    m_writers.push_back(Writer{id, path, false, std::move(writer)});
    Q_EMIT recordingChanged(true);
}

void CaptureRecorder::stop() {
    if (!m_active)
        return;
    m_active->finish();
    m_active = nullptr;
    m_activeId = 0;
    Q_EMIT recordingChanged(false);
}

CaptureRecorder::Writer *CaptureRecorder::find(quint64 id) {
    const auto it = std::find_if(m_writers.begin(), m_writers.end(),
                                 [id](const Writer &w) { return w.id == id; });
    return it == m_writers.end() ? nullptr : &*it;
}

void CaptureRecorder::record(CaptureEvent event) {
    if (!m_active)
        return;
    if (m_active->push(std::move(event)) != CaptureWriter::Push::Full)
        return;
    // The disk is behind by the whole queue: stop now, with a file that
    // holds an unbroken start of the recording, and say so now, whether or
    // not the write under way ever returns.
    const qint64 written = m_active->bytesWritten();
    Writer *w = find(m_activeId);
    if (w)
        w->reported = true;
    m_active->abandon();
    m_active = nullptr;
    m_activeId = 0;
    Q_EMIT recordingChanged(false);
    // Queued: the event being recorded is still on its way through the
    // window, which a message box's loop must not enter.
    if (w)
        QMetaObject::invokeMethod(
            this,
            [this, path = w->path, written] {
                report(path, CaptureProblem::DiskTooSlow,
                       u"the disk could not keep up with the data"_s, written);
            },
            Qt::QueuedConnection);
}

void CaptureRecorder::report(const QString &path, CaptureProblem problem, const QString &detail,
                             qint64 written) {
    logLine(u"recording to %1 stopped: %2, %3 bytes written"_s.arg(path, detail).arg(written));
    Q_EMIT failed(problem, written, path);
}

void CaptureRecorder::writerDone(quint64 id, const CaptureWriter::Outcome &outcome) {
    Writer *w = find(id);
    if (!w)
        return;
    const QString path = w->path;
    const bool reported = w->reported;
    // The thread has nothing left but to end.
    m_writers.erase(m_writers.begin() + (w - m_writers.data()));
    if (id == m_activeId) {
        m_active = nullptr;
        m_activeId = 0;
        Q_EMIT recordingChanged(false);
    }
    if (outcome.failed && !reported)
        report(path, outcome.problem, outcome.detail, outcome.bytesWritten);
}

bool CaptureRecorder::waitForWriters(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool all = true;
    for (Writer &w : m_writers) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        all = w.writer->waitFor(int(std::max<qint64>(0, left.count()))) && all;
    }
    return all;
}
