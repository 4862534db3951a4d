#pragma once

// The bytes a running script has not read yet: a copy of what the serial
// control received, appended on the UI thread and taken on the script's. The
// receive area and the capture get the same bytes as ever; this copy keeps
// the last kKeep of them (and up to twice that between trims) when the
// script does not read, so that a flood's match comes with a bounded "what
// came before" that costs milliseconds to hand to Lua, not tens of them.

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class ScriptInput {
public:
    static constexpr qsizetype kKeep = 4 * 1024 * 1024;

    // UI thread.
    void append(QByteArrayView bytes);
    // Wakes a wait at once (a stop).
    void wake();

    using Clock = std::chrono::steady_clock;
    // Script thread: calls take(buffer, appended, last) at once and each
    // time bytes came (appended of them at the end, all of them the first
    // time), until it returns true or interrupted is set; the call with last
    // true, at the deadline, is the last one. take removes what it consumed.
    // The UI thread's append never waits for it. False on the deadline or
    // an interruption.
    using Take = std::function<bool(QByteArray &buffer, qsizetype appended, bool last)>;
    bool waitFor(const Take &take, Clock::time_point deadline,
                 const std::atomic<bool> &interrupted);

    // The bytes dropped because nobody read them.
    qint64 dropped() const;

private:
    void keepLast(QByteArray &bytes);

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    QByteArray m_incoming; // appended, not yet seen by the script thread
    qint64 m_dropped = 0;
    QByteArray m_buffer; // the script thread's own
};
