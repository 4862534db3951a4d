#pragma once

// The auto-send timer: a millisecond interval timer on the UI thread that keeps
// its rhythm at short periods.
//
// A QTimer re-bases its next timeout on the current time whenever a tick comes
// a whole interval late, so at 1 ms it loses several ticks in a hundred. This
// one runs on a periodic timerfd (CLOCK_MONOTONIC) watched by a socket
// notifier: the ticks stay on the schedule start + k * interval. A tick that
// could not run because the event loop was busy is skipped, not made up: after
// a stall, one timeout comes, then the schedule goes on.
//
// Interval 0 (or less) means no ticks at all: start() then leaves the timer
// inactive, where a QTimer would fire at every turn of the event loop.
//
// Without a timerfd (timerfd_create refused) it falls back to a precise
// QTimer, says so once on stderr, and works the same apart from the rhythm.

#include <QObject>

class QSocketNotifier;
class QTimer;

class AutoSendTimer : public QObject {
    Q_OBJECT
public:
    explicit AutoSendTimer(QObject *parent);
    ~AutoSendTimer() override;

    // While active, a new interval restarts the timer from now, as QTimer does.
    void setInterval(int milliseconds);
    int interval() const { return m_interval; }

    // Starts, or restarts from now when active; the first tick comes one
    // interval later. Does not start at an interval of 0 or less.
    void start();
    void stop();
    bool isActive() const { return m_active; }
    // Milliseconds until the next tick, rounded up; -1 when inactive.
    int remainingTime() const;
    // Periods that have ended while active, each tick's skipped ones included.
    qint64 expirations() const { return m_expirations; }

Q_SIGNALS:
    void timeout();

private:
    void arm(int milliseconds);
    void onTimerReadable();

    int m_interval = 0;
    bool m_active = false;
    qint64 m_expirations = 0;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr; // child; with the timerfd
    QTimer *m_fallback = nullptr;          // child; only without a timerfd
};
