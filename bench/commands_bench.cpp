// Each send checksum over 100 MB of pseudo-random bytes on one core, the best
// of three rounds; the reply patterns' matcher with 100 rules over the same
// bytes fed in reads of 4 KiB; a sequence of 1000 entries 1 ms apart: how
// late each entry starts against its due time.

#include "BenchReport.h"
#include "PseudoRandomBytes.h"

#include "transmit/Checksum.h"
#include "transmit/CommandSequencer.h"
#include "transmit/PatternMatcher.h"

#include <QCoreApplication>

#include <chrono>

// Runs three measurements in turn, the first two over the same buffer. Checksum rates and the
// sequencer's lateness are held to targets and decide the exit status; the matcher's rate is only
// noted. The sequencer needs the event loop, which waitUntil turns until finished arrives.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QByteArray data = pseudoRandomBytes(100'000'000, 7);
    for (ChecksumKind kind : allChecksumKinds()) {
        if (kind == ChecksumKind::None)
            continue;
        double best = 0;
        quint32 sink = 0;
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            sink ^= checksumValue(kind, data);
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // 100 MB in 0.2 s gives 500 MB/s, the least that meets the target.
            best = std::max(best, data.size() / s / 1e6);
        }
        const QByteArray name = "checksum " + checksumName(kind).toString().toLatin1() +
                                " over 100 MB (sink " + QByteArray::number(sink % 10) + ")";
        bench::figure(name.constData(), best, "MB/s", best >= 500, ">= 500");
    }
    PatternMatcher matcher;
    QList<QByteArray> rules;
    // Rule lengths cycle from 4 to 16 bytes: i = 12 gives 16, i = 13 gives 4 again. Each rule has
    // its own seed, 100 to 199, apart from the data's 7.
    for (int i = 0; i < 100; ++i)
        rules.append(pseudoRandomBytes(4 + i % 13, 100 + i));
    matcher.setPatterns(rules);
    qint64 matches = 0;
    const auto start = std::chrono::steady_clock::now();
    // The min keeps the last slice inside the data: after 24414 full reads, 256 bytes are left.
    for (qsizetype at = 0; at < data.size(); at += 4096)
        matcher.feed(QByteArrayView(data).sliced(at, std::min<qsizetype>(4096, data.size() - at)),
                     [&](const PatternMatcher::Match &) { ++matches; });
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench::note("reply matcher, 100 rules, 100 MB in 4 KiB reads", data.size() / s / 1e6, "MB/s");

    std::vector<double> lateness;
    // The callback reports Sent at once, so no port's delay enters the lateness.
    CommandSequencer sequencer(
        [](const CommandEntry &) { return CommandSequencer::SendResult::Sent; }, nullptr);
    sequencer.setLatenessProbe([&](qint64 ns) { lateness.push_back(double(ns) / 1e6); });
    QList<CommandEntry> entries(1000);
    for (CommandEntry &e : entries)
        e.delayMs = 1;
    bool done = false;
    // Connected before start, so that even an early finish sets done.
    QObject::connect(&sequencer, &CommandSequencer::finished, [&] { done = true; });
    sequencer.start(entries, false);
    // A timeout counts as a missed target by itself, so a good p99 from a part of the entries
    // can't pass the run.
    bench::waitUntil([&] { return done; }, std::chrono::seconds(30));
    // With 1000 samples this is the 990th smallest, so the ten latest starts may exceed 2 ms.
    const double p99 = bench::percentile(lateness, 99);
    bench::figure("sequence of 1000 entries at 1 ms: start lateness p99", p99, "ms", p99 <= 2,
                  "<= 2");
    return bench::finish("commands_bench");
}
