#pragma once

// One answer handed from another thread to the UI thread, which waits for it
// without running an event loop: while it waits the window repaints (posted
// UpdateRequest events are delivered) and no handler runs, so nothing of the
// program's own happens inside the wait.

#include <QDeadlineTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

class Handoff {
public:
    // Any thread. What the answer consists of is written before, under mutex.
    void done();
    bool isDone() const;

    // UI thread: true once done() came, false when the deadline passed first
    // or the program was asked to end (waitsInterrupted()).
    // Ends early, false, once *cancelled holds.
    bool waitRepainting(const QDeadlineTimer &deadline,
                        const std::atomic<bool> *cancelled = nullptr);

    // Slice of the wait between two rounds of repainting.
    static constexpr int kSliceMs = 10;

    mutable std::mutex mutex;

private:
    std::condition_variable m_changed;
    bool m_done = false;
};
