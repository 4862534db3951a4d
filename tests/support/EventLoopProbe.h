#pragma once

// The longest the event loop went without turning while it was watched: a
// precise timer notes the gaps between its ticks.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class EventLoopProbe : public QObject {
public:
    explicit EventLoopProbe(int tickMs = 5) {
        m_timer.setInterval(tickMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longestMs = std::max(m_longestMs, m_since.elapsed());
            m_since.start();
        });
        m_since.start();
        m_timer.start();
    }
    qint64 longestMs() const { return std::max(m_longestMs, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longestMs = 0;
};
