// Preloaded into a test (LD_PRELOAD): answers the modem-line and break ioctls
// for one chosen device, which a pty would refuse, and records each of them.
//
//   KELVORA_SHIM_DEVICE  the device (a pty's slave); other descriptors pass through
//   KELVORA_SHIM_LOG     a file that gets one line per call: "<ms> DTR on",
//                        "RTS off", "BREAK on", ... (ms of CLOCK_MONOTONIC)
//   KELVORA_SHIM_INPUTS  the input lines TIOCMGET reports, e.g. "CTS DCD"
//   KELVORA_SHIM_WRITES  when set, each write to the device is recorded too:
//                        "WRITE <bytes it took>"
//   KELVORA_SHIM_OUTQ_MS a UART's kernel queue: TIOCOUTQ reports the bytes of
//                        the last write until this many ms after it
//   KELVORA_SHIM_LSR_MS  a UART's transmitter: TIOCSERGETLSR reports it busy
//                        until this many ms after the last write
//
// Read at each call, so a test may choose another device at any time.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using RealIoctl = int (*)(int, unsigned long, ...);
using RealWrite = ssize_t (*)(int, const void *, size_t);

int g_lines = TIOCM_DTR | TIOCM_RTS; // as an open raises them
// The last write to the chosen device: when, and how many bytes it took.
std::atomic<long long> g_lastWriteMs{-1};
std::atomic<long long> g_lastWriteSize{0};

RealWrite realWrite() {
    static const auto real = reinterpret_cast<RealWrite>(dlsym(RTLD_NEXT, "write"));
    return real;
}

long long nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// -1 when the variable is not set.
long long envMs(const char *name) {
    const char *text = std::getenv(name);
    return text && *text ? std::atoll(text) : -1;
}

// Within `ms` of the last write to the device.
bool draining(long long ms) {
    const long long last = g_lastWriteMs.load();
    return last >= 0 && nowMs() < last + ms;
}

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
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%lld %s\n", nowMs(), what);
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (realWrite()(fd, line, size_t(length)) != length) {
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
        // The caller's int may be unaligned (Python's fcntl.ioctl passes a
        // bytes buffer): read and write it bytewise.
        const auto get = [arg] {
            int value;
            std::memcpy(&value, arg, sizeof value);
            return value;
        };
        const auto put = [arg](int value) { std::memcpy(arg, &value, sizeof value); };
        switch (request) {
        case TIOCMGET:
            put(g_lines | inputs());
            return 0;
        case TIOCMSET:
            g_lines = get() & (TIOCM_DTR | TIOCM_RTS);
            recordLines(TIOCM_DTR | TIOCM_RTS);
            return 0;
        case TIOCMBIS:
            g_lines |= get() & (TIOCM_DTR | TIOCM_RTS);
            recordLines(get());
            return 0;
        case TIOCMBIC:
            g_lines &= ~(get() & (TIOCM_DTR | TIOCM_RTS));
            recordLines(get());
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
        case TIOCOUTQ:
            if (const long long ms = envMs("KELVORA_SHIM_OUTQ_MS"); ms >= 0) {
                put(draining(ms) ? int(g_lastWriteSize.load()) : 0);
                return 0;
            }
            break;
        case TIOCSERGETLSR:
            if (const long long ms = envMs("KELVORA_SHIM_LSR_MS"); ms >= 0) {
                *static_cast<unsigned int *>(arg) = draining(ms) ? 0 : TIOCSER_TEMT;
                return 0;
            }
            break;
        default:
            break;
        }
    }
    return real(fd, request, arg);
}

extern "C" ssize_t write(int fd, const void *data, size_t size) {
    const ssize_t written = realWrite()(fd, data, size);
    const bool recorded = std::getenv("KELVORA_SHIM_WRITES") != nullptr;
    const bool timed = envMs("KELVORA_SHIM_OUTQ_MS") >= 0 || envMs("KELVORA_SHIM_LSR_MS") >= 0;
    if (written > 0 && (recorded || timed) && chosen(fd)) {
        g_lastWriteSize = written;
        g_lastWriteMs = nowMs();
        if (recorded) {
            char what[48];
            std::snprintf(what, sizeof what, "WRITE %lld", (long long)written);
            record(what);
        }
    }
    return written;
}
