// What MSComm promises on any device: the same suite runs against a pty of the
// test's own on Linux and against the Wine harness's ptys on Windows, each
// build with its binding of DeviceEnd (tests/support/DeviceEnd.h).

#include "CommErrorOf.h"
#include "DeviceEnd.h"
#include "comm/MSComm.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Opens the port for tests where the open itself is not in question. A QVERIFY here would only
// return from this helper and let the test go on with a closed port, so a failure ends the whole
// run through qFatal, naming the port, the error number and the detail.
void openOrFail(MSComm &comm) {
    QString detail;
    const int number = errorOf([&] { comm.setPortOpen(true); }, &detail);
    if (number != 0)
        qFatal("could not open COM%d: %d %s", comm.CommPort(), number, qPrintable(detail));
}

// The prefix expected on the control's error and loss details, for instance "COM1 (address): ".
// The address goes in last, so a percent sign in it is not taken for a place marker.
QString detailStart(const DeviceEnd &device) {
    return u"COM%1 (%2): "_s.arg(device.port()).arg(device.address());
}

} // namespace

// Each test makes its own DeviceEnd first and its MSComm second, so the control is destroyed
// before the device it talks to. A function ending in _data supplies the rows, and its partner
// runs once per row, with init and cleanup around each run.
class tst_SerialControl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensAndCloses();
    void writesInOrder_data();
    void writesInOrder();
    void readsBytes_data();
    void readsBytes();
    void readsText_data();
    void readsText();
    void raisesOnCommPerArrival();
    void discardsWaitingInput();

    void refusesOutputWhileClosed();
    void boundsUnsentOutput();

    void appliesSettingsOnOpen_data();
    void appliesSettingsOnOpen();
    void appliesSettingsWhileOpen_data();
    void appliesSettingsWhileOpen();

    void noticesDeviceLoss_data();
    void noticesDeviceLoss();
};

void tst_SerialControl::initTestCase() {
    // Nothing is opened unless each COM port is where the tests put it.
    const QString problem = DeviceEnd::setUpProblem();
    // A failure here makes Qt Test skip the test functions, so none of them opens a port that
    // leads somewhere else.
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Runs before every row, so a mapping inherited from the environment or left by an earlier test
// does not decide which device a port opens.
void tst_SerialControl::init() {
    for (const char *name : {"KELVORA_COM1", "KELVORA_COM2", "KELVORA_COM3", "KELVORA_COM4"})
        qunsetenv(name);
}

void tst_SerialControl::cleanup() {
    init();
}

void tst_SerialControl::opensAndCloses() {
    DeviceEnd device;
    MSComm comm;
    // The configuration in the order the port control sets it, all on a closed port.
    QCOMPARE(errorOf([&] {
                 // One errorOf around the whole sequence: if any of these setters reports an error
                 // while the port is closed, the comparison with 0 fails.
                 comm.setCommPort(1);
                 comm.setOutBufferSize(1024);
                 comm.setInBufferSize(1024);
                 comm.setInputMode(CommInputMode::Binary);
                 comm.setInputLen(0);
                 comm.setInBufferCount(0);
                 comm.setSThreshold(1);
                 comm.setRThreshold(1);
                 comm.setSettings(u"19200,N,8,1"_s);
             }),
             0);
    // The settings are given once, before the loop. Rounds two and three show that they outlast a
    // close and are applied again by each open.
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
        QVERIFY(comm.PortOpen());
        QCOMPARE(device.line(), DeviceEnd::lineOf(u"19200,N,8,1"_s));
        QString problem = device.holdProblem(true);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // No slot is connected to OnComm, so nothing takes this byte and it is still waiting when
        // the port closes below.
        QVERIFY(device.write("r"_ba));
        QTRY_COMPARE(comm.InBufferCount(), 1);

        QCOMPARE(errorOf([&] { comm.setPortOpen(false); }), 0);
        QVERIFY(!comm.PortOpen());
        problem = device.holdProblem(false);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // What was not taken stays for Input after the close.
        QCOMPARE(comm.Input().toByteArray(), "r"_ba);
        // Closing a closed port is nothing.
        QCOMPARE(errorOf([&] { comm.setPortOpen(false); }), 0);
    }
}

