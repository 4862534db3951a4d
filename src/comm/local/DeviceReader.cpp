#include "comm/local/DeviceReader.h"

#include "comm/CommClock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

DeviceReader::DeviceReader(int fd, qint64 bound, std::function<void()> wake)
    : m_fd(fd)
    , m_pokeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_wake(std::move(wake))
    , m_bound(bound)
    , m_thread([this] { run(); }) {}

DeviceReader::~DeviceReader() {
    stop();
    ::close(m_fd);
    if (m_pokeFd >= 0)
        ::close(m_pokeFd);
}

void DeviceReader::stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    poke();
    m_thread.join();
}

void DeviceReader::poke() {
    const quint64 one = 1;
    if (m_pokeFd >= 0)
        (void)!::write(m_pokeFd, &one, sizeof one);
}

qint64 DeviceReader::available() const {
    std::lock_guard lock(m_mutex);
    return m_buffer.size();
}

QString DeviceReader::endReason() const {
    std::lock_guard lock(m_mutex);
    return m_end;
}

void DeviceReader::setBound(qint64 bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_bound = bytes;
    }
    poke();
}

QByteArray DeviceReader::take(qint64 max, std::vector<DeviceRead> *reads) {
    QByteArray out;
    bool wasFull = false;
    {
        std::lock_guard lock(m_mutex);
        wasFull = m_buffer.size() >= m_bound;
        const qsizetype n = qsizetype(std::min<qint64>(max, m_buffer.size()));
        if (n <= 0)
            return {};
        if (n == m_buffer.size()) {
            out = std::exchange(m_buffer, QByteArray());
        } else {
            out = m_buffer.first(n);
            m_buffer.remove(0, n);
        }
        for (qsizetype left = n; left > 0;) {
            DeviceRead &front = m_reads.front();
            const qsizetype part = std::min(left, front.size);
            if (reads)
                reads->push_back({part, front.timeNs});
            left -= part;
            front.size -= part;
            if (front.size == 0)
                m_reads.pop_front();
        }
    }
    if (wasFull)
        poke(); // room again
    return out;
}

void DeviceReader::run() {
    // Room for a burst at a time: the read gives what the kernel has.
    constexpr qint64 kBlock = 256 * 1024;
    while (true) {
        bool full = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            full = m_buffer.size() >= m_bound;
        }
        pollfd fds[2] = {{m_pokeFd, POLLIN, 0}, {m_fd, short(full ? 0 : POLLIN), 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::lock_guard lock(m_mutex);
            m_end = QStringLiteral("the device failed: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        if (fds[0].revents & POLLIN) {
            quint64 count = 0;
            (void)!::read(m_pokeFd, &count, sizeof count);
        }
        if (full || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            const qsizetype old = m_buffer.size();
            const qsizetype room = qsizetype(std::min(kBlock, m_bound - old));
            if (room <= 0)
                continue;
            if (m_buffer.capacity() < old + room)
                m_buffer.reserve(std::max(old + room, qsizetype(kBlock)));
            m_buffer.resize(old + room);
            const ssize_t n = ::read(m_fd, m_buffer.data() + old, size_t(room));
            const int error = errno;
            m_buffer.resize(old + std::max<ssize_t>(n, 0));
            if (n > 0) {
                m_reads.push_back({qsizetype(n), commClockNs()});
                wake = !m_woken.exchange(true);
            } else if (n == 0 || (error != EAGAIN && error != EINTR)) {
                // A hang-up: the slave side of a pty reads EIO, a tty 0.
                m_end = QStringLiteral("the device went away (read failed)");
                break;
            }
        }
        if (wake)
            m_wake();
    }
    m_wake();
}
