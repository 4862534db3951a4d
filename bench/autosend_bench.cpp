// Auto-send and manual send through the real window and the real serial
// control, to a pseudo-terminal whose other side a reader thread drains.
//
// Figures: the tick rhythm at several periods as the device side sees it
// (sends per second, interval mean and spread), whether every send reaches the
// line, the cost of a manual send of a very long send area, the hex parser's
// speed, peak memory. Each figure is set against its target; the exit status
// is non-zero when one is missed.

#include "BenchReport.h"
#include "BenchWindow.h"
#include "PtyDrain.h"
#include "PtyPair.h"
#include "comm/MSComm.h"
#include "transmit/AutoSendTimer.h"
#include "transmit/HexParser.h"
#include "window/frmmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using namespace bench;

namespace {

// Drains the device side as fast as it can, so the line never holds the
// program back, and notes when each byte came out of the pty.
class LineReader {
public:
    explicit LineReader(PtyPair &pty)
        : m_drain(pty.masterFd(), [this](const char *data, qsizetype n, Clock::time_point at) {
            const std::lock_guard lock(m_mutex);
            m_got.append(data, n);
            if (m_timing)
                m_arrivals.insert(m_arrivals.end(), size_t(n), at);
        }) {}
    // Arrival times are noted only while timing is on.
    void setTiming(bool on) { m_timing = on; }
    QByteArray take() {
        const std::lock_guard lock(m_mutex);
        m_arrivals.clear();
        return std::exchange(m_got, QByteArray());
    }
    // The arrival time of every byte taken, in order, with the bytes.
    std::pair<QByteArray, std::vector<Clock::time_point>> takeTimed() {
        const std::lock_guard lock(m_mutex);
        return {std::exchange(m_got, QByteArray()), std::exchange(m_arrivals, {})};
    }
    qsizetype size() {
        const std::lock_guard lock(m_mutex);
        return m_got.size();
    }

private:
    std::mutex m_mutex;
    QByteArray m_got;
    std::vector<Clock::time_point> m_arrivals;
    std::atomic<bool> m_timing = false;
    PtyDrain m_drain; // last: its thread ends before the rest goes
};

void runEventLoopFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds or `deadline` passes.
template <typename Done> bool runEventLoopUntil(Done done, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!done()) {
        if (Clock::now() > end) {
            std::fprintf(stderr, "autosend_bench: waited %lld ms in vain\n",
                         static_cast<long long>(deadline.count()));
            return false;
        }
        runEventLoopFor(2ms);
    }
    return true;
}

QString hexText(qsizetype bytes) {
    QString text;
    text.reserve(bytes * 2);
    for (qsizetype i = 0; i < bytes; ++i)
        text += QString::asprintf("%02X", unsigned(i * 31 % 256));
    return text;
}

struct Window {
    explicit Window(frmmain &w)
        : window(w)
        , Text2(w.findChild<QLineEdit *>(u"Text2"_s))
        , Text3(w.findChild<QLineEdit *>(u"Text3"_s))
        , Option3(w.findChild<QRadioButton *>(u"Option3"_s))
        , Option4(w.findChild<QRadioButton *>(u"Option4"_s))
        , Check1(w.findChild<QCheckBox *>(u"Check1"_s))
        , Command2(w.findChild<QPushButton *>(u"Command2"_s))
        , Timer1(w.findChild<AutoSendTimer *>(u"Timer1"_s)) {}
    bool complete() const {
        return Text2 && Text3 && Option3 && Option4 && Check1 && Command2 && Timer1;
    }
    // Everything written has left the serial control.
    bool drained() { return window.comm().OutBufferCount() == 0; }

    frmmain &window;
    QLineEdit *Text2;
    QLineEdit *Text3;
    QRadioButton *Option3;
    QRadioButton *Option4;
    QCheckBox *Check1;
    QPushButton *Command2;
    AutoSendTimer *Timer1;
};

struct RhythmTargets {
    double mostMeanDriftShare;  // of the period
    double mostP99DeviationMs;  // < 0: noted only
    double leastSendsPerSecond; // < 0: noted only
};

