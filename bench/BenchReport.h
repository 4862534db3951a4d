#pragma once

// How every benchmark prints its figures and decides its exit status: a
// figure set against its target, a figure for information, a yes/no check;
// and the nearest-rank percentile and /proc/self/status fields they measure
// with.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

// COM1 is the benchmark's device; COM2 to COM4 go to a path that does not
// exist, so that no port of the machine is ever looked for or opened.
inline void setComPorts(const QByteArray &com1) {
    qputenv("KELVORA_COM1", com1);
    for (const char *other : {"KELVORA_COM2", "KELVORA_COM3", "KELVORA_COM4"})
        qputenv(other, "/nonexistent/kelvora-bench-no-port");
}

inline bool &allTargetsMetFlag() {
    static bool met = true;
    return met;
}

// True while no figure or check has missed its target.
inline bool allTargetsMet() {
    return allTargetsMetFlag();
}

// The last line and the exit status of benchmark `name`: 0 when every target
// was met.
inline int finish(const char *name) {
    std::printf(allTargetsMet() ? "%s: all targets met\n" : "%s: a target was MISSED\n", name);
    return allTargetsMet() ? 0 : 1;
}

inline void figure(const char *name, double value, const char *unit, bool met, const char *target) {
    std::printf("%-62s %12.3f %-8s %s (target %s)\n", name, value, unit, met ? "ok" : "MISSED",
                target);
    std::fflush(stdout);
    allTargetsMetFlag() = allTargetsMetFlag() && met;
}

inline void note(const char *name, double value, const char *unit) {
    std::printf("%-62s %12.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

inline void check(const char *name, bool holds) {
    std::printf("%-62s %12s %-8s %s\n", name, holds ? "yes" : "NO", "", holds ? "ok" : "MISSED");
    std::fflush(stdout);
    allTargetsMetFlag() = allTargetsMetFlag() && holds;
}

// Runs the event loop until done() holds. Past limit it says so on stderr and
// counts as a missed target: no benchmark waits for ever, or in silence.
inline bool waitUntil(const std::function<bool()> &done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(300'000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            std::fprintf(stderr, "bench: waited %.0f s in vain\n", double(limit.count()) / 1000);
            allTargetsMetFlag() = false;
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The smallest value with at least `percent` per cent of them at or below it;
// 0 for none.
inline double percentile(std::vector<double> values, double percent) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(percent / 100.0 * double(values.size()));
    const size_t at = size_t(std::clamp(rank, 1.0, double(values.size()))) - 1;
    return values[at];
}

// A field of /proc/self/status in KiB (VmHWM, VmRSS), -1 if unreadable.
inline qint64 statusKiB(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace bench
