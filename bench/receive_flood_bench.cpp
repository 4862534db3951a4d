// Receive floods through the real window: frmmain with the real MSComm, COM1 a
// pseudo-terminal whose device side a writer thread floods as fast as the pty
// takes it (COM2 to COM4 missing paths). Every ratio is measured in this run:
//
// - the pty's ceiling: a plain reader of the same pty, the same writer;
// - drain rate with following new data on against off, hex and text;
// - 1 GiB in hex, following on: its rate as a share of the ceiling, the first
//   against the last tenth, memory growth per received byte; a keystroke and
//   a repaint with it held;
// - 1 GiB of text lines: memory growth per received byte;
// - 100 MiB held in hex: select all and copy, and a save, time and peak
//   extra memory against the size of the file written;
// - a 200 MiB flood recorded as a log: frames beyond the one it is;
// - drain rate of text lines of 4 numbers with the plot window open against
//   closed, and what the plot kept of them.
// - the dump layout: its drain rate against the pairs', with 16 highlight
//   rules against none, the store per byte against the pairs'; with 1 GiB
//   held, switching layouts, a paint with 16 rules, a keystroke and a repaint.

#include "BenchReport.h"
#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "capture/LineCapture.h"
#include "comm/MSComm.h"
#include "plot/PlotFeed.h"
#include "receive/AllocatorTuning.h"
#include "receive/ReceiveArea.h"
#include "window/CaptureActions.h"
#include "window/HighlightActions.h"
#include "window/PlotActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMutexLocker>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace bench;

