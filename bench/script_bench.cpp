// Scripts beside the real window, over a pseudo-terminal.
//
// Figures: a script's 100000 sendline of 16 bytes against the auto-send
// path's rate on the same pty; a 50 MB/s flood with the pattern at its end,
// how soon expect finds it (the script answers one byte, timed where the
// device reads it) and the window's drain rate with and without the script;
// the UI thread's longest stall while a script busy-loops and prints 10000
// lines a second; how soon a stop ends a busy loop.

#include "BenchReport.h"
#include "BenchWindow.h"
#include "PtyDrain.h"
#include "PtyPair.h"
#include "comm/MSComm.h"
#include "script/ScriptHost.h"
#include "transmit/LineEnd.h"
#include "window/ScriptActions.h"
#include "window/SendActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace bench;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The device side: reads everything the program sends, counts it, and notes
// when the first byte `mark` came and how many came after it.
class Device {
public:
    explicit Device(PtyPair &pty)
        : m_drain(pty.masterFd(), [this](const char *data, qsizetype n, Clock::time_point at) {
            const std::lock_guard lock(m_mutex);
            m_count += n;
            if (m_marked) {
                m_afterMark += n;
            } else if (const void *found =
                           m_mark ? std::memchr(data, m_mark, size_t(n)) : nullptr) {
                m_marked = at;
                m_afterMark += data + n - static_cast<const char *>(found) - 1;
            }
        }) {}
    qint64 count() const { return m_count; }
    qint64 afterMark() const { return m_afterMark; }
    void reset(char mark = 0) {
        const std::lock_guard lock(m_mutex);
        m_count = 0;
        m_afterMark = 0;
        m_mark = mark;
        m_marked = {};
    }
    std::optional<Clock::time_point> marked() {
        const std::lock_guard lock(m_mutex);
        return m_marked;
    }

private:
    std::mutex m_mutex;
    std::atomic<qint64> m_count = 0;
    std::atomic<qint64> m_afterMark = 0;
    char m_mark = 0;
    std::optional<Clock::time_point> m_marked;
    PtyDrain m_drain; // last: its thread ends before the rest goes
};

QString writeScript(const QTemporaryDir &dir, const char *name, const QByteArray &text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("script_bench: cannot write %s", name);
    return path;
}

bool runToEnd(ScriptHost &host, const QString &path, int *exitCode = nullptr) {
    bool done = false;
    const auto connection =
        QObject::connect(&host, &ScriptHost::finished, &host, [&](ScriptEnd, int code) {
            done = true;
            if (exitCode)
                *exitCode = code;
        });
    host.start(path);
    const bool ok = waitUntil([&] { return done; });
    QObject::disconnect(connection);
    return ok;
}

void sendRates(frmmain &window, ScriptHost &host, Device &device, const QTemporaryDir &dir) {
    std::printf("-- 16-byte lines: the auto-send path at 1 ms, then a script's sendline\n");
    auto *text2 = window.findChild<QLineEdit *>(u"Text2"_s);
    auto *text3 = window.findChild<QLineEdit *>(u"Text3"_s);
    auto *asText = window.findChild<QRadioButton *>(u"Option4"_s);
    auto *autoSend = window.findChild<QCheckBox *>(u"Check1"_s);
    if (!text2 || !text3 || !asText || !autoSend)
        qFatal("script_bench: the window's send controls are missing");
    window.sendActions().setLineEnd(LineEnd::CrLf, false);
    asText->setChecked(true);
    text2->setText(u"0123456789abcd"_s);
    text3->setText(u"1"_s);
    device.reset();
    autoSend->click();
    const auto start = Clock::now();
    waitUntil([&] { return secondsSince(start) >= 3; });
    autoSend->click();
    const double autoSeconds = secondsSince(start);
    waitUntil([&] { return window.comm().OutBufferCount() == 0; });
    const double autoRate = double(device.count()) / 16 / autoSeconds;
    note("  auto-send path, lines a second", autoRate, "/s");

    const QString path = writeScript(
        dir, "lines.lua",
        "kelvora.send('#')\nfor i = 1, 100000 do kelvora.sendline('0123456789abcd') end\n");
    // Counted from the script's mark: a straggler of the auto-send may come
    // after the reset.
    device.reset('#');
    const auto scriptStart = Clock::now();
    int exitCode = -1;
    runToEnd(host, path, &exitCode);
    waitUntil([&] { return device.afterMark() >= 1'600'000; }, 60s);
    const double scriptSeconds = secondsSince(scriptStart);
    check("  the script sent all 100000 lines, exit 0",
          exitCode == 0 && device.afterMark() == 1'600'000);
    const double scriptRate = 100000 / scriptSeconds;
    note("  script sendline, lines a second", scriptRate, "/s");
    figure("  script's rate / auto-send path's", scriptRate / autoRate, "",
           scriptRate >= 0.8 * autoRate, ">= 0.8");
}

