// Automatic replies through the real window on a pseudo-terminal: the hex
// display's drain rate of a flood with 100 reply rules on (none matching)
// against none, and how soon a reply leaves after the read that completed
// its match (the serial control's own read and write stamps).

#include "BenchReport.h"
#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "transmit/CommandBookFile.h"
#include "window/QuickSendActions.h"
#include "window/QuickSendWindow.h"
#include "window/frmmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// KELVORA_BENCH_SCALE=n makes the flood n times smaller.
const qsizetype kFlood =
    128 * 1024 * 1024 / std::max(1, qEnvironmentVariableIntValue("KELVORA_BENCH_SCALE"));

// Floods the pty from a thread of its own; MB/s until the area shows it all.
double drainRate(PtyPair &pty, ReceiveArea *area, frmmain &window) {
    window.Command4_Click();
    QCoreApplication::processEvents();
    const QByteArray pattern = pseudoRandomBytes(1 << 20, 3);
    const qsizetype expected = 3 * kFlood - 1;
    std::atomic<bool> ok{true};
    const auto start = Clock::now();
    std::thread writer([&] {
        for (qsizetype at = 0; at < kFlood && ok; at += 64 * 1024)
            ok = pty.write(pattern.sliced(at % pattern.size(), 64 * 1024));
    });
    bench::waitUntil([&] { return area->size() >= expected; }, 600s);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    writer.join();
    return double(kFlood) / (1024 * 1024) / s;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    PtyPair pty;
    bench::setComPorts(QFile::encodeName(pty.slavePath()));

    CommandBook book;
    for (int i = 0; i < 100; ++i) {
        ReplyRule rule;
        // Bytes the flood's pattern does not hold in this order: never a match.
        rule.match = QString::fromLatin1(QByteArray("EE DD CC ") +
                                         QByteArray::number(0x10 + i, 16).rightJustified(2, '0'));
        rule.reply = u"01"_s;
        book.replies.append(rule);
    }
    ReplyRule ping;
    ping.match = u"PING"_s;
    ping.matchMode = ContentMode::Text;
    ping.reply = u"PONG"_s;
    ping.replyMode = ContentMode::Text;
    book.replies.append(ping);
    {
        QFile file(CommandBookFile::defaultPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(commandBookJson(book)) < 0)
            qFatal("cannot write the list");
    }

    MSComm *comm = new MSComm;
    // Latency: the read that completes PING against the write of PONG. Taken
    // before the window connects, since a reply goes out within the read's tap.
    qint64 lastRead = 0;
    std::vector<double> latency;
    QObject::connect(comm, &SerialControl::received, [&](const QByteArray &bytes, qint64 t) {
        if (bytes.endsWith("NG"))
            lastRead = t;
    });
    QObject::connect(comm, &SerialControl::sent, [&](const QByteArray &bytes, qint64 t) {
        if (bytes == "PONG" && lastRead)
            latency.push_back(double(t - lastRead) / 1e6);
    });
    frmmain window(comm);
    window.Form_Load();
    auto *area = window.findChild<ReceiveArea *>(u"Text1"_s);
    window.findChild<QRadioButton *>(u"Option1"_s)->click();
    area->followAction()->setChecked(true);
    window.quickSendActions().showList();
    QCheckBox *on = window.quickSendActions().listWindow()->findChild<QCheckBox *>(u"repliesOn"_s);

    on->setChecked(false);
    const double without = drainRate(pty, area, window);
    on->setChecked(true);
    const double with = drainRate(pty, area, window);
    bench::note("hex drain rate, replies off", without, "MiB/s");
    bench::note("hex drain rate, 100 rules on", with, "MiB/s");
    bench::figure("drain rate with 100 rules / without", with / without, "", with / without >= 0.8,
                  ">= 0.8");

    for (int i = 0; i < 200; ++i) {
        pty.write("PI");
        QCoreApplication::processEvents();
        pty.write("NG");
        const qsizetype want = latency.size() + 1;
        if (!bench::waitUntil([&] { return qsizetype(latency.size()) >= want; }, 10s))
            std::fprintf(stderr, "no reply to PING %d\n", i);
        pty.read(4, 1s);
    }
    const double p99 = bench::percentile(latency, 99);
    bench::figure("reply after the read that completed its match, p99", p99, "ms", p99 <= 5,
                  "<= 5");
    return bench::finish("reply_bench");
}
