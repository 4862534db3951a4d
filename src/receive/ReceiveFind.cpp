/*
 * Runs one search at a time on a worker thread and reports back by signal. start() cancels the
 * search before it, searches from the given position to one end, then the remaining part, and
 * posts the result to this object's thread. m_running names the search whose answer still counts;
 * m_threads also holds cancelled threads until they finish.
 */
#include "receive/ReceiveFind.h"

#include <QThread>

// Its address tells one search from another; its flag is the only thing both threads write.
struct ReceiveFind::Run {
    std::atomic_bool cancel{false};
};

ReceiveFind::ReceiveFind(QObject *parent)
    : QObject(parent) {}

ReceiveFind::~ReceiveFind() {
    cancel();
    // Waiting runs no queued slots, so the finished handler cannot erase from m_threads during
    // this loop.
    for (QThread *thread : m_threads) {
        thread->wait();
        delete thread;
    }
}

void ReceiveFind::cancel() {
    if (m_running)
        m_running->cancel = true;
    m_running.reset();
}

void ReceiveFind::start(ReceiveText snapshot, qsizetype from, const FindQuery &query,
                        bool backward) {
    cancel();
    auto run = std::make_shared<Run>();
    m_running = run;
    auto text = std::make_shared<const ReceiveText>(std::move(snapshot));
    // The thread holds the snapshot and the run; the answer goes back to the
    // UI thread, where a newer search or a cancel makes it moot. This object
    // waits for its threads, so it outlives what they post.
    QThread *thread = QThread::create([this, run, text, from, query, backward] {
        const ReceiveText &snapshot = *text;
        const qsizetype size = snapshot.size();
        bool wrapped = false;
        qsizetype pos = backward ? findInParts(snapshot, 0, from, query, true, run->cancel)
                                 : findInParts(snapshot, from, size, query, false, run->cancel);
        if (pos < 0 && !run->cancel) {
            wrapped = true;
            pos = backward ? findInParts(snapshot, from, size, query, true, run->cancel)
                           : findInParts(snapshot, 0, from, query, false, run->cancel);
        }
        // A cancelled search also gives -1, which must not pass for "not found".
        if (run->cancel)
            return;
        const qsizetype length = query.needle.size();
        QMetaObject::invokeMethod(
            this,
            [this, run, pos, length, wrapped] {
                if (m_running != run)
                    return;
                // Reset before the signal, since a slot may start the next search at once and that
                // one must stay current.
                m_running.reset();
                if (pos < 0)
                    Q_EMIT notFound();
                else
                    Q_EMIT found(pos, length, wrapped);
            },
            Qt::QueuedConnection);
    });
    m_threads.push_back(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        std::erase(m_threads, thread);
        thread->deleteLater();
    });
    thread->start(QThread::LowPriority);
}
