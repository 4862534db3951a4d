#include "transmit/AutoSendTimer.h"

#include <QTimer>

AutoSendTimer::AutoSendTimer(QObject *parent)
    : QObject(parent) {
    if (openClock())
        return;
    m_fallback = new QTimer(this);
    m_fallback->setTimerType(Qt::PreciseTimer);
    connect(m_fallback, &QTimer::timeout, this, &AutoSendTimer::timeout);
}

AutoSendTimer::~AutoSendTimer() {
    closeClock();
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
    if (!m_fallback) {
        armClock(milliseconds);
        return;
    }
    if (milliseconds > 0)
        m_fallback->start(milliseconds);
    else
        m_fallback->stop();
}

int AutoSendTimer::remainingTime() const {
    if (!m_active)
        return -1;
    if (m_fallback)
        return m_fallback->remainingTime();
    return clockRemaining();
}
