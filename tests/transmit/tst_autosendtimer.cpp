// The auto-send timer on its own: starting, stopping, restarting, interval 0,
// ticks on their schedule, one tick after a stall, the fallback without a
// timerfd. How close the ticks come to the period is measured by the
// benchmark, not here.

#include "WindowDriver.h"
#include "transmit/AutoSendTimer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Counts the timer's ticks and notes, at each, how far on it is and how long
// until the next one.
struct TickLog {
    explicit TickLog(AutoSendTimer &timer)
        : timer(timer) {
        clock.start();
        QObject::connect(&timer, &AutoSendTimer::timeout, &context, [this] {
            atNs.push_back(clock.nsecsElapsed());
            remaining.push_back(this->timer.remainingTime());
        });
    }
    int count() const { return int(atNs.size()); }

    AutoSendTimer &timer;
    QObject context;
    QElapsedTimer clock;
    std::vector<qint64> atNs;
    std::vector<int> remaining;
};

// Runs the event loop until a QTimer of our own has ticked `ticks` times at
// `period` ms: a span long enough for the timer under test to have ticked
// several times, had it been running.
bool runWhileWitnessTicks(int ticks, int period) {
    QTimer witness;
    int seen = 0;
    QObject::connect(&witness, &QTimer::timeout, &witness, [&seen] { ++seen; });
    witness.start(period);
    return QTest::qWaitFor([&seen, ticks] { return seen >= ticks; }, 20000);
}

// Makes every new file descriptor fail (EMFILE) while it lives.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit tight = m_saved;
        tight.rlim_cur = rlim_t(lowestFree);
        m_ok = lowestFree >= 0 && ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

} // namespace

class tst_AutoSendTimer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsInactive();
    void nonPositiveIntervalNeverTicks_data();
    void nonPositiveIntervalNeverTicks();
    void startTicksStopEnds();
    void startWhileActiveRestarts();
    void newIntervalWhileActiveRestarts();
    void ticksKeepTheirSchedule();
    void stallGivesOneTick();
    void fallbackWithoutTimerfd();
};

void tst_AutoSendTimer::startsInactive() {
    QObject owner;
    AutoSendTimer timer(&owner);
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.interval(), 0);
    QCOMPARE(timer.remainingTime(), -1);
    QCOMPARE(timer.parent(), &owner);
}

void tst_AutoSendTimer::nonPositiveIntervalNeverTicks_data() {
    QTest::addColumn<int>("interval");
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
}

void tst_AutoSendTimer::nonPositiveIntervalNeverTicks() {
    QFETCH(int, interval);
    QObject owner;
    AutoSendTimer timer(&owner);
    TickLog ticks(timer);

    timer.setInterval(interval);
    timer.start();
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.interval(), interval);
    QCOMPARE(timer.remainingTime(), -1);

    // Running at 20 ms first, then set to the interval: stopped as well.
    timer.setInterval(20);
    timer.start();
    QVERIFY(timer.isActive());
    timer.setInterval(interval);
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.remainingTime(), -1);

    QVERIFY(runWhileWitnessTicks(20, 10));
    QCOMPARE(ticks.count(), 0);
}

void tst_AutoSendTimer::startTicksStopEnds() {
    QObject owner;
    AutoSendTimer timer(&owner);
    TickLog ticks(timer);
    timer.setInterval(40);
    timer.start();
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 40);
    const int remaining = timer.remainingTime();
    QVERIFY2(remaining > 0 && remaining <= 40, qPrintable(QString::number(remaining)));
    // Starting sends no tick at once.
    QCOMPARE(ticks.count(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 10000);
    QVERIFY(timer.isActive());
    for (const int r : ticks.remaining)
        QVERIFY2(r >= 0 && r <= 40, qPrintable(QString::number(r)));

    timer.stop();
    const int sent = ticks.count();
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.remainingTime(), -1);
    QCOMPARE(timer.interval(), 40);
    QVERIFY(runWhileWitnessTicks(10, 20));
    QCOMPARE(ticks.count(), sent);

    // Stopped and started again, it ticks again.
    timer.start();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() > sent, 10000);
}

