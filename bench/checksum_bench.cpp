// Each checksum over 100 MB of pseudo-random bytes on one core, the best of
// three rounds.

#include "BenchReport.h"
#include "PseudoRandomBytes.h"

#include "transmit/Checksum.h"

#include <QCoreApplication>

#include <chrono>

// Times checksumValue for each kind but None over one shared buffer, and holds the fastest round
// to 500 MB/s; a single miss makes the exit status 1.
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
            // The sink, printed below, keeps each result in use so that the call can't be
            // optimised away. Three equal results leave the value itself: x ^ x ^ x = x.
            sink ^= checksumValue(kind, data);
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best = std::max(best, data.size() / s / 1e6);
        }
        const QByteArray name = "checksum " + checksumName(kind).toString().toLatin1() +
                                " over 100 MB (sink " + QByteArray::number(sink % 10) + ")";
        bench::figure(name.constData(), best, "MB/s", best >= 500, ">= 500");
    }
    return bench::finish("checksum_bench");
}
