// The transfer protocols' rates against lrzsz, each way: ours against an
// lrzsz program, to lrzsz against lrzsz over the same kind of pty in the same
// run (target 0.9 of it); and at a paced 115200 baud, the data's rate
// against the line's (target 0.95 for YMODEM-1K and ZMODEM).

#include "BenchReport.h"
#include "PseudoRandomBytes.h"
#include "TransferLine.h"

#include "transfer/XmodemReceiver.h"
#include "transfer/XmodemSender.h"
#include "transfer/ZmodemReceiver.h"
#include "transfer/ZmodemSender.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

using namespace transfer;
using namespace std::chrono_literals;

namespace {

// One row of the table below: our sessions are built from variant and zmodem, lrzsz's side is
// launched from the program and option fields.
struct Protocol {
    const char *name;
    // Not read when zmodem is true, because sender(), receiver() and isBatch() all test zmodem
    // first; the ZMODEM row still has to hold some value here.
    XmodemVariant variant; // for the XMODEM family
    bool zmodem;
    QString sendProgram; // lrzsz's sender, and its options
    QStringList sendOptions;
    QString receiveProgram;
    QStringList receiveOptions;
    qsizetype size; // bytes per run on the unpaced pty
};

// Each row is filled by position, so the values must stay in the order of Protocol's members.
const QList<Protocol> protocols{
    {"XMODEM",
     XmodemVariant::Xmodem,
     false,
     QStringLiteral("sx"),
     {},
     QStringLiteral("rx"),
     {QStringLiteral("-c")},
     1 << 20},
    {"XMODEM-1K",
     XmodemVariant::Xmodem1K,
     false,
     QStringLiteral("sx"),
     {QStringLiteral("-k")},
     QStringLiteral("rx"),
     {QStringLiteral("-c")},
     4 << 20},
    {"YMODEM-1K",
     XmodemVariant::Ymodem,
     false,
     QStringLiteral("sb"),
     {QStringLiteral("-k")},
     QStringLiteral("rb"),
     {},
     4 << 20},
    {"ZMODEM",
     XmodemVariant::Ymodem,
     true,
     QStringLiteral("sz"),
     {},
     QStringLiteral("rz"),
     {},
     16 << 20},
};

// Decides whether lrzsz's receiver is given a file name, and which protocols main() also measures
// at the paced rate.
bool isBatch(const Protocol &p) {
    return p.zmodem || p.variant == XmodemVariant::Ymodem;
}

std::unique_ptr<TransferSession> sender(const Protocol &p, const QString &path) {
    const QList<SendFile> files{{path, {}}};
    if (p.zmodem)
        return std::make_unique<ZmodemSender>(files);
    return std::make_unique<XmodemSender>(p.variant, files);
}

// The batch protocols get a folder, since the file's name arrives with the transfer; XMODEM
// carries no name, so its receiver is given the full path of f.bin.
std::unique_ptr<TransferSession> receiver(const Protocol &p, const QString &folder) {
    if (p.zmodem)
        return std::make_unique<ZmodemReceiver>(folder);
    if (p.variant == XmodemVariant::Ymodem)
        return std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Ymodem, folder);
    return std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Xmodem,
                                            QDir(folder).filePath(QStringLiteral("f.bin")));
}

// The XMODEM rows end up as "rx -c f.bin"; the batch rows pass their options alone.
QStringList receiveArguments(const Protocol &p) {
    QStringList args = p.receiveOptions;
    if (!isBatch(p))
        args << QStringLiteral("f.bin");
    return args;
}

// dataSeconds is filled in by ours() alone and stays 0 in a result of theirs(), so it must not be
// a divisor there.
struct Run {
    double seconds = 0;     // the whole transfer
    double dataSeconds = 0; // first to last byte of the file
    bool ok = false;
};

// Ours on the master side, lrzsz on the slave.
Run ours(const Protocol &p, bool weSend, qsizetype size, double pace) {
    // Two folders keep the sent and the received f.bin apart; both are deleted on return.
    QTemporaryDir here, there;
    const QString source =
        QDir(weSend ? here.path() : there.path()).filePath(QStringLiteral("f.bin"));
    writeFile(source, pseudoRandomBytes(size, 11));
    TransferLine line;
    // The pace is in bytes per second; main() passes 0 for the unpaced runs.
    line.setPacing(pace);
    std::unique_ptr<TransferSession> s;
    if (weSend) {
        s = sender(p, source);
        line.startPeer(p.receiveProgram, receiveArguments(p), there.path());
    } else {
        s = receiver(p, here.path());
        line.startPeer(p.sendProgram, p.sendOptions + QStringList{QStringLiteral("f.bin")},
                       there.path());
    }
    QElapsedTimer t;
    t.start();
    Run r;
    // The order matters: run() drives the transfer, and only then are our end state and lrzsz's
    // exit code looked at. All three must be good for the run to count.
    r.ok = line.run(*s, 120s) && s->state() == TransferState::Succeeded && line.peerExitCode() == 0;
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    // The marks are in milliseconds. The span leaves out the handshake before the first data byte
    // and the closing exchange after the last.
    r.dataSeconds = double(line.lastDataMs() - line.firstDataMs()) / 1000;
    if (!r.ok)
        std::fprintf(stderr, "%s %s failed: end %d %s\n", p.name, weSend ? "send" : "receive",
                     int(s->end()), qPrintable(line.peerLog().right(300)));
    return r;
}