void tst_SerialControl::writesInOrder_data() {
    QTest::addColumn<QStringList>("pieces"); // "t:" text, "b:" bytes in hex
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("t:hello") << QStringList{u"t:hello"_s} << "hello"_ba;
    QTest::newRow("t:中文 as UTF-8")
        << QStringList{u"t:中文"_s} << QByteArray::fromHex("e4b8ade69687");
    QTest::newRow("t:é€😀") << QStringList{u"t:é€😀"_s} << QByteArray::fromHex("c3a9e282acf09f9880");
    QTest::newRow("b:00 ff 0d 0a 11 13")
        << QStringList{u"b:00ff0d0a1113"_s} << QByteArray::fromHex("00ff0d0a1113");
    QTest::newRow("t:AB b:00 t:C")
        << QStringList{u"t:AB"_s, u"b:00"_s, u"t:C"_s} << QByteArray::fromHex("41420043");
    // Empty text and empty bytes must be accepted without error and add nothing to the line: only
    // the x arrives.
    QTest::newRow("t: b: t:x") << QStringList{u"t:"_s, u"b:"_s, u"t:x"_s} << "x"_ba;
    QStringList many;
    QByteArray manyBytes;
    for (int i = 0; i < 500; ++i) {
        // Odd numbers become text and even ones a single byte, so the two kinds alternate. The
        // byte is padded to two hex digits because fromHex needs whole pairs: 10 gives "b:0a".
        // Past 255 it wraps, so 300 gives "b:2c".
        many.append(i % 2 ? u"t:%1,"_s.arg(i) : u"b:%1"_s.arg(i % 256, 2, 16, QLatin1Char('0')));
        manyBytes += i % 2 ? u"%1,"_s.arg(i).toUtf8() : QByteArray(1, char(i % 256));
    }
    QTest::newRow("500 pieces, text and bytes") << many << manyBytes;
}

void tst_SerialControl::writesInOrder() {
    QFETCH(QStringList, pieces);
    QFETCH(QByteArray, expected);
    DeviceEnd device;
    MSComm comm;
    openOrFail(comm);
    for (const QString &piece : std::as_const(pieces)) {
        // Drops the two-character tag. What is left is passed as a QString or as a QByteArray, and
        // that type is what tells setOutput whether it has text or bytes.
        const QString payload = piece.mid(2);
        const int number = errorOf([&] {
            if (piece.startsWith(u"t:"_s))
                comm.setOutput(payload);
            else
                comm.setOutput(QByteArray::fromHex(payload.toLatin1()));
        });
        QCOMPARE(number, 0);
    }
    QCOMPARE(device.read(expected.size(), 10s).toHex(' '), expected.toHex(' '));
    // Polled, since the control may learn that its last bytes have gone only after the device end
    // has read them.
    QTRY_COMPARE(comm.OutBufferCount(), qint64(0));
    QCOMPARE(device.readRest(), QByteArray()); // nothing beyond
}

void tst_SerialControl::readsBytes_data() {
    QTest::addColumn<QStringList>("arrivals"); // hex, one write each
    QTest::newRow("41") << QStringList{u"41"_s};
    QTest::newRow("00 ff 7f 80") << QStringList{u"00ff7f80"_s};
    QTest::newRow("0d 0a 1a 11 13 03") << QStringList{u"0d0a1a111303"_s};
    // The start of a UTF-8 character in one write and its end in the next: in binary mode the
    // pieces must come through as they are, with nothing held back.
    QTest::newRow("e4 b8 | ad") << QStringList{u"e4b8"_s, u"ad"_s};
    QString all;
    for (int i = 0; i < 256; ++i)
        all += u"%1"_s.arg(i, 2, 16, QLatin1Char('0'));
    QTest::newRow("00 to ff, four times") << QStringList{all, all, all, all};
}

