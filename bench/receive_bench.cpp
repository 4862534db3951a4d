// Receive display benchmark: the receive handler, the receive area and the
// real MSComm on a pseudo-terminal, a writer thread playing the device.
//
// Prints, in one run: hex display throughput over 10 MB (and a QPlainTextEdit
// doing the same appends, for scale), text display throughput over 50 MB of
// 69-byte CR LF lines, how late a 10 ms timer runs during both floods, what a
// 64 KiB burst costs with 10 MB shown against 64 KiB shown, memory growth per
// received byte, arrival-to-repaint latency at a steady 1 MB/s, and
// keystroke-to-repaint latency with 10 MB shown.

#include "PtyPair.h"
#include "port/MSComm.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())));
    return v[i];
}

qint64 statusKiB(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QByteArray noise(qsizetype size) {
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char &c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return b;
}

// The area, timing its own paints.
class TimedArea : public ReceiveArea {
public:
    using ReceiveArea::ReceiveArea;
    struct Paint {
        Clock::time_point end;
        qsizetype size;
        double cost;
    };
    std::vector<Paint> paints;
    bool recording = false;
    std::function<void()> afterPaint;

protected:
    void paintEvent(QPaintEvent *e) override {
        const auto t0 = Clock::now();
        ReceiveArea::paintEvent(e);
        const auto t1 = Clock::now();
        if (recording)
            paints.push_back({t1, size(), ms(t1 - t0)});
        if (afterPaint)
            afterPaint();
    }
};

// A 10 ms precise timer on the UI thread; how late each tick came.
class LatenessProbe {
public:
    explicit LatenessProbe(QObject *context) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, context, [this] {
            const auto now = Clock::now();
            if (m_last != Clock::time_point{})
                m_late.push_back(std::max(0.0, ms(now - m_last) - 10.0));
            m_last = now;
        });
    }
    void start() {
        m_late.clear();
        m_last = {};
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    const std::vector<double> &late() const { return m_late; }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    std::vector<double> m_late;
};

