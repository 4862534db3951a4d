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
    // What was recorded reaches the file, unless the disk hangs.
    waitForWriters(kExitWaitMs);
    for (Writer &w : m_writers) {
        if (!w.writer->ended()) {
            logLine(u"%1 could not be written out in time"_s.arg(w.path));
            (void)w.writer.release();
        }
    }
    m_writers.clear();
}

bool CaptureRecorder::start(const QString &path, CaptureFormat format, const CapturePort &port,
                            bool portOpen, QString *reason, QString *detail) {
    const CaptureFileOpen opened = openCaptureFile(path);
    if (opened.fd < 0) {
        if (reason)
            *reason = opened.reason;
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
        fd, format, port, portOpen, startNs, startWallMs, m_queueBound,
        [link = m_link, id](const CaptureWriter::Outcome &outcome) {
            std::lock_guard lock(link->mutex);
            if (CaptureRecorder *recorder = link->recorder)
                QMetaObject::invokeMethod(
                    recorder, [recorder, id, outcome] { recorder->writerDone(id, outcome); },
                    Qt::QueuedConnection);
        });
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
    // holds an unbroken start of the recording.
    if (Writer *w = find(m_activeId))
        w->tooSlow = true;
    m_active->abandon();
    m_active = nullptr;
    m_activeId = 0;
    Q_EMIT recordingChanged(false);
}

void CaptureRecorder::writerDone(quint64 id, const CaptureWriter::Outcome &outcome) {
    Writer *w = find(id);
    if (!w)
        return;
    const QString path = w->path;
    const bool tooSlow = w->tooSlow;
    // The thread has nothing left but to end.
    m_writers.erase(m_writers.begin() + (w - m_writers.data()));
    if (id == m_activeId) {
        m_active = nullptr;
        m_activeId = 0;
        Q_EMIT recordingChanged(false);
    }
    if (!outcome.failed && !tooSlow)
        return;
    const QString reason = tooSlow ? u"磁盘写入跟不上接收的数据"_s : outcome.reason;
    const QString detail = tooSlow ? u"the disk could not keep up with the data"_s : outcome.detail;
    logLine(u"recording to %1 stopped: %2, %3 bytes written"_s.arg(path, detail)
                .arg(outcome.bytesWritten));
    Q_EMIT failed(
        u"记录已停止：%1。已写入 %2 字节到 %3。"_s.arg(reason).arg(outcome.bytesWritten).arg(path));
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