void tst_SerialControl::readsBytes() {
    QFETCH(QStringList, arrivals);
    DeviceEnd device;
    MSComm comm;
    openOrFail(comm);
    QByteArray received;
    // Collected in a flag and checked at the end, because a QVERIFY inside the lambda would return
    // from the lambda only. No input mode is set here, so the test also pins bytes as what a new
    // control delivers.
    bool allBytes = true;
    connect(&comm, &SerialControl::OnComm, &comm, [&] {
        const QVariant input = comm.Input();
        allBytes = allBytes && input.metaType() == QMetaType::fromType<QByteArray>();
        received += input.toByteArray();
    });
    QByteArray expected;
    for (const QString &arrival : std::as_const(arrivals)) {
        const QByteArray bytes = QByteArray::fromHex(arrival.toLatin1());
        expected += bytes;
        QVERIFY(device.write(bytes));
        // Waiting for each arrival before writing the next keeps the writes from running together.
        QTRY_COMPARE(received.toHex(' '), expected.toHex(' '));
    }
    QVERIFY(allBytes);
    QCOMPARE(comm.InBufferCount(), 0);
}

void tst_SerialControl::readsText_data() {
    QTest::addColumn<QStringList>("arrivals"); // hex, one write each, each read on its own
    QTest::addColumn<QString>("expected");
    QTest::newRow("68 69") << QStringList{u"6869"_s} << u"hi"_s;
    QTest::newRow("e4 b8 ad e6 96 87") << QStringList{u"e4b8ade69687"_s} << u"中文"_s;
    // The first arrival completes no character, so its two bytes must be kept by the control until
    // ad arrives and makes the three-byte character whole.
    QTest::newRow("e4 b8 | ad") << QStringList{u"e4b8"_s, u"ad"_s} << u"中"_s;
    QTest::newRow("41 e4 | b8 ad 42") << QStringList{u"41e4"_s, u"b8ad42"_s} << u"A中B"_s;
    QTest::newRow("f0 | 9f | 98 | 80") << QStringList{u"f0"_s, u"9f"_s, u"98"_s, u"80"_s} << u"😀"_s;
    QTest::newRow("41 ff 42") << QStringList{u"41ff42"_s} << u"A\uFFFDB"_s;
    // c3 announces a two-byte character, but 28 cannot continue it. Only c3 is replaced, and 28
    // still comes out as the parenthesis.
    QTest::newRow("41 c3 28") << QStringList{u"41c328"_s} << u"A\uFFFD("_s;
    // As decoding it all at once would give, and the byte after kept.
    QTest::newRow("e4 b8 | 41") << QStringList{u"e4b8"_s, u"41"_s} << u"\uFFFD\uFFFDA"_s;
    QTest::newRow("e4 | 41 42") << QStringList{u"e4"_s, u"4142"_s} << u"\uFFFDAB"_s;
    // The second c3 shows that the held one will never be completed. The held byte becomes one
    // replacement character, and the new c3 starts afresh and pairs with a9.
    QTest::newRow("c3 | c3 a9") << QStringList{u"c3"_s, u"c3a9"_s} << u"\uFFFD\u00E9"_s;
    QTest::newRow("0d 0a 09") << QStringList{u"0d0a09"_s} << u"\r\n\t"_s;
}

void tst_SerialControl::readsText() {
    QFETCH(QStringList, arrivals);
    QFETCH(QString, expected);
    DeviceEnd device;
    MSComm comm;
    openOrFail(comm);
    comm.setInputMode(CommInputMode::Text);
    QString received;
    int events = 0;
    bool allText = true;
    connect(&comm, &SerialControl::OnComm, &comm, [&] {
        ++events;
        const QVariant input = comm.Input();
        allText = allText && input.metaType() == QMetaType::fromType<QString>();
        received += input.toString();
    });
    for (const QString &arrival : std::as_const(arrivals)) {
        const int before = events;
        QVERIFY(device.write(QByteArray::fromHex(arrival.toLatin1())));
        // The event count is the sign that an arrival was handled. The text cannot serve, as a cut
        // character adds none, and InBufferCount is 0 before the bytes come as well as after they
        // are taken.
        QTRY_VERIFY(events > before);
        QTRY_COMPARE(comm.InBufferCount(), 0);
    }
    QCOMPARE(received, expected);
    QVERIFY(allText);
}

