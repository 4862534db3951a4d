/*
 * Gives a test the master end of a pseudo-terminal whose slave path the program under test opens
 * as its serial port. The plain read and write calls block in poll() up to a deadline, which suits
 * a peer in another thread or process. The WhileRunning variants run the Qt event loop between
 * attempts, so code on the same thread can answer. All of them rely on the master being
 * non-blocking.
 */
#include "PtyPair.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {
void makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

// Lets the event loop run for a short while, as QTest::qWait would, without
// needing Qt Test (the benchmarks use this too).
void runEventLoopBriefly() {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(2), &loop, &QEventLoop::quit);
    loop.exec();
}

// Rounds down to whole milliseconds and never goes below 0, because poll() would take a negative
// timeout as endless.
int remainingMs(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}
} // namespace

PtyPair::PtyPair() {
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        qFatal("openpty failed: %s", strerror(errno));
    // Raw mode turns off echo, line editing and newline translation, so bytes cross the pair
    // unchanged.
    makeRaw(m_master);
    makeRaw(m_slave);
    // Without this, a read with a deadline of 0 would hang on an empty line instead of returning
    // at once.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair() {
    hangUp();
}

// Returns true only when every byte was taken by the pty, which does not mean that the other side
// has read them. On false, part of the data may already be on the line.
bool PtyPair::write(const QByteArray &bytes, std::chrono::milliseconds deadline) {
    qsizetype done = 0;
    const auto end = Clock::now() + deadline;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // EAGAIN means the pty's queue is full and EINTR that a signal came in; both are worth
        // another try, other errors are final.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const int wait = remainingMs(end);
        if (wait == 0) {
            qWarning("PtyPair::write: %lld of %lld bytes written to %s when %lld ms ran out: "
                     "nothing reads the line",
                     static_cast<long long>(done), static_cast<long long>(bytes.size()),
                     qPrintable(m_slavePath), static_cast<long long>(deadline.count()));
            return false;
        }
        pollfd p{m_master, POLLOUT, 0};
        ::poll(&p, 1, std::min(wait, 1000));
    }
    return true;
}

// Returns fewer than count bytes when time runs out or the line fails, so callers must check the
// size. With a deadline of 0 it takes what is already there and does not wait.
QByteArray PtyPair::read(qsizetype count, std::chrono::milliseconds deadline) {
    QByteArray got;
    const auto end = Clock::now() + deadline;
    char buf[65536];
    while (got.size() < count) {
        // Never more than asked, so that what follows stays for the next read.
        const ssize_t n =
            ::read(m_master, buf, size_t(std::min<qsizetype>(sizeof buf, count - got.size())));
        if (n > 0) {
            got.append(buf, n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        const int wait = remainingMs(end);
        if (wait == 0)
            break;
        pollfd p{m_master, POLLIN, 0};
        ::poll(&p, 1, wait);
    }
    return got;
}

// Each chunk starts the quiet period afresh.
QByteArray PtyPair::readUntilQuiet(std::chrono::milliseconds quiet,
                                   std::chrono::milliseconds deadline) {
    QByteArray got;
    const auto end = Clock::now() + deadline;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        // The wait is cut to the time left: with quiet 50 and deadline 120, a line found empty
        // after 100 ms is watched for only 20 more.
        const int wait = std::min<int>(int(quiet.count()), remainingMs(end));
        if (wait == 0)
            break;
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, wait) == 0)
            break;
    }
    return got;
}

bool PtyPair::readWhileRunning(QByteArray &got,
                               const std::function<bool(const QByteArray &)> &enough,
                               std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        // Limited to 1 MiB a round, so that a steady flood cannot keep the event loop from its
        // turn.
        got += read(1 << 20, std::chrono::milliseconds(0));
        // Tested before the deadline, so even a deadline of 0 gets one read and one check.
        if (enough(got))
            return true;
        if (Clock::now() >= end)
            return false;
        runEventLoopBriefly();
    }
}

QByteArray PtyPair::readWhileRunning(qsizetype count, std::chrono::milliseconds deadline) {
    // Never more than `count`, so that what follows stays for the next read.
    QByteArray got;
    const auto end = Clock::now() + deadline;
    for (;;) {
        got += read(count - got.size(), std::chrono::milliseconds(0));
        if (got.size() >= count || Clock::now() >= end)
            return got;
        runEventLoopBriefly();
    }
}

// When the queue is full, the events are processed in place of a poll(), since the reader that
// must empty it may live on this very thread.
bool PtyPair::writeWhileRunning(const QByteArray &bytes, std::chrono::milliseconds deadline) {
    qsizetype done = 0;
    const auto end = Clock::now() + deadline;
    while (done < bytes.size() && Clock::now() < end) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else
            QCoreApplication::processEvents();
    }
    return done == bytes.size();
}

// Setting both to -1 makes a second call harmless, as when the destructor follows an explicit
// hang-up.
void PtyPair::hangUp() {
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}
