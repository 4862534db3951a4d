#pragma once

// The one thread of the process that runs gensio. gensio's loop cannot be
// driven from Qt's (nothing public exposes its selector, descriptors or
// timers), so it runs here, and every gensio call is made here: other
// threads post jobs, which run in the order posted. That also keeps a
// callback from racing with gensio_free.

#include <QString>

#include <functional>

struct gensio_os_funcs;

class GensioThread {
public:
    // Starts the thread on first use. SIGPIPE is ignored from then on:
    // gensio writes with plain writev, and a write after the peer died would
    // otherwise end the process.
    static GensioThread &instance();

    // gensio's OS handler, or null when gensio could not start (startError()).
    gensio_os_funcs *os() const { return m_os; }
    QString startError() const { return m_startError; }

    // Runs `job` on the gensio thread. Safe from any thread, the gensio
    // thread included (the job then runs after the current one).
    void post(std::function<void()> job);

    bool isCurrent() const;

    // While anything is held, the thread outlives the end of the process's
    // main() by up to kExitBoundMs, so that connections close cleanly.
    void hold();
    void release();
    static constexpr int kExitBoundMs = 3000;

    GensioThread(const GensioThread &) = delete;
    GensioThread &operator=(const GensioThread &) = delete;

private:
    GensioThread();
    ~GensioThread();

    struct Private;
    Private *d;
    gensio_os_funcs *m_os = nullptr;
    QString m_startError;
};