void tst_SerialControl::raisesOnCommPerArrival() {
    DeviceEnd device;
    MSComm comm;
    openOrFail(comm);
    int events = 0;
    // These flags start true and one bad event turns them false for good, so the checks after the
    // loop cover every event raised.
    bool alwaysReceive = true;
    bool alwaysWaiting = true;
    QByteArray received;
    connect(&comm, &SerialControl::OnComm, &comm, [&] {
        ++events;
        alwaysReceive = alwaysReceive && comm.CommEvent() == CommEventCode::Receive;
        alwaysWaiting = alwaysWaiting && comm.InBufferCount() > 0;
        received += comm.Input().toByteArray();
    });
    QByteArray expected;
    for (int i = 0; i < 5; ++i) {
        const int before = events;
        const QByteArray arrival = "burst " + QByteArray::number(i) + '\n';
        expected += arrival;
        QVERIFY(device.write(arrival));
        // At least one event per arrival, not exactly one: the line may hand over a burst in
        // several parts. The comparison that follows waits until the parts add up.
        QTRY_VERIFY(events > before);
        QTRY_COMPARE(received, expected);
    }
    QVERIFY(alwaysReceive);
    QVERIFY(alwaysWaiting);
}

void tst_SerialControl::discardsWaitingInput() {
    DeviceEnd device;
    MSComm comm;
    // With the threshold at 0 the input must still collect and be counted, though no event is
    // asked for.
    comm.setRThreshold(0);
    openOrFail(comm);
    QVERIFY(device.write("old bytes"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 9);
    comm.setInBufferCount(0);
    QCOMPARE(comm.InBufferCount(), 0);
    QCOMPARE(comm.Input().toByteArray(), QByteArray());
    QVERIFY(device.write("new"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 3);
    QCOMPARE(comm.Input().toByteArray(), "new"_ba);

    // A character cut by the discard does not spoil the next one.
    comm.setInputMode(CommInputMode::Text);
    QVERIFY(device.write(QByteArray::fromHex("e4b8")));
    QTRY_COMPARE(comm.InBufferCount(), 2);
    // Reading the cut character gives no text yet. Its two bytes have left the buffer count but
    // are still held for decoding, so the discard below has to drop them too. Otherwise the A
    // would come out behind replacement characters.
    QCOMPARE(comm.Input().toString(), QString());
    comm.setInBufferCount(0);
    QVERIFY(device.write("A"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 1);
    QCOMPARE(comm.Input().toString(), u"A"_s);
}

void tst_SerialControl::refusesOutputWhileClosed() {
    DeviceEnd device;
    MSComm comm;
    // The port has never been open here. The same refusal is expected again after an open and a
    // close, for text and for bytes alike.
    QCOMPARE(errorOf([&] { comm.setOutput(u"text"_s); }), 8018);
    QCOMPARE(errorOf([&] { comm.setOutput("bytes"_ba); }), 8018);
    openOrFail(comm);
    comm.setPortOpen(false);
    QString detail;
    QCOMPARE(errorOf([&] { comm.setOutput(u"text"_s); }, &detail), 8018);
    QVERIFY2(detail.startsWith(detailStart(device)), qPrintable(detail));
    QCOMPARE(errorOf([&] { comm.setOutput("bytes"_ba); }), 8018);
    // The refused output must not have been kept and sent during the time the port was open.
    QCOMPARE(device.readRest(), QByteArray());
}

// The device stops reading: what the line has not passed on waits in the
// program, up to the bound.
void tst_SerialControl::boundsUnsentOutput() {
    // The order matters: stop the device, let the unsent count settle, then test both sides of the
    // bound using the room that is left.
    DeviceEnd device;
    MSComm comm;
    openOrFail(comm);
    QVERIFY(device.hold());
    // Lets the device go even when a check returns early, before the control and the device are
    // destroyed. On the normal path this is a second release, after the explicit one below.
    const auto release = qScopeGuard([&] { device.release(); });

    const QByteArray first(kOutputBound / 2, 'a');
    comm.setOutput(first);
    qint64 pending = -1;
    QTRY_VERIFY([&] {
        QTest::qWait(100);
        return std::exchange(pending, comm.OutBufferCount()) == pending;
    }());
    QVERIFY(pending > 0);
    if (DeviceEnd::takesSomeWhileHeld())
        QVERIFY(pending < first.size());
    // Room is measured from the settled count, as the line may have taken part of the first write.
    // With a bound of 1048576 and 500000 pending, 548576 bytes still fit: one more is refused
    // whole, and exactly that many are accepted.
    const qint64 room = kOutputBound - pending;

    QCOMPARE(errorOf([&] { comm.setOutput(QByteArray(room + 1, 'b')); }), 8021);
    QCOMPARE(comm.OutBufferCount(), pending);
    // Text counts as its UTF-8 bytes.
    QCOMPARE(errorOf([&] { comm.setOutput(QString(room / 2 + 1, u'é')); }), 8021);
    QCOMPARE(comm.OutBufferCount(), pending);
    QCOMPARE(errorOf([&] { comm.setOutput(QByteArray(room, 'c')); }), 0);
    QCOMPARE(comm.OutBufferCount(), kOutputBound);
    QCOMPARE(errorOf([&] { comm.setOutput("d"_ba); }), 8021);

    // Only what was taken goes out, in order, once the device reads again.
    QVERIFY(device.release());
    // The refused b, é and d writes must leave no trace, not even a part of them.
    const QByteArray expected = first + QByteArray(room, 'c');
    const QByteArray sent = device.read(expected.size(), 30s);
    QCOMPARE(sent.size(), expected.size());
    QVERIFY(sent == expected);
    QTRY_COMPARE(comm.OutBufferCount(), qint64(0));
    QCOMPARE(device.readRest(), QByteArray());
}

void tst_SerialControl::appliesSettingsOnOpen_data() {
    DeviceEnd::settingsRows();
}

void tst_SerialControl::appliesSettingsOnOpen() {
    QFETCH(QString, settings);
    QFETCH(int, number);
    QFETCH(QString, line);
    DeviceEnd device;
    MSComm comm;
    // A closed port takes any of the rows' settings without complaint, even those the device will
    // refuse. The refusal appears only when the port is opened.
    QCOMPARE(errorOf([&] { comm.setSettings(settings); }), 0);
    QCOMPARE(comm.Settings(), settings);
    QString detail;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }, &detail), number);
    if (number == 0) {
        QVERIFY(comm.PortOpen());
        QCOMPARE(device.line(), line);
        return;
    }
    QVERIFY2(detail.startsWith(detailStart(device) + u"the device refused "_s), qPrintable(detail));
    // Not left open, and nothing held: another program gets the device.
    QVERIFY(!comm.PortOpen());
    const QString other = device.anotherProgramProblem();
    QVERIFY2(other.isEmpty(), qPrintable(other));
    // The refused setting is not kept: the next open, a probe say, works at
    // the settings the device took last.
    QCOMPARE(comm.Settings(), u"9600,N,8,1"_s);
    openOrFail(comm);
    QCOMPARE(device.line(), DeviceEnd::lineOf(u"9600,N,8,1"_s));
}

