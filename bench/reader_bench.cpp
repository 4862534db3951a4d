// The cost of receiving, below the window: the real MSComm on a
// pseudo-terminal whose device side a writer thread floods as fast as the pty
// takes it, a handler that takes every Input and does nothing else (COM2 to
// COM4 missing paths). The allocator is tuned as the program tunes it.
//
// - CPU per MiB received: the process's CPU time less the writer thread's,
//   so what the reading thread and the UI thread spend together, against
//   what a plain read(2) loop of the same pty spends (the kernel's part,
//   which no reader saves);
// - drain rate, against the plain reader with the same writer.

#include "BenchReport.h"
#include "PtyPair.h"
#include "comm/MSComm.h"
#include "receive/AllocatorTuning.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace bench;

namespace {

constexpr qsizetype MiB = 1024 * 1024;
qsizetype floodBytes() {
    const int n = std::max(1, qEnvironmentVariableIntValue("KELVORA_BENCH_SCALE"));
    return 512 * MiB / n;
}
constexpr int kRounds = 5;

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Writes `total` bytes into the pty's master as fast as it takes them, and
// keeps its own CPU time.
class Writer {
public:
    Writer(const PtyPair &pty, qsizetype total)
        : m_thread([this, fd = pty.masterFd(), total] { run(fd, total); }) {}
    ~Writer() { join(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool ok() const { return m_written == m_total; }
    double cpu() const { return m_cpu; }

private:
    void run(int fd, qsizetype total) {
        m_total = total;
        QByteArray chunk(64 * 1024, '\0');
        for (qsizetype i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 7 + (i >> 8));
        while (m_written < total) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 30000) <= 0)
                break;
            const ssize_t n =
                ::write(fd, chunk.constData(), size_t(std::min(chunk.size(), total - m_written)));
            if (n > 0)
                m_written += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        m_cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    }

    qsizetype m_total = 0;
    std::atomic<qsizetype> m_written = 0;
    double m_cpu = 0;
    std::thread m_thread;
};

struct Run {
    double mibPerS = 0;
    double cpuMsPerMiB = 0;
    bool complete = false;
};

Run throughMSComm(const PtyPair &pty) {
    const qsizetype total = floodBytes();
    MSComm comm;
    qsizetype got = 0;
    // The event loop sleeps between events, as the program's does (waitUntil
    // would spin on the UI thread and count its own turns).
    QEventLoop loop;
    QObject::connect(&comm, &SerialControl::OnComm, &comm, [&] {
        got += comm.Input().toByteArray().size();
        if (got >= total)
            loop.quit();
    });
    QTimer::singleShot(300s, &loop, [&] {
        std::fprintf(stderr, "reader_bench: waited 300 s in vain\n");
        loop.quit();
    });
    comm.setPortOpen(true);
    const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = Clock::now();
    Writer writer(pty, total);
    loop.exec();
    const auto done = Clock::now();
    writer.join();
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore - writer.cpu();
    comm.setPortOpen(false);
    const double mib = double(total) / MiB;
    return {mib / std::chrono::duration<double>(done - start).count(), cpu * 1000 / mib,
            got == total && writer.ok()};
}

// The same writer into a read(2) loop on the slave, as fast as a reader can be.
Run plainReader(const PtyPair &pty) {
    const qsizetype total = floodBytes();
    const int fd = ::open(qPrintable(pty.slavePath()), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::vector<char> buffer(256 * 1024);
    const double cpuBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = Clock::now();
    Writer writer(pty, total);
    qsizetype got = 0;
    while (got < total) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        got += n;
    }
    const auto done = Clock::now();
    const double cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    writer.join();
    ::close(fd);
    const double mib = double(got) / MiB;
    return {mib / std::chrono::duration<double>(done - start).count(), cpu * 1000 / mib,
            got == total && writer.ok()};
}

} // namespace

int main(int argc, char **argv) {
    tuneAllocatorForFloods();
    QCoreApplication app(argc, argv);
    PtyPair pty;
    setComPorts(QFile::encodeName(pty.slavePath()));

    std::vector<double> rates;
    std::vector<double> costs;
    std::vector<double> ceilings;
    std::vector<double> floors;
    std::vector<double> costRatios;
    std::vector<double> rateShares;
    bool complete = true;
    for (int round = 0; round < kRounds; ++round) {
        const Run plain = plainReader(pty);
        ceilings.push_back(plain.mibPerS);
        floors.push_back(plain.cpuMsPerMiB);
        const Run r = throughMSComm(pty);
        complete = complete && r.complete;
        rates.push_back(r.mibPerS);
        costs.push_back(r.cpuMsPerMiB);
        costRatios.push_back(r.cpuMsPerMiB / plain.cpuMsPerMiB);
        rateShares.push_back(100 * r.mibPerS / plain.mibPerS);
        std::printf("  round %d: plain reader %6.1f MiB/s %5.2f ms CPU a MiB, MSComm %6.1f MiB/s "
                    "%5.2f ms CPU a MiB\n",
                    round + 1, plain.mibPerS, plain.cpuMsPerMiB, r.mibPerS, r.cpuMsPerMiB);
    }
    check("every byte of every flood came through", complete);
    note("pty ceiling: plain reader (median)", percentile(ceilings, 50), "MiB/s");
    note("pty floor: the plain reader's CPU per MiB (median)", percentile(floors, 50), "ms");
    note("drain rate through MSComm (median)", percentile(rates, 50), "MiB/s");
    // Of which the kernel's own read of the pty is about 5 ms (the plain
    // reader's figure).
    const double cost = percentile(costs, 50);
    figure("CPU per MiB received, reading and UI thread (median)", cost, "ms", cost <= 8.0, "<= 8");
    note("  against the plain reader's (median of rounds)", percentile(costRatios, 50), "x");
    note("drain rate as a share of the plain reader's (median)", percentile(rateShares, 50), "%");
    return finish("reader_bench");
}
