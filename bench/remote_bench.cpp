// Remote ports benchmark: the hex display of the real window fed through a
// real ser2net (64 KiB buffers) on 127.0.0.1, set against the same window on
// a local pty in the same run, and against a plain socket reader on the same
// ser2net as the ceiling; then the time to open a remote port.
//
// Prints MB/s (best of three) and the CPU of this process (the test's own
// writer thread left out) and of ser2net, in % of one core; the
// exit status is non-zero when the window through RFC 2217 or raw TCP gets
// less than 80% of the plain reader.

#include "BenchReport.h"
#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "Ser2netServer.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "window/frmmain.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Accepter = Ser2netServer::Accepter;

namespace {

constexpr qsizetype kBytes = 10 * 1000 * 1000;
constexpr int kRounds = 3;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// utime + stime of another process, from /proc/PID/stat.
double processCpuSeconds(qint64 pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

qsizetype hexSize(qsizetype bytes) {
    return bytes == 0 ? 0 : 3 * bytes - 1;
}

struct Run {
    double mbps = 0;
    double cpuPercent = 0;       // this process, of one core
    double uiCpuPercent = 0;     // its UI thread alone
    double serverCpuPercent = 0; // ser2net, of one core
};

void print(const char *name, const Run &run) {
    std::printf("%-46s %6.1f MB/s  cpu %4.0f%% (UI thread %3.0f%%)  ser2net %3.0f%%\n", name,
                run.mbps, run.cpuPercent, run.uiCpuPercent, run.serverCpuPercent);
    std::fflush(stdout);
}

double threadCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Plays the device: writes everything into the pty from a thread of its own,
// whose CPU time is not the program's. A reader that stopped early leaves the
// pty full: the write gives up after kWriteLimit, and says so.
class Writer {
public:
    static constexpr std::chrono::seconds kWriteLimit{60};
    Writer(PtyPair &pty, const QByteArray &data)
        : m_thread([this, &pty, &data] {
            const double t0 = threadCpuSeconds();
            if (!pty.write(data, kWriteLimit))
                bench::check("  the device's data was all taken", false);
            m_cpu = threadCpuSeconds() - t0;
        }) {}
    ~Writer() { join(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    double cpu() const { return m_cpu; }

private:
    std::atomic<double> m_cpu{0};
    std::thread m_thread;
};

// The window with COM1 on `address`, hex display, receiving `data` written
// into `pty` (the pty behind the server, or COM1's own).
Run throughWindow(const QString &address, PtyPair &pty, const QByteArray &data, qint64 serverPid) {
    qputenv("KELVORA_COM1", address.toUtf8());
    frmmain window(new MSComm);
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, &boxWatch, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "remote_bench: the window showed \"%s\" for %s\n",
                         qPrintable(box->text()), qPrintable(address));
            std::exit(2);
        }
    });
    boxWatch.start(100);
    window.Form_Load();
    window.show();
    QCoreApplication::processEvents();
    boxWatch.stop();
    if (!window.comm().PortOpen()) {
        std::fprintf(stderr, "remote_bench: COM1 (%s) did not open\n", qPrintable(address));
        std::exit(2);
    }
    auto *text = window.findChild<ReceiveArea *>(u"Text1"_s);
    window.findChild<QRadioButton *>(u"Option1"_s)->click();

