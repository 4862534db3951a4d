#include "transmit/AutoSendTimer.h"

#include "comm/CommMessages.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

AutoSendTimer::AutoSendTimer(QObject *parent)
    : QObject(parent)
    , m_fd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, &AutoSendTimer::onTimerReadable);
        return;
    }
    writeStderrLine(QStringLiteral("auto-send timer: timerfd_create: %1; using a Qt timer, whose "
                                   "rhythm slips at short periods")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_fallback = new QTimer(this);
    m_fallback->setTimerType(Qt::PreciseTimer);
    connect(m_fallback, &QTimer::timeout, this, &AutoSendTimer::timeout);
}

AutoSendTimer::~AutoSendTimer() {
    // The notifier must not outlive the descriptor it watches.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void AutoSendTimer::setInterval(int milliseconds) {
    m_interval = milliseconds;
    if (m_active)
        start();
}

void AutoSendTimer::start() {
    if (m_interval <= 0) {
        stop();
        return;
    }
    arm(m_interval);
    m_active = true;
}

void AutoSendTimer::stop() {
    arm(0);
    m_active = false;
}

void AutoSendTimer::arm(int milliseconds) {
    if (m_fallback) {
        if (milliseconds > 0)
            m_fallback->start(milliseconds);
        else
            m_fallback->stop();
        return;
    }
    const timespec period{milliseconds / 1000, long(milliseconds % 1000) * 1'000'000};
    // Relative first expiry, then every period after it: the kernel keeps the
    // phase. Setting the time also clears expirations not yet read.
    const itimerspec spec{period, period};
    if (::timerfd_settime(m_fd, 0, &spec, nullptr) != 0) {
        // Valid arguments cannot fail; should it happen, it is not silent.
        writeStderrLine(QStringLiteral("auto-send timer: timerfd_settime: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    m_notifier->setEnabled(milliseconds > 0);
}

int AutoSendTimer::remainingTime() const {
    if (!m_active)
        return -1;
    if (m_fallback)
        return m_fallback->remainingTime();
    itimerspec now{};
    if (::timerfd_gettime(m_fd, &now) != 0)
        return -1;
    const std::int64_t ns =
        std::int64_t(now.it_value.tv_sec) * 1'000'000'000 + now.it_value.tv_nsec;
    return int((ns + 999'999) / 1'000'000);
}

void AutoSendTimer::onTimerReadable() {
    std::uint64_t expirations = 0;
    // EAGAIN: stopped or restarted since the descriptor became readable.
    if (::read(m_fd, &expirations, sizeof expirations) != ssize_t(sizeof expirations))
        return;
    if (!m_active || expirations == 0)
        return;
    m_expirations += qint64(expirations);
    // Ticks missed while the event loop was busy are skipped: one timeout.
    Q_EMIT timeout();
}
