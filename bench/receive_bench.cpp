// Receive display benchmark through the real window: frmmain with the real
// MSComm, COM1 a pseudo-terminal whose device side a writer thread plays, the
// display options and the clear button clicked on the window.
//
// Prints, in one run: hex display throughput over 10 MB (and a QPlainTextEdit
// doing the same appends, for scale), text display throughput over 50 MB of
// 69-byte CR LF lines, how late the window's 10 ms auto-send timer ticks during
// both floods, what a 64 KiB burst costs with 10 MB shown against 64 KiB shown,
// peak memory growth per received byte, arrival-to-repaint latency at a steady
// 1 MB/s, and keystroke-to-repaint latency with 10 MB shown. Each figure is set
// against its target; the exit status is non-zero when one is missed.

#include "BenchReport.h"
#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "transmit/AutoSendTimer.h"
#include "window/frmmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using namespace bench;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

qsizetype hexSize(qsizetype bytes) {
    return bytes == 0 ? 0 : 3 * bytes - 1;
}

// Times the paints of one widget, as the event dispatch sees them.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Paint {
        Clock::time_point end;
        qsizetype size;
        double cost;
    };
    ReceiveArea *watched = nullptr;
    std::vector<Paint> paints;
    bool recording = false;
    std::function<void()> afterPaint;

    bool notify(QObject *receiver, QEvent *e) override {
        if (receiver != watched || e->type() != QEvent::Paint)
            return QApplication::notify(receiver, e);
        const auto t0 = Clock::now();
        const bool handled = QApplication::notify(receiver, e);
        const auto t1 = Clock::now();
        if (recording)
            paints.push_back({t1, watched->size(), ms(t1 - t0)});
        if (afterPaint)
            afterPaint();
        return handled;
    }
};

