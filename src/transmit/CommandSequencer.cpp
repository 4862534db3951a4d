#include "transmit/CommandSequencer.h"

#include <QTimer>

CommandSequencer::CommandSequencer(Send send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &CommandSequencer::sendNext);
}

void CommandSequencer::start(const QList<CommandEntry> &entries, bool loop) {
    m_timer->stop();
    m_entries = entries;
    m_loop = loop;
    m_next = 0;
    m_rounds = 0;
    m_running = true;
    if (m_entries.isEmpty()) {
        finish(End::Done);
        return;
    }
    m_clock.start();
    m_dueNs = 0;
    sendNext();
}

void CommandSequencer::stop() {
    if (m_running)
        finish(End::Stopped);
}

void CommandSequencer::portClosed() {
    if (m_running)
        finish(End::PortClosed, m_entries.value(m_next).name);
}

void CommandSequencer::sendNext() {
    if (!m_running)
        return;
    if (m_probe)
        m_probe(m_clock.nsecsElapsed() - m_dueNs);
    const CommandEntry &entry = m_entries[m_next];
    switch (m_send(entry)) {
    case SendResult::Refused:
        finish(End::Refused, entry.name);
        return;
    case SendResult::PortClosed:
        finish(End::PortClosed, entry.name);
        return;
    case SendResult::Busy:
        m_dueNs = m_clock.nsecsElapsed() + qint64(kBusyRetryMs) * 1'000'000;
        m_timer->start(kBusyRetryMs);
        return;
    case SendResult::Sent:
        break;
    }
    Q_EMIT entrySent(m_next);
    if (!m_running) // a slot stopped it
        return;
    m_dueNs += qint64(entry.delayMs) * 1'000'000;
    if (++m_next == m_entries.size()) {
        ++m_rounds;
        m_next = 0;
        if (!m_loop) {
            finish(End::Done);
            return;
        }
    }
    const qint64 waitNs = m_dueNs - m_clock.nsecsElapsed();
    // QTimer counts whole milliseconds; rounding up keeps a start from coming
    // early, and the lateness stays under one.
    m_timer->start(int(std::max<qint64>(0, (waitNs + 999'999) / 1'000'000)));
}

void CommandSequencer::finish(End end, const QString &entry) {
    m_timer->stop();
    m_running = false;
    Progress progress;
    progress.end = end;
    progress.total = int(m_entries.size());
    progress.rounds = m_rounds;
    progress.sent = end == End::Done ? progress.total : m_next;
    progress.entry = entry;
    Q_EMIT finished(progress);
}