    const double cpu0 = cpuSeconds();
    const double ui0 = threadCpuSeconds();
    const double server0 = processCpuSeconds(serverPid);
    const auto t0 = Clock::now();
    double writerCpu = 0;
    {
        Writer writer(pty, data);
        const auto limit = t0 + 120s;
        // Sleeps between events, so that the CPU figures are the program's,
        // not a polling loop's; the timer wakes it to look at the clock.
        QTimer wake;
        wake.start(50);
        while (text->size() < hexSize(data.size()) && Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (text->size() < hexSize(data.size()))
            std::fprintf(stderr, "remote_bench: %s: %lld of %lld bytes shown within 120 s\n",
                         qPrintable(address), static_cast<long long>((text->size() + 1) / 3),
                         static_cast<long long>(data.size()));
        writer.join();
        writerCpu = writer.cpu();
    }
    const double wall = seconds(Clock::now() - t0);
    Run run;
    run.mbps = double(data.size()) / 1e6 / wall;
    run.cpuPercent = 100 * (cpuSeconds() - cpu0 - writerCpu) / wall;
    run.uiCpuPercent = 100 * (threadCpuSeconds() - ui0) / wall;
    run.serverCpuPercent = 100 * (processCpuSeconds(serverPid) - server0) / wall;
    if (text->size() != hexSize(data.size()) ||
        text->text().toLatin1() != data.toHex(' ').toUpper()) {
        std::fprintf(stderr, "remote_bench: %s: the display does not show what was sent\n",
                     qPrintable(address));
        bench::check("  the display shows what was sent", false);
    }
    window.comm().setPortOpen(false);
    return run;
}

// A plain blocking socket reader on the server: the ceiling. Over telnet it
// reads the escaped stream as it is (every 0xFF doubled), and answers nothing.
// ser2net takes one connection per port: while it still lets go of the
// window's, which closed just before, it accepts the next one and closes it
// at once (after its telnet greeting, over RFC 2217), before the device is
// opened. So, as the program does: a connection the server closes within
// 250 ms is refused, and tried again a little later.
int connectToServer(quint16 port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto limit = Clock::now() + 10s;
    int refused = 0;
    while (Clock::now() < limit) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            std::perror("remote_bench: connect");
            std::exit(2);
        }
        // As long as the program waits for a raw-TCP server to refuse; only
        // a close wakes the poll, not the greeting.
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 250) == 0) {
            if (refused > 0)
                std::fprintf(stderr,
                             "remote_bench: ser2net refused the plain reader %d time(s) while "
                             "it let go of the last connection\n",
                             refused);
            // Bounded reads: a server that goes quiet ends the read, loudly.
            timeval timeout{30, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            return fd;
        }
        ::close(fd);
        ++refused;
        std::this_thread::sleep_for(50ms);
    }
    std::fprintf(stderr, "remote_bench: ser2net refused the plain reader for 10 s (%d times)\n",
                 refused);
    std::exit(2);
}

Run plainReader(quint16 port, PtyPair &pty, const QByteArray &data, qsizetype expect,
                qint64 serverPid) {
    const int fd = connectToServer(port);
    std::vector<char> buffer(256 * 1024);
    const double cpu0 = cpuSeconds();
    const double ui0 = threadCpuSeconds();
    const double server0 = processCpuSeconds(serverPid);
    const auto t0 = Clock::now();
    qsizetype got = 0;
    double writerCpu = 0;
    {
        Writer writer(pty, data);
        while (got < expect) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                std::fprintf(stderr, "remote_bench: the plain reader got %lld of %lld bytes: %s\n",
                             static_cast<long long>(got), static_cast<long long>(expect),
                             n == 0 ? "the server closed" : std::strerror(errno));
                bench::check("  the plain reader got everything", false);
                break;
            }
            got += n;
        }
        writer.join();
        writerCpu = writer.cpu();
    }
    const double wall = seconds(Clock::now() - t0);
    ::close(fd);
    Run run;
    run.mbps = double(data.size()) / 1e6 / wall;
    run.cpuPercent = 100 * (cpuSeconds() - cpu0 - writerCpu) / wall;
    run.uiCpuPercent = 100 * (threadCpuSeconds() - ui0) / wall;
    run.serverCpuPercent = 100 * (processCpuSeconds(serverPid) - server0) / wall;
    return run;
}

