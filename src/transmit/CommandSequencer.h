#pragma once

// Sends the checked entries of the quick-send list one after another, each
// followed by its delay, once or round and round until stopped. Each entry
// is one write, so a manual send or an auto-send tick that comes during a
// sequence lands between two entries, never inside one.
//
// Due times are kept on one schedule from the start (an entry's delay counts
// from when the previous one was due, not from when it ran), so a late tick
// does not push every later entry back.

#include "transmit/CommandBook.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <functional>

class QTimer;

class CommandSequencer : public QObject {
    Q_OBJECT
public:
    // Busy: the line is held (a file being sent); the entry is tried again
    // shortly, and the schedule moves with it.
    enum class SendResult { Sent, Busy, Refused, PortClosed };
    static constexpr int kBusyRetryMs = 10;
    // Puts one entry on the line; the window computes its bytes.
    using Send = std::function<SendResult(const CommandEntry &)>;

    enum class End { Done, Stopped, PortClosed, Refused };
    struct Progress {
        End end = End::Done;
        int sent = 0;   // entries sent in the round that ended
        int total = 0;  // entries in a round
        int rounds = 0; // whole rounds done
        QString entry;  // the entry it stopped at (refused, or the port closed)
    };

    CommandSequencer(Send send, QObject *parent);

    // Starts anew with these entries (an empty list ends at once as done).
    void start(const QList<CommandEntry> &entries, bool loop);
    // Ends a running sequence, said as stopped.
    void stop();
    // The port closed or was lost: a running sequence ends, said so.
    void portClosed();
    bool isRunning() const { return m_running; }

    // Each start's lateness against its due time, for the benchmark.
    void setLatenessProbe(std::function<void(qint64 nanoseconds)> probe) {
        m_probe = std::move(probe);
    }

Q_SIGNALS:
    void entrySent(int index);
    void finished(const CommandSequencer::Progress &progress);

private:
    void sendNext();
    void finish(End end, const QString &entry = {});

    Send m_send;
    QTimer *m_timer;
    QList<CommandEntry> m_entries;
    bool m_loop = false;
    bool m_running = false;
    int m_next = 0;
    int m_rounds = 0;
    QElapsedTimer m_clock;
    qint64 m_dueNs = 0; // when entry m_next is due, on m_clock
    std::function<void(qint64)> m_probe;
};