// lrzsz's sender on one side of the pty, its receiver on the other.
Run theirs(const Protocol &p, qsizetype size) {
    QTemporaryDir here, there;
    // The same seed and size as in ours(), so both comparisons move identical bytes; written
    // before the clock starts.
    writeFile(QDir(here.path()).filePath(QStringLiteral("f.bin")), pseudoRandomBytes(size, 11));
    TransferLine line;
    QElapsedTimer t;
    t.start();
    line.startPeer(p.receiveProgram, receiveArguments(p), there.path());
    line.startMasterPeer(p.sendProgram, p.sendOptions + QStringList{QStringLiteral("f.bin")},
                         here.path());
    Run r;
    r.ok = line.wait(60s);
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    return r;
}

// lrzsz's receivers clear their input right after each answer, which now
// and then costs either sender a block and a timeout: the median of three.
template <typename F> Run median(F run) {
    // A braced list is evaluated left to right, so the three transfers run one after another and
    // don't compete for the machine.
    std::vector<Run> runs{run(), run(), run()};
    std::sort(runs.begin(), runs.end(),
              [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
    // The middle by time: runs of 2.0, 2.1 and 12.0 s give 2.1, so a single timeout does not move
    // the result.
    Run m = runs[1];
    m.ok = runs[1].ok;
    return m;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    for (const Protocol &p : protocols) {
        const Run lrzsz = median([&] { return theirs(p, p.size); });
        bench::check(qPrintable(QStringLiteral("%1 lrzsz to lrzsz ran").arg(QLatin1String(p.name))),
                     lrzsz.ok);
        bench::note(qPrintable(QStringLiteral("%1 lrzsz to lrzsz").arg(QLatin1String(p.name))),
                    double(p.size) / lrzsz.seconds / 1e6, "MB/s");
        for (bool weSend : {true, false}) {
            const Run r = median([&] { return ours(p, weSend, p.size, 0); });
            const QString what =
                QStringLiteral("%1 %2, against lrzsz to lrzsz")
                    .arg(QLatin1String(p.name),
                         weSend ? QStringLiteral("sent") : QStringLiteral("received"));
            bench::note(
                qPrintable(QStringLiteral("%1 %2 MB/s")
                               .arg(QLatin1String(p.name),
                                    weSend ? QStringLiteral("sent") : QStringLiteral("received"))),
                double(p.size) / r.seconds / 1e6, "MB/s");
            // Both sides moved p.size bytes, so the inverse ratio of times is the ratio of rates:
            // 2.0 s for lrzsz against 2.5 s for ours gives 0.8, under the 0.9 target. A failed run
            // counts as 0 and misses it.
            const double ratio = r.ok ? lrzsz.seconds / r.seconds : 0;
            bench::figure(qPrintable(what), ratio, "x", ratio >= 0.9, ">= 0.9");
        }
    }
    // 115200 baud, 8N1: 11520 bytes a second.
    const double line = 11520;
    for (const Protocol &p : protocols) {
        if (!isBatch(p))
            continue;
        for (bool weSend : {true, false}) {
            // A single run, not a median: 262144 bytes at 11520 a second take at least 22.8 s.
            const Run r = ours(p, weSend, 256 * 1024, line);
            // Data time only: 23.5 s gives 262144 / 23.5 / 11520 = 0.97, which passes; the limit
            // of 0.95 is reached at about 23.95 s. The check on r.ok also keeps a failed run's
            // dataSeconds, possibly 0, out of the division.
            const double ratio = r.ok ? 256.0 * 1024 / r.dataSeconds / line : 0;
            const QString what =
                QStringLiteral("%1 %2 at 115200 baud, of the line's rate")
                    .arg(QLatin1String(p.name),
                         weSend ? QStringLiteral("sent") : QStringLiteral("received"));
            bench::figure(qPrintable(what), ratio, "x", ratio >= 0.95, ">= 0.95");
            // Includes the handshake and the closing exchange, which the ratio above leaves out,
            // so it is printed without a target.
            bench::note(
                qPrintable(QStringLiteral("%1 %2 at 115200, whole transfer")
                               .arg(QLatin1String(p.name),
                                    weSend ? QStringLiteral("sent") : QStringLiteral("received"))),
                r.seconds, "s");
        }
    }
    return bench::finish("transfer_bench");
}
