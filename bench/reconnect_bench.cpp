// Reconnecting after a loss, through the real window and MSComm: COM1 is a
// link to a pty; each round hangs the pty up, removes the link, waits, and
// makes the link again to a new pty.
//
// Prints the time from the link's return to the port's reopening (every
// round within half a second), and the CPU the process uses while it waits
// for a device that is away (none to speak of: the folder is watched, not
// polled).

#include "BenchReport.h"
#include "PtyPair.h"
#include "comm/ConfigFile.h"
#include "comm/MSComm.h"
#include "port/PortReconnect.h"
#include "window/frmmain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <time.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace bench;

namespace {
constexpr int kRounds = 20;
constexpr int kAwayMs = 2000;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the event loop until `done` holds, checked whenever the control
// reports, or `ms` pass. True when it held.
bool runUntil(SerialControl &comm, PortReconnect &reconnect, const std::function<bool()> &done,
              int ms) {
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    QObject::connect(&comm, &SerialControl::portEvent, &loop, check, Qt::QueuedConnection);
    QObject::connect(&reconnect, &PortReconnect::waitingChanged, &loop, check,
                     Qt::QueuedConnection);
    bound.start(ms);
    if (!done())
        loop.exec();
    return done();
}

void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    resetConfigCache();
    QDir().mkpath(dir.filePath(u"dev"_s));
    const QString link = dir.filePath(u"dev/device"_s);
    qputenv("KELVORA_COM1", QFile::encodeName(link));
    for (const char *name : {"KELVORA_COM2", "KELVORA_COM3", "KELVORA_COM4"})
        qputenv(name, "/nonexistent/kelvora-bench");

    auto pty = std::make_unique<PtyPair>();
    QFile::link(pty->slavePath(), link);
    frmmain w(new MSComm);
    w.Form_Load();
    w.show();
    if (!w.comm().PortOpen())
        qFatal("COM1 did not open");
    w.reconnect().setEnabled(true);

    std::vector<double> reopenMs;
    double waitingCpu = 0;
    int missed = 0;
    for (int round = 0; round < kRounds; ++round) {
        pty->hangUp();
        if (!runUntil(
                w.comm(), w.reconnect(), [&] { return w.reconnect().waiting(); }, 5000))
            qFatal("the loss was not noticed");
        QFile::remove(link);
        pty.reset();
        idle(100);
        const double cpuBefore = processCpuSeconds();
        idle(kAwayMs);
        waitingCpu += processCpuSeconds() - cpuBefore;

        pty = std::make_unique<PtyPair>();
        QElapsedTimer clock;
        clock.start();
        QFile::link(pty->slavePath(), link);
        if (!runUntil(
                w.comm(), w.reconnect(), [&] { return w.comm().PortOpen(); }, 5000))
            ++missed;
        reopenMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    check("every round reopened the port", missed == 0);
    const double worst = percentile(reopenMs, 100);
    note("reopen after the device returns, median", percentile(reopenMs, 50), "ms");
    figure("reopen after the device returns, worst of 20", worst, "ms", worst <= 500, "<= 500 ms");
    const double cpuShare = waitingCpu / (double(kRounds) * kAwayMs / 1000.0) * 100.0;
    figure("CPU while waiting for a device that is away", cpuShare, "%", cpuShare < 0.5, "< 0.5 %");
    return finish("reconnect_bench");
}
