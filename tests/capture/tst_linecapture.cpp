// The capture layer on the serial control's taps: counters for the lamp's
// tooltip, and recording what the control reports, through the recording fake.

#include "CaptureLogParser.h"
#include "FakeSerialControl.h"
#include "capture/LineCapture.h"
#include "comm/CommClock.h"
#include "version/KelvoraVersion.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kMs = 1'000'000;

CommPortEvent openedAt(qint64 timeNs) {
    return CommPortEvent{CommPortEvent::Kind::Opened, 2,  u"/dev/ttyUSB0"_s,
                         u"115200,N,8,1"_s,           {}, timeNs};
}

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class tst_LineCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatFromName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("otherwise");
        QTest::addColumn<int>("format");
        const int raw = int(CaptureFormat::Raw), log = int(CaptureFormat::Log);
        QTest::newRow("a.log") << u"a.log"_s << raw << log;
        QTest::newRow("A.LOG") << u"A.LOG"_s << raw << log;
        QTest::newRow("a.txt") << u"a.txt"_s << raw << log;
        QTest::newRow("a.bin") << u"a.bin"_s << log << raw;
        QTest::newRow("a.dat, raw otherwise") << u"a.dat"_s << raw << raw;
        QTest::newRow("a.dat, log otherwise") << u"a.dat"_s << log << log;
        QTest::newRow("dir.log/a") << u"dir.log/a"_s << raw << raw;
    }
    void formatFromName() {
        QFETCH(QString, path);
        QFETCH(int, otherwise);
        QFETCH(int, format);
        QCOMPARE(int(captureFormatForPath(path, CaptureFormat(otherwise))), format);
    }

    void title() {
        QCOMPARE(recordingTitle(u"KelvoraV1.0"_s, u"/home/u/抓包/name.log"_s),
                 u"KelvoraV1.0 - 记录中: name.log"_s);
    }

    void countersTellTheOpenPort() {
        LineCounters counters;
        QCOMPARE(counters.toolTip(0), u"端口未打开"_s);
        const qint64 t0 = 1000 * 1000 * kMs;
        counters.opened(openedAt(t0));
        counters.received(1000, t0 + 100 * kMs);
        counters.received(2500, t0 + 3700 * kMs);
        counters.sent(12);
        counters.sent(30);
        QCOMPARE(counters.toolTip(t0 + 3723 * 1000 * kMs + 400 * kMs),
                 u"端口：COM2（/dev/ttyUSB0）\n参数：115200,N,8,1\n已打开：1:02:03\n"
                 u"已接收：3,500 字节\n已发送：42 字节\n接收速率：0 字节/秒"_s);
        counters.closed();
        QCOMPARE(counters.toolTip(t0), u"端口未打开"_s);
        // A port opened again counts afresh.
        counters.opened(openedAt(t0 + 5000 * kMs));
        QCOMPARE(counters.receivedBytes(), 0);
        QCOMPARE(counters.sentBytes(), 0);
    }

    // What the tooltip says about the settings: those of the open port, marked
    // when the line does not take them (raw TCP), and the note given while
    // the lists say otherwise, after the settings in effect.
    void toolTipSettings_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("head");
        const QString note = u"列表中的设置在重新选择端口后生效"_s;
        const QString port = u"端口：COM2（/dev/ttyUSB0）\n"_s;
        QTest::newRow("closed") << false << true << QString() << u"端口未打开"_s;
        QTest::newRow("closed, lists differ")
            << false << true << note << u"端口未打开\n参数：9600,N,8,2\n"_s + note;
        QTest::newRow("open") << true << true << QString()
                              << port + u"参数：115200,N,8,1\n已打开："_s;
        QTest::newRow("open, lists differ")
            << true << true << note << port + u"参数：115200,N,8,1\n"_s + note + u"\n已打开："_s;
        QTest::newRow("raw TCP")
            << true << false << QString()
            << port + u"参数：115200,N,8,1（原始 TCP：串口参数不生效）\n已打开："_s;
    }
    void toolTipSettings() {
        QFETCH(bool, open);
        QFETCH(bool, applied);
        QFETCH(QString, note);
        QFETCH(QString, head);
        LineCounters counters;
        if (open) {
            CommPortEvent event = openedAt(0);
            event.settingsApplied = applied;
            counters.opened(event);
        }
        const QString tip = counters.toolTip(0, note, u"9600,N,8,2"_s);
        QVERIFY2(open ? tip.startsWith(head) : tip == head, qPrintable(tip));
    }

    void rateIsTheLastSecond_data() {
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<qint64>("bytes");
        // 100 bytes every 100 ms from 0 to 2900 ms.
        QTest::newRow("during the flood") << qint64(2950) << qint64(1000);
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
        QVERIFY(capture.counters().toolTip(commClockNs()).startsWith(u"端口：COM3（fake3）"_s));
        comm.losePort();
        QCOMPARE(capture.counters().isOpen(), false);
    }

    void recordsWhatTheTapsSay() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"s.log"_s);
        FakeSerialControl comm;
        LineCapture capture(comm);
        comm.feed("before the port opened");
        comm.setPortOpen(true);
        comm.feed("before recording");
        QVERIFY(capture.startRecording(path, CaptureFormat::Log));
        QVERIFY(capture.isRecording());
        comm.setOutput("AT\r"_ba);
        comm.feed("OK\r");
        comm.setPortOpen(false);
        comm.setCommPort(2);
        comm.setPortOpen(true);
        comm.losePort(u"the device went away"_s);
        capture.stopRecording();
        comm.feed("after");
        QVERIFY(capture.recorder().waitForWriters(10000));

        const CaptureLog log = parseCaptureLog(contents(path));
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        QCOMPARE(log.frames(u"TX"_s), QList<QByteArray>{"AT\r"});
        QCOMPARE(log.frames(u"RX"_s), QList<QByteArray>{"OK\r"});
        QStringList events;
        for (const CaptureLogLine &line : log.events())
            events.append((line.event + u' ' + line.eventText).trimmed());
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
