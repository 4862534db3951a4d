// The log capture's text: frames, lines, times and port events, fed with
// times of the test's choosing.

#include "CaptureLogParser.h"
#include "capture/CaptureLogFormat.h"
#include "version/KelvoraVersion.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
// Nanoseconds in a millisecond: events carry nanoseconds, while the helpers below take
// milliseconds.
constexpr qint64 kMs = 1'000'000;
// The recording starts at 5 s on the event clock rather than at 0, so a log that wrote an event's
// raw time without subtracting the start would show 5000 ms where 0 is expected.
constexpr qint64 kStartNs = 5'000 * kMs;
// 2024-05-06 07:08:09.100 UTC
constexpr qint64 kStartWallMs = 1714979289100;

// atMs counts from the start of the recording: received(50, ...) carries a timeNs of
// 5,050,000,000.
CaptureEvent received(qint64 atMs, const QByteArray &bytes) {
    CaptureEvent e;
    e.kind = CaptureEvent::Kind::Received;
    e.timeNs = kStartNs + atMs * kMs;
    e.bytes = bytes;
    return e;
}

// Built on received(), so that both directions share one time base and differ in kind alone.
CaptureEvent sent(qint64 atMs, const QByteArray &bytes) {
    CaptureEvent e = received(atMs, bytes);
    e.kind = CaptureEvent::Kind::Sent;
    return e;
}

// The line settings are fixed here, and the expected texts in portEvents() and
// deviceNamesStayOnOneLine() spell them out; change them together.
CaptureEvent portEvent(qint64 atMs, CaptureEvent::Kind kind, qint16 number, const QString &device,
                       const QString &detail = {}) {
    CaptureEvent e;
    e.kind = kind;
    e.timeNs = kStartNs + atMs * kMs;
    e.port = CapturePort{number, device, u"9600,N,8,1"_s};
    e.detail = detail;
    return e;
}

// Runs one whole recording, from start() with COM1 open through the events to stop(). The log
// therefore opens with a START line at index 0, and the first data line is at index 1. stopMs has
// to lie after the last event, so tests with later events pass their own.
QByteArray format(const QList<CaptureEvent> &events, qint64 stopMs = 1000) {
    CaptureLogFormat log(kStartNs, kStartWallMs);
    QByteArray out;
    log.start(CapturePort{1, u"/dev/pts/9"_s, u"9600,N,8,1"_s}, true, out);
    for (const CaptureEvent &e : events)
        log.add(e, out);
    log.stop(kStartNs + stopMs * kMs, out);
    return out;
}

// Repeats the alphabet: 32 bytes are a to z and then a to f. With the default first letter all of
// them are printable.
QByteArray filled(int count, char first = 'a') {
    QByteArray b;
    for (int i = 0; i < count; ++i)
        b.append(char(first + i % 26));
    return b;
}

// "RX:10" per line, in order; data lines only.
QStringList shape(const CaptureLog &log) {
    // Event lines are skipped, so START and STOP need not appear in the expected lists. A '+'
    // stays in the direction: a read of 40 bytes gives "RX:32" and "RX+:8".
    QStringList result;
    for (const CaptureLogLine &line : log.lines) {
        if (line.direction != u"--"_s)
            result.append(u"%1:%2"_s.arg(line.direction).arg(line.bytes.size()));
    }
    return result;
}
} // namespace

