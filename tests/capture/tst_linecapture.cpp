// The capture layer on the serial control's taps: counters for the lamp's
// tooltip (its words are tests/window/tst_lamptext's), and recording what the
// control reports, through the recording fake.

#include "CaptureLogParser.h"
#include "FakeSerialControl.h"
#include "OpenedPortEvent.h"
#include "capture/LineCapture.h"
#include "version/KelvoraVersion.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
using TestPort::kMs;
using TestPort::openedAt;

// A file that cannot be opened reads as empty, so a missing recording and an empty one look the
// same to the caller.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// The first tests drive LineCounters by hand with made-up times. The later ones attach a
// LineCapture to a FakeSerialControl, so whatever it counts or records has to arrive through the
// fake's reports.
class tst_LineCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatFromName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("otherwise");
        QTest::addColumn<int>("format");
        const int raw = int(CaptureFormat::Raw), log = int(CaptureFormat::Log);
        // Where the name should decide, the fallback is the opposite of the expected format: a.log
        // with raw must still give log, so code that just returns the fallback fails.
        QTest::newRow("a.log") << u"a.log"_s << raw << log;
        QTest::newRow("A.LOG") << u"A.LOG"_s << raw << log;
        QTest::newRow("a.txt") << u"a.txt"_s << raw << log;
        QTest::newRow("a.bin") << u"a.bin"_s << log << raw;
        // An unknown suffix runs with both fallbacks, so a fixed answer for it fails one of the
        // two rows.
        QTest::newRow("a.dat, raw otherwise") << u"a.dat"_s << raw << raw;
        QTest::newRow("a.dat, log otherwise") << u"a.dat"_s << log << log;
        // Only the folder carries .log. The file name has no suffix, so the raw fallback stands.
        QTest::newRow("dir.log/a") << u"dir.log/a"_s << raw << raw;
    }
    void formatFromName() {
        QFETCH(QString, path);
        QFETCH(int, otherwise);
        QFETCH(int, format);
        QCOMPARE(int(captureFormatForPath(path, CaptureFormat(otherwise))), format);
    }

    void countersCountTheOpenPort() {
        LineCounters counters;
        QVERIFY(!counters.isOpen());
        const qint64 t0 = 1000 * 1000 * kMs;
        TestPort::countTraffic(counters, t0);
        QVERIFY(counters.isOpen());
        QCOMPARE(counters.port().device, u"/dev/kelvora-no-such-device"_s);
        // These totals are the sums of what TestPort::countTraffic() reports and must change along
        // with it.
        QCOMPARE(counters.receivedBytes(), 3500);
        QCOMPARE(counters.sentBytes(), 42);
        counters.closed();
        QVERIFY(!counters.isOpen());
        // A port opened again counts afresh.
        counters.opened(openedAt(t0 + 5000 * kMs));
        QCOMPARE(counters.receivedBytes(), 0);
        QCOMPARE(counters.sentBytes(), 0);
    }

    void rateIsTheLastSecond_data() {
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<qint64>("bytes");
        // 100 bytes every 100 ms from 0 to 2900 ms.
        QTest::newRow("during the flood") << qint64(2950) << qint64(1000);
        // The second before 3450 ms starts at 2450 and holds the ticks at 2500 to 2900, five of
        // 100 bytes, hence 500. At 2950 it holds ten, from 2000 to 2900. These times end in 50, so
        // no tick falls on the edge of the second.
        QTest::newRow("half a second after") << qint64(3450) << qint64(500);
        QTest::newRow("a second after") << qint64(3950) << qint64(0);
        QTest::newRow("long after") << qint64(60000) << qint64(0);
    }
    void rateIsTheLastSecond() {
        QFETCH(qint64, nowMs);
        QFETCH(qint64, bytes);
        LineCounters counters;
        const qint64 t0 = 777 * 1000 * kMs;
        counters.opened(openedAt(t0));
        for (qint64 ms = 0; ms < 3000; ms += 100)
            counters.received(100, t0 + ms * kMs);
        QCOMPARE(counters.receivedLastSecond(t0 + nowMs * kMs), bytes);
    }

    void countsWhatTheTapsSay() {
        FakeSerialControl comm;
        LineCapture capture(comm);
        QCOMPARE(capture.counters().isOpen(), false);
        comm.setCommPort(3);
        comm.setPortOpen(true);
        comm.feed("12345");
        comm.setOutput("ab"_ba);
        QVERIFY(capture.counters().isOpen());
        QCOMPARE(capture.counters().receivedBytes(), 5);
        QCOMPARE(capture.counters().sentBytes(), 2);
        QCOMPARE(capture.counters().port().port, 3);
        QCOMPARE(capture.counters().port().device, u"fake3"_s);
        // Losing the port must close the counters although the test never calls
        // setPortOpen(false).
        comm.losePort();
        QCOMPARE(capture.counters().isOpen(), false);
    }

    void recordsWhatTheTapsSay() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"s.log"_s);
        FakeSerialControl comm;
        LineCapture capture(comm);
        // Each feed carries its own text, so bytes from before the opening, before the recording
        // or after its stop would show up among the RX frames below.
        comm.feed("before the port opened");
        comm.setPortOpen(true);
        comm.feed("before recording");
        QVERIFY(capture.startRecording(path, CaptureFormat::Log));
        QVERIFY(capture.isRecording());
        comm.setOutput("AT\r"_ba);
        comm.feed("OK\r");
        comm.setPortOpen(false);
        // The number changes while the port is closed and the recording runs on. The log must name
        // both ports in one SWITCH line when the port opens again.
        comm.setCommPort(2);
        comm.setPortOpen(true);
        comm.losePort(u"the device went away"_s);
        capture.stopRecording();
        comm.feed("after");
        // The file is complete only once the writers have finished, so it must not be parsed
        // before this.
        QVERIFY(capture.recorder().waitForWriters(10000));

        const CaptureLog log = parseCaptureLog(contents(path));
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        QCOMPARE(log.frames(u"TX"_s), QList<QByteArray>{"AT\r"});
        QCOMPARE(log.frames(u"RX"_s), QList<QByteArray>{"OK\r"});
        QStringList events;
        // An event without text, such as STOP, would otherwise keep the joining space at its end.
        for (const CaptureLogLine &line : log.events())
            events.append((line.event + u' ' + line.eventText).trimmed());
        // Comparing whole lists fixes the order and rules out extra events: the lost port gives
        // LOST with its reason and no CLOSE after it.
        QCOMPARE(events, (QStringList{
                             u"START Kelvora " KELVORA_VERSION ", COM1 fake1 9600,N,8,1 open"_s,
                             u"CLOSE COM1 fake1 9600,N,8,1"_s,
                             u"SWITCH COM2 fake2 9600,N,8,1 (was COM1 fake1 9600,N,8,1)"_s,
                             u"LOST COM2 fake2 9600,N,8,1: the device went away"_s,
                             u"STOP"_s,
                         }));
    }
};

QTEST_GUILESS_MAIN(tst_LineCapture)
#include "tst_linecapture.moc"
