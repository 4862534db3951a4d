// The plot's costs: parsing text lines of 4 channels and binary f32 frames on
// one core, alone and into the store (what the plot's feed thread does for
// each read); a redraw with 10 million samples × 4 channels in view, by
// sample and by time; the memory a kept value costs; and, with the real
// window following a 1 kHz × 8-channel feed, the UI thread's longest stalls
// and how soon a sample is drawn; the CSV export of the 10 million, and how
// long it keeps the UI thread.

#include "BenchReport.h"
#include "comm/CommClock.h"
#include "plot/BinaryFrameParser.h"
#include "plot/PlotFeed.h"
#include "plot/PlotView.h"
#include "plot/PlotWindow.h"
#include "plot/SampleStore.h"
#include "plot/TextLineParser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTimer>

#include <charconv>
#include <chrono>
#include <random>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;
using namespace bench;

namespace {
// Records do not line up with pieces, so a parser must carry a partial one into the next call:
// with 18-byte frames, 65536 = 3640 × 18 + 16, and the first piece ends 16 bytes into a frame.
constexpr std::size_t kPiece = 64 * 1024;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The fixed seed gives the same text on each run. The size is tested only between lines, so the
// result ends with a whole line and may pass `bytes` by less than one line. A line is at most 4 ×
// 8 = 32 bytes ("-99.999" and a separator), which the 64 spare bytes cover.
std::string textLines(std::size_t bytes) {
    std::mt19937_64 random(1);
    std::uniform_int_distribution<int> value(-99999, 99999);
    std::string text;
    text.reserve(bytes + 64);
    char buffer[32];
    while (text.size() < bytes) {
        for (int c = 0; c < 4; ++c) {
            const double v = value(random) / 1000.0;
            // to_chars writes no terminating zero; its returned pointer marks the end of the
            // digits. The shortest form of a double fits in 32 bytes, so the error code is not
            // looked at.
            text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
            text += c < 3 ? ',' : '\n';
        }
    }
    return text;
}

// A frame is the two header bytes and 4 bytes a channel, with no length or checksum: 18 bytes for
// 4 channels. The layout must stay in step with f32Frames(), which describes it to the parser.
std::string floatFrames(std::size_t frames, int channels) {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> value(-1000, 1000);
    std::string bytes;
    bytes.reserve(frames * std::size_t(2 + 4 * channels));
    for (std::size_t f = 0; f < frames; ++f) {
        bytes += "\xAA\x55";
        for (int c = 0; c < channels; ++c) {
            // A slow sine of amplitude 100, shifted by one radian a channel, with noise within
            // ±10. A float counts exactly up to 16,777,216, so the frame numbers used here lose
            // nothing in the conversion.
            const float v = std::sin(float(f) / 5000 + float(c)) * 100 + value(random) / 100;
            bytes.append(reinterpret_cast<const char *>(&v), 4);
        }
    }
    return bytes;
}

// MB/s of feeding bytes to parse() in reads of kPiece, the best of three.
template <typename Parse> double throughput(const std::string &bytes, Parse parse) {
    double best = 0;
    // The runs share whatever parse() captured, so a parser keeps its state and a store goes on
    // filling from one run to the next. That works because the generated data ends on a whole
    // record, and the next run starts on a fresh one.
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        for (std::size_t at = 0; at < bytes.size(); at += kPiece)
            parse(std::string_view(bytes).substr(at, kPiece));
        best = std::max(best, double(bytes.size()) / 1e6 / seconds(Clock::now() - start));
    }
    return best;
}

