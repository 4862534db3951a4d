// The log writer on its own, on one core: a flood of received reads (64 KiB
// each, pseudo-random bytes) formatted as log lines, first into memory only,
// then through the capture writer's thread into a real file, as a recording
// of a fast line does. Figures in MB/s of the line's data, not of the log.

#include "BenchReport.h"
#include "PseudoRandomBytes.h"
#include "capture/CaptureLogFormat.h"
#include "capture/CaptureWriter.h"
#include "comm/CommClock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
constexpr qsizetype kFloodBytes = 256 * 1024 * 1024;
constexpr qsizetype kReadBytes = 4 * 1024;
constexpr int kRounds = 5;
// A 1 GiB/s line delivers a 64 KiB read every 64 us: reads spread over the
// milliseconds as they would be, so the time columns change as they would.
constexpr qint64 kReadGapNs = 4000;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

CaptureEvent received(const QByteArray &data, qsizetype at, qint64 timeNs) {
    CaptureEvent event;
    event.kind = CaptureEvent::Kind::Received;
    event.timeNs = timeNs;
    event.bytes = data.mid(at, kReadBytes);
    return event;
}

double formatOnly(const QByteArray &data) {
    const qint64 startNs = commClockNs();
    CaptureLogFormat log(startNs, QDateTime::currentMSecsSinceEpoch());
    QByteArray out;
    out.reserve(1 << 20);
    qint64 logBytes = 0;
    const auto start = Clock::now();
    qint64 timeNs = startNs;
    for (qsizetype at = 0; at < data.size(); at += kReadBytes) {
        log.add(received(data, at, timeNs += kReadGapNs), out);
        logBytes += out.size();
        out.clear();
    }
    log.endFrame(out);
    const double rate = double(data.size()) / 1e6 / seconds(Clock::now() - start);
    std::printf("    format only: %.1f MB/s of data, %.1f MB of log\n", rate,
                double(logBytes) / 1e6);
    return rate;
}

double throughTheWriter(const QByteArray &data, const QString &path, qint64 *fileBytes) {
    const int fd = ::open(QFileInfo(path).absoluteFilePath().toLocal8Bit().constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    const qint64 startNs = commClockNs();
    bool failed = false;
    CaptureWriter writer(
        fd, path, CaptureFormat::Log,
        CapturePort{1, QStringLiteral("/dev/pts/1"), QStringLiteral("115200,N,8,1")}, true, startNs,
        QDateTime::currentMSecsSinceEpoch(), CaptureWriter::kDefaultQueueBound,
        [&](const CaptureWriter::Outcome &outcome) { failed = outcome.failed; });
    const auto start = Clock::now();
    const auto limit = start + 300s;
    qint64 timeNs = startNs;
    for (qsizetype at = 0; at < data.size() && Clock::now() < limit; at += kReadBytes) {
        CaptureEvent event = received(data, at, timeNs += kReadGapNs);
        // The queue full means the writer is behind: the rate measured is
        // the writer's, so wait for room instead of stopping.
        while (writer.push(event) == CaptureWriter::Push::Full && Clock::now() < limit)
            std::this_thread::sleep_for(200us);
    }
    writer.finish();
    const bool ended = writer.waitFor(300000);
    const double took = seconds(Clock::now() - start);
    *fileBytes = QFileInfo(path).size();
    if (!ended || failed)
        return -1;
    const double rate = double(data.size()) / 1e6 / took;
    std::printf("    through the writer into a file: %.1f MB/s of data, %.1f MB written\n", rate,
                double(*fileBytes) / 1e6);
    return rate;
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QByteArray data = pseudoRandomBytes(kFloodBytes, 0x1065u);
    std::printf("logformat_bench: %lld MiB of 64 KiB reads, log file in %s\n",
                static_cast<long long>(kFloodBytes >> 20), qPrintable(folder.path()));
    std::vector<double> formatRates, writerRates;
    qint64 fileBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::printf("  round %d\n", round + 1);
        formatRates.push_back(formatOnly(data));
        writerRates.push_back(
            throughTheWriter(data, folder.filePath(QStringLiteral("flood.log")), &fileBytes));
        QFile::remove(folder.filePath(QStringLiteral("flood.log")));
    }
    bench::note("formatting the log in memory (median)", bench::percentile(formatRates, 50),
                "MB/s of data");
    const double writer = bench::percentile(writerRates, 50);
    bench::figure("formatting and writing the log on the writer thread (median)", writer,
                  "MB/s of data", writer >= 250, ">= 250 MB/s");
    bench::note("the slowest round through the writer", bench::percentile(writerRates, 0),
                "MB/s of data");
    bench::note("log file for the flood", double(fileBytes) / 1e6, "MB");
    return bench::finish("logformat_bench");
}
