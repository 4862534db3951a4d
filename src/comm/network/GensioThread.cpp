/*
 * Keeps one thread running a loop that takes queued jobs in batches and otherwise sleeps in
 * gensio's wait. The constructor blocks until that thread has started gensio or failed, so m_os
 * and m_startError are settled before other threads read them. The mutex guards the queue, the
 * quit flag and the hold count; post() and the destructor change them first and wake the loop
 * afterwards.
 */
#include "comm/network/GensioThread.h"

#include "comm/network/GensioSystem.h"

#include <gensio/gensio.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

struct GensioThread::Private {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable started;
    bool ready = false;
    bool quit = false;
    int holds = 0;
    std::deque<std::function<void()>> jobs;
    gensio_os_proc_data *proc = nullptr;
    gensio_waiter *wake = nullptr;
};

GensioThread &GensioThread::instance() {
    static GensioThread thread;
    return thread;
}

GensioThread::GensioThread()
    : d(new Private) {
    d->thread = std::thread([this] {
        gensio_os_funcs *o = nullptr;
        int err = GensioSystem::start(&o, &d->proc);
        if (!err) {
            d->wake = gensio_os_funcs_alloc_waiter(o);
            if (!d->wake)
                err = GE_NOMEM;
        }
        {
            const std::lock_guard lock(d->mutex);
            m_startError = err ? QString::fromUtf8(gensio_err_to_str(err)) : QString();
            // Stays null too when gensio started but the waiter could not be allocated; post()
            // then only queues, since the loop never runs.
            m_os = err ? nullptr : o;
            d->ready = true;
        }
        d->started.notify_all();
        if (!err) {
            std::chrono::steady_clock::time_point exitBy;
            bool exiting = false;
            for (;;) {
                std::deque<std::function<void()>> jobs;
                bool quit = false;
                int holds = 0;
                {
                    const std::lock_guard lock(d->mutex);
                    jobs.swap(d->jobs);
                    quit = d->quit;
                    holds = d->holds;
                }
                // Runs without the mutex, so a job may itself call post(), hold() or release();
                // what it posts lands in a later batch.
                for (std::function<void()> &job : jobs)
                    job();
                if (!jobs.empty())
                    continue;
                // The bound is fixed once, when quit is first seen with the queue empty, so later
                // wakeups cannot extend it.
                if (quit && !exiting) {
                    exiting = true;
                    exitBy =
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitBoundMs);
                }
                if (!exiting) {
                    gensio_os_funcs_wait(o, d->wake, 1, nullptr);
                    continue;
                }
                const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    exitBy - std::chrono::steady_clock::now());
                if (holds == 0 || left.count() <= 0)
                    break;
                // Splits the rest into seconds and nanoseconds: 2500000000 left gives 2 and
                // 500000000.
                gensio_time wait{left.count() / 1000000000, int32_t(left.count() % 1000000000)};
                gensio_os_funcs_wait(o, d->wake, 1, &wait);
            }
        }
        // Also reached after a failed start, hence the null checks; the waiter was allocated from
        // o, so o goes last.
        if (d->wake)
            gensio_os_funcs_free_waiter(o, d->wake);
        if (d->proc)
            gensio_os_proc_cleanup(d->proc);
        if (o)
            gensio_os_funcs_free(o);
    });
    std::unique_lock lock(d->mutex);
    d->started.wait(lock, [this] { return d->ready; });
}

GensioThread::~GensioThread() {
    {
        const std::lock_guard lock(d->mutex);
        d->quit = true;
    }
    if (m_os)
        gensio_os_funcs_wake(m_os, d->wake);
    d->thread.join();
    delete d;
}

void GensioThread::post(std::function<void()> job) {
    {
        const std::lock_guard lock(d->mutex);
        d->jobs.push_back(std::move(job));
    }
    if (m_os)
        gensio_os_funcs_wake(m_os, d->wake);
}

void GensioThread::hold() {
    const std::lock_guard lock(d->mutex);
    ++d->holds;
}

void GensioThread::release() {
    bool wake = false;
    {
        const std::lock_guard lock(d->mutex);
        // Only the last release during shutdown needs a wake, to end the timed wait early; going
        // from 2 to 1 changes nothing for the loop.
        wake = --d->holds == 0 && d->quit;
    }
    if (wake && m_os)
        gensio_os_funcs_wake(m_os, d->wake);
}

bool GensioThread::isCurrent() const {
    return std::this_thread::get_id() == d->thread.get_id();
}