// Auto-send of one byte at `period` ms for `span`, timed where a device would
// see it: at the other side of the pty. Each tick's byte must reach the line.
void rhythm(Window &w, LineReader &line, int period, std::chrono::milliseconds span,
            RhythmTargets targets) {
    w.Option3->setChecked(true);
    w.Text2->setText(u"55"_s);
    w.Text3->setText(QString::number(period));
    if (!runEventLoopUntil([&] { return w.drained(); }, 5s))
        bench::check("  the send buffer drained before the rhythm", false);
    line.take();
    line.setTiming(true);

    qsizetype ticks = 0;
    const QMetaObject::Connection counting =
        QObject::connect(w.Timer1, &AutoSendTimer::timeout, w.Timer1, [&ticks] { ++ticks; });

    w.Check1->click();
    const auto start = Clock::now();
    runEventLoopFor(span);
    w.Check1->click();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    QObject::disconnect(counting);

    runEventLoopUntil([&] { return w.drained() && line.size() >= ticks; }, 5s);
    // A straggler still in the pty would be counted late, not lost.
    runEventLoopFor(20ms);
    line.setTiming(false);
    const auto [got, arrivals] = line.takeTimed();
    const auto sent = qsizetype(got.size());

    std::vector<double> intervals;
    std::vector<double> deviations;
    for (size_t i = 1; i < arrivals.size(); ++i) {
        const double ms =
            std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count();
        intervals.push_back(ms);
        deviations.push_back(std::abs(ms - period));
    }
    double mean = 0;
    for (double ms : intervals)
        mean += ms;
    mean = intervals.empty() ? 0 : mean / double(intervals.size());
    const double p99 = percentile(deviations, 99);
    const double perSecond = double(sent) / seconds;

    std::printf("-- auto-send, period %d ms, %.3f s, timed at the device side of the pty\n", period,
                seconds);
    char target[64];
    if (targets.leastSendsPerSecond >= 0) {
        std::snprintf(target, sizeof target, ">= %.0f /s", targets.leastSendsPerSecond);
        figure("  sends per second", perSecond, "/s", perSecond >= targets.leastSendsPerSecond,
               target);
    } else {
        note("  sends per second", perSecond, "/s");
    }
    note("  sends on the line", double(sent), "");
    const double drift = targets.mostMeanDriftShare * period;
    std::snprintf(target, sizeof target, "%d ms +- %.3f ms (%.0f%%)", period, drift,
                  targets.mostMeanDriftShare * 100);
    figure("  interval mean", mean, "ms", !intervals.empty() && std::abs(mean - period) <= drift,
           target);
    note("  interval median", percentile(intervals, 50), "ms");
    if (targets.mostP99DeviationMs >= 0) {
        std::snprintf(target, sizeof target, "<= %.2f ms", targets.mostP99DeviationMs);
        figure("  interval deviation from the period, 99th percentile", p99, "ms",
               !deviations.empty() && p99 <= targets.mostP99DeviationMs, target);
    } else {
        note("  interval deviation from the period, 99th percentile", p99, "ms");
    }
    note("  interval deviation, largest", percentile(deviations, 100), "ms");
    note("  ticks of Timer1", double(ticks), "");
    const bool whole = got == QByteArray(ticks, char(0x55));
    figure("  bytes on the line", double(got.size()), "", whole, "one 0x55 per tick");
}

// One manual send of a send area `chars` characters long, in hex or text mode.
void longManualSend(Window &w, LineReader &line, bool hex, qsizetype bytes, double mostHandlerMs) {
    const QString text = hex ? hexText(bytes) : QString(bytes, u'k');
    (hex ? w.Option3 : w.Option4)->setChecked(true);
    w.Text2->setMaxLength(std::numeric_limits<int>::max());
    w.Text2->setText(text);
    line.take();

    QElapsedTimer handler;
    handler.start();
    w.Command2->click();
    const double handlerMs = double(handler.nsecsElapsed()) / 1e6;
    const bool arrived = runEventLoopUntil([&] { return line.size() >= bytes; }, 30s);
    const double lineMs = double(handler.nsecsElapsed()) / 1e6;
    const QByteArray got = line.take();

    std::printf("-- manual send, %s mode, send area of %lld characters\n", hex ? "hex" : "text",
                static_cast<long long>(text.size()));
    char target[64];
    std::snprintf(target, sizeof target, "<= %.0f ms", mostHandlerMs);
    figure("  send handler (read, parse, hand over)", handlerMs, "ms", handlerMs <= mostHandlerMs,
           target);
    note("  until the last byte is on the line", lineMs, "ms");
    note("  line throughput", arrived ? double(bytes) / (lineMs / 1000.0) / 1e6 : 0, "MB/s");
    const QByteArray expected = hex ? QByteArray::fromHex(text.toLatin1()) : QByteArray(bytes, 'k');
    figure("  bytes on the line", double(got.size()), "", got == expected, "all, in order");
}

void parserSpeed() {
    const QString text = hexText(8 * 1024 * 1024); // 16 Mi characters
    QByteArray bytes;
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        const int count = strHexToByteArray(text, bytes);
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
        if (count != 8 * 1024 * 1024) {
            figure("  hex parser count", count, "", false, "8388608");
            return;
        }
    }
    std::printf("-- hex parser, %lld characters, best of 5\n", static_cast<long long>(text.size()));
    const double rate = double(text.size()) / best / 1e6;
    figure("  characters per second", rate, "M/s", rate >= 100, ">= 100 M/s");
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PtyPair pty;
    bench::setComPorts(QFile::encodeName(pty.slavePath()));

    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Kelvora"_s);
    frmmain window(new MSComm);
    if (!startOnCom1("autosend_bench", window, pty))
        return 2;
    Window w(window);
    if (!w.complete()) {
        std::fprintf(stderr, "autosend_bench: the window lacks a control it works\n");
        return 2;
    }
    LineReader line(pty);

    rhythm(w, line, 100, 20s, {0.01, 2.0, -1});
    rhythm(w, line, 10, 3s, {0.01, 2.0, -1});
    rhythm(w, line, 1, 3s, {0.01, -1, 950});
    longManualSend(w, line, true, 500'000, 50);
    longManualSend(w, line, false, 1'000'000, 50);
    parserSpeed();

    std::printf("-- memory\n");
    note("  peak resident set", double(statusKiB("VmHWM")) / 1024.0, "MiB");

    return finish("autosend_bench");
}
