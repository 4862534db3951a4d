// The receive area's scroll bar with a large area held: 256 MiB of received
// bytes in the hex display (768 M characters, one endless line), with the
// bar shown. Prints what appending costs with the bar against without, how
// long a drag step of the bar takes to show its place (random places over
// the whole area), how long the bar takes to answer where the view is, and
// the area's heap bytes per received byte with the bar.

#include "BenchReport.h"
#include "PseudoRandomBytes.h"
#include "receive/ReceiveArea.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace bench;

namespace {
constexpr qsizetype kHeldBytes = qsizetype(256) << 20;
constexpr qsizetype kBurst = 64 * 1024;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Appends kHeldBytes in bursts, letting the area paint between them; the
// bytes per second of the whole.
double fill(ReceiveArea &area, const QByteArray &burst) {
    const auto start = Clock::now();
    for (qsizetype held = 0; held < kHeldBytes; held += burst.size()) {
        area.appendHex(burst);
        if ((held / burst.size()) % 64 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return double(kHeldBytes) / std::chrono::duration<double>(Clock::now() - start).count();
}
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray burst = pseudoRandomBytes(kBurst, 7);

    double without = 0;
    {
        ReceiveArea area;
        area.resize(553, 253);
        area.show();
        without = fill(area, burst);
    }
    ReceiveArea area;
    area.resize(553, 253);
    area.show();
    area.setScrollBarShown(true);
    auto *bar = area.findChild<QScrollBar *>();
    const double with = fill(area, burst);
    note("append, hex display, bar hidden", without / 1e6, "MB/s");
    // The bar's cost is one update per screen refresh, whatever arrives: a
    // fixed few milliseconds a second, not a share of each byte.
    figure("append, hex display, bar shown", with / 1e6, "MB/s", with >= 100e6, ">= 100");
    note("append, bar shown against hidden", with / without * 100, "%");

    // Drag steps to random places: the view moves to the line there.
    std::mt19937 random(11);
    std::vector<double> steps;
    bool shownThere = true;
    for (int i = 0; i < 200; ++i) {
        const int to = std::uniform_int_distribution<int>(0, bar->maximum() - 1)(random);
        const auto start = Clock::now();
        bar->setSliderPosition(to);
        area.repaint();
        steps.push_back(ms(Clock::now() - start));
        // One step of the bar is this many characters (see ReceiveAreaScrollBar.cpp).
        const qsizetype place = qsizetype(to) * (area.size() / (qsizetype(1) << 30) + 1);
        const qsizetype top = area.firstVisiblePosition();
        shownThere = shownThere && top <= place && place - top <= area.columns();
    }
    std::sort(steps.begin(), steps.end());
    figure("drag step to a random place and repaint, median", steps[steps.size() / 2], "ms",
           steps[steps.size() / 2] < 16, "< 16");
    figure("drag step to a random place and repaint, worst", steps.back(), "ms", steps.back() < 50,
           "< 50");
    check("the view shows the place dragged to", shownThere);

    // Where the view is, asked after each of many small scrolls.
    const auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        area.scrollLines(i % 2 ? 3 : -2);
        area.repaint();
    }
    figure("scroll by keys and repaint with the bar, per step", ms(Clock::now() - start) / 1000,
           "ms", ms(Clock::now() - start) / 1000 < 16, "< 16");
    note("heap bytes per received byte, bar shown", double(area.memoryUsed()) / kHeldBytes,
         "bytes");
    return finish("scrollbar_bench");
}