// Writes total bytes of filler then the pattern, paced at rate bytes a
// second (0: as fast as the pty takes them); the time the pattern was
// written.
Clock::time_point flood(PtyPair &pty, qint64 total, double rate, const QByteArray &pattern) {
    QByteArray chunk(64 * 1024, 'x');
    for (qsizetype i = 0; i < chunk.size(); i += 61)
        chunk[i] = '\n';
    const auto start = Clock::now();
    qint64 written = 0;
    while (written < total) {
        if (rate > 0) {
            const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(double(written) / rate));
            std::this_thread::sleep_until(due);
        }
        pty.write(chunk);
        written += chunk.size();
    }
    pty.write(pattern);
    return Clock::now();
}

void floodExpect(frmmain &window, ScriptHost &host, PtyPair &pty, Device &device,
                 const QTemporaryDir &dir) {
    std::printf("-- a flood with the pattern at its end, the window showing it\n");
    SerialControl &comm = window.comm();
    qint64 taken = 0;
    QObject::connect(&comm, &SerialControl::received, &host,
                     [&](const QByteArray &bytes, qint64) { taken += bytes.size(); });
    const QByteArray pattern = "END-OF-FLOOD-7f3a";
    constexpr qint64 kFlood = 64 * 1024 * 1024;

    // The window's drain rate: the device writes as fast as the pty takes.
    const auto drain = [&](bool withScript) {
        taken = 0;
        const auto start = Clock::now();
        std::thread writer([&] { flood(pty, kFlood, 0, pattern); });
        waitUntil([&] { return taken >= kFlood + pattern.size() && comm.InBufferCount() == 0; });
        const double seconds = secondsSince(start);
        writer.join();
        const double rate = double(kFlood) / seconds / 1e6;
        note(withScript ? "  drain rate with a script in expect" : "  drain rate without a script",
             rate, "MB/s");
        return rate;
    };
    const double without = drain(false);
    const QString waiting = writeScript(
        dir, "flood.lua", "kelvora.expect('" + pattern + "', 60000, true)\nkelvora.send('!')\n");
    bool done = false;
    const auto connection =
        QObject::connect(&host, &ScriptHost::finished, &host, [&](ScriptEnd, int) { done = true; });
    device.reset('!');
    host.start(waiting);
    const double with = drain(true);
    waitUntil([&] { return done; });
    figure("  drain rate with / without", with / without, "", with >= 0.8 * without, ">= 0.8");

    // At 50 MB/s: how soon after the pattern was written the answer came.
    done = false;
    device.reset('!');
    host.start(waiting);
    taken = 0;
    Clock::time_point written;
    std::thread writer([&] { written = flood(pty, 100 * 1000 * 1000, 50e6, pattern); });
    waitUntil([&] { return done; }, 60s);
    writer.join();
    waitUntil([&] { return device.marked().has_value(); }, 10s);
    QObject::disconnect(connection);
    const auto answered = device.marked();
    const double ms =
        answered ? std::chrono::duration<double, std::milli>(*answered - written).count() : 1e9;
    figure("  50 MB/s, pattern written to the script's answer read", ms, "ms", ms <= 10,
           "<= 10 ms");
}

// Started and stopped through the window's menu entries: each print is a
// line in the receive area.
void uiStall(ScriptActions &scripts, const QTemporaryDir &dir) {
    std::printf("-- a script busy-looping and printing 10000 lines a second, in the window\n");
    ScriptHost &host = scripts.host();
    qint64 printed = 0;
    const auto counting =
        QObject::connect(&host, &ScriptHost::printed, &host, [&](const QString &) { ++printed; });
    const QString path = writeScript(dir, "busy.lua", R"(local n = 0
local start = kelvora.now()
while true do
  if (kelvora.now() - start) * 10 >= n then
    n = n + 1
    print("line " .. n)
  end
end
)");
    scripts.start(path);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    Clock::time_point last = Clock::now();
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    const auto start = Clock::now();
    tick.start();
    last = Clock::now();
    waitUntil([&] { return secondsSince(start) >= 3; });
    tick.stop();
    note("  lines printed a second", double(printed) / secondsSince(start), "/s");
    figure("  UI thread's longest gap between 1 ms ticks", longest, "ms", longest <= 16,
           "<= 16 ms");

    bool stopped = false;
    const auto ending =
        QObject::connect(&host, &ScriptHost::finished, &host,
                         [&](ScriptEnd end, int) { stopped = end == ScriptEnd::Stopped; });
    const auto stopAt = Clock::now();
    scripts.stopAction()->trigger();
    waitUntil([&] { return !host.isRunning(); });
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - stopAt).count();
    QObject::disconnect(ending);
    QObject::disconnect(counting);
    check("  the busy loop ended as stopped", stopped);
    figure("  stop to the script's end", stopMs, "ms", stopMs <= 100, "<= 100 ms");
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The scripts run are remembered: not in the user's Kelvora.conf.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    PtyPair pty;
    bench::setComPorts(QFile::encodeName(pty.slavePath()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Kelvora"_s);
    frmmain window(new MSComm);
    if (!startOnCom1("script_bench", window, pty))
        return 2;
    QTemporaryDir dir;
    ScriptHost &host = window.scriptActions().host();
    {
        Device device(pty);
        sendRates(window, host, device, dir);
        floodExpect(window, host, pty, device, dir);
    }
    uiStall(window.scriptActions(), dir);
    return finish("script_bench");
}
