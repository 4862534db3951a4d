// A large copy of the receive area on a real X server (an Xvfb of the
// benchmark's own): another program (xclip) pastes all of it while the UI
// thread's longest stall and the extra memory are measured; Ctrl+V of it into
// the send area and into the receive area, which refuse it by its length.
// For comparison, the same paste of a smaller copy through Qt's clipboard.
//
// KELVORA_BENCH_CLIPBOARD_MIB: bytes held, shown as hex (default 1024).

#include "BenchReport.h"
#include "EventLoopProbe.h"
#include "XvfbServer.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveClipboard.h"
#include "receive/ReceiveSelectionMimeData.h"
#include "transmit/SendAreaLimit.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The peak resident size from here on starts at the present one.
void resetPeak() {
    QFile f(u"/proc/self/clear_refs"_s);
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1)
        qFatal("cannot reset the peak resident size through /proc/self/clear_refs");
}

struct PasteFigures {
    qint64 bytes = -1;
    qint64 stallMs = 0;
    double extraMB = 0;
    double seconds = 0;
};

// Another program pastes the clipboard into a byte counter.
PasteFigures pasteByAnotherProgram(const QByteArray &display) {
    PasteFigures f;
    const qint64 before = bench::statusKiB("VmRSS");
    resetPeak();
    QProcess p;
    p.start(u"sh"_s, {u"-c"_s, u"xclip -display \"$1\" -o -selection clipboard | wc -c"_s, u"sh"_s,
                      QString::fromLatin1(display)});
    if (!p.waitForStarted(10000))
        qFatal("sh did not start");
    QElapsedTimer clock;
    clock.start();
    {
        EventLoopProbe probe(1);
        bench::waitUntil([&] { return p.state() == QProcess::NotRunning; },
                         std::chrono::minutes(10));
        f.stallMs = probe.longestMs();
    }
    f.seconds = double(clock.elapsed()) / 1000;
    f.extraMB = double(bench::statusKiB("VmHWM") - before) / 1024;
    f.bytes = p.readAllStandardOutput().trimmed().toLongLong();
    return f;
}

// Ctrl+V into widget: the longest stall and the extra memory.
PasteFigures pasteKey(QWidget *widget) {
    PasteFigures f;
    const qint64 before = bench::statusKiB("VmRSS");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    f.stallMs = clock.elapsed();
    f.extraMB = double(bench::statusKiB("VmHWM") - before) / 1024;
    return f;
}

} // namespace

int main(int argc, char **argv) {
    XvfbServer x;
    if (x.display().isEmpty()) {
        std::fprintf(stderr, "clipboard_bench: %s\n", qPrintable(x.errorText()));
        return 1;
    }
    qputenv("DISPLAY", x.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    {
        // xclip is needed for the paste by another program.
        QProcess probe;
        probe.start(u"xclip"_s, {u"-version"_s});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit) {
            std::fprintf(stderr, "clipboard_bench: xclip is missing (install the xclip package)\n");
            return 1;
        }
    }

    const qsizetype mib = qEnvironmentVariableIntValue("KELVORA_BENCH_CLIPBOARD_MIB") > 0
                              ? qEnvironmentVariableIntValue("KELVORA_BENCH_CLIPBOARD_MIB")
                              : 1024;
    ReceiveArea area;
    area.setPasteLimit(SendAreaLimit::kMaxChars, [](qsizetype) {});
    QLineEdit sendArea;
    SendAreaLimit limit(&sendArea, [](qsizetype) {});
    limit.setHeldLength(&ReceiveClipboard::heldLength);
    area.resize(640, 400);
    area.show();
    sendArea.show();
    if (!QTest::qWaitForWindowExposed(&area))
        qFatal("the receive area was never shown");

    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(i * 131 + (i >> 9));
    for (qsizetype i = 0; i < mib; ++i)
        area.appendHex(block);
    const double textBytes = double(area.size()); // one byte a character: hex is ASCII
    bench::note("bytes held, shown as hex", double(mib), "MiB");
    bench::note("characters held", textBytes / (1 << 20), "Mi");

    area.selectAll();
    area.copy();
    const PasteFigures other = pasteByAnotherProgram(x.display());
    bench::check("another program pasted every character", other.bytes == qint64(area.size()));
    bench::figure("paste by another program: UI thread's longest stall", double(other.stallMs),
                  "ms", other.stallMs <= 100, "<= 100");
    const double allowedMB = 0.1 * textBytes / (1 << 20);
    bench::figure("paste by another program: extra memory", other.extraMB, "MB",
                  other.extraMB <= allowedMB,
                  qPrintable(u"<= %1 (0.1 x the text)"_s.arg(allowedMB, 0, 'f', 0)));
    bench::note("paste by another program: time", other.seconds, "s");
    bench::note("paste by another program: rate", textBytes / (1 << 20) / other.seconds, "MiB/s");

    sendArea.setFocus();
    const PasteFigures send = pasteKey(&sendArea);
    bench::check("Ctrl+V into the send area refused", sendArea.text().isEmpty());
    bench::figure("Ctrl+V into the send area: stall", double(send.stallMs), "ms",
                  send.stallMs <= 100, "<= 100");
    bench::note("Ctrl+V into the send area: extra memory", send.extraMB, "MB");

    area.setFocus();
    const qsizetype held = area.size();
    const PasteFigures receive = pasteKey(&area);
    bench::check("Ctrl+V into the receive area refused", area.size() == held);
    bench::figure("Ctrl+V into the receive area: stall", double(receive.stallMs), "ms",
                  receive.stallMs <= 100, "<= 100");
    bench::note("Ctrl+V into the receive area: extra memory", receive.extraMB, "MB");

    // For comparison: Qt's clipboard builds the text on the UI thread.
    const qsizetype qtChars = std::min<qsizetype>(area.size(), 128 << 20);
    QGuiApplication::clipboard()->setMimeData(
        new ReceiveSelectionMimeData(area.snapshot(), 0, qtChars));
    const PasteFigures qt = pasteByAnotherProgram(x.display());
    bench::note("through Qt's clipboard, 128 Mi characters: longest stall", double(qt.stallMs),
                "ms");
    bench::note("through Qt's clipboard, 128 Mi characters: extra memory", qt.extraMB, "MB");

    return bench::finish("clipboard_bench");
}