void openTimes(const QString &name, const QString &address) {
    qputenv("KELVORA_COM1", address.toUtf8());
    // The raw-TCP note goes to stderr at every open; 20 of them say nothing new.
    const int savedStderr = ::dup(2);
    if (FILE *null = std::fopen("/dev/null", "w")) {
        ::dup2(fileno(null), 2);
        std::fclose(null);
    }
    std::vector<double> times;
    MSComm comm;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = Clock::now();
        try {
            comm.setPortOpen(true);
        } catch (const CommError &error) {
            std::fprintf(stderr, "remote_bench: open failed: %s\n", qPrintable(error.detail));
            bench::check("  the remote port opens", false);
            return;
        }
        times.push_back(seconds(Clock::now() - t0) * 1000);
        comm.setPortOpen(false);
        // Let the server see the close before the next client comes.
        const auto until = Clock::now() + 50ms;
        while (Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    std::sort(times.begin(), times.end());
    std::printf("%-58s %8.1f ms median, %.1f ms max (20 opens)\n", qPrintable(name),
                times[times.size() / 2], times.back());
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Kelvora"_s);
    for (const char *name : {"KELVORA_COM2", "KELVORA_COM3", "KELVORA_COM4"})
        qputenv(name, "/dev/kelvora-no-such-device");

    const QByteArray data = pseudoRandomBytes(kBytes);
    const qsizetype escapes = data.count('\xff');
    std::printf("remote_bench: 10 MB of noise, hex display of the real window, ser2net with "
                "%d-byte buffers on 127.0.0.1\n",
                Ser2netServer::kLargeBuffers);

    // Each figure is the best of kRounds: other work on the machine only ever
    // takes away.
    const auto best = [](const std::function<Run()> &measure) {
        Run top;
        for (int i = 0; i < kRounds; ++i) {
            const Run run = measure();
            if (run.mbps > top.mbps)
                top = run;
        }
        return top;
    };

    // Parts to run, all by default: local rfc2217 tcp (e.g. one part under perf).
    QStringList parts = QCoreApplication::arguments().mid(1);
    if (parts.isEmpty())
        parts = {u"local"_s, u"rfc2217"_s, u"tcp"_s};

    if (parts.contains(u"local"_s)) {
        PtyPair local;
        const Run localRun = best([&] { return throughWindow(local.slavePath(), local, data, 0); });
        print("window, local pty", localRun);
    }

    Run window[2];
    Run ceiling[2];
    for (int i = 0; i < 2; ++i) {
        const Accepter accepter = i == 0 ? Accepter::Rfc2217 : Accepter::RawTcp;
        if (!parts.contains(i == 0 ? u"rfc2217"_s : u"tcp"_s))
            continue;
        PtyPair pty;
        Ser2netServer server(pty.slavePath(), accepter);
        server.start();
        const qint64 pid = server.pid();
        // Taken in turns, so that a slow spell of the machine weighs on both.
        for (int round = 0; round < kRounds; ++round) {
            const Run viaWindow = throughWindow(server.address(), pty, data, pid);
            const Run viaReader =
                plainReader(server.port(), pty, data,
                            accepter == Accepter::Rfc2217 ? kBytes + escapes : kBytes, pid);
            if (viaWindow.mbps > window[i].mbps)
                window[i] = viaWindow;
            if (viaReader.mbps > ceiling[i].mbps)
                ceiling[i] = viaReader;
        }
        const QByteArray label = (i == 0 ? "RFC 2217" : "raw TCP") + QByteArray();
        print(("window, " + label + " through ser2net").constData(), window[i]);
        print(("plain socket reader, " + label + ", same ser2net").constData(), ceiling[i]);
        const double share = 100 * window[i].mbps / ceiling[i].mbps;
        bench::figure(("  window / plain reader, " + label).constData(), share, "%", share >= 80,
                      ">= 80");

        openTimes(u"open of a remote port (MSComm), %1"_s.arg(QString::fromLatin1(label)),
                  server.address());
    }
    return bench::finish("remote_bench");
}
