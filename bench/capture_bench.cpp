// Recording and saving through the real window: frmmain with the real MSComm,
// COM1 a pseudo-terminal whose device side a writer thread floods as fast as
// the pty takes it, shown as hex. The same flood with recording off, to a raw
// file and to a log, in turns; then how late a 10 ms timer on the UI thread
// comes while 100 MB of the receive area is saved.

#include "BenchReport.h"
#include "PseudoRandomBytes.h"
#include "PtyPair.h"
#include "capture/LineCapture.h"
#include "comm/MSComm.h"
#include "receive/ReceiveArea.h"
#include "window/CaptureActions.h"
#include "window/frmmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// 64 MiB is 67,108,864 bytes, which the hex display turns into 201,326,591 characters. The raw
// file's size is held against this same figure.
constexpr qsizetype kFloodBytes = 64 * 1024 * 1024;
// An odd count makes the nearest-rank median a middle round: for 5 rates, ceil(2.5) = 3 picks the
// third smallest.
constexpr int kRounds = 5;
constexpr qsizetype kSaveChars = 100 * 1000 * 1000;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

using bench::waitUntil;

// CPU time of the calling thread.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The values serve as indexes into rates and uiCpu in main, which reads 0 as off, 1 as raw and 2
// as log. Keep the order in step with those reads.
enum class Mode { Off, Raw, Log };

const char *modeName(Mode mode) {
    switch (mode) {
    case Mode::Off:
        return "off";
    case Mode::Raw:
        return "raw";
    case Mode::Log:
        return "log";
    }
    return "";
}

