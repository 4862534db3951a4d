/*
 * Waits in short slices on a condition variable, so that between them it can check deadline,
 * interruption and cancellation and, on the application's thread, deliver repaints.
 */
#include "comm/network/Handoff.h"

#include "comm/WaitInterruption.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <chrono>

void Handoff::done() {
    {
        const std::lock_guard lock(mutex);
        m_done = true;
    }
    // The waiter may return once the mutex is free, so the Handoff has to outlive this call.
    m_changed.notify_all();
}

bool Handoff::isDone() const {
    const std::lock_guard lock(mutex);
    return m_done;
}

bool Handoff::waitRepainting(const QDeadlineTimer &deadline, const std::atomic<bool> *cancelled) {
    QCoreApplication *app = QCoreApplication::instance();
    const bool repaint = app && app->thread() == QThread::currentThread();
    for (;;) {
        {
            std::unique_lock lock(mutex);
            const qint64 left = deadline.remainingTime();
            // A deadline that never expires reports -1 and gets the full 10 ms; 4 ms left gives a
            // 4 ms slice.
            const auto slice =
                std::chrono::milliseconds(left < 0 ? kSliceMs : std::min<qint64>(left, kSliceMs));
            m_changed.wait_for(lock, slice, [this] { return m_done; });
            if (m_done)
                return true;
        }
        if (deadline.hasExpired() || waitsInterrupted() || (cancelled && *cancelled))
            return false;
        if (repaint)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
}