void waitUntil(const std::function<bool()> &done, std::chrono::seconds limit = 300s) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void pressKey(QWidget *w, int key, Qt::KeyboardModifiers mods = {}, const QString &text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

struct Rig {
    PtyPair pty;
    MSComm *comm = nullptr;
    QWidget window;
    QRadioButton *option1 = nullptr;
    QRadioButton *option2 = nullptr;
    TimedArea *text1 = nullptr;
    ReceiveDisplay *display = nullptr;
    double handlerMs = 0;     // time spent in the receive handler since last reset
    double longestCallMs = 0; // the longest single call since last reset

    Rig() {
        qputenv("KELVORA_COM1", QFile::encodeName(pty.slavePath()));
        comm = new MSComm(&window);
        option1 = new QRadioButton(QStringLiteral("hex"), &window);
        option2 = new QRadioButton(QStringLiteral("text"), &window);
        option1->setGeometry(0, 0, 140, 20);
        option2->setGeometry(0, 20, 140, 20);
        option1->setChecked(true);
        text1 = new TimedArea(&window);
        // The size Text1 has in the window: 8295 x 3800 twips.
        text1->setGeometry(144, 3, 553, 253);
        window.resize(702, 411);
        display = new ReceiveDisplay(*comm, option1, text1, &window);
        QObject::connect(comm, &SerialControl::OnComm, display, [this] {
            const auto t0 = Clock::now();
            display->MSComm1_OnComm();
            const double took = ms(Clock::now() - t0);
            handlerMs += took;
            longestCallMs = std::max(longestCallMs, took);
        });
        comm->setCommPort(1);
        comm->setPortOpen(true);
        window.show();
        QCoreApplication::processEvents();
    }
};

// Writes from another thread, so that the UI thread only receives.
class Writer {
public:
    Writer(PtyPair &pty, QByteArray data, qsizetype chunk = 0, std::chrono::microseconds every = {})
        : m_thread([this, &pty, data = std::move(data), chunk, every] {
            if (chunk <= 0) {
                m_started = Clock::now();
                m_ok = pty.write(data);
                return;
            }
            auto next = Clock::now();
            m_started = next;
            for (qsizetype at = 0; at < data.size(); at += chunk) {
                std::this_thread::sleep_until(next);
                const auto t = Clock::now();
                m_ok = pty.write(data.mid(at, chunk)) && m_ok;
                {
                    std::lock_guard lock(m_mutex);
                    m_sent.push_back({t, std::min(data.size(), at + chunk)});
                }
                next += every;
            }
        }) {}
    ~Writer() { join(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    struct Sent {
        Clock::time_point at;
        qsizetype total;
    };
    std::vector<Sent> sent() {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    Clock::time_point started() const { return m_started; }
    bool ok() const { return m_ok; }

private:
    std::mutex m_mutex;
    std::vector<Sent> m_sent;
    Clock::time_point m_started;
    std::atomic<bool> m_ok{true};
    std::thread m_thread;
};

qsizetype hexSize(qsizetype bytes) {
    return bytes == 0 ? 0 : 3 * bytes - 1;
}
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("receive_bench: ReceiveDisplay + ReceiveArea + MSComm on a pty, driven directly "
                "(the window does not wire the receive display yet)\n");
    std::fflush(stdout);

    Rig rig;
    LatenessProbe probe(&rig.window);
    bool allMet = true;
    auto report = [&](const char *what, double value, const char *unit, const char *goal,
                      bool met) {
        std::printf("%-58s %10.2f %-6s (%s: %s)\n", what, value, unit, goal,
                    met ? "met" : "NOT MET");
        std::fflush(stdout);
        allMet = allMet && met;
    };

    // 1. Hex display, 10 MB at full speed: throughput, timer lateness, memory.
    constexpr qsizetype kHexBytes = 10 * 1000 * 1000;
    const QByteArray hexData = noise(kHexBytes);
    const qint64 hwmBefore = statusKiB("VmHWM");
    const qint64 rssBefore = statusKiB("VmRSS");
    double hexMBps = 0;
    {
        probe.start();
        Writer writer(rig.pty, hexData);
        waitUntil([&] { return rig.text1->size() >= hexSize(kHexBytes); });
        const auto done = Clock::now();
        probe.stop();
        writer.join();
        hexMBps = double(kHexBytes) / 1e6 / (ms(done - writer.started()) / 1000.0);
        report("hex display, 10 MB received at full speed", hexMBps, "MB/s", ">= 30",
               hexMBps >= 30);
        report("  10 ms timer lateness during it, 99th percentile", percentile(probe.late(), 99),
               "ms", "< 20", percentile(probe.late(), 99) < 20);
        std::printf("  (timer ticks %zu, max lateness %.2f ms; handler time %.0f ms in all, "
                    "longest call %.2f ms)\n",
                    probe.late().size(), percentile(probe.late(), 100), rig.handlerMs,
                    rig.longestCallMs);
    }
    const qint64 hwmAfter = statusKiB("VmHWM");
    const qint64 rssAfter = statusKiB("VmRSS");
    const double perByte = double(hwmAfter - hwmBefore) * 1024.0 / double(kHexBytes);
    report("peak memory growth per received byte (hex, 10 MB)", perByte, "B", "<= 4", perByte <= 4);
    std::printf("  (VmHWM +%lld KiB, VmRSS +%lld KiB, store %lld KiB)\n",
                (long long)(hwmAfter - hwmBefore), (long long)(rssAfter - rssBefore),
                (long long)(rig.text1->memoryUsed() / 1024));
    {
        const QByteArray expected = hexData.toHex(' ').toUpper();
        const bool complete = rig.text1->text().toLatin1() == expected;
        std::printf("  every pair present and in order: %s\n", complete ? "yes" : "NO");
        allMet = allMet && complete;
    }

    // 2. A 64 KiB burst with 10 MB shown, the view at the end (the user watching).
    auto burstCost = [&](int reps) {
        std::vector<double> wall;
        std::vector<double> cpu;
        const QByteArray burst = noise(64 * 1024);
        for (int i = 0; i < reps; ++i) {
            pressKey(rig.text1, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
            rig.text1->paints.clear();
            rig.text1->recording = true;
            rig.handlerMs = 0;
            const qsizetype target = rig.text1->size() + 3 * burst.size();
            Writer writer(rig.pty, burst);
            waitUntil([&] { return rig.text1->size() >= target; });
            const auto shown = Clock::now();
            writer.join();
            // Let the repaint it asked for happen.
            QCoreApplication::processEvents();
            double paint = 0;
            for (const auto &p : rig.text1->paints)
                paint += p.cost;
            wall.push_back(ms(shown - writer.started()));
            cpu.push_back(rig.handlerMs + paint);
            rig.text1->recording = false;
        }
        return std::pair{percentile(wall, 50), percentile(cpu, 50)};
    };
    const auto [bigWall, bigCpu] = burstCost(15);

    // 3. Typing one character with 10 MB shown: key press to repainted.
    std::vector<double> typing;
    {
        rig.text1->setFocus();
        pressKey(rig.text1, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 60; ++i) {
            if (i == 30)
                pressKey(rig.text1, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
            rig.text1->paints.clear();
            rig.text1->recording = true;
            const auto t0 = Clock::now();
            pressKey(rig.text1, Qt::Key_X, {}, QStringLiteral("x"));
            waitUntil([&] { return !rig.text1->paints.empty(); }, 5s);
            if (!rig.text1->paints.empty())
                typing.push_back(ms(rig.text1->paints.back().end - t0));
            rig.text1->recording = false;
        }
        report("typing a character with 10 MB shown, to repaint, 99th pct", percentile(typing, 99),
               "ms", "< 16", percentile(typing, 99) < 16);
    }

    // 4. The same burst with 64 KiB shown.
    rig.display->Command4_Click();
    rig.text1->appendLatin1(QByteArray(3 * 64 * 1024 - 1, 'A'));
    const auto [smallWall, smallCpu] = burstCost(15);
    report("64 KiB burst, 10 MB shown / 64 KiB shown (UI thread time)", bigCpu / smallCpu, "x",
           "<= 1.5", bigCpu / smallCpu <= 1.5);
    std::printf("  (median UI thread time in the handler and painting %.2f ms vs %.2f ms; write "
                "to shown %.2f ms vs %.2f ms)\n",
                bigCpu, smallCpu, bigWall, smallWall);

    // 5. A steady 1 MB/s in 1000-byte pieces: arrival to repaint, with the end kept in view.
    {
        rig.display->Command4_Click();
        rig.text1->paints.clear();
        rig.text1->recording = true;
        rig.text1->afterPaint = [&] {
            QTimer::singleShot(0, rig.text1, [&] {
                if (rig.text1->lastVisiblePosition() < rig.text1->size())
                    pressKey(rig.text1, Qt::Key_End, Qt::ControlModifier);
            });
        };
        constexpr qsizetype kSteady = 3 * 1000 * 1000;
        Writer writer(rig.pty, noise(kSteady), 1000, 1ms);
        waitUntil([&] { return rig.text1->size() >= hexSize(kSteady); });
        writer.join();
        QCoreApplication::processEvents();
        rig.text1->afterPaint = nullptr;
        rig.text1->recording = false;
        std::vector<double> latency;
        size_t p = 0;
        const auto &paints = rig.text1->paints;
        for (const auto &s : writer.sent()) {
            while (p < paints.size() && paints[p].size < hexSize(s.total))
                ++p;
            if (p == paints.size())
                break;
            latency.push_back(ms(paints[p].end - s.at));
        }
        report("arrival to repaint at a steady 1 MB/s, 99th percentile", percentile(latency, 99),
               "ms", "< 30", percentile(latency, 99) < 30);
        std::printf("  (%zu pieces, median %.2f ms, max %.2f ms)\n", latency.size(),
                    percentile(latency, 50), percentile(latency, 100));
    }

    // 6. Text display, 50 MB of 69-byte CR LF lines at full speed.
    {
        rig.display->Command4_Click();
        rig.option2->setChecked(true);
        QByteArray line(67, 'x');
        for (int i = 0; i < 67; ++i)
            line[i] = char('!' + (i * 7) % 90);
        line += "\r\n";
        constexpr qsizetype kLines = 50 * 1000 * 1000 / 69;
        const QByteArray text = line.repeated(kLines);
        rig.handlerMs = 0;
        rig.longestCallMs = 0;
        probe.start();
        Writer writer(rig.pty, text);
        waitUntil([&] { return rig.text1->size() >= text.size(); });
        const auto done = Clock::now();
        probe.stop();
        writer.join();
        const double mbps = double(text.size()) / 1e6 / (ms(done - writer.started()) / 1000.0);
        report("text display, 50 MB of 69-byte CR LF lines", mbps, "MB/s", ">= 40", mbps >= 40);
        report("  10 ms timer lateness during it, 99th percentile", percentile(probe.late(), 99),
               "ms", "< 20", percentile(probe.late(), 99) < 20);
        const bool same = rig.text1->text().toLatin1() == text;
        std::printf("  (handler time %.0f ms in all, longest call %.2f ms; text complete and "
                    "unchanged: %s)\n",
                    rig.handlerMs, rig.longestCallMs, same ? "yes" : "NO");
        allMet = allMet && same;
        rig.option1->setChecked(true);
        rig.display->Command4_Click();
    }

    // 7. For scale: a QPlainTextEdit doing the same appends, as far as it gets in 10 s.
    {
        auto *edit = new QPlainTextEdit(&rig.window);
        edit->setGeometry(144, 3, 553, 253);
        edit->show();
        rig.text1->hide();
        QObject::disconnect(rig.comm, &SerialControl::OnComm, rig.display, nullptr);
        QObject::connect(rig.comm, &SerialControl::OnComm, edit, [&] {
            if (rig.comm->CommEvent() != CommEventCode::Receive)
                return;
            rig.comm->setInputMode(CommInputMode::Binary);
            rig.comm->InBufferCount();
            const QByteArray b = rig.comm->Input().toByteArray();
            QTextCursor c(edit->document());
            c.movePosition(QTextCursor::End);
            c.insertText(QString::fromLatin1(b.toHex(' ').toUpper().prepend(' ')));
        });
        std::atomic<bool> stop{false};
        std::atomic<bool> writerDone{false};
        const auto t0 = Clock::now();
        std::thread writer([&] {
            const QByteArray piece = noise(1000);
            while (!stop && rig.pty.write(piece)) {
            }
            writerDone = true;
        });
        waitUntil([&] { return Clock::now() - t0 > 10s; }, 15s);
        const qsizetype shownBytes = edit->document()->characterCount() / 3;
        const double secs = ms(Clock::now() - t0) / 1000.0;
        stop = true;
        // The writer may sit on a full pty: keep reading until it lets go.
        waitUntil([&] { return bool(writerDone); }, 60s);
        writer.join();
        const double plainMBps = double(shownBytes) / 1e6 / secs;
        std::printf("%-58s %10.3f %-6s (ReceiveArea is %.0fx faster)\n",
                    "QPlainTextEdit, same hex appends, first 10 s", plainMBps, "MB/s",
                    plainMBps > 0 ? hexMBps / plainMBps : 0.0);
    }

    std::printf("receive_bench: %s\n", allMet ? "all targets met" : "some targets NOT met");
    return 0;
}