void tst_SerialControl::appliesSettingsWhileOpen_data() {
    DeviceEnd::settingsRows();
}

void tst_SerialControl::appliesSettingsWhileOpen() {
    QFETCH(QString, settings);
    QFETCH(int, number);
    QFETCH(QString, line);
    DeviceEnd device;
    MSComm comm;
    openOrFail(comm);
    // With the port open the device is asked at once, so here a refusal comes from setSettings
    // itself, and the port has to stay open through it.
    QCOMPARE(errorOf([&] { comm.setSettings(settings); }), number);
    QVERIFY(comm.PortOpen());
    if (number == 0) {
        QCOMPARE(comm.Settings(), settings);
        QCOMPARE(device.line(), line);
    } else {
        // The line keeps what it had.
        QCOMPARE(comm.Settings(), u"9600,N,8,1"_s);
        QCOMPARE(device.line(), DeviceEnd::lineOf(u"9600,N,8,1"_s));
    }
    // Output still has to pass after either outcome, so a refused change must not leave the line
    // unusable.
    comm.setOutput("after"_ba);
    QCOMPARE(device.read(5, 10s), "after"_ba);
}

void tst_SerialControl::noticesDeviceLoss_data() {
    DeviceEnd::lossRows();
}

void tst_SerialControl::noticesDeviceLoss() {
    QFETCH(int, loss);
    DeviceEnd device(DeviceEnd::lossPort(), DeviceEnd::Loss(loss));
    MSComm comm;
    comm.setCommPort(qint16(device.port()));
    openOrFail(comm);
    QVERIFY(device.write("before"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 6);

    QElapsedTimer sinceLoss;
    // Stays at -1 if the loss is never reported, which the range check below turns into a failure.
    qint64 lostAfterMs = -1;
    QStringList details;
    bool closedWhenTold = false;
    connect(&comm, &SerialControl::portLost, &comm, [&](const QString &detail) {
        lostAfterMs = sinceLoss.elapsed();
        details.append(detail);
        // Noted inside the slot, because a check after the loop could not tell whether the port
        // was already closed when the signal came.
        closedWhenTold = !comm.PortOpen();
    });

    const double cpuBefore = DeviceEnd::processCpuSeconds();
    sinceLoss.start();
    QVERIFY(device.lose());
    // Two seconds of the event loop running as it would in the program.
    QEventLoop loop;
    // The loop runs its full two seconds even when the loss is reported early, so that a second
    // report or a busy loop on the dead device has time to show.
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpuUsed = DeviceEnd::processCpuSeconds() - cpuBefore;

    QCOMPARE(details.size(), 1);
    QVERIFY2(lostAfterMs >= 0 && lostAfterMs <= 1000 + 250,
             qPrintable(QString::number(lostAfterMs)));
    QString expectedStart = detailStart(device);
    // Only a hang-up has fixed wording after the prefix. For the other kinds of loss just the port
    // and address are checked.
    if (DeviceEnd::Loss(loss) == DeviceEnd::Loss::HangUp)
        expectedStart += u"the device went away"_s;
    QVERIFY2(details[0].startsWith(expectedStart), qPrintable(details[0]));
    QVERIFY(closedWhenTold);
    QVERIFY(!comm.PortOpen());
    // What came before the loss is still there to be taken.
    QCOMPARE(comm.InBufferCount(), 6);
    QCOMPARE(comm.Input().toByteArray(), "before"_ba);
    QCOMPARE(comm.InBufferCount(), 0);
    // Less than 0.1 s of CPU over the two seconds is under 5 % of one core. A control that kept
    // polling the lost device without pause would use far more.
    QVERIFY2(cpuUsed < 0.1, qPrintable(u"%1 s of CPU"_s.arg(cpuUsed)));
    qInfo("lost after %lld ms, %.3f s of CPU in the 2 s after: %s", lostAfterMs, cpuUsed,
          qPrintable(details[0]));

    QCOMPARE(errorOf([&] { comm.setOutput("x"_ba); }), 8018);
    // (A hung-up pty's number goes to the next pty made, maybe by another
    // test, so only the removed file is tried again.)
    if (DeviceEnd::Loss(loss) == DeviceEnd::Loss::FileRemoved)
        QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 8002);
}

// A QCoreApplication without a GUI is enough: it provides the event loop that the QTRY checks and
// the control's signals run on.
QTEST_GUILESS_MAIN(tst_SerialControl)
#include "tst_serialcontrol.moc"
