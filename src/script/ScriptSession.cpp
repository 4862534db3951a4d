/*
 * Carries a script's calls to the UI thread's event loop and ends its waits on a stop. onUi()
 * queues a call and blocks for the answer, postToUi() queues and returns; both closures hold the
 * session through shared_from_this(), so a shared_ptr must own it first, and they look at
 * m_detached again when they run.
 */
#include "script/ScriptSession.h"

#include "comm/SerialControl.h"

#include <QMetaObject>

ScriptSession::ScriptSession(QObject *uiContext, SerialControl &comm, ScriptOptions options)
    : m_context(uiContext)
    , m_comm(&comm)
    , m_options(options) {}

void ScriptSession::requestStop() {
    // Set before either notification: a wait woken earlier would find the flag still false and
    // sleep on.
    m_stop = true;
    m_input.wake();
    { const std::lock_guard lock(m_sleepMutex); }
    m_sleepEnd.notify_all();
}

bool ScriptSession::sleepUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_sleepMutex);
    // wait_until gives the predicate's value, true for a stop, hence the negation.
    return !m_sleepEnd.wait_until(lock, deadline, [this] { return m_stop.load(); });
}

void ScriptSession::detach() {
    m_detached = true;
    requestStop();
}

namespace {
struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<ScriptSession::Answer> answer;
    bool dropped = false;
};
} // namespace

std::optional<ScriptSession::Answer>
ScriptSession::onUi(std::function<Answer(SerialControl &)> call) {
    if (m_detached || m_stop)
        return std::nullopt;
    // Shared with the closure, because a stop lets onUi() return while the call is still queued
    // and may yet write its answer.
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        m_context,
        [self = shared_from_this(), pending, call = std::move(call)] {
            Answer answer;
            if (!self->m_detached)
                answer = call(*self->m_comm);
            const std::lock_guard lock(pending->mutex);
            pending->answer = std::move(answer);
            pending->done.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    // A stop ends the wait within a poll; the UI thread answers in well under it.
    while (!pending->answer) {
        if (m_stop)
            return std::nullopt;
        pending->done.wait_for(lock, std::chrono::milliseconds(5));
    }
    return pending->answer;
}

void ScriptSession::postToUi(std::function<void()> f) {
    if (m_detached)
        return;
    QMetaObject::invokeMethod(
        m_context,
        [self = shared_from_this(), f = std::move(f)] {
            if (!self->m_detached)
                f();
        },
        Qt::QueuedConnection);
}
