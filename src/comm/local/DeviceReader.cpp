/*
 * Moves bytes from a descriptor into a ring on one thread and hands them out on another. run()
 * reads, writes a record of size and time, then advances the tail; take() copies out, splits the
 * records to match and advances the head. A full ring parks the thread in poll() until a take, a
 * new bound or stop() writes to the eventfd.
 */
#include "comm/local/DeviceReader.h"

#include "comm/CommClock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The thread is the last member declared, so it starts once all the others are initialised. The
// capacity is at least 1 because positions are taken modulo it.
DeviceReader::DeviceReader(int fd, qint64 capacity, std::function<void()> wake)
    : m_fd(fd)
    , m_pokeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_wake(std::move(wake))
    , m_capacity(quint64(std::max<qint64>(capacity, 1)))
    , m_ring(new char[m_capacity])
    , m_records(new Record[kRecords])
    , m_bound(m_capacity)
    , m_thread([this] { run(); }) {}

DeviceReader::~DeviceReader() {
    stop();
    ::close(m_fd);
    if (m_pokeFd >= 0)
        ::close(m_pokeFd);
}

// The flag is set before the poke, so the woken thread finds it. After the join a second call,
// such as the destructor's, returns at once.
void DeviceReader::stop() {
    if (!m_thread.joinable())
        return;
    m_stop = true;
    poke();
    m_thread.join();
}

// The eventfd stays readable until its count is read, so a poke sent before the thread polls is
// not lost.
void DeviceReader::poke() {
    const quint64 one = 1;
    if (m_pokeFd >= 0)
        (void)!::write(m_pokeFd, &one, sizeof one);
}

qint64 DeviceReader::available() const {
    return qint64(m_tail.load(std::memory_order_acquire) - m_head.load(std::memory_order_relaxed));
}

QString DeviceReader::endReason() const {
    return m_ended.load(std::memory_order_acquire) ? m_end : QString();
}

// The thread may be waiting under the old bound, so it is poked to look again.
void DeviceReader::setBound(qint64 bytes) {
    m_bound = std::clamp<quint64>(quint64(std::max<qint64>(bytes, 1)), 1, m_capacity);
    poke();
}

QByteArray DeviceReader::take(qint64 max, std::vector<DeviceRead> *reads) {
    // The tail first: the records of the bytes it covers were written before it.
    const quint64 tail = m_tail.load(std::memory_order_acquire);
    const quint64 head = m_head.load(std::memory_order_relaxed);
    const qsizetype n =
        qsizetype(std::min<quint64>(quint64(std::max<qint64>(max, 0)), tail - head));
    if (n <= 0)
        return {};
    QByteArray out(n, Qt::Uninitialized);
    // The bytes may wrap: with capacity 10, head 8 and n 5, two come from the end and three from
    // the start.
    const quint64 at = head % m_capacity;
    const qsizetype first = qsizetype(std::min<quint64>(quint64(n), m_capacity - at));
    std::memcpy(out.data(), m_ring.get() + at, size_t(first));
    if (first < n)
        std::memcpy(out.data() + first, m_ring.get(), size_t(n - first));

    // With records of 5 and 3 bytes, taking 6 reports 5 and 1; m_frontTaken stays 1, so the next
    // take reports the other 2.
    quint64 recordHead = m_recordHead.load(std::memory_order_relaxed);
    for (qsizetype left = n; left > 0;) {
        const Record &front = m_records[recordHead % kRecords];
        const qsizetype part = std::min(left, front.size - m_frontTaken);
        if (reads)
            reads->push_back({part, front.timeNs});
        left -= part;
        m_frontTaken += part;
        if (m_frontTaken == front.size) {
            m_frontTaken = 0;
            ++recordHead;
        }
    }
    m_recordHead.store(recordHead, std::memory_order_release);
    // Head first, then the flag, the reverse of waitForRoom(): either the thread sees the room or
    // this sees it waiting.
    m_head.store(head + quint64(n), std::memory_order_seq_cst);
    if (m_waitingForRoom.exchange(false, std::memory_order_seq_cst))
        poke(); // room again
    return out;
}

bool DeviceReader::waitForRoom() {
    const auto full = [this] {
        const quint64 used =
            m_tail.load(std::memory_order_relaxed) - m_head.load(std::memory_order_seq_cst);
        return used >= m_bound.load(std::memory_order_relaxed) ||
               m_recordTail.load(std::memory_order_relaxed) -
                       m_recordHead.load(std::memory_order_acquire) >=
                   kRecords;
    };
    if (!full())
        return true;
    // Said before looking again, so that a take in between pokes.
    m_waitingForRoom.store(true, std::memory_order_seq_cst);
    if (!full()) {
        m_waitingForRoom.store(false, std::memory_order_relaxed);
        return true;
    }
    pollfd poke{m_pokeFd, POLLIN, 0};
    if (::poll(&poke, 1, -1) > 0) {
        quint64 count = 0;
        (void)!::read(m_pokeFd, &count, sizeof count);
    }
    // A poke may also mean stop or a new bound, so the caller checks everything afresh.
    return false;
}

void DeviceReader::end(const QString &reason) {
    m_end = reason;
    m_ended.store(true, std::memory_order_release);
}

void DeviceReader::run() {
    // Whether the device's descriptor polled readable since the last read:
    // a tty with no minimum (VMIN 0) reads 0 when empty, so only a 0 read
    // after that is the end.
    bool readable = false;
    while (!m_stop.load(std::memory_order_relaxed)) {
        if (!waitForRoom())
            continue;
        const quint64 tail = m_tail.load(std::memory_order_relaxed);
        const quint64 used = tail - m_head.load(std::memory_order_acquire);
        const quint64 at = tail % m_capacity;
        const quint64 bound = m_bound.load(std::memory_order_relaxed);
        // One read cannot wrap: with capacity 10, bound 9, tail 17 and head 12, the bound leaves 4
        // but the ring's end only 3.
        const quint64 room = used >= bound ? 0 : std::min(bound - used, m_capacity - at);
        if (room == 0)
            continue;
        // Read until the kernel has no more, and only then poll: in a flood
        // every read finds bytes.
        const ssize_t n = ::read(m_fd, m_ring.get() + at, size_t(room));
        const int error = errno;
        if (n > 0) {
            readable = false;
            const quint64 record = m_recordTail.load(std::memory_order_relaxed);
            m_records[record % kRecords] = {qsizetype(n), commClockNs()};
            // The record goes out before the tail, so bytes that take() sees have their record.
            m_recordTail.store(record + 1, std::memory_order_release);
            m_tail.store(tail + quint64(n), std::memory_order_release);
            // One wake until rearm(), however many reads follow.
            if (!m_woken.exchange(true, std::memory_order_acq_rel))
                m_wake();
            continue;
        }
        if (n < 0 && error == EINTR)
            continue;
        if ((n == 0 && readable) || (n < 0 && error != EAGAIN)) {
            // A hang-up: the slave side of a pty reads EIO, a tty 0.
            end(QStringLiteral("the device went away (read failed)"));
            break;
        }
        pollfd fds[2] = {{m_pokeFd, POLLIN, 0}, {m_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            end(QStringLiteral("the device failed: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        if (fds[0].revents & POLLIN) {
            quint64 count = 0;
            (void)!::read(m_pokeFd, &count, sizeof count);
        }
        // A hang-up counts as readable, so that the next read of 0 is taken as the end.
        readable = (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
    // The end is told even if an earlier wake is still unanswered; a requested stop is not.
    if (!m_stop.load(std::memory_order_relaxed))
        m_wake();
}
