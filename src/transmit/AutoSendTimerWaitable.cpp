// The auto-send timer's clock on Windows: a periodic waitable timer, high
// resolution where the system has it (Windows 10 1803 and later), so that a
// 1 ms period means about a thousand ticks a second.

#include "transmit/AutoSendTimer.h"

#include "comm/CommMessages.h"

#include <QWinEventNotifier>

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

HANDLE clockHandle(qintptr clock) {
    return reinterpret_cast<HANDLE>(clock);
}

} // namespace

bool AutoSendTimer::openClock() {
    // Auto-reset: expiries that nobody waited for leave one signal, not many.
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    if (!timer) {
        const DWORD error = GetLastError();
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        writeStderrLine(
            QStringLiteral("auto-send timer: no high-resolution timer (error %1); %2")
                .arg(error)
                .arg(timer ? QStringLiteral("using an ordinary one, whose ticks come at the "
                                            "system's timer resolution")
                           : QStringLiteral("using a Qt timer, whose rhythm slips at short "
                                            "periods")));
        if (!timer)
            return false;
    }
    m_clock = reinterpret_cast<qintptr>(timer);
    auto *notifier = new QWinEventNotifier(timer, this);
    notifier->setEnabled(false);
    connect(notifier, &QWinEventNotifier::activated, this, &AutoSendTimer::onClockSignalled);
    m_notifier = notifier;
    return true;
}

void AutoSendTimer::closeClock() {
    // The notifier must not outlive the handle it watches.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_clock != -1)
        CloseHandle(clockHandle(m_clock));
    m_clock = -1;
}

void AutoSendTimer::armClock(int milliseconds) {
    auto *notifier = static_cast<QWinEventNotifier *>(m_notifier);
    notifier->setEnabled(false);
    HANDLE timer = clockHandle(m_clock);
    CancelWaitableTimer(timer);
    // A tick that came before the stop must not come after it.
    WaitForSingleObject(timer, 0);
    if (milliseconds <= 0)
        return;
    // Relative first expiry (negative, in 100 ns), then every period: the
    // system keeps the phase.
    LARGE_INTEGER due;
    due.QuadPart = -LONGLONG(milliseconds) * 10'000;
    // Before the timer runs, so that the schedule is never behind it.
    m_armedAt.start();
    m_expirationsAtArm = m_expirations;
    if (!SetWaitableTimer(timer, &due, LONG(milliseconds), nullptr, nullptr, FALSE)) {
        writeStderrLine(
            QStringLiteral("auto-send timer: SetWaitableTimer: error %1").arg(GetLastError()));
        return;
    }
    notifier->setEnabled(true);
}

int AutoSendTimer::clockRemaining() const {
    // The system does not tell: the schedule is armedAt + k * interval.
    const qint64 intoPeriodNs = m_armedAt.nsecsElapsed() % (qint64(m_interval) * 1'000'000);
    const qint64 ns = qint64(m_interval) * 1'000'000 - intoPeriodNs;
    return int((ns + 999'999) / 1'000'000);
}

void AutoSendTimer::onClockSignalled() {
    // Expiries while the event loop was busy left the timer signalled again:
    // taking that now makes them one timeout, and the next comes on schedule.
    WaitForSingleObject(clockHandle(m_clock), 0);
    if (!m_active)
        return;
    // The system does not count them: the periods of the schedule so far.
    m_expirations =
        m_expirationsAtArm + m_armedAt.nsecsElapsed() / (qint64(m_interval) * 1'000'000);
    Q_EMIT timeout();
}
