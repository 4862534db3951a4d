// Held input benchmark through the real window: frmmain with the real MSComm,
// COM1 a pseudo-terminal whose device side a writer thread floods with 500 MiB,
// shown in hex.
//
// Prints, in one run, the peak (VmHWM) and final (VmRSS) memory of the
// window's process after the flood with one of the window's message boxes
// open from the start until the writer stalls (the control stopped reading at
// its held bound) or is done, closed with OK; then after the same flood with no
// box. Each flood runs in a fresh process of this program (--flood=box,
// --flood=none): in one process the heap that a cleared display leaves behind
// stays resident and hides what the second flood holds. Each figure is set
// against its target; the exit status is non-zero when one is missed.

#include "BenchReport.h"
#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "window/frmmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLatin1StringView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using namespace bench;

namespace {

constexpr qsizetype kMiB = 1024 * 1024;
constexpr qsizetype kChunk = kMiB;
constexpr int kChunks = 500;
constexpr qsizetype kFlood = kChunks * kChunk;
const char *const kResultTag = "held_input_bench result";
// The display keeps " XX" per byte.
constexpr qsizetype kDisplayFactor = 3;
// No room on the master for this long, the writer counts as stalled: a reader
// that takes any byte at all makes room far sooner.
constexpr int kStallMs = 500;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double mib(qint64 kib) {
    return double(kib) / 1024.0;
}

// VmHWM back to the present VmRSS, so that each flood has a peak of its own.
bool resetPeak() {
    QFile f(u"/proc/self/clear_refs"_s);
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The flood's i-th MiB; each differs, so a slice shown twice or out of place
// is seen.
QByteArray chunk(int i) {
    return pseudoRandomBytes(kChunk, 2463534242u ^ (quint32(i + 1) * 2654435761u));
}

qsizetype hexSize(qsizetype bytes) {
    return bytes == 0 ? 0 : 3 * bytes - 1;
}

using bench::waitUntil;

// Plays the device: writes the flood chunk by chunk on the master, waiting for
// room, and says when room has not come for kStallMs.
class FloodWriter {
public:
    // However slow the machine, the flood is taken well within this.
    static constexpr std::chrono::seconds kWriteLimit{300};

    explicit FloodWriter(int masterFd)
        : m_started(Clock::now())
        , m_thread([this, masterFd] { run(masterFd); }) {}
    ~FloodWriter() {
        m_stop = true;
        join();
    }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Gives up what is not written yet; the writer ends at its next wait.
    void stop() { m_stop = true; }
    Clock::time_point started() const { return m_started; }
    qint64 written() const { return m_written; }
    bool stalled() const { return m_stalled; }
    bool done() const { return m_done; }
    bool failed() const { return m_failed; }

private:
    void run(int fd) {
        for (int i = 0; i < kChunks && !m_stop; ++i) {
            const QByteArray data = chunk(i);
            qsizetype at = 0;
            while (at < data.size() && !m_stop) {
                if (Clock::now() - m_started > kWriteLimit) {
                    std::fprintf(stderr,
                                 "held_input_bench: the flood was not taken within %lld s\n",
                                 static_cast<long long>(kWriteLimit.count()));
                    m_failed = true;
                    m_done = true;
                    return;
                }
                const ssize_t n = ::write(fd, data.constData() + at, size_t(data.size() - at));
                if (n > 0) {
                    at += n;
                    m_written += n;
                    m_stalled = false;
                    continue;
                }
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    m_failed = true;
                    m_done = true;
                    return;
                }
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, kStallMs) == 0)
                    m_stalled = true;
            }
        }
        m_done = true;
    }

    const Clock::time_point m_started;
    std::atomic<qint64> m_written{0};
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Rig {
    Rig() {
        bench::setComPorts(QFile::encodeName(pty.slavePath()));
        comm = new MSComm;
        window = std::make_unique<frmmain>(comm);
        Text1 = control<ReceiveArea>("Text1");
        Option1 = control<QRadioButton>("Option1");
        Command4 = control<QPushButton>("Command4");
    }
    template <class T> T *control(const char *name) {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    bool complete() const { return Text1 && Option1 && Command4; }

    PtyPair pty;
    MSComm *comm = nullptr; // the window's child
    std::unique_ptr<frmmain> window;
    ReceiveArea *Text1 = nullptr;
    QRadioButton *Option1 = nullptr;
    QPushButton *Command4 = nullptr;
};

struct Flood {
    bool peakReset = false;
    qint64 baseKiB = 0;
    qint64 peakKiB = 0;
    qint64 finalKiB = 0;
    qint64 storeBytes = 0;
    double seconds = 0;
    bool shown = false;   // the whole flood reached Text1
    bool inOrder = false; // every pair, in order
    bool writtenAll = false;
    // With the box only.
    bool boxOpened = false;
    bool stalledInBox = false; // the writer stalled with the box open, not done
    qint64 rssAtOpenKiB = 0;
    qint64 rssAtCloseKiB = 0;
    qint64 heldAtClose = 0; // the control's InBufferCount
    qint64 writtenAtClose = 0;
    double boxSeconds = 0;
};

bool shownInOrder(ReceiveArea *Text1) {
    if (Text1->size() != hexSize(kFlood))
        return false;
    const qsizetype span = 3 * kChunk;
    for (int i = 0; i < kChunks; ++i) {
        const QByteArray expected = chunk(i).toHex(' ').toUpper();
        const qsizetype at = i * span;
        if (Text1->text(at, expected.size()) != QLatin1StringView(expected))
            return false;
        if (i + 1 < kChunks && Text1->text(at + expected.size(), 1) != u" "_s)
            return false;
    }
    return true;
}

Flood flood(Rig &rig, bool withBox) {
    Flood r;
    rig.Command4->click();
    QCoreApplication::processEvents();
    r.peakReset = resetPeak();
    r.baseKiB = statusKiB("VmRSS");

    std::optional<FloodWriter> writer;
    QTimer boxWatch;
    Clock::time_point boxOpenedAt;
    if (withBox) {
        // The poll runs inside the box's own event loop, as a user's click would.
        boxWatch.setInterval(5);
        QObject::connect(&boxWatch, &QTimer::timeout, &boxWatch, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !rig.window->messageOpen())
                return;
            if (!writer) {
                r.boxOpened = true;
                r.rssAtOpenKiB = statusKiB("VmRSS");
                boxOpenedAt = Clock::now();
                writer.emplace(rig.pty.masterFd());
                return;
            }
            const bool tooLong = Clock::now() - boxOpenedAt > 120s;
            if (!writer->stalled() && !writer->done() && !tooLong)
                return;
            r.stalledInBox = writer->stalled() && !writer->done();
            r.rssAtCloseKiB = statusKiB("VmRSS");
            r.heldAtClose = rig.comm->InBufferCount();
            r.writtenAtClose = writer->written();
            r.boxSeconds = ms(Clock::now() - boxOpenedAt) / 1000.0;
            boxWatch.stop();
            box->button(QMessageBox::Ok)->click();
        });
        boxWatch.start();
        QTimer::singleShot(0, rig.window.get(),
                           [&rig] { rig.window->showMessage(u"发送缓冲区已满！"_s); });
        // Returns once the box has been opened, flooded and closed.
        waitUntil([&] { return writer.has_value() && !rig.window->messageOpen(); }, 180s);
        boxWatch.stop();
        if (!writer)
            return r;
    } else {
        writer.emplace(rig.pty.masterFd());
    }

    waitUntil([&] { return rig.Text1->size() >= hexSize(kFlood) || writer->failed(); }, 240s);
    const auto end = Clock::now();
    if (rig.Text1->size() < hexSize(kFlood))
        writer->stop();
    writer->join();
    // Let what the last slice asked for (a repaint, a zero timer) happen.
    QCoreApplication::processEvents();
    r.seconds = ms(end - writer->started()) / 1000.0;
    r.writtenAll = !writer->failed() && writer->written() == kFlood;
    r.peakKiB = statusKiB("VmHWM");
    r.finalKiB = statusKiB("VmRSS");
    r.storeBytes = rig.Text1->memoryUsed();
    r.shown = rig.Text1->size() == hexSize(kFlood);
    r.inOrder = r.shown && shownInOrder(rig.Text1);
    return r;
}

