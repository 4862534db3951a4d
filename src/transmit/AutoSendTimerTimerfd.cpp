// The auto-send timer's clock on Linux: a periodic timerfd.

#include "transmit/AutoSendTimer.h"

#include "comm/CommMessages.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

bool AutoSendTimer::openClock() {
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        writeStderrLine(QStringLiteral("auto-send timer: timerfd_create: %1; using a Qt timer, "
                                       "whose rhythm slips at short periods")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    m_clock = fd;
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    notifier->setEnabled(false);
    connect(notifier, &QSocketNotifier::activated, this, &AutoSendTimer::onClockSignalled);
    m_notifier = notifier;
    return true;
}

void AutoSendTimer::closeClock() {
    // The notifier must not outlive the descriptor it watches.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_clock >= 0)
        ::close(int(m_clock));
    m_clock = -1;
}

void AutoSendTimer::armClock(int milliseconds) {
    const timespec period{milliseconds / 1000, long(milliseconds % 1000) * 1'000'000};
    // Relative first expiry, then every period after it: the kernel keeps the
    // phase. Setting the time also clears expirations not yet read.
    const itimerspec spec{period, period};
    if (::timerfd_settime(int(m_clock), 0, &spec, nullptr) != 0) {
        // Valid arguments cannot fail; should it happen, it is not silent.
        writeStderrLine(QStringLiteral("auto-send timer: timerfd_settime: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    static_cast<QSocketNotifier *>(m_notifier)->setEnabled(milliseconds > 0);
}

int AutoSendTimer::clockRemaining() const {
    itimerspec now{};
    if (::timerfd_gettime(int(m_clock), &now) != 0)
        return -1;
    const std::int64_t ns =
        std::int64_t(now.it_value.tv_sec) * 1'000'000'000 + now.it_value.tv_nsec;
    return int((ns + 999'999) / 1'000'000);
}

void AutoSendTimer::onClockSignalled() {
    std::uint64_t expirations = 0;
    // EAGAIN: stopped or restarted since the descriptor became readable.
    if (::read(int(m_clock), &expirations, sizeof expirations) != ssize_t(sizeof expirations))
        return;
    if (!m_active || expirations == 0)
        return;
    m_expirations += qint64(expirations);
    // Ticks missed while the event loop was busy are skipped: one timeout.
    Q_EMIT timeout();
}
