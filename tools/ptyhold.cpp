// ptyhold: a serial device that swallows everything, for scripts.
//
// Opens a pseudo-terminal, prints the slave's path as one line on stdout and
// then reads and discards whatever the program on the slave side writes, until
// stdin reaches end of file or SIGTERM (or SIGINT) comes. Give the program the
// path, e.g. KELVORA_COM1=$(path) kelvora, and keep ptyhold's stdin open for as
// long as the device should exist.
//
// Both sides are raw, so nothing is echoed back to the program or translated,
// and ptyhold keeps a slave descriptor of its own open, so the master never
// reads EIO while the program has the slave closed.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_stop = 0;

void onStopSignal(int) {
    g_stop = 1;
}

bool makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "ptyhold: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

// Reads what waits on fd. Returns the byte count, 0 at end of file, -1 when
// nothing waits (or a signal interrupted), and exits on any other error.
ssize_t drain(int fd, const char *what) {
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno != EAGAIN && errno != EINTR)
        fail(what);
    return n;
}

} // namespace

int main() {
    // Block the stop signals outside ppoll, so a signal cannot slip in between
    // the flag test and the wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigset_t waitMask;
    if (sigprocmask(SIG_BLOCK, &stopSignals, &waitMask) != 0)
        fail("sigprocmask");
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        fail("openpty");
    if (!makeRaw(master) || !makeRaw(slave))
        fail("raw mode");
    if (fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0)
        fail("fcntl");

    if (std::printf("%s\n", name) < 0 || std::fflush(stdout) != 0)
        fail("stdout");

    pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (!g_stop) {
        if (ppoll(fds, 2, nullptr, &waitMask) < 0) {
            if (errno == EINTR)
                continue;
            fail("ppoll");
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // The slave descriptor we hold keeps the master from end of file.
            while (drain(master, "reading the pty") > 0) {
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (drain(STDIN_FILENO, "reading stdin") == 0)
                break;
        }
        if (fds[1].revents & POLLNVAL)
            break; // no stdin at all: nobody can keep us
    }

    ::close(slave);
    ::close(master);
    return 0;
}