namespace {

constexpr qsizetype MiB = 1024 * 1024;
// KELVORA_BENCH_SCALE=n makes every flood n times smaller, to compare with a
// build too slow for the full sizes.
qsizetype scaled(qsizetype bytes) {
    const int n = std::max(1, qEnvironmentVariableIntValue("KELVORA_BENCH_SCALE"));
    return bytes / n;
}
const qsizetype kDrainBytes = scaled(128 * MiB);
constexpr int kDrainRounds = 5;
const qsizetype kGiB = scaled(1024 * MiB);
const qsizetype kCopyBytes = scaled(100 * MiB);
const qsizetype kLogBytes = scaled(200 * MiB);

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double secs(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Paints of the watched widget, as the event dispatch sees them.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;
    QWidget *watched = nullptr;
    std::vector<double> paintMs;
    std::vector<Clock::time_point> paintEnds;
    bool recording = false;

    bool notify(QObject *receiver, QEvent *e) override {
        if (receiver != watched || e->type() != QEvent::Paint)
            return QApplication::notify(receiver, e);
        const auto t0 = Clock::now();
        const bool handled = QApplication::notify(receiver, e);
        const auto t1 = Clock::now();
        if (recording) {
            paintMs.push_back(ms(t1 - t0));
            paintEnds.push_back(t1);
        }
        return handled;
    }
};

// Writes `total` bytes of a repeated pattern from a thread of its own, so the
// UI thread only receives; the pattern's size is all it holds.
class Writer {
public:
    Writer(PtyPair &pty, const QByteArray &pattern, qsizetype total)
        : m_thread([this, &pty, pattern, total] {
            m_start = Clock::now();
            m_started = true;
            constexpr qsizetype kPiece = 64 * 1024;
            for (qsizetype at = 0; at < total && m_ok;) {
                const qsizetype offset = at % pattern.size();
                const qsizetype n = std::min({kPiece, pattern.size() - offset, total - at});
                m_ok = pty.write(pattern.sliced(offset, n));
                at += n;
            }
        }) {}
    ~Writer() { join(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    Clock::time_point start() const {
        while (!m_started)
            std::this_thread::yield();
        return m_start;
    }
    bool ok() const { return m_ok; }

private:
    Clock::time_point m_start;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_ok{true};
    std::thread m_thread;
};

// What a sensor prints: four named numbers a line.
QByteArray numberLines(qsizetype size) {
    QByteArray out;
    for (int i = 0; out.size() < size; ++i)
        out += "t=" + QByteArray::number(20 + (i % 1000) / 100.0) +
               ",h=" + QByteArray::number(i % 97) + ",p=" + QByteArray::number(1013.25 - (i % 13)) +
               ",v=" + QByteArray::number((i % 331) * 0.01) + "\r\n";
    return out;
}

QByteArray textLines(qsizetype size) {
    QByteArray out;
    for (int i = 0; out.size() < size; ++i)
        out += "line " + QByteArray::number(i) + ", some measured value 12.345 V\r\n";
    return out;
}

struct Rig {
    explicit Rig(BenchApplication &app) {
        qputenv("KELVORA_COM1", QFile::encodeName(pty.slavePath()));
        for (int n = 2; n <= 4; ++n)
            qputenv((QByteArray("KELVORA_COM") + QByteArray::number(n)).constData(),
                    "/nonexistent/kelvora-bench-com" + QByteArray::number(n));
        comm = new MSComm;
        window = std::make_unique<frmmain>(comm);
        Text1 = window->findChild<ReceiveArea *>(u"Text1"_s);
        Option1 = window->findChild<QRadioButton *>(u"Option1"_s);
        Option2 = window->findChild<QRadioButton *>(u"Option2"_s);
        app.watched = Text1;
    }
    void clear() {
        window->Command4_Click();
        QCoreApplication::processEvents();
        malloc_trim(0);
    }

    PtyPair pty;
    MSComm *comm = nullptr;
    std::unique_ptr<frmmain> window;
    ReceiveArea *Text1 = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
};

struct Drain {
    double mbps = 0;
    double firstTenthMBps = 0;
    double lastTenthMBps = 0;
    bool complete = false;
};

// Floods `total` bytes of pattern into the cleared area, shown as hex or text.
Drain drain(Rig &rig, const QByteArray &pattern, qsizetype total, bool hex, bool follow) {
    rig.clear();
    (hex ? rig.Option1 : rig.Option2)->click();
    rig.Text1->followAction()->setChecked(follow);
    const qsizetype expected = hex ? 3 * total - 1 : total;
    const qsizetype tenth = expected / 10;
    Clock::time_point atTenth;
    Clock::time_point atNine;
    Writer writer(rig.pty, pattern, total);
    waitUntil(
        [&] {
            const qsizetype n = rig.Text1->size();
            if (atTenth == Clock::time_point{} && n >= tenth)
                atTenth = Clock::now();
            if (atNine == Clock::time_point{} && n >= expected - tenth)
                atNine = Clock::now();
            return n >= expected;
        },
        600s);
    const auto done = Clock::now();
    writer.join();
    Drain d;
    const double bytes = double(total) / MiB;
    d.complete = rig.Text1->size() == expected && writer.ok();
    d.mbps = bytes / secs(done - writer.start());
    d.firstTenthMBps = bytes / 10 / secs(atTenth - writer.start());
    d.lastTenthMBps = bytes / 10 / secs(done - atNine);
    return d;
}

// The same writer into a plain reader of the same pty, the port closed.
double plainReader(Rig &rig, const QByteArray &pattern, qsizetype total) {
    rig.comm->setPortOpen(false);
    const int fd = ::open(QFile::encodeName(rig.pty.slavePath()).constData(),
                          O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::vector<char> buffer(1 << 20);
    qsizetype got = 0;
    Writer writer(rig.pty, pattern, total);
    while (got < total) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 1000);
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0)
            got += n;
    }
    const auto done = Clock::now();
    writer.join();
    ::close(fd);
    rig.comm->setPortOpen(true);
    return double(total) / MiB / secs(done - writer.start());
}

// KELVORA_BENCH_ONLY=name,name runs only those parts (drain, hex1g, text1g,
// clear, copy, log, dump), for working on one of them.
bool part(const char *name) {
    const QByteArray only = qgetenv("KELVORA_BENCH_ONLY");
    return only.isEmpty() || only.split(',').contains(name);
}

void resetPeak() {
    QFile f(u"/proc/self/clear_refs"_s);
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void pressKey(QWidget *w, int key, Qt::KeyboardModifiers mods = {}, const QString &text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// Keystrokes to their repaint (at the end, then at the start), then repaints
// of scrolling, into app.paintMs; the keystrokes' times come back.
std::vector<double> typeAndScroll(BenchApplication &app, ReceiveArea *Text1) {
    Text1->setFocus();
    std::vector<double> typing;
    app.paintMs.clear();
    app.recording = true;
    for (int i = 0; i < 100; ++i) {
        if (i == 50)
            pressKey(Text1, Qt::Key_Home, Qt::ControlModifier);
        else if (i == 0)
            pressKey(Text1, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        app.paintEnds.clear();
        const auto t0 = Clock::now();
        pressKey(Text1, Qt::Key_X, {}, u"x"_s);
        waitUntil([&] { return !app.paintEnds.empty(); }, 5s);
        if (!app.paintEnds.empty())
            typing.push_back(ms(app.paintEnds.back() - t0));
    }
    for (int i = 0; i < 100; ++i) {
        Text1->scrollLines(i % 2 ? 3 : -3);
        QCoreApplication::processEvents();
    }
    app.recording = false;
    return typing;
}

// Sixteen rules that random bytes meet now and then.
QList<HighlightRule> sixteenRules() {
    QList<HighlightRule> rules;
    for (int i = 0; i < 16; ++i) {
        const bool hex = i % 2 == 0;
        const QString pattern =
            hex ? QString::number(0x10 + i * 13, 16) + u" 0"_s + QString::number(i % 10)
                : u"AT+"_s + QChar(u'A' + i);
        rules.append({pattern, hex, QColor::fromHsv(i * 22, 120, 255), true});
    }
    return rules;
}

void chooseLayout(ReceiveArea *Text1, const char *name) {
    Text1->findChild<QAction *>(QString::fromLatin1(name))->trigger();
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tuneAllocatorForFloods(); // as the program does
    BenchApplication app(argc, argv);
    QApplication::setApplicationName(u"Kelvora"_s);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    Rig rig(app);
    rig.window->Form_Load();
    rig.window->show();
    QCoreApplication::processEvents();
    if (!rig.Text1 || !rig.comm->PortOpen() || QApplication::activeModalWidget()) {
        std::fprintf(stderr, "receive_flood_bench: the window did not come up with COM1 open\n");
        return 2;
    }
    std::printf("receive_flood_bench: the window (frmmain, real MSComm, COM1 on %s), offscreen\n",
                qPrintable(rig.pty.slavePath()));
    std::fflush(stdout);
    if (const int n = qEnvironmentVariableIntValue("KELVORA_BENCH_SCALE"); n > 1)
        std::printf("KELVORA_BENCH_SCALE=%d: every flood below is %d times smaller than named\n", n,
                    n);
    const QByteArray hexPattern = pseudoRandomBytes(4 * MiB);
    const QByteArray textPattern = textLines(4 * MiB);
    ReceiveArea *Text1 = rig.Text1;

    // The ceiling first, then each pair of runs back to back.
    const double ceiling = plainReader(rig, hexPattern, kDrainBytes);
    note("pty ceiling: plain reader, 128 MiB", ceiling, "MiB/s");

    // Off and on in turns, so that the machine's other load falls on both.
    for (const bool hex : {true, false}) {
        if (!part("drain"))
            break;
        const QByteArray &pattern = hex ? hexPattern : textPattern;
        std::vector<double> ratios;
        bool complete = true;
        for (int round = 0; round < kDrainRounds; ++round) {
            const Drain still = drain(rig, pattern, kDrainBytes, hex, false);
            const Drain follow = drain(rig, pattern, kDrainBytes, hex, true);
            complete = complete && still.complete && follow.complete;
            ratios.push_back(follow.mbps / still.mbps);
            std::printf("  %s, 128 MiB: following off %.1f MiB/s, on %.1f MiB/s\n",
                        hex ? "hex" : "text", still.mbps, follow.mbps);
        }
        const double median = percentile(ratios, 50);
        const double lowest = percentile(ratios, 0);
        figure(hex ? "hex drain rate, following on / off, median of 5"
                   : "text drain rate, following on / off, median of 5",
               median, "x", complete && median >= 0.8, ">= 0.8");
        figure("  the lowest single run", lowest, "x", complete && lowest >= 0.6, ">= 0.6");
    }

    // 1 GiB in hex, following on.
    if (part("hex1g")) {
        // The ceiling again, next to the run it is set against: the
        // machine's load moves both.
        const double near = plainReader(rig, hexPattern, kDrainBytes);
        note("pty ceiling again, just before", near, "MiB/s");
        rig.clear();
        const qint64 rssBefore = statusKiB("VmRSS");
        const Drain d = drain(rig, hexPattern, kGiB, true, true);
        const qint64 rssAfter = statusKiB("VmRSS");
        note("hex display, 1 GiB, following on", d.mbps, "MiB/s");
        figure("  as a share of the pty ceiling just before", 100 * d.mbps / near, "%",
               d.complete && d.mbps >= 0.75 * near, ">= 75");
        const double flat = d.lastTenthMBps / d.firstTenthMBps;
        std::printf("  (first tenth %.1f MiB/s, last tenth %.1f MiB/s)\n", d.firstTenthMBps,
                    d.lastTenthMBps);
        figure("  last tenth / first tenth", flat, "x", flat >= 0.85 && flat <= 1.15,
               "0.85 .. 1.15");
        const double perByte = double(rssAfter - rssBefore) * 1024.0 / double(kGiB);
        figure("memory growth per received byte, 1 GiB in hex", perByte, "B", perByte <= 1.1,
               "<= 1.1");
        std::printf("  (VmRSS +%lld MiB, store %lld MiB)\n",
                    (long long)((rssAfter - rssBefore) / 1024),
                    (long long)(Text1->memoryUsed() / MiB));

        // A keystroke to its repaint, and repaints, with it held.
        const std::vector<double> typing = typeAndScroll(app, Text1);
        figure("keystroke to repaint with 1 GiB held, 99th pct", percentile(typing, 99), "ms",
               typing.size() == 100 && percentile(typing, 99) < 16, "< 16");
        figure("a repaint with 1 GiB held, 99th pct", percentile(app.paintMs, 99), "ms",
               !app.paintMs.empty() && percentile(app.paintMs, 99) < 16, "< 16");
    }

    // 1 GiB of text lines, following on.
    if (part("text1g")) {
        rig.clear();
        const qint64 rssBefore = statusKiB("VmRSS");
        const Drain d = drain(rig, textPattern, kGiB, false, true);
        const qint64 rssAfter = statusKiB("VmRSS");
        malloc_trim(0);
        std::printf("  (VmRSS +%lld MiB once the allocator let go of what is free)\n",
                    (long long)((statusKiB("VmRSS") - rssBefore) / 1024));
        note("text display, 1 GiB of lines, following on", d.mbps, "MiB/s");
        const double perByte = double(rssAfter - rssBefore) * 1024.0 / double(kGiB);
        figure("memory growth per received byte, 1 GiB of text lines", perByte, "B",
               d.complete && perByte <= 1.1, "<= 1.1");
        std::printf("  (VmRSS +%lld MiB, store %lld MiB)\n",
                    (long long)((rssAfter - rssBefore) / 1024),
                    (long long)(Text1->memoryUsed() / MiB));
    }

    // 512 MiB of text lines, then 清空接收区 as the user clicks it: what the
    // process keeps of the flood.
    if (part("clear")) {
        const qint64 rssBefore = statusKiB("VmRSS");
        const Drain d = drain(rig, textPattern, kGiB / 2, false, false);
        const qint64 rssFull = statusKiB("VmRSS");
        const auto t0 = Clock::now();
        rig.window->Command4_Click();
        const double clearMs = ms(Clock::now() - t0);
        QCoreApplication::processEvents();
        const double keptMiB = double(statusKiB("VmRSS") - rssBefore) / 1024;
        const double floodMiB = double(rssFull - rssBefore) / 1024;
        note("512 MiB of text lines: VmRSS growth", floodMiB, "MiB");
        figure("  kept after 清空接收区", keptMiB, "MiB", d.complete && keptMiB <= 0.05 * floodMiB,
               "<= 5 % of the growth");
        note("  the click, release included", clearMs, "ms");
    }

    // 100 MiB held in hex: select all and copy, then a save.
    if (part("copy")) {
        const Drain d = drain(rig, hexPattern, kCopyBytes, true, false);
        check("100 MiB in hex shown", d.complete);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"area.txt"_s);
        malloc_trim(0);
        QCoreApplication::processEvents();
        const qint64 rss0 = statusKiB("VmRSS");
        resetPeak();
        auto t0 = Clock::now();
        Text1->selectAll();
        Text1->copy();
        const double copyMs = ms(Clock::now() - t0);
        const qint64 copyPeak = statusKiB("VmHWM") - rss0;
        // What a paste into another program reads: the UTF-8 bytes.
        const qint64 rssPaste = statusKiB("VmRSS");
        resetPeak();
        t0 = Clock::now();
        const qsizetype copied =
            QGuiApplication::clipboard()->mimeData()->data(u"text/plain"_s).size();
        const double pasteMs = ms(Clock::now() - t0);
        const qint64 pastePeak = statusKiB("VmHWM") - rssPaste;
        QGuiApplication::clipboard()->clear();
        Text1->setCursorPosition(Text1->size());
        malloc_trim(0);
        QCoreApplication::processEvents();
        const qint64 rss1 = statusKiB("VmRSS");
        resetPeak();
        t0 = Clock::now();
        rig.window->captureActions().saveReceiveAreaTo(path);
        waitUntil([&] { return !rig.window->captureActions().isSaving(); }, 600s);
        const double saveMs = ms(Clock::now() - t0);
        const qint64 savePeak = statusKiB("VmHWM") - rss1;
        const qint64 fileKiB = QFileInfo(path).size() / 1024;
        check("  the file holds every character",
              QFileInfo(path).size() == 3 * kCopyBytes - 1 && copied == 3 * kCopyBytes - 1);
        note("select all + copy of 100 MiB held in hex", copyMs, "ms");
        figure("  its peak extra memory / size of the file", double(copyPeak) / double(fileKiB),
               "x", copyPeak <= fileKiB, "<= 1");
        note("  a paste's read of the copy (UTF-8 bytes)", pasteMs, "ms");
        note("  its peak extra memory / size of the file", double(pastePeak) / double(fileKiB),
             "x");
        note("save (Ctrl+S) of it", saveMs, "ms");
        figure("  its peak extra memory / size of the file", double(savePeak) / double(fileKiB),
               "x", savePeak <= fileKiB, "<= 1");
        std::printf(
            "  (file %lld KiB, peak extra: copy %lld KiB, its read %lld KiB, save %lld KiB)\n",
            (long long)fileKiB, (long long)copyPeak, (long long)pastePeak, (long long)savePeak);
    }

    // A 200 MiB flood with no pause, recorded as a log: one frame.
    if (part("log")) {
        rig.clear();
        QTemporaryDir dir;
        const QString path = dir.filePath(u"flood.log"_s);
        LineCapture &capture = rig.window->capture();
        const bool started = capture.startRecording(path, CaptureFormat::Log);
        const Drain d = drain(rig, hexPattern, kLogBytes, true, true);
        capture.stopRecording();
        const bool written = capture.recorder().waitForWriters(120000);
        qint64 frames = 0;
        QFile log(path);
        if (started && log.open(QIODevice::ReadOnly)) {
            while (!log.atEnd()) {
                const QByteArray line = log.readLine();
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() > 2 && fields[2] == "RX")
                    ++frames;
            }
        }
        note("200 MiB flood recorded as a log", d.mbps, "MiB/s");
        figure("  extra frames in the log", double(frames - 1), "",
               started && written && d.complete && frames == 1, "0");
    }

    // Text lines of numbers with the plot open and closed, in turns.
    if (part("plot")) {
        const QByteArray lines = numberLines(4 * MiB);
        const qsizetype total = kDrainBytes / 2;
        const qsizetype perPattern = lines.count('\n');
        std::vector<double> ratios;
        bool complete = true;
        PlotActions &plot = rig.window->plotActions();
        std::int64_t kept = 0;
        std::uint64_t dropped = 0;
        for (int round = 0; round < kDrainRounds; ++round) {
            const Drain closed = drain(rig, lines, total, false, true);
            plot.open();
            plot.plotWindow()->clearPlot();
            const Drain open = drain(rig, lines, total, false, true);
            // The parser's backlog is not the receive area's: what it still
            // holds counts once it is taken.
            QMetaObject::invokeMethod(
                &plot.plotWindow()->feed(), [] {}, Qt::BlockingQueuedConnection);
            {
                QMutexLocker locker(&plot.plotWindow()->feed().lock());
                kept = plot.plotWindow()->feed().store().endSample();
                dropped = plot.plotWindow()->feed().status().droppedBytes;
            }
            plot.plotWindow()->close();
            complete = complete && closed.complete && open.complete;
            ratios.push_back(open.mbps / closed.mbps);
            std::printf("  text lines of 4 numbers, %lld MiB: plot closed %.1f MiB/s, open %.1f "
                        "MiB/s; %lld samples kept, %llu bytes dropped\n",
                        (long long)(total / MiB), closed.mbps, open.mbps, (long long)kept,
                        (unsigned long long)dropped);
        }
        const double median = percentile(ratios, 50);
        figure("text drain rate, plot open / closed, median of 5", median, "x",
               complete && median >= 0.8, ">= 0.8");
        const qsizetype sent =
            total / lines.size() * perPattern + lines.first(total % lines.size()).count('\n');
        figure("  samples the plot kept of the lines sent, last run", double(kept) / double(sent),
               "x", kept == std::min<qsizetype>(sent, 10'000'000) && dropped == 0, "1 (none lost)");
    }

    // The dump layout against the pairs, and 16 highlight rules against none,
    // in turns, following on.
    if (part("dump")) {
        HighlightActions *highlight = Text1->findChild<HighlightActions *>();
        std::vector<double> layoutRatios;
        std::vector<double> ruleRatios;
        bool complete = true;
        qsizetype pairsStore = 0;
        qsizetype dumpStore = 0;
        for (int round = 0; round < 3; ++round) {
            highlight->useRules({});
            chooseLayout(Text1, "hexLayoutPairs");
            const Drain pairs = drain(rig, hexPattern, kDrainBytes, true, true);
            pairsStore = Text1->memoryUsed();
            chooseLayout(Text1, "hexLayoutDump");
            const Drain dump = drain(rig, hexPattern, kDrainBytes, true, true);
            dumpStore = Text1->memoryUsed();
            highlight->useRules(sixteenRules());
            const Drain ruled = drain(rig, hexPattern, kDrainBytes, true, true);
            complete = complete && pairs.complete && dump.complete && ruled.complete;
            layoutRatios.push_back(dump.mbps / pairs.mbps);
            ruleRatios.push_back(ruled.mbps / dump.mbps);
            std::printf("  128 MiB: pairs %.1f MiB/s, dump %.1f MiB/s, dump with 16 rules %.1f "
                        "MiB/s\n",
                        pairs.mbps, dump.mbps, ruled.mbps);
        }
        const double layout = percentile(layoutRatios, 50);
        const double rules = percentile(ruleRatios, 50);
        figure("dump drain rate / pairs, following on, median of 3", layout, "x",
               complete && layout >= 0.9, ">= 0.9");
        figure("dump with 16 highlight rules / none, median of 3", rules, "x",
               complete && rules >= 0.8, ">= 0.8");
        const double store = double(dumpStore) / double(pairsStore);
        figure("store per received byte, dump / pairs", store, "x", store <= 1.1, "<= 1.1");

        // 1 GiB held in the dump layout with 16 rules on.
        chooseLayout(Text1, "dumpWidth8"); // a row of 8 fits the area
        const Drain held = drain(rig, hexPattern, kGiB, true, true);
        check("1 GiB in the dump layout shown", held.complete);
        note("  its drain rate, 16 rules on", held.mbps, "MiB/s");
        std::vector<double> switches;
        for (const char *choice : {"hexLayoutPairs", "hexLayoutDump", "dumpWidth32", "dumpWidth8",
                                   "hexLayoutPairs", "hexLayoutDump"}) {
            const auto t0 = Clock::now();
            chooseLayout(Text1, choice);
            Text1->repaint();
            switches.push_back(ms(Clock::now() - t0));
        }
        const double slowest = percentile(switches, 100);
        figure("switching layout with 1 GiB held, repaint included, slowest", slowest, "ms",
               slowest < 100, "< 100");
        app.paintMs.clear();
        app.recording = true;
        for (int i = 0; i < 100; ++i) {
            Text1->scrollLines(i % 2 ? 40 : -41);
            Text1->repaint();
        }
        app.recording = false;
        const double paint = percentile(app.paintMs, 99);
        figure("a paint of one screen, 16 rules, 1 GiB held, 99th pct", paint, "ms",
               !app.paintMs.empty() && paint <= 8, "<= 8");
        const std::vector<double> typing = typeAndScroll(app, Text1);
        figure("  keystroke to repaint, 99th pct", percentile(typing, 99), "ms",
               typing.size() == 100 && percentile(typing, 99) < 16, "< 16");
        figure("  a repaint, 99th pct", percentile(app.paintMs, 99), "ms",
               !app.paintMs.empty() && percentile(app.paintMs, 99) < 16, "< 16");
        highlight->useRules({});
        chooseLayout(Text1, "hexLayoutPairs");
    }

    return finish("receive_flood_bench");
}