class tst_CaptureLogFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows pin down the framing rules: when reads join into one frame, what ends a frame, and
    // how a frame longer than 32 bytes is split into lines.
    void frames_data() {
        QTest::addColumn<QList<CaptureEvent>>("events");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("one read of 10 bytes")
            << QList{received(0, filled(10))} << QStringList{u"RX:10"_s};
        QTest::newRow("two reads 50 ms apart")
            << QList{received(0, filled(4)), received(50, filled(4))}
            << QStringList{u"RX:4"_s, u"RX:4"_s};
        QTest::newRow("two reads 5 ms apart")
            << QList{received(0, filled(4)), received(5, filled(4))} << QStringList{u"RX:8"_s};
        // The longest gap that still joins two reads is 10 ms; the next row, at 11 ms, starts a
        // new frame.
        QTest::newRow("two reads 10 ms apart")
            << QList{received(0, filled(4)), received(10, filled(4))} << QStringList{u"RX:8"_s};
        QTest::newRow("two reads 11 ms apart")
            << QList{received(0, filled(4)), received(11, filled(4))}
            << QStringList{u"RX:4"_s, u"RX:4"_s};
        QTest::newRow("one read of 32 bytes")
            << QList{received(0, filled(32))} << QStringList{u"RX:32"_s};
        QTest::newRow("one read of 40 bytes")
            << QList{received(0, filled(40))} << QStringList{u"RX:32"_s, u"RX+:8"_s};
        // Five reads of 10 bytes form one frame of 50, which is split without regard to the reads:
        // 32 and then 18.
        QTest::newRow("a flood of 10-byte reads 1 ms apart")
            << QList{received(0, filled(10)), received(1, filled(10)), received(2, filled(10)),
                     received(3, filled(10)), received(4, filled(10))}
            << QStringList{u"RX:32"_s, u"RX+:18"_s};
        // The two reads are 2 ms apart and would join by time, but the send between them ends the
        // first frame.
        QTest::newRow("a send between reads")
            << QList{received(0, filled(3)), sent(1, filled(5)), received(2, filled(3))}
            << QStringList{u"RX:3"_s, u"TX:5"_s, u"RX:3"_s};
        // Sends do not join as reads do: each is a frame of its own, even at the same millisecond.
        QTest::newRow("two sends at once")
            << QList{sent(0, filled(3)), sent(0, filled(3))} << QStringList{u"TX:3"_s, u"TX:3"_s};
        QTest::newRow("a send of 70 bytes")
            << QList{sent(0, filled(70))} << QStringList{u"TX:32"_s, u"TX+:32"_s, u"TX+:6"_s};
        QTest::newRow("a close ends a frame")
            << QList{received(0, filled(3)),
                     portEvent(1, CaptureEvent::Kind::Closed, 1, u"/dev/pts/9"_s),
                     received(2, filled(3))}
            << QStringList{u"RX:3"_s, u"RX:3"_s};
        QTest::newRow("an empty read") << QList{received(0, {})} << QStringList{};
    }
    void frames() {
        QFETCH(QList<CaptureEvent>, events);
        QFETCH(QStringList, lines);
        const CaptureLog log = parseCaptureLog(format(events));
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        QCOMPARE(shape(log), lines);
        // Every byte fed is in the log, in order.
        QByteArray rx, tx;
        // Everything that is not a send counts towards rx. A Closed event has no bytes, so it adds
        // nothing.
        for (const CaptureEvent &e : events)
            (e.kind == CaptureEvent::Kind::Sent ? tx : rx) += e.bytes;
        QCOMPARE(log.bytes(u"RX"_s), rx);
        QCOMPARE(log.bytes(u"TX"_s), tx);
    }

    void lineTimeIsItsFirstByte() {
        // The second line of a frame starts in the read made at 3 ms.
        const CaptureLog log =
            parseCaptureLog(format({received(0, filled(20)), received(3, filled(20))}));
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        QCOMPARE(shape(log), (QStringList{u"RX:32"_s, u"RX+:8"_s}));
        QCOMPARE(log.lines[1].sinceStartMs, 0);
        QCOMPARE(log.lines[2].sinceStartMs, 3);
    }

    void rendering_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("text");
        QTest::newRow("Hi\\r\\n") << QByteArray("Hi\r\n") << u"48690D0A"_s << u"Hi.."_s;
        // The length is given because the first byte is zero and would end a C string. 20 and 7E
        // are the ends of the printable range and stand as they are; 00, 7F, 80 and FF become
        // dots.
        QTest::newRow("00 20 7E 7F 80 FF")
            << QByteArray("\x00\x20\x7E\x7F\x80\xFF", 6) << u"00207E7F80FF"_s << u". ~..."_s;
        QTest::newRow("a|b") << QByteArray("a|b") << u"617C62"_s << u"a|b"_s;
        // One character of three bytes gives three dots: the text column goes byte by byte and
        // decodes nothing.
        QTest::newRow("UTF-8 of 中") << QByteArray("\xE4\xB8\xAD") << u"E4B8AD"_s << u"..."_s;
    }
    void rendering() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, hex);
        QFETCH(QString, text);
        const CaptureLog log = parseCaptureLog(format({received(0, bytes)}));
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        QCOMPARE(log.lines.size(), 3);
        QCOMPARE(QString::fromLatin1(log.lines[1].bytes.toHex().toUpper()), hex);
        QCOMPARE(log.lines[1].rendering, text);
    }

    void textColumnLinesUp() {
        const QByteArray out =
            format({received(0, filled(1)), received(50, filled(32)), sent(60, filled(17))});
        QList<qsizetype> bars;
        for (const QByteArray &line : out.split('\n')) {
            // Picks the "RX " and "TX " lines. The data is lower case, so the text column cannot
            // match by accident, and no frame exceeds 32 bytes, so there are no '+' lines to miss.
            if (line.contains("X "))
                bars.append(line.indexOf('|'));
        }
        QCOMPARE(bars.size(), 3);
        QCOMPARE(bars[0], bars[1]);
        QCOMPARE(bars[1], bars[2]);
    }

    void localTimeAndSecondsSinceStart() {
        // The stop is moved to 5000 ms because the read at 1234 ms would come after the default
        // stop at 1000.
        const CaptureLog log = parseCaptureLog(format({received(1234, "x")}, 5000));
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        QCOMPARE(log.lines.size(), 3);
        QCOMPARE(log.lines[0].event, u"START"_s);
        QCOMPARE(log.lines[0].sinceStartMs, 0);
        QCOMPARE(log.lines[0].local.toMSecsSinceEpoch(), kStartWallMs);
        QCOMPARE(log.lines[1].sinceStartMs, 1234);
        QCOMPARE(log.lines[1].local.toMSecsSinceEpoch(), kStartWallMs + 1234);
        // Local time: the offset written is the zone's own at that moment.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(kStartWallMs + 1234);
        QCOMPARE(log.lines[1].local.offsetFromUtc(), local.offsetFromUtc());
        QCOMPARE(log.lines[1].local.time().msec(), local.time().msec());
        QCOMPARE(log.lines[2].event, u"STOP"_s);
        QCOMPARE(log.lines[2].sinceStartMs, 5000);
    }

    void timeZones_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("Asia/Shanghai") << QByteArray("Asia/Shanghai");
        // St. John's is not a whole number of hours from UTC (-2:30 in May), so the minutes of the
        // offset are tested too.
        QTest::newRow("America/St_Johns") << QByteArray("America/St_Johns");
    }
    void timeZones() {
        QFETCH(QByteArray, zone);
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        // The C library rereads TZ here. The variable belongs to the whole process, so it is put
        // back before the first check: a failing check returns at once and would leave the zone to
        // the tests that follow.
        tzset();
        const QByteArray out = format({received(0, "x")});
        qputenv("TZ", saved);
        if (saved.isEmpty())
            qunsetenv("TZ");
        tzset();
        // Parsing can run in the restored zone, since each line carries its own UTC offset.
        const CaptureLog log = parseCaptureLog(out);
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        QCOMPARE(log.lines[1].local.toMSecsSinceEpoch(), kStartWallMs);
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        QCOMPARE(log.lines[1].local.offsetFromUtc(),
                 tz.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(kStartWallMs, Qt::UTC)));
    }

    void portEvents() {
        using Kind = CaptureEvent::Kind;
        // Reopening the same device gives OPEN, while opening another gives SWITCH and names the
        // former port. A loss adds its detail after a colon.
        const CaptureLog log = parseCaptureLog(format({
            portEvent(1, Kind::Closed, 1, u"/dev/pts/9"_s),
            portEvent(2, Kind::Opened, 1, u"/dev/pts/9"_s),
            portEvent(3, Kind::Closed, 1, u"/dev/pts/9"_s),
            portEvent(4, Kind::Opened, 2, u"/dev/pts/11"_s),
            portEvent(5, Kind::Lost, 2, u"/dev/pts/11"_s, u"the device went away"_s),
        }));
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        QStringList seen;
        // STOP has no text after it, so trimming removes the space the join leaves.
        for (const CaptureLogLine &line : log.events())
            seen.append((line.event + u' ' + line.eventText).trimmed());
        QCOMPARE(seen, (QStringList{
                           u"START Kelvora " KELVORA_VERSION ", COM1 /dev/pts/9 9600,N,8,1 open"_s,
                           u"CLOSE COM1 /dev/pts/9 9600,N,8,1"_s,
                           u"OPEN COM1 /dev/pts/9 9600,N,8,1"_s,
                           u"CLOSE COM1 /dev/pts/9 9600,N,8,1"_s,
                           u"SWITCH COM2 /dev/pts/11 9600,N,8,1 (was COM1 /dev/pts/9 9600,N,8,1)"_s,
                           u"LOST COM2 /dev/pts/11 9600,N,8,1: the device went away"_s,
                           u"STOP"_s,
                       }));
    }

    void startWithNoPortOpen() {
        // format() starts with a port open, so this test drives the formatter itself. With no
        // former port to name, the first opening is an OPEN and not a SWITCH.
        CaptureLogFormat log(kStartNs, kStartWallMs);
        QByteArray out;
        log.start(CapturePort{}, false, out);
        log.add(portEvent(1, CaptureEvent::Kind::Opened, 3, u"/dev/ttyUSB0"_s), out);
        const CaptureLog parsed = parseCaptureLog(out);
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QCOMPARE(parsed.lines[0].eventText, u"Kelvora " KELVORA_VERSION ", no port open"_s);
        QCOMPARE(parsed.lines[1].event, u"OPEN"_s);
    }

    void deviceNamesStayOnOneLine() {
        const CaptureLog log =
            parseCaptureLog(format({portEvent(1, CaptureEvent::Kind::Opened, 2, u"/tmp/a\nb"_s)}));
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        // The newline becomes '?'; left in, it would cut the line in two and the parser would
        // report an error.
        QCOMPARE(log.events()[1].eventText,
                 u"COM2 /tmp/a?b 9600,N,8,1 (was COM1 /dev/pts/9 9600,N,8,1)"_s);
    }

    void timesNeverGoBackwards() {
        QList<CaptureEvent> events;
        qint64 at = 0;
        for (int i = 0; i < 200; ++i) {
            // Every seventh step jumps 30 ms, which ends a frame; the others add 0, 1 or 2 ms. The
            // times begin 30, 31, 33, 33, so equal times occur as well.
            at += i % 7 == 0 ? 30 : i % 3;
            events.append(i % 5 == 0 ? sent(at, filled(i % 40 + 1))
                                     : received(at, filled(i % 50 + 1)));
        }
        // The last event falls at 1041 ms, past the default stop, hence a stop 1 ms after it.
        const CaptureLog log = parseCaptureLog(format(events, at + 1));
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        for (qsizetype i = 1; i < log.lines.size(); ++i) {
            QVERIFY2(log.lines[i].sinceStartMs >= log.lines[i - 1].sinceStartMs,
                     qPrintable(u"line %1"_s.arg(i + 1)));
            QVERIFY(log.lines[i].local >= log.lines[i - 1].local);
        }
    }
};

QTEST_GUILESS_MAIN(tst_CaptureLogFormat)
#include "tst_capturelogformat.moc"
