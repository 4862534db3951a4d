#pragma once

// Find in the receive area: the search (ReceiveFindEngine) runs on a snapshot
// of the store, on a worker thread, so the window goes on repainting and
// receiving while it looks through a gigabyte.

#include "receive/ReceiveFindEngine.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

class ReceiveFind : public QObject {
    Q_OBJECT
public:
    explicit ReceiveFind(QObject *parent = nullptr);
    ~ReceiveFind() override;

    // Next: the first match starting at or behind from, else (wrapped) the
    // first one before it. Previous: the last match starting before from,
    // else (wrapped) the last one at or behind it. A search started while
    // one runs replaces it.
    // The snapshot is moved to the worker, not copied again.
    void start(ReceiveText snapshot, qsizetype from, const FindQuery &query, bool backward);
    void cancel();
    bool isBusy() const { return m_running != nullptr; }

Q_SIGNALS:
    void found(qsizetype pos, qsizetype length, bool wrapped);
    void notFound();

private:
    struct Run;
    std::shared_ptr<Run> m_running;
    std::vector<QThread *> m_threads; // waited for when this goes
};
