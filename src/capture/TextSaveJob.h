#pragma once

// Saving a text to a file as UTF-8, whole or not at all (QSaveFile), on a
// thread of its own: the UI thread only starts it, may cancel it, and hears
// how far it got and how it ended. Cancelling or a failure leaves no file
// behind and an earlier file of that name as it was.

#include "capture/CaptureProblem.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

class TextSaveJob : public QObject {
    Q_OBJECT
public:
    enum class Result { Saved, Cancelled, Failed };

    // Gives [pos, pos + count) of the text. Runs on the job's thread, so it
    // reads a snapshot that nothing changes meanwhile.
    using Reader = std::function<QString(qsizetype pos, qsizetype count)>;

    // Characters read and written at a time.
    static constexpr qsizetype kPieceChars = 1 << 20;

    TextSaveJob(const QString &path, qsizetype size, Reader read, QObject *parent = nullptr);
    // Cancels what is still running and waits for it.
    ~TextSaveJob() override;

    void start();
    void cancel() { m_cancel = true; }

    QString path() const { return m_path; }
    qsizetype size() const { return m_size; }
    qsizetype done() const { return m_done.load(std::memory_order_relaxed); }

Q_SIGNALS:
    // Every kProgressMs while it runs; done and total in characters.
    void progress(qsizetype done, qsizetype total);
    // Once. When it failed: why, and what the system said (empty for a
    // name refused before anything was written).
    void finished(TextSaveJob::Result result, CaptureProblem problem, const QString &detail);

public:
    static constexpr int kProgressMs = 100;

private:
    void run();
    void end();
    void fail(CaptureProblem problem, const QString &detail);

    QString m_path;
    qsizetype m_size;
    Reader m_read;
    std::atomic<bool> m_cancel{false};
    std::atomic<qsizetype> m_done{0};
    Result m_result = Result::Failed;
    CaptureProblem m_problem = CaptureProblem::None;
    QString m_detail;
    QTimer m_progress;
    std::thread m_thread;
};