void tst_AutoSendTimer::startWhileActiveRestarts() {
    QObject owner;
    AutoSendTimer timer(&owner);
    timer.setInterval(30000);
    timer.start();
    QVERIFY(timer.remainingTime() > 29900);
    QTRY_VERIFY_WITH_TIMEOUT(timer.remainingTime() < 29850, 5000);

    timer.start();
    QVERIFY(timer.isActive());
    QVERIFY2(timer.remainingTime() > 29850, qPrintable(QString::number(timer.remainingTime())));
}

void tst_AutoSendTimer::newIntervalWhileActiveRestarts() {
    QObject owner;
    AutoSendTimer timer(&owner);
    timer.setInterval(30000);
    timer.start();
    QTRY_VERIFY_WITH_TIMEOUT(timer.remainingTime() < 29850, 5000);

    timer.setInterval(20000);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 20000);
    const int remaining = timer.remainingTime();
    QVERIFY2(remaining > 19850 && remaining <= 20000, qPrintable(QString::number(remaining)));
}

// Tick k comes no earlier than k periods after the start.
void tst_AutoSendTimer::ticksKeepTheirSchedule() {
    constexpr int period = 30;
    QObject owner;
    AutoSendTimer timer(&owner);
    timer.setInterval(period);
    TickLog ticks(timer);
    timer.start();

    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 8, 10000);
    timer.stop();
    for (int k = 1; k <= ticks.count(); ++k) {
        const qint64 at = ticks.atNs[size_t(k - 1)];
        QVERIFY2(at >= qint64(k) * period * 1'000'000,
                 qPrintable(u"tick %1 at %2 ms"_s.arg(k).arg(double(at) / 1e6)));
    }
}

// The event loop is blocked for five and a half periods: one tick comes out of
// it, not a burst of six, and the next keeps the old schedule rather than
// starting anew from the late tick.
void tst_AutoSendTimer::stallGivesOneTick() {
    constexpr int period = 200;
    QObject owner;
    AutoSendTimer timer(&owner);
    timer.setInterval(period);
    TickLog ticks(timer);
    timer.start();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() == 1, 10000);

    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < period * 11 / 2) {
    }
    const qint64 beforeLate = timer.expirations();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 10000);
    // The five periods of the stall came as one tick, not a burst of them:
    // counted against the timer's own expirations, however slow the machine.
    QVERIFY2(timer.expirations() - beforeLate >= 5,
             qPrintable(QString::number(timer.expirations() - beforeLate)));
    QCOMPARE(ticks.count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 10000);
    timer.stop();

    // Half a period was left of the schedule when the late tick ran; a
    // re-based timer would have a whole period to go.
    QVERIFY2(ticks.remaining.at(1) < period * 4 / 5,
             qPrintable(u"%1 ms from the late tick to the next"_s.arg(ticks.remaining.at(1))));
}

// With no descriptor to be had, the timer still works, on a Qt timer, and says
// so once.
void tst_AutoSendTimer::fallbackWithoutTimerfd() {
    QObject owner;
    StderrCapture capture;
    AutoSendTimer *timer = nullptr;
    {
        NoFreeDescriptors noDescriptors;
        QVERIFY(noDescriptors.ok());
        timer = new AutoSendTimer(&owner);
    }
    const QStringList lines = capture.programLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(u"kelvora: auto-send timer: timerfd_create: "_s),
             qPrintable(lines.first()));

    TickLog ticks(*timer);
    timer->setInterval(0);
    timer->start();
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->remainingTime(), -1);

    timer->setInterval(20);
    timer->start();
    QVERIFY(timer->isActive());
    QVERIFY(timer->remainingTime() >= 0 && timer->remainingTime() <= 20);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 10000);

    timer->stop();
    const int sent = ticks.count();
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->remainingTime(), -1);
    QVERIFY(runWhileWitnessTicks(10, 20));
    QCOMPARE(ticks.count(), sent);
}

QTEST_MAIN(tst_AutoSendTimer)
#include "tst_autosendtimer.moc"
