#pragma once

// Drains the device side of a pty on a thread of its own, as fast as the
// program writes, so that the line never holds the program back. Each read
// goes to `take` on that thread, with the time it came out of the pty.

#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace bench {

class PtyDrain {
public:
    using Take = std::function<void(const char *data, qsizetype size,
                                    std::chrono::steady_clock::time_point at)>;

    PtyDrain(int masterFd, Take take)
        : m_fd(masterFd)
        , m_take(std::move(take))
        , m_thread([this] { run(); }) {}
    PtyDrain(const PtyDrain &) = delete;
    PtyDrain &operator=(const PtyDrain &) = delete;
    ~PtyDrain() {
        m_stop = true;
        m_thread.join();
    }

private:
    void run() {
        char buf[65536];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            const auto now = std::chrono::steady_clock::now();
            if (n <= 0) {
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    std::this_thread::sleep_for(
                        std::chrono::milliseconds(1)); // hung up: no busy loop
                continue;
            }
            m_take(buf, qsizetype(n), now);
        }
    }

    int m_fd;
    Take m_take;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

} // namespace bench