void pressKey(QWidget *w, int key, Qt::KeyboardModifiers mods = {}, const QString &text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// The window on the pty, its controls, and the time its receive handler takes.
struct Rig {
    explicit Rig(BenchApplication &app)
        : app(app) {
        bench::setComPorts(QFile::encodeName(pty.slavePath()));
        comm = new MSComm;
        // Connected around the window's own handler: slots run in the order
        // they were connected.
        QObject::connect(comm, &SerialControl::OnComm, comm,
                         [this] { handlerStart = Clock::now(); });
        window = std::make_unique<frmmain>(comm);
        QObject::connect(comm, &SerialControl::OnComm, comm, [this] {
            const double took = ms(Clock::now() - handlerStart);
            handlerMs += took;
            longestCallMs = std::max(longestCallMs, took);
        });
        Text1 = control<ReceiveArea>("Text1");
        Text2 = control<QLineEdit>("Text2");
        Text3 = control<QLineEdit>("Text3");
        Option1 = control<QRadioButton>("Option1");
        Option2 = control<QRadioButton>("Option2");
        Option3 = control<QRadioButton>("Option3");
        Check1 = control<QCheckBox>("Check1");
        Command4 = control<QPushButton>("Command4");
        Timer1 = control<AutoSendTimer>("Timer1");
        app.watched = Text1;
    }

    template <class T> T *control(const char *name) {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    bool complete() const {
        return Text1 && Text2 && Text3 && Option1 && Option2 && Option3 && Check1 && Command4 &&
               Timer1;
    }

    BenchApplication &app;
    PtyPair pty;
    MSComm *comm = nullptr; // the window's child
    std::unique_ptr<frmmain> window;
    ReceiveArea *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QLineEdit *Text3 = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QRadioButton *Option3 = nullptr;
    QCheckBox *Check1 = nullptr;
    QPushButton *Command4 = nullptr;
    AutoSendTimer *Timer1 = nullptr;
    Clock::time_point handlerStart;
    double handlerMs = 0;     // time spent in the receive handler since last reset
    double longestCallMs = 0; // the longest single call since last reset
};

// The window's auto-send timer at 10 ms with nothing to send (hex, empty send
// area): how late each tick came after the one before.
class TimerLateness {
public:
    explicit TimerLateness(Rig &rig)
        : m_rig(rig) {
        QObject::connect(rig.Timer1, &AutoSendTimer::timeout, rig.window.get(), [this] {
            const auto now = Clock::now();
            if (m_last != Clock::time_point{})
                m_late.push_back(std::max(0.0, ms(now - m_last) - 10.0));
            m_last = now;
        });
    }
    void start() {
        m_late.clear();
        m_last = {};
        m_rig.Option3->click();
        m_rig.Text2->clear();
        m_rig.Text3->setText(u"10"_s);
        m_rig.Check1->click();
    }
    void stop() {
        if (m_rig.Check1->isChecked())
            m_rig.Check1->click();
    }
    bool ran() const { return !m_late.empty(); }
    const std::vector<double> &late() const { return m_late; }

private:
    Rig &m_rig;
    Clock::time_point m_last;
    std::vector<double> m_late;
};

// Writes from another thread, so that the UI thread only receives.
class Writer {
public:
    Writer(PtyPair &pty, QByteArray data, qsizetype chunk = 0, std::chrono::microseconds every = {})
        : m_thread([this, &pty, data = std::move(data), chunk, every] {
            if (chunk <= 0) {
                m_started = Clock::now();
                m_startedSet = true;
                m_ok = pty.write(data);
                return;
            }
            auto next = Clock::now();
            m_started = next;
            m_startedSet = true;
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
    // Valid once joined, or once the data has been seen arriving.
    Clock::time_point started() const {
        const auto end = Clock::now() + 60s;
        while (!m_startedSet) {
            if (Clock::now() > end)
                qFatal("receive_bench: the writer thread did not start within 60 s");
            std::this_thread::yield();
        }
        return m_started;
    }
    bool ok() const { return m_ok; }

private:
    std::mutex m_mutex;
    std::vector<Sent> m_sent;
    Clock::time_point m_started;
    std::atomic<bool> m_startedSet{false};
    std::atomic<bool> m_ok{true};
    std::thread m_thread;
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    QApplication::setApplicationName(u"Kelvora"_s);

    Rig rig(app);
    // A box at start-up would wait for a user who is not there.
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, &boxWatch, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "receive_bench: the window showed \"%s\"\n",
                         qPrintable(box->text()));
            std::exit(2);
        }
    });
    boxWatch.start(100);
    rig.window->Form_Load();
    rig.window->show();
    QCoreApplication::processEvents();
    boxWatch.stop();
    if (!rig.complete() || !rig.comm->PortOpen()) {
        std::fprintf(stderr, "receive_bench: the window did not come up with COM1 open on %s\n",
                     qPrintable(rig.pty.slavePath()));
        return 2;
    }
    std::printf("receive_bench: the window (frmmain, real MSComm, COM1 on %s), offscreen\n",
                qPrintable(rig.pty.slavePath()));
    std::fflush(stdout);

    ReceiveArea *Text1 = rig.Text1;
    TimerLateness timer(rig);

    // 1. Hex display, 10 MB at full speed: throughput, timer lateness, memory.
    constexpr qsizetype kHexBytes = 10 * 1000 * 1000;
    const QByteArray hexData = pseudoRandomBytes(kHexBytes);
    rig.Option1->click();
    const qint64 hwmBefore = statusKiB("VmHWM");
    const qint64 rssBefore = statusKiB("VmRSS");
    double hexMBps = 0;
    {
        rig.handlerMs = 0;
        rig.longestCallMs = 0;
        timer.start();
        Writer writer(rig.pty, hexData);
        waitUntil([&] { return Text1->size() >= hexSize(kHexBytes); });
        const auto done = Clock::now();
        timer.stop();
        writer.join();
        hexMBps = double(kHexBytes) / 1e6 / (ms(done - writer.started()) / 1000.0);
        figure("hex display, 10 MB received at full speed", hexMBps, "MB/s", hexMBps >= 30,
               ">= 30");
        figure("  10 ms window timer lateness during it, 99th percentile",
               percentile(timer.late(), 99), "ms", timer.ran() && percentile(timer.late(), 99) < 20,
               "< 20");
        std::printf("  (timer ticks %zu, max lateness %.2f ms; handler time %.0f ms in all, "
                    "longest call %.2f ms)\n",
                    timer.late().size(), percentile(timer.late(), 100), rig.handlerMs,
                    rig.longestCallMs);
    }
    const qint64 hwmAfter = statusKiB("VmHWM");
    const qint64 rssAfter = statusKiB("VmRSS");
    const double perByte = double(hwmAfter - hwmBefore) * 1024.0 / double(kHexBytes);
    figure("peak memory growth per received byte (hex, 10 MB)", perByte, "B", perByte <= 4, "<= 4");
    std::printf("  (VmHWM +%lld KiB, VmRSS +%lld KiB, store %lld KiB)\n",
                (long long)(hwmAfter - hwmBefore), (long long)(rssAfter - rssBefore),
                (long long)(Text1->memoryUsed() / 1024));
    check("  every pair present and in order",
          Text1->text().toLatin1() == hexData.toHex(' ').toUpper());

    // 2. A 64 KiB burst with 10 MB shown, the view at the end (the user watching).
    auto burstCost = [&](int reps) {
        std::vector<double> wall;
        std::vector<double> cpu;
        const QByteArray burst = pseudoRandomBytes(64 * 1024);
        for (int i = 0; i < reps; ++i) {
            pressKey(Text1, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
            app.paints.clear();
            app.recording = true;
            rig.handlerMs = 0;
            const qsizetype target = Text1->size() + 3 * burst.size();
            Writer writer(rig.pty, burst);
            waitUntil([&] { return Text1->size() >= target; });
            const auto shown = Clock::now();
            writer.join();
            // Let the repaint it asked for happen: repaints come at most once
            // per screen refresh, so it may be a frame away.
            waitUntil([&] { return !app.paints.empty() && app.paints.back().size >= target; }, 1s);
            double paint = 0;
            for (const auto &p : app.paints)
                paint += p.cost;
            wall.push_back(ms(shown - writer.started()));
            cpu.push_back(rig.handlerMs + paint);
            app.recording = false;
        }
        return std::pair{percentile(wall, 50), percentile(cpu, 50)};
    };
    const auto [bigWall, bigCpu] = burstCost(15);

    // 3. Typing one character with 10 MB shown: key press to repainted.
    {
        std::vector<double> typing;
        Text1->setFocus();
        pressKey(Text1, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 60; ++i) {
            if (i == 30)
                pressKey(Text1, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
            app.paints.clear();
            app.recording = true;
            const auto t0 = Clock::now();
            pressKey(Text1, Qt::Key_X, {}, u"x"_s);
            waitUntil([&] { return !app.paints.empty(); }, 5s);
            if (!app.paints.empty())
                typing.push_back(ms(app.paints.back().end - t0));
            app.recording = false;
        }
        figure("typing a character with 10 MB shown, to repaint, 99th pct", percentile(typing, 99),
               "ms", typing.size() == 60 && percentile(typing, 99) < 16, "< 16");
    }

    // 4. The same burst with 64 KiB shown.
    rig.Command4->click();
    Text1->appendLatin1(QByteArray(3 * 64 * 1024 - 1, 'A'));
    const auto [smallWall, smallCpu] = burstCost(15);
    figure("64 KiB burst, 10 MB shown / 64 KiB shown (UI thread time)", bigCpu / smallCpu, "x",
           bigCpu / smallCpu <= 1.5, "<= 1.5");
    std::printf("  (median UI thread time in the handler and painting %.2f ms vs %.2f ms; write "
                "to shown %.2f ms vs %.2f ms)\n",
                bigCpu, smallCpu, bigWall, smallWall);

    // 5. A steady 1 MB/s in 1000-byte pieces: arrival to repaint, with the end kept in view.
    {
        rig.Command4->click();
        app.paints.clear();
        app.recording = true;
        app.afterPaint = [&] {
            QTimer::singleShot(0, Text1, [&] {
                if (Text1->lastVisiblePosition() < Text1->size())
                    pressKey(Text1, Qt::Key_End, Qt::ControlModifier);
            });
        };
        constexpr qsizetype kSteady = 3 * 1000 * 1000;
        Writer writer(rig.pty, pseudoRandomBytes(kSteady), 1000, 1ms);
        waitUntil([&] { return Text1->size() >= hexSize(kSteady); });
        writer.join();
        waitUntil([&] { return !app.paints.empty() && app.paints.back().size >= hexSize(kSteady); },
                  1s);
        app.afterPaint = nullptr;
        app.recording = false;
        std::vector<double> latency;
        size_t p = 0;
        const auto &paints = app.paints;
        const auto sent = writer.sent();
        for (const auto &s : sent) {
            while (p < paints.size() && paints[p].size < hexSize(s.total))
                ++p;
            if (p == paints.size())
                break;
            latency.push_back(ms(paints[p].end - s.at));
        }
        figure("arrival to repaint at a steady 1 MB/s, 99th percentile", percentile(latency, 99),
               "ms", latency.size() == sent.size() && percentile(latency, 99) < 30, "< 30");
        std::printf("  (%zu of %zu pieces seen painted, median %.2f ms, max %.2f ms)\n",
                    latency.size(), sent.size(), percentile(latency, 50), percentile(latency, 100));
    }

    // 6. Text display, 50 MB of 69-byte CR LF lines at full speed.
    {
        rig.Command4->click();
        rig.Option2->click();
        QByteArray line(67, 'x');
        for (int i = 0; i < 67; ++i)
            line[i] = char('!' + (i * 7) % 90);
        line += "\r\n";
        constexpr qsizetype kLines = 50 * 1000 * 1000 / 69;
        const QByteArray text = line.repeated(kLines);
        rig.handlerMs = 0;
        rig.longestCallMs = 0;
        timer.start();
        Writer writer(rig.pty, text);
        waitUntil([&] { return Text1->size() >= text.size(); });
        const auto done = Clock::now();
        timer.stop();
        writer.join();
        const double mbps = double(text.size()) / 1e6 / (ms(done - writer.started()) / 1000.0);
        figure("text display, 50 MB of 69-byte CR LF lines", mbps, "MB/s", mbps >= 40, ">= 40");
        figure("  10 ms window timer lateness during it, 99th percentile",
               percentile(timer.late(), 99), "ms", timer.ran() && percentile(timer.late(), 99) < 20,
               "< 20");
        std::printf("  (timer ticks %zu, max lateness %.2f ms; handler time %.0f ms in all, "
                    "longest call %.2f ms)\n",
                    timer.late().size(), percentile(timer.late(), 100), rig.handlerMs,
                    rig.longestCallMs);
        check("  text complete and unchanged", Text1->text().toLatin1() == text);
        rig.Option1->click();
        rig.Command4->click();
    }

    // 7. For scale: a QPlainTextEdit in Text1's place doing the same appends,
    // as far as it gets in 10 s.
    {
        auto *edit = new QPlainTextEdit(rig.window.get());
        edit->setGeometry(Text1->geometry());
        edit->show();
        Text1->hide();
        QObject::disconnect(rig.comm, &SerialControl::OnComm, rig.window.get(),
                            &frmmain::MSComm1_OnComm);
        // A read's worth at a time, as a reader on the UI thread gets from a
        // pty: the device reads ahead on its own thread, and one append of
        // what gathers during a slow one takes the edit minutes.
        rig.comm->setInputLen(4096);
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
            const QByteArray piece = pseudoRandomBytes(1000);
            while (!stop && rig.pty.write(piece)) {
            }
            writerDone = true;
        });
        waitUntil([&] { return Clock::now() - t0 > 10s; }, 15s);
        const qsizetype shownBytes = edit->document()->characterCount() / 3;
        const double secs = ms(Clock::now() - t0) / 1000.0;
        stop = true;
        // The writer may sit on a full pty: keep reading until it lets go,
        // dropping what comes, since the edit would take minutes over it.
        QObject::disconnect(rig.comm, &SerialControl::OnComm, edit, nullptr);
        rig.comm->setInputLen(0);
        waitUntil(
            [&] {
                if (rig.comm->InBufferCount() > 0)
                    rig.comm->Input();
                return bool(writerDone);
            },
            60s);
        writer.join();
        const double plainMBps = double(shownBytes) / 1e6 / secs;
        std::printf("%-62s %10.3f %-5s (Text1 is %.0fx faster)\n",
                    "QPlainTextEdit, same hex appends, first 10 s", plainMBps, "MB/s",
                    plainMBps > 0 ? hexMBps / plainMBps : 0.0);
    }

    return finish("receive_bench");
}