void report(const char *title, const Flood &r) {
    std::printf("%s: %.1f s, %.1f MB/s; RSS %.1f MiB before, store %.1f MiB after\n", title,
                r.seconds, r.seconds > 0 ? double(kFlood) / 1e6 / r.seconds : 0.0, mib(r.baseKiB),
                double(r.storeBytes) / double(kMiB));
    std::printf("  %-60s %10.1f MiB\n", "peak (VmHWM)", mib(r.peakKiB));
    std::printf("  %-60s %10.1f MiB\n", "final (VmRSS)", mib(r.finalKiB));
    std::fflush(stdout);
    check("  peak reset before the flood (clear_refs)", r.peakReset);
    check("  the writer wrote all without an error", r.writtenAll);
    check("  every pair shown, in order", r.inOrder);
}

// One flood in this process; its last line gives the figures to the parent.
int floodProcess(int argc, char **argv, bool withBox) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Kelvora"_s);

    Rig rig;
    // A box at start-up would wait for a user who is not there.
    QTimer startupWatch;
    QObject::connect(&startupWatch, &QTimer::timeout, &startupWatch, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "held_input_bench: the window showed \"%s\"\n",
                         qPrintable(box->text()));
            std::exit(2);
        }
    });
    startupWatch.start(100);
    rig.window->Form_Load();
    rig.window->show();
    QCoreApplication::processEvents();
    startupWatch.stop();
    if (!rig.complete() || !rig.comm->PortOpen()) {
        std::fprintf(stderr, "held_input_bench: the window did not come up with COM1 open on %s\n",
                     qPrintable(rig.pty.slavePath()));
        return 2;
    }
    rig.Option1->click();

    const Flood r = flood(rig, withBox);
    if (withBox) {
        check("a message box opened, then the flood began", r.boxOpened);
        if (!r.boxOpened)
            return 1;
        std::printf("  box open %.2f s; the writer had written %.1f MiB, the control held %.1f MiB "
                    "(InBufferCount)\n",
                    r.boxSeconds, double(r.writtenAtClose) / double(kMiB),
                    double(r.heldAtClose) / double(kMiB));
        std::fflush(stdout);
        check("  the writer stalled with the box open (reading stopped)", r.stalledInBox);
        const double grown = mib(r.rssAtCloseKiB - r.rssAtOpenKiB);
        figure("  RSS growth while the box was open", grown, "MiB",
               grown <= 2.0 * double(MSComm::kHeldInputBound) / double(kMiB), "<= 2 x held bound");
    }
    report(withBox ? "box open at the start" : "no box", r);
    const double perByte = double(r.peakKiB - r.baseKiB) * 1024.0 / double(kFlood);
    figure("  peak memory growth per received byte", perByte, "B", perByte <= 4, "<= 4");
    std::printf("%s %lld %lld\n", kResultTag, (long long)r.peakKiB, (long long)r.finalKiB);
    return allTargetsMet() ? 0 : 1;
}

