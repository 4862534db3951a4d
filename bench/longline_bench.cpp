// One endless line, as a device at the wrong baud rate sends it to the text
// display: the time of the first Ctrl+End, of a jump to the middle and of
// Ctrl+Home, and what indexing the line as it arrives costs.
//
// KELVORA_BENCH_LONGLINE_MIB: characters of the line (default 512 Mi).

#include "BenchReport.h"
#include "receive/ReceiveArea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int envMib = qEnvironmentVariableIntValue("KELVORA_BENCH_LONGLINE_MIB");
    const qsizetype mib = envMib > 0 ? envMib : 512;

    ReceiveArea area;
    area.resize(800, 600);
    area.show();
    if (!QTest::qWaitForWindowExposed(&area))
        qFatal("the receive area was never shown");
    QByteArray burst;
    while (burst.size() < 64 * 1024)
        burst += "garbled 0x7f~ at the wrong rate ";
    burst.truncate(64 * 1024);

    QElapsedTimer clock;
    clock.start();
    while (area.size() < mib * 1024 * 1024)
        area.appendLatin1(burst);
    const double appendSeconds = double(clock.nsecsElapsed()) / 1e9;
    bench::note("characters in one line", double(area.size()) / (1 << 20), "Mi");
    bench::note("append rate, indexing included", double(area.size()) / (1 << 20) / appendSeconds,
                "Mi/s");

    area.setFocus();
    const auto timed = [&](const auto &action) {
        QElapsedTimer t;
        t.start();
        action();
        QCoreApplication::processEvents(); // the repaint at the new place
        return double(t.nsecsElapsed()) / 1e6;
    };
    const double end = timed([&] { QTest::keyClick(&area, Qt::Key_End, Qt::ControlModifier); });
    bench::check("the caret went to the end", area.cursorPosition() == area.size());
    bench::figure("first Ctrl+End", end, "ms", end <= 20, "<= 20");
    const double middle = timed([&] { area.setCursorPosition(area.size() / 2 + 12345); });
    bench::figure("a jump to the middle", middle, "ms", middle <= 20, "<= 20");
    const double home = timed([&] { QTest::keyClick(&area, Qt::Key_Home, Qt::ControlModifier); });
    bench::figure("Ctrl+Home", home, "ms", home <= 20, "<= 20");
    return bench::finish("longline_bench");
}
