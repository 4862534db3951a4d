// Find in the receive area's store with 1 GiB of received bytes held: in the
// hex display (the bytes appended as the hex display appends them, 3 GiB of
// characters) and in the text display (1 GiB of text lines), and hex frames
// each behind a stamp. For each, the time from asking to the answer when the
// only match lies at the very end (the worst place going forward) and when
// there is none (the whole store looked through), searched by ReceiveFind
// from a snapshot on its worker threads; and the UI thread's worst stall
// meanwhile: the longest of the snapshot with the start of the search, and of
// the lateness of a 10 ms tick on its event loop.
//
// Holds KELVORA_FIND_BENCH_MIB MiB (1024 unless set) in each.

#include "BenchReport.h"
#include "receive/ReceiveFind.h"
#include "receive/ReceiveText.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;
using namespace bench;

namespace {
double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A MiB of bytes in which no two neighbours are 0D 0A.
QByteArray hexBlock() {
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(uchar(i * 7 + 3));
    return block;
}

// bytes received bytes in the hex display, last the needle's.
ReceiveText heldHex(qsizetype bytes, const QByteArray &last) {
    const QByteArray block = hexBlock();
    ReceiveText text;
    qsizetype held = 0;
    while (held < bytes - last.size()) {
        const qsizetype n = std::min(block.size(), bytes - last.size() - held);
        text.appendHex(QByteArrayView(block).first(n));
        held += n;
    }
    text.appendHex(last);
    return text;
}

// bytes of text lines, the last one given.
ReceiveText heldText(qsizetype bytes, const QByteArray &last) {
    QByteArray block;
    for (int i = 0; block.size() < (1 << 20); ++i)
        block += QByteArray("sensor 12 temperature 23.5 humidity 40% line ") +
                 QByteArray::number(i) + "\r\n";
    ReceiveText text;
    qsizetype held = 0;
    while (held < bytes - last.size()) {
        const qsizetype n = std::min(block.size(), bytes - last.size() - held);
        text.appendLatin1(QByteArrayView(block).first(n));
        held += n;
    }
    text.appendLatin1(last);
    return text;
}

// Frames of 1 KiB in the hex display, each on a line of its own behind a
// stamp, as the view shows them with timestamps on; the last frame's bytes
// end with last.
ReceiveText heldStampedHex(qsizetype bytes, const QByteArray &last) {
    const QByteArray block = hexBlock();
    constexpr qsizetype kFrame = 1024;
    ReceiveText text;
    qsizetype held = 0;
    for (qsizetype at = 0; held < bytes; at = (at + kFrame) % block.size()) {
        const qsizetype n = std::min(kFrame, bytes - held);
        text.append(u"[12:00:00.000] "_s);
        if (held + n == bytes) {
            text.appendHex(QByteArrayView(block).sliced(at, n - last.size()), false);
            text.appendHex(last);
        } else {
            text.appendHex(QByteArrayView(block).sliced(at, n), false);
        }
        text.append(u"\n"_s);
        held += n;
    }
    return text;
}

struct Result {
    double answerMs = 0;
    double startMs = 0; // snapshot and start on the UI thread
    double worstLatenessMs = 0;
    bool found = false;
};

Result timeFind(const ReceiveText &text, const QString &typed, bool hex, Qt::CaseSensitivity cs) {
    ReceiveFind find;
    Result result;
    bool done = false;
    QObject::connect(&find, &ReceiveFind::found, [&](qsizetype pos, qsizetype, bool) {
        result.found = pos >= 0;
        done = true;
    });
    QObject::connect(&find, &ReceiveFind::notFound, [&] { done = true; });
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
    find.start(text, 0, makeFindQuery(typed, hex ? DisplayMode::Hex : DisplayMode::Text, cs),
               false); // copies the snapshot
    result.startMs = ms(Clock::now() - t0);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    result.answerMs = ms(Clock::now() - t0);
    return result;
}

void report(const char *what, const ReceiveText &text, const QString &typed, bool hex,
            Qt::CaseSensitivity cs, bool present, bool target) {
    const Result r = timeFind(text, typed, hex, cs);
    const std::string name = std::string(what) + (present ? ", at end" : ", none");
    check((name + ": right answer").c_str(), r.found == present);
    if (target)
        figure((name + ": ask to answer").c_str(), r.answerMs, "ms", r.answerMs <= 1000,
               "<= 1000 ms");
    else
        note((name + ": ask to answer").c_str(), r.answerMs, "ms");
    note((name + ": UI stall, snapshot+start").c_str(), r.startMs, "ms");
    note((name + ": UI stall, tick late by").c_str(), r.worstLatenessMs, "ms");
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const qsizetype mib = qEnvironmentVariableIsSet("KELVORA_FIND_BENCH_MIB")
                              ? qEnvironmentVariableIntValue("KELVORA_FIND_BENCH_MIB")
                              : 1024;
    const qsizetype bytes = mib << 20;
    std::printf("find with %lld MiB of received bytes held\n", static_cast<long long>(mib));
    {
        const ReceiveText text = heldHex(bytes, QByteArray("\x0D\x0A\x7E"));
        note("hex: characters held", double(text.size()) / double(1 << 20), "Mi");
        report("hex 0d 0a 7e", text, u"0d 0a 7e"_s, true, Qt::CaseInsensitive, true, true);
        report("hex 0d 0a 7f", text, u"0d 0a 7f"_s, true, Qt::CaseInsensitive, false, true);
        // Not whole pairs: looked for by the digits' places in the triples.
        report("hex \"D 0A 7\"", text, u"D 0A 7"_s, true, Qt::CaseInsensitive, true, false);
        report("hex \"D 0A 8\"", text, u"D 0A 8"_s, true, Qt::CaseInsensitive, false, false);
    }
    {
        const ReceiveText text = heldText(bytes, "ERROR: overheat\r\n");
        note("text: pieces' bytes per byte held", double(text.bytesUsed()) / double(bytes), "");
        report("text error: overheat (Aa)", text, u"error: overheat"_s, false, Qt::CaseInsensitive,
               true, true);
        report("text error: overcool (Aa)", text, u"error: overcool"_s, false, Qt::CaseInsensitive,
               false, true);
        report("text ERROR: overheat (case)", text, u"ERROR: overheat"_s, false, Qt::CaseSensitive,
               true, false);
        // A letter whose case folds beyond ASCII: looked for through characters.
        report("text \u00E9t\u00E9 (Aa)", text, u"\u00E9t\u00E9"_s, false, Qt::CaseInsensitive,
               false, false);
        report("text ERROR: overcool (case)", text, u"ERROR: overcool"_s, false, Qt::CaseSensitive,
               false, false);
    }
    {
        const ReceiveText text = heldStampedHex(bytes, QByteArray("\x0D\x0A\x7E"));
        report("stamped hex 0d 0a 7e", text, u"0d 0a 7e"_s, true, Qt::CaseInsensitive, true, true);
        report("stamped hex 0d 0a 7f", text, u"0d 0a 7f"_s, true, Qt::CaseInsensitive, false, true);
    }
    return finish("find_bench");
}