struct Child {
    bool ran = false; // finished in time with its figures
    qint64 peakKiB = 0;
    qint64 finalKiB = 0;
};

// Runs one flood process, shows what it printed, and takes its figures.
Child runChild(const char *mode) {
    Child c;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
    const bool finished = p.waitForStarted(10'000) && p.waitForFinished(300'000);
    if (!finished) {
        p.kill();
        p.waitForFinished(10'000);
    }
    const QByteArray tag(kResultTag);
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith(tag + ' ')) {
            const QList<QByteArray> f = line.mid(tag.size() + 1).split(' ');
            if (f.size() == 2) {
                c.peakKiB = f[0].toLongLong();
                c.finalKiB = f[1].toLongLong();
                c.ran = true;
            }
        } else if (!line.isEmpty()) {
            std::printf("%s\n", line.constData());
        }
    }
    std::fflush(stdout);
    const bool clean = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    check(mode == QByteArrayView("--flood=box") ? "  the flood with the box ran, every target met"
                                                : "  the flood with no box ran, every target met",
          clean && c.ran);
    c.ran = c.ran && finished;
    return c;
}

} // namespace

int main(int argc, char **argv) {
    const QByteArrayView mode = argc > 1 ? QByteArrayView(argv[1]) : QByteArrayView();
    if (mode == "--flood=box" || mode == "--flood=none")
        return floodProcess(argc, argv, mode == "--flood=box");
    if (!mode.isEmpty()) {
        std::fprintf(stderr, "usage: held_input_bench [--flood=box|--flood=none]\n");
        return 2;
    }

    QCoreApplication app(argc, argv);
    std::printf("held_input_bench: %lld MiB flood in hex into the window (frmmain, real MSComm, "
                "COM1 on a pty), offscreen, each flood in a process of its own; held bound %lld "
                "MiB, slice %lld MiB\n",
                (long long)(kFlood / kMiB), (long long)(MSComm::kHeldInputBound / kMiB),
                (long long)(MSComm::kInputSlice / kMiB));
    std::fflush(stdout);
    const Child boxed = runChild("--flood=box");
    const Child plain = runChild("--flood=none");
    if (boxed.ran && plain.ran) {
        std::printf("%-62s %10s %10s\n", "", "box open", "no box");
        std::printf("%-62s %10.1f %10.1f MiB\n", "peak (VmHWM)", mib(boxed.peakKiB),
                    mib(plain.peakKiB));
        std::printf("%-62s %10.1f %10.1f MiB\n", "final (VmRSS)", mib(boxed.finalKiB),
                    mib(plain.finalKiB));
        const double peakOver = mib(boxed.peakKiB - plain.peakKiB);
        figure("peak with the box over peak without", peakOver, "MiB",
               peakOver <= double((kDisplayFactor + 1) * MSComm::kHeldInputBound) / double(kMiB),
               "<= (3 + 1) x held bound");
        const double finalOver = mib(boxed.finalKiB - plain.finalKiB);
        figure("final with the box over final without", finalOver, "MiB",
               finalOver <= double(MSComm::kHeldInputBound) / double(kMiB), "<= held bound");
    }
    return finish("held_input_bench");
}