// MB/s from the first byte written to the last one shown.
double floodOnce(frmmain &window, PtyPair &pty, const QByteArray &data, Mode mode,
                 const QString &folder, qint64 *fileBytes, double *uiCpuSeconds) {
    ReceiveArea *Text1 = window.findChild<ReceiveArea *>(u"Text1"_s);
    // The wait below compares the area's whole size with that of one flood, so it relies on the
    // area being empty after this call.
    window.Command4_Click();
    LineCapture &capture = window.capture();
    const QString path = folder + (mode == Mode::Raw ? u"/flood.bin"_s : u"/flood.log"_s);
    if (mode != Mode::Off &&
        !capture.startRecording(path, mode == Mode::Raw ? CaptureFormat::Raw : CaptureFormat::Log))
        return -1;
    // The counter is read as a difference, so it need not start from zero in each round.
    const qint64 before = capture.counters().receivedBytes();
    // Three bytes show as "41 42 43", 3 * 3 - 1 = 8 characters: no space follows the last pair.
    const qsizetype shown = data.size() * 3 - 1; // "XX" pairs with a space between
    // Both readings must be taken on this thread, as the clock counts the calling thread alone;
    // the writer thread's time stays out.
    const double cpuBefore = threadCpuSeconds();
    const auto start = Clock::now();
    // The flood is far larger than a pty can hold, so the write ends only if the other side is
    // read meanwhile. A thread of its own leaves this one free to run the event loop.
    std::thread writer([&] { pty.write(data); });
    // Both conditions are needed: bytes may be counted as received before the area shows them.
    waitUntil([&] {
        return capture.counters().receivedBytes() - before == data.size() && Text1->size() == shown;
    });
    // Taken before the recording is stopped, so finishing the file does not count in the rate.
    const auto end = Clock::now();
    *uiCpuSeconds = threadCpuSeconds() - cpuBefore;
    // The thread uses data and pty by reference, and destroying a std::thread that is still
    // joinable would end the program.
    writer.join();
    // Looked at afresh because the wait also ends at its time limit; an incomplete flood then
    // gives -1 instead of a rate.
    const bool complete = Text1->size() == shown;
    if (mode != Mode::Off) {
        // The order matters: stop, let the writers finish, and only then read the file's size and
        // remove it.
        capture.stopRecording();
        capture.recorder().waitForWriters(60000);
        QCoreApplication::processEvents();
        *fileBytes = QFileInfo(path).size();
        QFile::remove(path);
    }
    return complete ? double(data.size()) / 1e6 / seconds(end - start) : -1;
}
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Kelvora"_s);
    PtyPair pty;
    qputenv("KELVORA_COM1", QFile::encodeName(pty.slavePath()));
    for (const char *other : {"KELVORA_COM2", "KELVORA_COM3", "KELVORA_COM4"})
        qputenv(other, "/dev/kelvora-no-such-device");

    frmmain window(new MSComm);
    QTimer boxWatch;
    // A modal box would wait for a click that nobody gives. Timers still fire in its own event
    // loop, so this one prints the box's text and ends the run with status 2.
    QObject::connect(&boxWatch, &QTimer::timeout, &boxWatch, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "capture_bench: the window showed \"%s\"\n",
                         qPrintable(box->text()));
            std::exit(2);
        }
    });
    // Started before Form_Load, so that a box shown while loading is caught too.
    boxWatch.start(50);
    window.Form_Load();
    window.show();
    QTemporaryDir folder;
    std::printf("capture_bench: the window (frmmain, real MSComm, COM1 on %s), offscreen; "
                "files in %s\n",
                qPrintable(pty.slavePath()), qPrintable(folder.path()));

    // ---- the flood, recording off, raw and log, in turns
    const QByteArray data = pseudoRandomBytes(kFloodBytes, 0xC0FFEEu);
    std::vector<double> rates[3];
    std::vector<double> uiCpu[3];
    qint64 rawFile = 0, logFile = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Taking the modes in turns within each round spreads a slow spell of the machine over all
        // three.
        for (Mode mode : {Mode::Off, Mode::Raw, Mode::Log}) {
            qint64 file = 0;
            double cpu = 0;
            const double rate = floodOnce(window, pty, data, mode, folder.path(), &file, &cpu);
            rates[int(mode)].push_back(rate);
            uiCpu[int(mode)].push_back(cpu);
            if (mode == Mode::Raw)
                rawFile = file;
            if (mode == Mode::Log)
                logFile = file;
            std::printf("  round %d, recording %-3s %8.2f MB/s, UI thread CPU %.3f s\n", round + 1,
                        modeName(mode), rate, cpu);
        }
    }
    const double off = bench::percentile(rates[0], 50);
    const double raw = bench::percentile(rates[1], 50);
    const double log = bench::percentile(rates[2], 50);
    bench::note("hex display of a 64 MiB flood, recording off (median MB/s)", off, "MB/s");
    bench::note("the same, recording raw (median MB/s)", raw, "MB/s");
    bench::note("the same, recording a log (median MB/s)", log, "MB/s");
    bench::note("UI thread CPU for the flood, recording off (median)",
                bench::percentile(uiCpu[0], 50), "s");
    bench::note("UI thread CPU for the flood, recording raw (median)",
                bench::percentile(uiCpu[1], 50), "s");
    bench::note("UI thread CPU for the flood, recording a log (median)",
                bench::percentile(uiCpu[2], 50), "s");
    // With 150 MB/s off and 120 MB/s raw the ratio is 0.8, which just passes.
    bench::figure("speed kept, raw recording / off", raw / off, "x", raw / off >= 0.8, ">= 0.8");
    bench::figure("speed kept, log recording / off", log / off, "x", log / off >= 0.8, ">= 0.8");
    bench::check("raw file holds every byte of the flood", rawFile == kFloodBytes);
    bench::note("log file size for the 64 MiB flood", double(logFile) / 1e6, "MB");

    // ---- saving 100 MB while a 10 ms timer runs on the UI thread
    ReceiveArea *Text1 = window.findChild<ReceiveArea *>(u"Text1"_s);
    window.Command4_Click();
    {
        QByteArray hex;
        for (int i = 0; i < 1000; ++i)
            hex += "41 42 43 0D 0A ";
        // A block is 15 * 1000 = 15,000 characters, so from an empty area 6,666 blocks give
        // 99,990,000 and the line after the loop adds the last 10,000.
        while (Text1->size() + hex.size() <= kSaveChars)
            Text1->appendLatin1(hex);
        Text1->appendLatin1(QByteArray(kSaveChars - Text1->size(), 'F'));
    }
    std::vector<double> late;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    Clock::time_point last;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const auto now = Clock::now();
        // The first tick has no predecessor and only sets the base. After that a gap of 13.5 ms
        // counts as 3.5 ms late, and one shorter than 10 ms as 0.
        if (last != Clock::time_point{})
            late.push_back(std::max(0.0, seconds(now - last) * 1000 - 10.0));
        last = now;
    });
    // The same timer without a save, for comparison.
    tick.start();
    waitUntil([&] { return late.size() >= 100; });
    tick.stop();
    const double idleP99 = bench::percentile(late, 99);
    late.clear();
    // Without this the pause between the two runs would count as one very late tick.
    last = {};

    CaptureActions &actions = window.captureActions();
    const QString savePath = folder.filePath(u"area.txt"_s);
    tick.start();
    const auto saveStart = Clock::now();
    actions.saveReceiveAreaTo(savePath);
    bool progressShown = false;
    // The loop that waits also delivers the ticks, and looks for the dialog on each pass because
    // it may be gone by the end.
    waitUntil([&] {
        if (auto *p = window.findChild<QProgressDialog *>(u"saveProgress"_s); p && p->isVisible())
            progressShown = true;
        return !actions.isSaving();
    });
    const double saveSeconds = seconds(Clock::now() - saveStart);
    tick.stop();
    bench::note("10 ms timer lateness p99, no save", idleP99, "ms");
    bench::figure("10 ms timer lateness p99 while saving 100 MB", bench::percentile(late, 99), "ms",
                  bench::percentile(late, 99) < 20, "< 20 ms");
    bench::note("10 ms timer lateness, worst while saving", bench::percentile(late, 100), "ms");
    bench::note("saving 100 MB of the receive area took", saveSeconds, "s");
    // The area holds only ASCII, so one byte per character makes the file's size equal the
    // character count.
    bench::check("the saved file is the area's text", QFileInfo(savePath).size() == kSaveChars);
    // It comes up after half a second; a quicker save never shows it.
    bench::check("a save longer than 0.6 s showed the progress dialog",
                 saveSeconds <= 0.6 || progressShown);
    bench::note("the progress dialog came up (1 yes, 0 no)", progressShown ? 1 : 0, "");
    QFile::remove(savePath);
    return bench::finish("capture_bench");
}
