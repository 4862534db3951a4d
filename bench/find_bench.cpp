// Find in the receive area's store: the time from asking to the first match
// when the only match lies at the very end of what is held, for a text and a
// hex display's text, searched by ReceiveFind on its worker thread from a
// snapshot, with the UI thread's event loop lateness while it searches.
//
// Holds KELVORA_FIND_BENCH_MIB MiB of characters (1024 unless set) in each.

#include "BenchReport.h"
#include "receive/ReceiveFind.h"
#include "receive/ReceiveText.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;
using namespace bench;

namespace {
double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// count characters: lines of log text, or hex pairs; the needle last.
ReceiveText filled(qsizetype count, bool hex, const QByteArray &needle) {
    QByteArray slice;
    if (hex) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (int i = 0; slice.size() < (1 << 20); ++i) {
            const auto b = uchar(i * 7 + 3);
            slice += ' ';
            slice += kDigits[b >> 4];
            slice += kDigits[b & 15];
        }
    } else {
        for (int i = 0; slice.size() < (1 << 20); ++i)
            slice += QByteArray("sensor 12 temperature 23.5 humidity 40% line ") +
                     QByteArray::number(i) + "\r\n";
    }
    ReceiveText text;
    while (text.size() + slice.size() < count - needle.size())
        text.appendLatin1(slice);
    text.appendLatin1(slice.left(count - needle.size() - text.size()));
    text.appendLatin1(needle);
    return text;
}

struct Result {
    double firstMatchMs = 0;
    double worstLatenessMs = 0;
    bool found = false;
};

Result timeFind(const ReceiveText &text, const QString &typed, bool hex) {
    ReceiveFind find;
    Result result;
    bool done = false;
    QObject::connect(&find, &ReceiveFind::found, [&](qsizetype pos, qsizetype, bool) {
        result.found = pos >= 0;
        done = true;
    });
    QObject::connect(&find, &ReceiveFind::notFound, [&] { done = true; });
    // A 10 ms tick on the UI thread: how late it comes while the search runs.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    auto last = Clock::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        result.worstLatenessMs = std::max(result.worstLatenessMs, ms(now - last) - 10);
        last = now;
    });
    tick.start();
    const auto t0 = Clock::now();
    find.start(text, 0, makeFindQuery(typed, hex, Qt::CaseInsensitive), false);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    result.firstMatchMs = ms(Clock::now() - t0);
    return result;
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const qsizetype mib = qEnvironmentVariableIsSet("KELVORA_FIND_BENCH_MIB")
                              ? qEnvironmentVariableIntValue("KELVORA_FIND_BENCH_MIB")
                              : 1024;
    const qsizetype count = mib << 20;
    std::printf("find in %lld MiB of characters held\n", static_cast<long long>(mib));
    {
        const ReceiveText text = filled(count, false, "ERROR: overheat\r\n");
        const Result r = timeFind(text, u"error: overheat"_s, false);
        check("text: the match at the end is found", r.found);
        figure("text: ask to first match (match at the end, case-insensitive)", r.firstMatchMs,
               "ms", r.firstMatchMs <= 1000, "<= 1000 ms");
        note("text: search rate", double(count) / 1e6 / (r.firstMatchMs / 1000), "M chars/s");
        note("text: worst 10 ms tick lateness on the UI thread meanwhile", r.worstLatenessMs, "ms");
    }
    {
        const ReceiveText text = filled(count, true, " 0D 0A 7E");
        const Result r = timeFind(text, u"0d 0a 7e"_s, true);
        check("hex: the pairs at the end are found", r.found);
        figure("hex: ask to first match (pairs at the end)", r.firstMatchMs, "ms",
               r.firstMatchMs <= 1000, "<= 1000 ms");
        note("hex: search rate", double(count) / 1e6 / (r.firstMatchMs / 1000), "M chars/s");
        note("hex: worst 10 ms tick lateness on the UI thread meanwhile", r.worstLatenessMs, "ms");
    }
    return finish("find_bench");
}