BinaryFrameFormat f32Frames(int channels) {
    BinaryFrameFormat format;
    format.header = "\xAA\x55";
    format.type = BinaryType::F32Le;
    format.channels = channels;
    return format;
}
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setComPorts("/nonexistent/kelvora-bench-no-port");
    QApplication app(argc, argv);

    // Text lines of 4 channels.
    const std::string text = textLines(200u << 20);
    {
        TextLineParser parser;
        PlotBatch batch;
        figure("text lines, 4 channels: parsing (MB/s)",
               throughput(text,
                          [&](std::string_view b) {
                              // The batch is reused, so it must be emptied before each feed;
                              // otherwise samples of earlier pieces would pile up in it and, where
                              // a store follows, be appended again.
                              batch.clear();
                              parser.feed(b, batch);
                          }),
               "MB/s", true, "information");
        // Each generated line ends in a newline, so counting newlines counts samples. The average
        // length is an integer division and drops the fraction.
        std::printf("  (%llu samples of %zu bytes a line)\n",
                    (unsigned long long)(std::count(text.begin(), text.end(), '\n')),
                    text.size() / std::size_t(std::count(text.begin(), text.end(), '\n')));
    }
    {
        double best = 0;
        // Each round starts with a new parser and store, then throughput() makes three passes into
        // them. At 32 bytes a line at most, a pass has at least 6,553,600 lines, so the three
        // together go well beyond the 10,000,000 the store is built with.
        for (int run = 0; run < 3; ++run) {
            TextLineParser parser;
            PlotBatch batch;
            SampleStore store(10'000'000);
            best = std::max(best, throughput(text, [&](std::string_view b) {
                                      batch.clear();
                                      parser.feed(b, batch);
                                      // The names are taken from the parser again after each piece
                                      // and before the append, since they come out of parsing the
                                      // text. The binary case knows them beforehand and sets them
                                      // once.
                                      store.setChannelNames(parser.channels().names());
                                      store.append(batch, 0);
                                  }) / 1.0);
        }
        figure("text lines, 4 channels: parsed and kept (MB/s)", best, "MB/s", best >= 100,
               ">= 100");
    }

    // Binary f32 frames, header AA 55, 4 channels.
    const std::string frames = floatFrames(12'000'000, 4);
    {
        BinaryFrameParser parser(f32Frames(4));
        PlotBatch batch;
        const double rate = throughput(frames, [&](std::string_view b) {
            batch.clear();
            parser.feed(b, batch);
        });
        figure("binary f32 frames, 4 channels: parsing (MB/s)", rate, "MB/s", true, "information");
    }
    {
        double best = 0;
        // One pass alone appends 12 million samples to a store built with 10 million, so the rate
        // includes appending beyond that number.
        for (int run = 0; run < 2; ++run) {
            BinaryFrameParser parser(f32Frames(4));
            PlotBatch batch;
            SampleStore store(10'000'000);
            store.setChannelNames(parser.channelNames());
            best = std::max(best, throughput(frames, [&](std::string_view b) {
                                batch.clear();
                                parser.feed(b, batch);
                                store.append(batch, 0);
                            }));
        }
        figure("binary f32 frames, 4 channels: parsed and kept (MB/s)", best, "MB/s", best >= 300,
               ">= 300");
    }

    // 10 million samples × 4 channels in the real window, all in view.
    {
        // Taken before the window exists but after the text and the 12 million frames were built,
        // so those two are in the baseline and do not count as growth.
        const qint64 rssBefore = statusKiB("VmRSS");
        PlotSettings settings;
        settings.format = PlotSettings::Format::Binary;
        settings.binary = f32Frames(4);
        settings.span = 10'000'000;
        PlotWindow window(settings);
        window.resize(1100, 640);
        window.show();
        const std::string tenMillion = floatFrames(10'000'000, 4);
        qint64 stamp = commClockNs();
        // The stamps are made up: each piece is 100 µs after the one before, however fast the loop
        // runs. The 180,000,000 bytes make 2747 pieces, so the whole recording spans only about
        // 0.27 s on the time axis.
        for (std::size_t at = 0; at < tenMillion.size(); at += kPiece) {
            const std::string_view piece = std::string_view(tenMillion).substr(at, kPiece);
            window.takeReceived(QByteArray(piece.data(), qsizetype(piece.size())),
                                stamp += 100'000);
        }
        // takeReceived() returns before the samples are in the store, so wait for the last one.
        // The lock is held only for each look, which lets the feed's thread go on between looks.
        // The exact count is reached only if each frame gives one sample.
        waitUntil([&] {
            QMutexLocker locker(&window.feed().lock());
            return window.feed().store().endSample() == 10'000'000;
        });
        std::size_t held = 0;
        {
            QMutexLocker locker(&window.feed().lock());
            held = window.feed().store().bytesHeld();
        }
        const double values = 4e7;
        figure("memory held by the store a value (bytes)", double(held) / values, "B",
               held / values <= 10, "<= 10");
        // tenMillion is still alive here and alone accounts for 180 MB, or 4.5 bytes for each of
        // the 40 million values.
        const qint64 rssAfter = statusKiB("VmRSS");
        note("process memory grown a value (bytes, incl. the test's frames)",
             double(rssAfter - rssBefore) * 1024 / values, "B");

        PlotView *view = window.view();
        double lastSecond = 0;
        {
            QMutexLocker locker(&window.feed().lock());
            const SampleStore &store = window.feed().store();
            // endSample() is one past the last sample, hence the minus one; the store must not be
            // empty here, which the wait above ensures.
            lastSecond = double(store.timeUs(store.endSample() - 1)) / 1e6;
        }
        note("10 M samples x 4: seconds from first to last read", lastSecond, "s");
        for (const auto axis : {PlotSettings::XAxis::Sample, PlotSettings::XAxis::Time}) {
            view->setXAxis(axis);
            // The span is in the axis's own unit, samples or seconds, so it has to be set again
            // after the axis changes to keep everything in view.
            view->setSpan(axis == PlotSettings::XAxis::Sample ? 1e7 : lastSecond);
            std::vector<double> times;
            for (int i = 0; i < 30; ++i) {
                QElapsedTimer timer;
                timer.start();
                // repaint() paints before it returns, where update() would only queue a paint, so
                // the timer covers the whole redraw.
                view->repaint();
                times.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            const double p50 = percentile(times, 50);
            const double worst = percentile(times, 100);
            const bool bySample = axis == PlotSettings::XAxis::Sample;
            figure(bySample ? "redraw, 10 M samples x 4 in view, by sample: median (ms)"
                            : "redraw, 10 M samples x 4 in view, by time: median (ms)",
                   p50, "ms", p50 <= 16, "<= 16");
            figure(bySample ? "redraw, 10 M samples x 4 in view, by sample: worst (ms)"
                            : "redraw, 10 M samples x 4 in view, by time: worst (ms)",
                   worst, "ms", worst <= 16, "<= 16");
        }
        note("view width (px)", view->width(), "px");

        // The export of all of it, while a 1 ms tick on the UI thread
        // measures how long the thread was kept from it.
        QTemporaryDir dir;
        const QString csv = dir.filePath(u"all.csv"_s);
        std::vector<double> gaps;
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        // The timer cannot fire while the UI thread is busy, so a stall shows up as one long gap.
        // A gap includes the 1 ms interval itself: an idle thread gives about 1, not 0.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gaps.push_back(double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        bool exported = false;
        QString error;
        // Connected before the export starts, so its end cannot be missed. An empty reason means
        // that the file was written.
        QObject::connect(&window, &PlotWindow::csvExported,
                         [&](const QString &, const QString &why) {
                             exported = true;
                             error = why;
                         });
        tick.start(1);
        sinceTick.start();
        QElapsedTimer whole;
        whole.start();
        QElapsedTimer call;
        call.start();
        // A non-empty result is a refusal, and the wait below then ends at once instead of waiting
        // for the signal. The time this call takes also lands in the gaps, since the tick is
        // already running.
        const QString refused = window.exportCsvTo(csv);
        const double callMs = double(call.nsecsElapsed()) / 1e6;
        waitUntil([&] { return exported || !refused.isEmpty(); });
        const double exportSeconds = double(whole.nsecsElapsed()) / 1e9;
        tick.stop();
        const bool written = refused.isEmpty() && error.isEmpty();
        note("CSV export, 10 M samples x 4: the call on the UI thread (ms)", callMs, "ms");
        // A refused or failed export would leave the thread idle and the gaps short, so the figure
        // also requires that the file was written.
        figure("CSV export, 10 M samples x 4: UI thread's longest stall (ms)",
               percentile(gaps, 100), "ms", written && percentile(gaps, 100) <= 16, "<= 16");
        note("CSV export, 10 M samples x 4: written in (s)", exportSeconds, "s");
        note("CSV export, 10 M samples x 4: file size (MB)", double(QFileInfo(csv).size()) / 1e6,
             "MB");
    }

    // Following a 1 kHz × 8-channel feed: lateness of a 1 ms tick that also
    // hands the line to the window, and how soon the view drew it.
    {
        PlotWindow window{PlotSettings{}};
        window.resize(1100, 640);
        window.show();
        PlotView *view = window.view();
        std::vector<double> stalls;
        std::vector<double> delays;
        qint64 sentNs = 0;
        std::int64_t sentSample = -1;
        bool waitingToDraw = false;
        int lines = 0;
        const auto start = Clock::now();
        auto last = Clock::now();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            stalls.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            // The first line begins "ch0=0,ch1=84.1471," and ends with ch7 and CR LF; each line is
            // one sample of 8 named channels.
            QByteArray line;
            for (int c = 0; c < 8; ++c)
                line += "ch" + QByteArray::number(c) + '=' +
                        QByteArray::number(std::sin(lines / 100.0 + c) * 100, 'g', 6) +
                        (c < 7 ? "," : "\r\n");
            const qint64 ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch())
                    .count();
            window.takeReceived(line, ns);
            // One sample is timed at a time: lines sent while it waits to be drawn are not
            // measured, and the next tick after it was seen picks a new one.
            if (!waitingToDraw) {
                waitingToDraw = true;
                sentNs = ns;
                // The window is new and each line is one sample, so the number of lines sent
                // before this one is its index in the store.
                sentSample = lines;
            }
            ++lines;
        });
        // A sample is on screen when a paint covered it.
        class Watcher : public QObject {
        public:
            std::function<void()> painted;
            // A filter sees the event before the view handles it, so the check is deferred to the
            // event loop's next turn, when the paint is done. Returning false lets the paint go
            // ahead.
            bool eventFilter(QObject *, QEvent *event) override {
                if (event->type() == QEvent::Paint)
                    QTimer::singleShot(0, this, [this] { painted(); });
                return false;
            }
        } watcher;
        watcher.painted = [&] {
            if (!waitingToDraw)
                return;
            // Strictly greater, because a view ending at sample 120 does not yet include sample
            // 120.
            if (view->viewTo() > double(sentSample)) {
                const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       Clock::now().time_since_epoch())
                                       .count();
                delays.push_back(double(now - sentNs) / 1e6);
                waitingToDraw = false;
            }
        };
        // Installed after `painted` is set, as calling an empty std::function would throw.
        view->installEventFilter(&watcher);
        tick.start();
        waitUntil([&] { return Clock::now() - start > std::chrono::seconds(10); },
                  std::chrono::milliseconds(20'000));
        tick.stop();
        // Drops the first 50 ticks, when the window is still coming up; the min keeps the range
        // valid if there were fewer.
        stalls.erase(stalls.begin(), stalls.begin() + std::min<std::size_t>(50, stalls.size()));
        // Ten seconds of 1 ms ticks would give about 10,000 lines. Ticks missed during a stall are
        // not made up, so a lower count means a slower feed than the name says.
        note("1 kHz x 8 channels: lines handed over", lines, "lines");
        const double p99 = percentile(stalls, 99);
        figure("1 kHz x 8 channels: UI tick interval p99 (ms)", p99, "ms", p99 <= 16, "<= 16");
        note("1 kHz x 8 channels: UI tick interval worst (ms)", percentile(stalls, 100), "ms");
        const double delay = percentile(delays, 99);
        figure("1 kHz x 8 channels: sample to screen p99 (ms)", delay, "ms", delay <= 50, "<= 50");
    }
    return finish("plot_bench");
}
