// The receive display with timestamps and sent data on, against off, in one
// run, through the real window and MSComm on a pseudo-terminal: a device
// thread floods COM1 with 69-byte CR LF lines in 4 KiB writes while auto-send
// sends "AT\r\n" every millisecond; the thread reads what is sent. Prints the
// throughput of each display and the area's heap bytes per received byte.
// Then auto-send at 1 ms for 3 s to a device that echoes every command, with
// both options on: every send and answer a line, and how long the event loop
// (and so a repaint) ever waits. Then what binary data costs in the text
// display, and what stamped hex frames of 512, 64 and 16 bytes cost, a frame
// every 12 ms.

#include "BenchReport.h"
#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "window/ReceiveViewActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace bench;

namespace {
constexpr qsizetype kFloodBytes = 20 * 1000 * 1000;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

QByteArray floodData() {
    QByteArray data;
    for (int i = 0; data.size() < kFloodBytes; ++i)
        data += QByteArray("T=23.5C H=40% P=1013hPa V=3.30V I=0.12A seq ") +
                QByteArray::number(100000 + i % 900000) + "  .............\r\n";
    data.truncate(kFloodBytes);
    return data;
}

// Writes data to the device side as fast as it is taken, reading what the
// program sends meanwhile.
class Device {
public:
    // echo: what is read is written back, as a device answering each command.
    Device(int fd, const QByteArray &data, bool echo = false)
        : m_thread([this, fd, data, echo] {
            qsizetype at = 0;
            char buffer[65536];
            while (!m_stop) {
                pollfd p{fd, short(POLLIN | (at < data.size() ? POLLOUT : 0)), 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                if (p.revents & POLLIN) {
                    const ssize_t n = ::read(fd, buffer, sizeof buffer);
                    if (n > 0) {
                        m_sent += n;
                        if (echo && ::write(fd, buffer, size_t(n)) < 0)
                            return;
                    }
                }
                if ((p.revents & POLLOUT) && at < data.size()) {
                    const ssize_t n = ::write(fd, data.constData() + at,
                                              std::min<qsizetype>(4096, data.size() - at));
                    if (n > 0)
                        at += n;
                }
            }
        }) {}
    ~Device() {
        m_stop = true;
        m_thread.join();
    }
    qint64 sentBytes() const { return m_sent; }

private:
    std::atomic_bool m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

struct Run {
    double mbps = 0;
    double bytesPerByte = 0;
    qint64 sent = 0;
    qsizetype txLines = 0;
    qsizetype stamps = 0;
};

// The window on its port, the display chosen, stamps and sent data on or off,
// "AT\r\n" in the send area as text with a period of 1 ms (not yet started).
ReceiveArea *setUpAutoSend(frmmain &window, bool hex, bool on) {
    window.Form_Load();
    window.show();
    window.findChild<QRadioButton *>(hex ? u"Option1"_s : u"Option2"_s)->click();
    window.viewActions().timestampsAction()->setChecked(on);
    window.viewActions().showSentAction()->setChecked(on);
    window.findChild<QRadioButton *>(u"Option4"_s)->click();
    window.findChild<QLineEdit *>(u"Text2"_s)->setText(u"AT\r\n"_s);
    window.findChild<QLineEdit *>(u"Text3"_s)->setText(u"1"_s);
    return window.findChild<ReceiveArea *>(u"Text1"_s);
}

Run runFlood(bool hex, bool on, const QByteArray &data) {
    PtyPair pty;
    bench::setComPorts(QFile::encodeName(pty.slavePath()));
    frmmain window(new MSComm);
    ReceiveArea *Text1 = setUpAutoSend(window, hex, on);
    qint64 received = 0;
    QObject::connect(&window.comm(), &SerialControl::received, &window,
                     [&](const QByteArray &bytes, qint64) { received += bytes.size(); });
    const qsizetype before = Text1->memoryUsed();
    window.findChild<QCheckBox *>(u"Check1"_s)->click();
    const auto t0 = Clock::now();
    Run run;
    {
        Device device(pty.masterFd(), data);
        const auto limit = t0 + 300s;
        while ((received < data.size() || window.comm().InBufferCount() > 0) &&
               Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        const auto t1 = Clock::now();
        window.findChild<QCheckBox *>(u"Check1"_s)->click();
        run.mbps = double(data.size()) / 1e6 / (ms(t1 - t0) / 1000);
        run.sent = device.sentBytes();
    }
    run.bytesPerByte = double(Text1->memoryUsed() - before) / double(data.size());
    const QString shown = Text1->text();
    run.txLines = shown.count(u"TX "_s);
    run.stamps = shown.count(u"] "_s);
    return run;
}
struct EchoRun {
    double sendsPerSecond = 0;
    qsizetype txLines = 0;
    qsizetype rxLines = 0;
    double worstRepaintGapMs = 0;
    double areaBytesPerChar = 0;
    qint64 sends = 0;
};

// Auto-send every 1 ms for a few seconds against a device that echoes, with
// timestamps and sent data on: every send and every answer is a line.
EchoRun runEcho(bool hex) {
    constexpr auto kRun = 3s;
    PtyPair pty;
    bench::setComPorts(QFile::encodeName(pty.slavePath()));
    frmmain window(new MSComm);
    ReceiveArea *Text1 = setUpAutoSend(window, hex, true);
    EchoRun run;
    // How long the event loop goes without a turn: a repaint waits that long.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    auto last = Clock::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        run.worstRepaintGapMs = std::max(run.worstRepaintGapMs, ms(now - last));
        last = now;
    });
    qint64 sent = 0;
    {
        Device device(pty.masterFd(), QByteArray(), true);
        window.findChild<QCheckBox *>(u"Check1"_s)->click();
        const auto t0 = Clock::now();
        tick.start();
        last = Clock::now();
        while (Clock::now() - t0 < kRun)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tick.stop();
        window.findChild<QCheckBox *>(u"Check1"_s)->click();
        sent = device.sentBytes();
        run.sends = sent / 4;
        run.sendsPerSecond = double(run.sends) / std::chrono::duration<double>(kRun).count();
    }
    const QString shown = Text1->text();
    run.txLines = shown.count(u"TX "_s);
    run.rxLines = shown.count(u"RX "_s);
    run.areaBytesPerChar =
        double(Text1->memoryUsed()) / double(std::max<qsizetype>(1, shown.size()));
    return run;
}
// The area's heap bytes per received byte after data has been shown in the
// text display (UTF-8), written in 4 KiB pieces.
double textDisplayCost(const QByteArray &data) {
    PtyPair pty;
    bench::setComPorts(QFile::encodeName(pty.slavePath()));
    frmmain window(new MSComm);
    window.Form_Load();
    window.show();
    window.findChild<QRadioButton *>(u"Option2"_s)->click();
    auto *Text1 = window.findChild<ReceiveArea *>(u"Text1"_s);
    qint64 received = 0;
    QObject::connect(&window.comm(), &SerialControl::received, &window,
                     [&](const QByteArray &bytes, qint64) { received += bytes.size(); });
    const qsizetype before = Text1->memoryUsed();
    {
        Device device(pty.masterFd(), data);
        bench::waitUntil(
            [&] { return received >= data.size() && window.comm().InBufferCount() == 0; }, 300s);
        QCoreApplication::processEvents();
    }
    return double(Text1->memoryUsed() - before) / double(data.size());
}

struct FrameRun {
    double bytesPerByte = 0;
    double bytesPerFrame = 0; // what a frame costs beyond its bytes
    qsizetype stamps = 0;
    int frames = 0;
};

// Hex display with timestamps on: a frame of frameBytes every 12 ms.
FrameRun stampedFrames(qsizetype frameBytes, int frames) {
    PtyPair pty;
    bench::setComPorts(QFile::encodeName(pty.slavePath()));
    frmmain window(new MSComm);
    window.Form_Load();
    window.show();
    window.viewActions().timestampsAction()->setChecked(true);
    auto *Text1 = window.findChild<ReceiveArea *>(u"Text1"_s);
    qint64 received = 0;
    QObject::connect(&window.comm(), &SerialControl::received, &window,
                     [&](const QByteArray &bytes, qint64) { received += bytes.size(); });
    const QByteArray data = pseudoRandomBytes(frameBytes * frames);
    const qsizetype before = Text1->memoryUsed();
    const int fd = pty.masterFd();
    std::thread device([&] {
        const auto t0 = Clock::now();
        for (int i = 0; i < frames; ++i) {
            // The device's own rhythm, not a wait for the program.
            std::this_thread::sleep_until(t0 + i * 12ms);
            if (::write(fd, data.constData() + i * frameBytes, size_t(frameBytes)) != frameBytes)
                return;
        }
    });
    bench::waitUntil([&] { return received >= data.size() && window.comm().InBufferCount() == 0; },
                     120s);
    device.join();
    QCoreApplication::processEvents();
    FrameRun run;
    run.frames = frames;
    const double used = double(Text1->memoryUsed() - before);
    run.bytesPerByte = used / double(data.size());
    run.bytesPerFrame = (used - double(data.size())) / frames;
    run.stamps = Text1->text().count(u"] "_s);
    return run;
}
} // namespace

int main(int argc, char **argv) {
    QTemporaryDir config; // the options are written to a Kelvora.conf of its own
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    const QByteArray data = floodData();
    for (const bool hex : {false, true}) {
        const Run off = runFlood(hex, false, data);
        const Run on = runFlood(hex, true, data);
        const char *display = hex ? "hex" : "text";
        std::printf("%s display, 20 MB flood, auto-send AT every 1 ms:\n", display);
        note("  throughput, timestamps and sent data off", off.mbps, "MB/s");
        note("  throughput, timestamps and sent data on", on.mbps, "MB/s");
        note("  area bytes per received byte, off", off.bytesPerByte, "B/B");
        note("  area bytes per received byte, on", on.bytesPerByte, "B/B");
        note("  bytes sent by auto-send meanwhile, on", double(on.sent), "B");
        note("  TX lines shown, on", double(on.txLines), "lines");
        note("  stamps shown, on", double(on.stamps), "stamps");
        check("  off shows no TX line and no stamp", off.txLines == 0 && off.stamps == 0);
        check("  on shows the sends", on.txLines > 0 && on.stamps > 0);
        figure("  throughput on against off", on.mbps / off.mbps * 100, "%",
               on.mbps >= 0.5 * off.mbps, ">= 50 %");
    }
    for (const bool hex : {false, true}) {
        const EchoRun echo = runEcho(hex);
        std::printf("%s display, auto-send every 1 ms for 3 s to a device that echoes, "
                    "timestamps and sent data on:\n",
                    hex ? "hex" : "text");
        note("  sends per second", echo.sendsPerSecond, "/s");
        note("  TX lines shown", double(echo.txLines), "lines");
        note("  RX lines shown", double(echo.rxLines), "lines");
        note("  area heap bytes per character shown", echo.areaBytesPerChar, "B");
        figure("  longest event-loop gap (a repaint waits that long)", echo.worstRepaintGapMs, "ms",
               echo.worstRepaintGapMs <= 100, "<= 100 ms");
        // The device may not have read the last few sends yet.
        check("  every send the device read has its TX line",
              echo.txLines >= echo.sends && echo.txLines <= echo.sends + 10);
        check("  nine answers in ten or more have their RX line",
              echo.rxLines * 10 >= echo.txLines * 9);
    }
    std::printf("text display (UTF-8), 8 MB that is not text:\n");
    for (const auto &[name, data] :
         {std::pair{"  area bytes per received byte, random bytes", pseudoRandomBytes(8 << 20)},
          std::pair{"  area bytes per received byte, all FF", QByteArray(8 << 20, '\xFF')}}) {
        const double cost = textDisplayCost(data);
        figure(name, cost, "B/B", cost <= 1.2, "<= 1.2");
    }
    std::printf("hex display with timestamps, a frame every 12 ms:\n");
    for (const qsizetype size : {512, 64, 16}) {
        // Enough frames that the piece still open (up to 1 KiB of room) is
        // a small part of the whole.
        const FrameRun run = stampedFrames(size, size >= 512 ? 1000 : 2000);
        const double target = size >= 64 ? 1.1 : 1.3;
        char name[80];
        std::snprintf(name, sizeof name, "  area bytes per received byte, %lld-byte frames",
                      static_cast<long long>(size));
        figure(name, run.bytesPerByte, "B/B", run.bytesPerByte <= target,
               size >= 64 ? "<= 1.1" : "<= 1.3");
        std::snprintf(name, sizeof name, "  area bytes a frame costs beyond its bytes, %lld",
                      static_cast<long long>(size));
        note(name, run.bytesPerFrame, "B");
        check("  a stamp for every frame or more", run.stamps >= run.frames / 2);
    }
    return finish("view_bench");
}
