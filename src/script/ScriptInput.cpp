/*
 * Hands bytes from the thread that receives them to the script's thread through two buffers.
 * append() fills m_incoming under the mutex; waitFor() swaps it out, joins it to m_buffer and
 * calls take without the lock, so a slow search holds up no append. Between rounds it sleeps until
 * bytes come, the deadline passes or wake() follows a set interrupt flag.
 */
#include "script/ScriptInput.h"

void ScriptInput::keepLast(QByteArray &bytes) {
    if (const qsizetype over = bytes.size() - kKeep; over > 0) {
        bytes.remove(0, over);
        m_dropped += over;
    }
}

void ScriptInput::append(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_incoming.append(bytes);
        // Trimmed at twice the bound, so that a flood nobody reads costs a
        // move now and then, not one per read.
        if (m_incoming.size() > 2 * kKeep)
            keepLast(m_incoming);
    }
    m_arrived.notify_one();
}

// The empty lock waits out a waiter that has tested the flag but is not yet asleep; without it the
// notification could fall in between and be lost.
void ScriptInput::wake() {
    { const std::lock_guard lock(m_mutex); }
    m_arrived.notify_all();
}

bool ScriptInput::waitFor(const Take &take, Clock::time_point deadline,
                          const std::atomic<bool> &interrupted) {
    bool first = true;
    for (;;) {
        if (interrupted.load())
            return false;
        QByteArray fresh;
        {
            const std::lock_guard lock(m_mutex);
            fresh.swap(m_incoming);
        }
        const qsizetype appended = fresh.size();
        if (m_buffer.isEmpty())
            m_buffer = std::move(fresh);
        else if (appended > 0)
            m_buffer.append(fresh);
        if (m_buffer.size() > 2 * kKeep) {
            // m_buffer itself needs no lock, but keepLast() also counts into m_dropped, which
            // dropped() reads under it.
            const std::lock_guard lock(m_mutex);
            keepLast(m_buffer);
        }
        const bool last = Clock::now() >= deadline;
        if ((first || appended > 0 || last) &&
            take(m_buffer, first ? m_buffer.size() : std::min(appended, m_buffer.size()), last))
            return true;
        first = false;
        if (last)
            return false;
        std::unique_lock lock(m_mutex);
        m_arrived.wait_until(lock, deadline,
                             [&] { return !m_incoming.isEmpty() || interrupted.load(); });
    }
}

qint64 ScriptInput::dropped() const {
    const std::lock_guard lock(m_mutex);
    return m_dropped;
}
