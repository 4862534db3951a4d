#pragma once

// Recording to a capture file, as the window sees it: start, stop, and the
// events to record. Everything here runs on the UI thread and returns at once;
// the file is written by a CaptureWriter thread. A recording that cannot go
// on (disk full, too slow, gone) stops by itself and says so once through
// failed(). Destroying the recorder writes out and closes every file.

#include "capture/CaptureEvent.h"
#include "capture/CaptureFormat.h"
#include "capture/CaptureWriter.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class CaptureRecorder : public QObject {
    Q_OBJECT
public:
    explicit CaptureRecorder(QObject *parent = nullptr);
    ~CaptureRecorder() override;

    // Opens path (created or emptied) and starts recording in its format,
    // the first line naming the port as it is now. False when the file
    // cannot be opened: problem says why, detail as the system did.
    bool start(const QString &path, CaptureFormat format, const CapturePort &port, bool portOpen,
               CaptureProblem *problem = nullptr, QString *detail = nullptr);
    // The same with a file opened already, e.g. before the window existed.
    void start(int fd, const QString &path, CaptureFormat format, const CapturePort &port,
               bool portOpen);
    // What was recorded is written out and the file closed, off this thread.
    void stop();

    bool isRecording() const { return m_active != nullptr; }
    QString path() const { return m_path; }

    void record(CaptureEvent event);

    // Waits up to ms for every file to be written out and closed; true when
    // all were.
    bool waitForWriters(int ms);

    // How long the destructor waits for the files to be written out before it
    // leaves a writer stuck on its disk to the end of the process.
    static constexpr int kExitWaitMs = 5000;
    // Waited for before saying on stderr that the exit waits.
    static constexpr int kExitQuietWaitMs = 200;

    // For tests: the bytes the queue may hold before the disk counts as too
    // slow.
    void setQueueBound(qsizetype bytes) { m_queueBound = bytes; }
    // For tests: what the writers of later recordings write with, e.g. a
    // write that blocks as a hung disk does.
    void setWriteFunction(CaptureWriter::WriteFunction write) { m_write = std::move(write); }

Q_SIGNALS:
    void recordingChanged(bool recording);
    // A recording stopped by itself: why, and how much of it is in the file.
    void failed(CaptureProblem problem, qint64 written, const QString &path);

private:
    struct Writer {
        quint64 id = 0;
        QString path;
        bool reported = false; // its end was said already: fell behind
        std::unique_ptr<CaptureWriter> writer;
    };
    void writerDone(quint64 id, const CaptureWriter::Outcome &outcome);
    void report(const QString &path, CaptureProblem problem, const QString &detail, qint64 written);
    Writer *find(quint64 id);

    // What a writer thread reaches the recorder through; cut when the
    // recorder goes, so that a thread stuck on a dead disk outlives it safely.
    struct Link {
        std::mutex mutex;
        CaptureRecorder *recorder = nullptr;
    };

    std::shared_ptr<Link> m_link;
    std::vector<Writer> m_writers; // the active one last
    CaptureWriter *m_active = nullptr;
    quint64 m_activeId = 0;
    quint64 m_nextId = 1;
    QString m_path;
    qsizetype m_queueBound = CaptureWriter::kDefaultQueueBound;
    CaptureWriter::WriteFunction m_write;
};
