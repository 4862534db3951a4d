// Preloaded into a test (LD_PRELOAD): answers the modem-line and break ioctls
// for one chosen device, which a pty would refuse, and records each of them.
//
//   KELVORA_SHIM_DEVICE  the device (a pty's slave); other descriptors pass through
//   KELVORA_SHIM_LOG     a file that gets one line per call: "<ms> DTR on",
//                        "RTS off", "BREAK on", ... (ms of CLOCK_MONOTONIC)
//   KELVORA_SHIM_INPUTS  the input lines TIOCMGET reports, e.g. "CTS DCD"
//
// Read at each call, so a test may choose another device at any time.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using RealIoctl = int (*)(int, unsigned long, ...);

int g_lines = TIOCM_DTR | TIOCM_RTS; // as an open raises them

bool chosen(int fd) {
    const char *device = std::getenv("KELVORA_SHIM_DEVICE");
    if (!device || !*device)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    char wanted[PATH_MAX];
    if (!realpath(device, wanted))
        return false;
    return std::strcmp(path, wanted) == 0;
}

void record(const char *what) {
    const char *log = std::getenv("KELVORA_SHIM_LOG");
    if (!log || !*log)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%lld %s\n",
                                     (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000, what);
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (write(fd, line, size_t(length)) != length) {
        // A test that reads the log finds the line missing.
    }
    close(fd);
}

// What the program asked for, changed or not.
void recordLines(int asked) {
    if (asked & TIOCM_DTR)
        record(g_lines & TIOCM_DTR ? "DTR on" : "DTR off");
    if (asked & TIOCM_RTS)
        record(g_lines & TIOCM_RTS ? "RTS on" : "RTS off");
}

int inputs() {
    const char *text = std::getenv("KELVORA_SHIM_INPUTS");
    int bits = 0;
    if (!text)
        return bits;
    if (std::strstr(text, "CTS"))
        bits |= TIOCM_CTS;
    if (std::strstr(text, "DSR"))
        bits |= TIOCM_DSR;
    if (std::strstr(text, "DCD"))
        bits |= TIOCM_CAR;
    if (std::strstr(text, "RI"))
        bits |= TIOCM_RNG;
    return bits;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    static const auto real = reinterpret_cast<RealIoctl>(dlsym(RTLD_NEXT, "ioctl"));

    if (chosen(fd)) {
        int *bits = static_cast<int *>(arg);
        switch (request) {
        case TIOCMGET:
            *bits = g_lines | inputs();
            return 0;
        case TIOCMSET:
            g_lines = *bits & (TIOCM_DTR | TIOCM_RTS);
            recordLines(TIOCM_DTR | TIOCM_RTS);
            return 0;
        case TIOCMBIS:
            g_lines |= *bits & (TIOCM_DTR | TIOCM_RTS);
            recordLines(*bits);
            return 0;
        case TIOCMBIC:
            g_lines &= ~(*bits & (TIOCM_DTR | TIOCM_RTS));
            recordLines(*bits);
            return 0;
        case TIOCSBRK:
            record("BREAK on");
            return 0;
        case TIOCCBRK:
            record("BREAK off");
            return 0;
        case TCSBRK:
        case TCSBRKP:
            record("BREAK pulse");
            return 0;
        default:
            break;
        }
    }
    return real(fd, request, arg);
}
