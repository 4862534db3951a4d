// The real MSComm of the Windows build, on its Win32 device, under Wine: COM1
// to COM3 are mapped to ptys through Wine's registry (run-under-wine), COM4 to
// a path that does not exist, and the test plays the device through the pty
// peer. Where COM1 to COM4 point is checked before anything is opened.

#include "CommErrorOf.h"
#include "MSCommTables.h"
#include "PeerLink.h"
#include "PseudoRandomBytes.h"
#include "comm/ComPortMap.h"
#include "comm/MSComm.h"
#include "comm/windows/WinSerialDevice.h"
#include "port/PortReconnect.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// COM3 is the one whose pty is hung up; it is used by nothing else.
constexpr int kLossPort = 3;

// For tests where the open is a precondition and not what is tested. qFatal() ends the whole run,
// which QVERIFY could not do from a helper: it would only return from the helper.
void openOrFail(MSComm &comm) {
    QString detail;
    const int number = errorOf([&] { comm.setPortOpen(true); }, &detail);
    if (number != 0)
        qFatal("could not open COM%d: %d %s", comm.CommPort(), number, qPrintable(detail));
}

// CPU time of the whole process, kernel and user together, over all its threads.
double processCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME &t) {
        // FILETIME counts units of 100 ns in two 32-bit halves, so 25,000,000 units make 2.5 s.
        return double((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

} // namespace

// Qt Test runs the slots in the order declared here, and that order matters: the mapping is
// checked first, and the last test needs COM3 in the state the one before it leaves. Where a test
// has both, the PeerLink is usually declared before the MSComm, so the MSComm is destroyed first
// and the port closes while the device side is still there.
class tst_WinComm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void namesPorts_data();
    void namesPorts();
    void comPortDevices();

    void opensAt9600N81();
    void opensAndCloses();
    void writesInOrder_data();
    void writesInOrder();
    void readsBytes_data();
    void readsBytes();
    void readsText_data();
    void readsText();

    void reportsMissingPort_data();
    void reportsMissingPort();
    void mapsOpenErrors_data();
    void mapsOpenErrors();
    void refusesWhatIsNoSerialPort_data();
    void refusesWhatIsNoSerialPort();

    void refusesOutputWhileClosed();
    void boundsUnsentOutput();
    void raisesOnCommPerArrival();
    void discardsWaitingInput();

    void appliesSettingsOnOpen_data();
    void appliesSettingsOnOpen();
    void appliesSettingsWhileOpen_data();
    void appliesSettingsWhileOpen();

    void carriesAMegabyteBothWays();
    void holdsInputAtItsBound();
    void controlLinesOnAPty();

    // Last: it hangs up COM3's pty, and the next one makes it anew.
    void noticesDeviceLoss();
    void reconnectsWhenThePortReturns();

private:
    void settingsTable();
};

// When this slot fails, Qt Test runs none of the tests, so a wrong mapping cannot lead to an open
// of the machine's own ports.
void tst_WinComm::initTestCase() {
    // Nothing is opened unless each COM port is where the harness put it.
    const QString problem = PeerLink::mappingProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Runs before each test and each data row, so a port override set by one row does not reach the
// next.
void tst_WinComm::init() {
    for (const char *name : {"KELVORA_COM1", "KELVORA_COM2", "KELVORA_COM3", "KELVORA_COM4"})
        qunsetenv(name);
}

// Runs after a failed check too, when the test function has returned early with its override still
// set.
void tst_WinComm::cleanup() {
    init();
}

// The prefix goes only before COM and a number from 1 up, with the letters' case kept. A name that
// has the prefix already, COM0, a trailing space and a URL all come back unchanged.
void tst_WinComm::namesPorts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("COM1") << u"COM1"_s << u"\\\\.\\COM1"_s;
    QTest::newRow("com12") << u"com12"_s << u"\\\\.\\com12"_s;
    QTest::newRow("COM256") << u"COM256"_s << u"\\\\.\\COM256"_s;
    QTest::newRow("\\\\.\\COM3") << u"\\\\.\\COM3"_s << u"\\\\.\\COM3"_s;
    QTest::newRow("COM0") << u"COM0"_s << u"COM0"_s;
    QTest::newRow("COM1 with a space") << u"COM1 "_s << u"COM1 "_s;
    QTest::newRow("tcp://127.0.0.1:2000") << u"tcp://127.0.0.1:2000"_s << u"tcp://127.0.0.1:2000"_s;
}

void tst_WinComm::namesPorts() {
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(win32DevicePath(name), path);
}

void tst_WinComm::comPortDevices() {
    // The leading :: is needed, since inside the class the plain name means this test slot. With
    // init() having cleared the overrides, the list shows the defaults.
    QCOMPARE(::comPortDevices(),
             (QStringList{u"\\\\.\\COM1"_s, u"\\\\.\\COM2"_s, u"\\\\.\\COM3"_s, u"\\\\.\\COM4"_s}));
    // An override goes through the same naming as a default, so COM17 gains the prefix and
    // \\.\COM9 keeps the one it has. Numbers outside 1 to 4 give an empty string.
    qputenv("KELVORA_COM2", "COM17");
    qputenv("KELVORA_COM3", "\\\\.\\COM9");
    QCOMPARE(comPortDevice(2), u"\\\\.\\COM17"_s);
    QCOMPARE(comPortDevice(3), u"\\\\.\\COM9"_s);
    QCOMPARE(comPortDevice(0), QString());
    QCOMPARE(comPortDevice(5), QString());
}

// Neither the port nor the settings are set, so this checks the defaults too: COM1 at 9600,N,8,1,
// as read back from the pty and not from the control.
void tst_WinComm::opensAt9600N81() {
    PeerLink peer(1);
    MSComm comm;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QVERIFY(comm.PortOpen());
    QCOMPARE(PeerLink::lineSettings(1), u"9600,N,8,1"_s);
    QVERIFY(peer.write("from the device"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 15);
    QCOMPARE(comm.Input().toByteArray(), "from the device"_ba);
    comm.setOutput(u"from the program"_s);
    QCOMPARE(peer.read(16, 10s), "from the program"_ba);
}

void tst_WinComm::opensAndCloses() {
    PeerLink peer(1);
    MSComm comm;
    comm.setSettings(u"19200,N,8,1"_s);
    // Rounds two and three show that a close gives up the port for the next open and that the
    // settings outlast it.
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
        QVERIFY(comm.PortOpen());
        QCOMPARE(PeerLink::lineSettings(1), u"19200,N,8,1"_s);
        QVERIFY(peer.write("r"_ba));
        QTRY_COMPARE(comm.InBufferCount(), 1);
        QCOMPARE(errorOf([&] { comm.setPortOpen(false); }), 0);
        QVERIFY(!comm.PortOpen());
        // What was not taken stays for Input after the close.
        QCOMPARE(comm.Input().toByteArray(), "r"_ba);
        // Closing a port that is closed already is no error.
        QCOMPARE(errorOf([&] { comm.setPortOpen(false); }), 0);
    }
}

void tst_WinComm::writesInOrder_data() {
    writesInOrderTable();
}

// Each piece starts with a two-character tag that mid(2) cuts off. "t:" sends the rest as a
// QString, to be encoded by the control; with another tag the rest is hex and goes out as raw
// bytes. So "t:AB" is passed as text.
void tst_WinComm::writesInOrder() {
    QFETCH(QStringList, pieces);
    QFETCH(QByteArray, expected);
    PeerLink peer(1);
    MSComm comm;
    openOrFail(comm);
    for (const QString &piece : std::as_const(pieces)) {
        const QString payload = piece.mid(2);
        const int number = errorOf([&] {
            if (piece.startsWith(u"t:"_s))
                comm.setOutput(payload);
            else
                comm.setOutput(QByteArray::fromHex(payload.toLatin1()));
        });
        QCOMPARE(number, 0);
    }
    // read() stops at exactly this many bytes, so one sent too many is still in the socket for the
    // readUntilQuiet() below to find.
    QCOMPARE(peer.read(expected.size(), 10s).toHex(' '), expected.toHex(' '));
    QTRY_COMPARE(comm.OutBufferCount(), qint64(0));
    QCOMPARE(peer.readUntilQuiet(50ms, 1s), QByteArray()); // nothing beyond
}

void tst_WinComm::readsBytes_data() {
    readsBytesTable();
}

void tst_WinComm::readsBytes() {
    QFETCH(QStringList, arrivals);
    PeerLink peer(1);
    MSComm comm;
    openOrFail(comm);
    QByteArray received;
    bool allBytes = true;
    // Takes the input inside the event, as a program would. Once a single Input() has been
    // something other than a QByteArray, allBytes stays false, so the one check at the end covers
    // all events.
    connect(&comm, &SerialControl::OnComm, &comm, [&] {
        const QVariant input = comm.Input();
        allBytes = allBytes && input.metaType() == QMetaType::fromType<QByteArray>();
        received += input.toByteArray();
    });
    QByteArray expected;
    for (const QString &arrival : std::as_const(arrivals)) {
        const QByteArray bytes = QByteArray::fromHex(arrival.toLatin1());
        expected += bytes;
        QVERIFY(peer.write(bytes));
        // The next arrival is written only when this one is complete, so a failure shows which
        // arrival went wrong.
        QTRY_COMPARE(received.toHex(' '), expected.toHex(' '));
    }
    QVERIFY(allBytes);
    QCOMPARE(comm.InBufferCount(), 0);
}

void tst_WinComm::readsText_data() {
    readsTextTable();
}

void tst_WinComm::readsText() {
    QFETCH(QStringList, arrivals);
    QFETCH(QString, expected);
    PeerLink peer(1);
    MSComm comm;
    openOrFail(comm);
    comm.setInputMode(CommInputMode::Text);
    QString received;
    int events = 0;
    connect(&comm, &SerialControl::OnComm, &comm, [&] {
        ++events;
        received += comm.Input().toString();
    });
    for (const QString &arrival : std::as_const(arrivals)) {
        // Taken before the write, so that an event raised soon after it still counts as new.
        const int before = events;
        QVERIFY(peer.write(QByteArray::fromHex(arrival.toLatin1())));
        QTRY_VERIFY(events > before);
        // Only the text of the whole row is known, not that of each arrival. An event followed by
        // an empty buffer is therefore the sign that the arrival was dealt with.
        QTRY_COMPARE(comm.InBufferCount(), 0);
    }
    QCOMPARE(received, expected);
}

// The detail is matched by its start alone, so a row can stop where the rest of the message is not
// fixed, as after the colon for the path that names no file.
void tst_WinComm::reportsMissingPort_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("named"); // KELVORA_COMn, when not empty
    QTest::addColumn<QString>("detailStart");
    QTest::newRow("KELVORA_COM1=COM99")
        << 1 << "COM99"_ba << u"COM1 (\\\\.\\COM99): no such port"_s;
    QTest::newRow("KELVORA_COM2 names no file")
        << 2 << "C:\\kelvora\\no-such-port"_ba << u"COM2 (C:\\kelvora\\no-such-port): "_s;
    // There is no device name for a port above 4, so the message has no path in brackets.
    QTest::newRow("COM5") << 5 << QByteArray() << u"COM5: no such port"_s;
    QTest::newRow("KELVORA_COM1=tcp://127.0.0.1:2000")
        << 1 << "tcp://127.0.0.1:2000"_ba
        << u"COM1 (tcp://127.0.0.1:2000): ports on a network server (rfc2217://, tcp://) are "
           "not available on Windows yet"_s;
    QTest::newRow("KELVORA_COM3=rfc2217://127.0.0.1:2001")
        << 3 << "rfc2217://127.0.0.1:2001"_ba
        << u"COM3 (rfc2217://127.0.0.1:2001): ports on a network server"_s;
}

void tst_WinComm::reportsMissingPort() {
    QFETCH(int, port);
    QFETCH(QByteArray, named);
    QFETCH(QString, detailStart);
    // Has to be set before the open, which looks up the port's device. cleanup() takes it away
    // again.
    if (!named.isEmpty())
        qputenv(u"KELVORA_COM%1"_s.arg(port).toLatin1().constData(), named);
    MSComm comm;
    comm.setCommPort(qint16(port));
    QString detail;
    const int number = errorOf([&] { comm.setPortOpen(true); }, &detail);
    // QVERIFY2 instead of QCOMPARE, so that a wrong number is printed together with the control's
    // own detail.
    QVERIFY2(number == 8002, qPrintable(u"%1 %2"_s.arg(number).arg(detail)));
    QVERIFY2(detail.startsWith(detailStart), qPrintable(detail));
    QVERIFY(!comm.PortOpen());
}

// Three outcomes: a name that is not found gives 8002, a port that is denied or in use gives 8005,
// and the other errors listed give 8020.
void tst_WinComm::mapsOpenErrors_data() {
    QTest::addColumn<quint32>("win32Error");
    QTest::addColumn<int>("number");
    QTest::newRow("ERROR_FILE_NOT_FOUND") << quint32(ERROR_FILE_NOT_FOUND) << 8002;
    QTest::newRow("ERROR_PATH_NOT_FOUND") << quint32(ERROR_PATH_NOT_FOUND) << 8002;
    QTest::newRow("ERROR_ACCESS_DENIED") << quint32(ERROR_ACCESS_DENIED) << 8005;
    QTest::newRow("ERROR_SHARING_VIOLATION") << quint32(ERROR_SHARING_VIOLATION) << 8005;
    QTest::newRow("ERROR_GEN_FAILURE") << quint32(ERROR_GEN_FAILURE) << 8020;
    QTest::newRow("ERROR_INVALID_NAME") << quint32(ERROR_INVALID_NAME) << 8020;
    QTest::newRow("ERROR_DEVICE_NOT_CONNECTED") << quint32(ERROR_DEVICE_NOT_CONNECTED) << 8020;
}

// Windows refuses a second opener of a COM port with ERROR_ACCESS_DENIED;
// Wine lets it in, so the mapping is what can be checked here.
void tst_WinComm::mapsOpenErrors() {
    QFETCH(quint32, win32Error);
    QFETCH(int, number);
    QCOMPARE(WinSerialDevice::openErrorNumber(win32Error), number);
}

void tst_WinComm::refusesWhatIsNoSerialPort_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("named"); // KELVORA_COMn, when not empty
    QTest::addColumn<QString>("detailStart");
    // Wine opens a COM port whose target is missing as a device of its own
    // that takes no line settings.
    QTest::newRow("COM4, mapped to a missing path")
        << 4 << QByteArray() << u"COM4 (\\\\.\\COM4): not a serial port"_s;
    QTest::newRow("KELVORA_COM2=NUL") << 2 << "NUL"_ba << u"COM2 (NUL): not a serial port"_s;
}

// Unlike in reportsMissingPort(), the name here can be opened, but what is behind it has no serial
// line. The number is therefore 8020 and not 8002, and the control must not stay open on it.
void tst_WinComm::refusesWhatIsNoSerialPort() {
    QFETCH(int, port);
    QFETCH(QByteArray, named);
    QFETCH(QString, detailStart);
    if (!named.isEmpty())
        qputenv(u"KELVORA_COM%1"_s.arg(port).toLatin1().constData(), named);
    MSComm comm;
    comm.setCommPort(qint16(port));
    QString detail;
    const int number = errorOf([&] { comm.setPortOpen(true); }, &detail);
    QVERIFY2(number == 8020, qPrintable(u"%1 %2"_s.arg(number).arg(detail)));
    QVERIFY2(detail.startsWith(detailStart), qPrintable(detail));
    QVERIFY(!comm.PortOpen());
}

void tst_WinComm::refusesOutputWhileClosed() {
    PeerLink peer(1);
    MSComm comm;
    // Refused before the port was ever opened, and further down once more after a close: both
    // states must give the same number.
    QCOMPARE(errorOf([&] { comm.setOutput(u"text"_s); }), 8018);
    openOrFail(comm);
    comm.setPortOpen(false);
    QString detail;
    QCOMPARE(errorOf([&] { comm.setOutput("bytes"_ba); }, &detail), 8018);
    QVERIFY2(detail.startsWith(u"COM1 (\\\\.\\COM1): "_s), qPrintable(detail));
    // Covers both refusals. Had the first text been kept instead of dropped, the open in between
    // would have sent it.
    QCOMPARE(peer.readUntilQuiet(50ms, 1s), QByteArray());
}

// The device side stops reading: what the pty has not passed on waits in the
// program, up to the bound.
void tst_WinComm::boundsUnsentOutput() {
    PeerLink peer(1);
    MSComm comm;
    openOrFail(comm);
    QVERIFY(PeerLink::hold(1));
    // Also runs when a check fails and returns early. Without it the peer would go on holding
    // COM1, and the later tests that read from it would time out.
    const auto release = qScopeGuard([] { PeerLink::release(1); });

    // Half the bound leaves room for the checks below, which need to come just over it, exactly to
    // it and then past it.
    const QByteArray first(kOutputBound / 2, 'a');
    comm.setOutput(first);
    // Wine ends a write to a pty once the pty has passed it on, so here all
    // of it stays unsent; the count settles either way.
    qint64 pending = -1;
    QTRY_VERIFY([&] {
        QTest::qWait(100);
        return std::exchange(pending, comm.OutBufferCount()) == pending;
    }());
    QVERIFY(pending > 0);
    // If all of the first half is still unsent, the room is the other half. Counting from pending
    // keeps the sums right if the pty took some.
    const qint64 room = kOutputBound - pending;

    // One byte too many refuses the whole output: no part of it is queued, so the count stays as
    // it was.
    QCOMPARE(errorOf([&] { comm.setOutput(QByteArray(room + 1, 'b')); }), 8021);
    QCOMPARE(comm.OutBufferCount(), pending);
    // The bound counts encoded bytes, not characters. With room for 10 this is 6 characters, which
    // would fit if counted as such, but at two bytes each they make 12.
    QCOMPARE(errorOf([&] { comm.setOutput(QString(room / 2 + 1, u'é')); }), 8021);
    // An exact fit is taken. After it the room is zero, and a single byte is refused.
    QCOMPARE(errorOf([&] { comm.setOutput(QByteArray(room, 'c')); }), 0);
    QCOMPARE(comm.OutBufferCount(), kOutputBound);
    QCOMPARE(errorOf([&] { comm.setOutput("d"_ba); }), 8021);

    // Only what was taken goes out, in order, once the device reads again.
    QVERIFY(PeerLink::release(1));
    // None of the refused b, é or d may turn up between or after the parts that were accepted.
    const QByteArray expected = first + QByteArray(room, 'c');
    const QByteArray sent = peer.read(expected.size(), 30s);
    // The size is compared first because a wrong one prints as two numbers; the contents are too
    // long to print and are only checked for equality.
    QCOMPARE(sent.size(), expected.size());
    QVERIFY(sent == expected);
    QTRY_COMPARE(comm.OutBufferCount(), qint64(0));
}

void tst_WinComm::raisesOnCommPerArrival() {
    PeerLink peer(1);
    MSComm comm;
    openOrFail(comm);
    int events = 0;
    bool alwaysReceive = true;
    QByteArray received;
    connect(&comm, &SerialControl::OnComm, &comm, [&] {
        ++events;
        alwaysReceive = alwaysReceive && comm.CommEvent() == CommEventCode::Receive;
        received += comm.Input().toByteArray();
    });
    QByteArray expected;
    for (int i = 0; i < 5; ++i) {
        const int before = events;
        const QByteArray arrival = "burst " + QByteArray::number(i) + '\n';
        expected += arrival;
        QVERIFY(peer.write(arrival));
        // One burst may reach the program in several pieces, so at least one new event is asked
        // for and not exactly one. The comparison below then waits for the rest of the burst.
        QTRY_VERIFY(events > before);
        QTRY_COMPARE(received, expected);
    }
    QVERIFY(alwaysReceive);
}

void tst_WinComm::discardsWaitingInput() {
    PeerLink peer(1);
    MSComm comm;
    // A threshold of 0 turns the receive events off, so input simply waits in the buffer.
    comm.setRThreshold(0);
    openOrFail(comm);
    QVERIFY(peer.write("old bytes"_ba));
    // All nine bytes must be in before the discard. One that came later would survive it and stand
    // in front of "new".
    QTRY_COMPARE(comm.InBufferCount(), 9);
    comm.setInBufferCount(0);
    QCOMPARE(comm.InBufferCount(), 0);
    QVERIFY(peer.write("new"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 3);
    QCOMPARE(comm.Input().toByteArray(), "new"_ba);
}

// What Wine makes of each setting on a pty: it sets the termios the Linux
// pty driver keeps only in part (8 data bits, no parity), and our device
// reads the line back, so those come out refused as on Linux.
void tst_WinComm::settingsTable() {
    // Shared by the tests that set a line on opening and while open. The number belongs to a
    // different call in each: setPortOpen() in the first, setSettings() in the second.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("number");    // 0 accepted, 8015 refused
    QTest::addColumn<QString>("onPty"); // the pty's line afterwards, when accepted
    const auto row = [](const char *settings, int number, const char *onPty) {
        QTest::newRow(settings) << QString::fromLatin1(settings) << number
                                << QString::fromLatin1(onPty);
    };
    row("9600,N,8,1", 0, "9600,N,8,1");
    row("57600,N,8,2", 0, "57600,N,8,2");
    row("115200,N,8,2", 0, "115200,N,8,2");
    row("1200,N,8,1", 0, "1200,N,8,1");
    row("9600,E,8,1", 8015, "");
    row("9600,O,8,1", 8015, "");
    row("9600,N,7,1", 8015, "");
    row("9600,N,5,1", 8015, "");
}

void tst_WinComm::appliesSettingsOnOpen_data() {
    settingsTable();
}

void tst_WinComm::appliesSettingsOnOpen() {
    QFETCH(QString, settings);
    QFETCH(int, number);
    QFETCH(QString, onPty);
    PeerLink peer(1);
    MSComm comm;
    // While the port is closed the settings are accepted even if the pty will refuse them; the
    // refusal comes with the open.
    QCOMPARE(errorOf([&] { comm.setSettings(settings); }), 0);
    QString detail;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }, &detail), number);
    if (number == 0) {
        QVERIFY(comm.PortOpen());
        QCOMPARE(PeerLink::lineSettings(1), onPty);
        return;
    }
    QVERIFY2(detail.startsWith(u"COM1 (\\\\.\\COM1): the device refused "_s), qPrintable(detail));
    // Not left open; at settings the pty takes, it opens.
    QVERIFY(!comm.PortOpen());
    // The same control is used again, to show that the failed open has let go of the port and that
    // the refused settings do not stick.
    comm.setSettings(u"9600,N,8,1"_s);
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QCOMPARE(PeerLink::lineSettings(1), u"9600,N,8,1"_s);
}

void tst_WinComm::appliesSettingsWhileOpen_data() {
    settingsTable();
}

void tst_WinComm::appliesSettingsWhileOpen() {
    QFETCH(QString, settings);
    QFETCH(int, number);
    QFETCH(QString, onPty);
    PeerLink peer(1);
    MSComm comm;
    openOrFail(comm);
    // On an open port the refusal comes from setSettings() itself, and the port must stay open
    // through it.
    QCOMPARE(errorOf([&] { comm.setSettings(settings); }), number);
    QVERIFY(comm.PortOpen());
    if (number == 0) {
        QCOMPARE(comm.Settings(), settings);
        QCOMPARE(PeerLink::lineSettings(1), onPty);
    } else {
        // The line keeps what it had.
        QCOMPARE(comm.Settings(), u"9600,N,8,1"_s);
        QCOMPARE(PeerLink::lineSettings(1), u"9600,N,8,1"_s);
    }
    // Data must still pass after an accepted change and after a refused one.
    comm.setOutput("after"_ba);
    QCOMPARE(peer.read(5, 10s), "after"_ba);
}

void tst_WinComm::carriesAMegabyteBothWays() {
    constexpr qsizetype kTotal = 1000 * 1000;
    // The seeds differ, so a stream that was merely echoed back would not pass for the other one.
    const QByteArray toDevice = pseudoRandomBytes(kTotal, 0x12345678u);
    const QByteArray fromDevice = pseudoRandomBytes(kTotal, 0x9abcdef0u);
    PeerLink peer(1);
    MSComm comm;
    comm.setSettings(u"115200,N,8,1"_s);
    openOrFail(comm);
    QByteArray receivedByProgram;
    connect(&comm, &SerialControl::OnComm, &comm,
            [&] { receivedByProgram += comm.Input().toByteArray(); });

    QElapsedTimer clock;
    clock.start();
    // Goes in as one output, so the total has to stay within the output bound or the call would be
    // refused.
    comm.setOutput(toDevice);
    QVERIFY(peer.write(fromDevice));
    // read() runs the event loop, so input is taken by the handler while output drains. The
    // timeouts count on a pty not keeping to the line speed: at 115200 baud and 10 bits a byte,
    // 1,000,000 bytes would take about 87 s.
    const QByteArray receivedByDevice = peer.read(kTotal, 60s);
    QTRY_COMPARE_WITH_TIMEOUT(receivedByProgram.size(), kTotal, 60000);
    qInfo("1 MB each way in %lld ms", clock.elapsed());
    QCOMPARE(receivedByDevice.size(), kTotal);
    QVERIFY(receivedByDevice == toDevice);
    QVERIFY(receivedByProgram == fromDevice);
    QTRY_COMPARE(comm.OutBufferCount(), qint64(0));
}

// Nobody takes the input: past the bound the device stops reading, and the
// rest waits in the pty and behind it; once taken, every byte comes, in order.
void tst_WinComm::holdsInputAtItsBound() {
    // The surplus of 32 MiB is far more than the 1 MiB of slack allowed below, so a device that
    // went on reading past the bound would be noticed.
    constexpr qsizetype kTotal = MSComm::kHeldInputBound + 32 * 1024 * 1024;
    const QByteArray flood = pseudoRandomBytes(kTotal, 0x5eed1234u);
    PeerLink peer(1);
    MSComm comm;
    openOrFail(comm);
    bool taking = false;
    QByteArray got;
    qint64 mostHeld = 0;
    connect(&comm, &SerialControl::OnComm, &comm, [&] {
        // Noted at each event before anything is taken, so a short peak counts as well, including
        // those while the input is being drained.
        mostHeld = std::max<qint64>(mostHeld, comm.InBufferCount());
        if (taking)
            got += comm.Input().toByteArray();
    });

    // queue() and not write(): write() waits without running the event loop until the socket has
    // passed everything on, while here the device is meant to stop reading before that.
    peer.queue(flood);
    QTRY_VERIFY_WITH_TIMEOUT(comm.InBufferCount() >= MSComm::kHeldInputBound, 60000);
    // A while later it holds no more: what it has past the bound is the
    // device's last read.
    const qint64 slack = 1024 * 1024;
    // Nothing is taken during this wait, which gives a device that ignored the bound the time to
    // run past it.
    QTest::qWait(500);
    QVERIFY2(comm.InBufferCount() <= MSComm::kHeldInputBound + slack,
             qPrintable(QString::number(comm.InBufferCount())));

    taking = true;
    // Bytes already held need not raise another event, so they are taken here directly. That makes
    // room, the device reads on, and the handler collects the rest, which is why the flag is set
    // first.
    got += comm.Input().toByteArray();
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), kTotal, 60000);
    QVERIFY(got == flood);
    QVERIFY2(mostHeld <= MSComm::kHeldInputBound + slack, qPrintable(QString::number(mostHeld)));
}

void tst_WinComm::noticesDeviceLoss() {
    PeerLink peer(kLossPort);
    MSComm comm;
    comm.setCommPort(kLossPort);
    openOrFail(comm);
    // Left in the buffer on purpose, to be taken after the loss.
    QVERIFY(peer.write("before"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 6);

    QElapsedTimer sinceLoss;
    qint64 lostAfterMs = -1;
    QStringList details;
    bool closedWhenTold = false;
    // Notes whether the port was closed already when the signal came, since a program may want to
    // act on it right there.
    connect(&comm, &SerialControl::portLost, &comm, [&](const QString &detail) {
        lostAfterMs = sinceLoss.elapsed();
        details.append(detail);
        closedWhenTold = !comm.PortOpen();
    });

    const double cpuBefore = processCpuSeconds();
    // Started before the command, so the measured delay includes its round trip to the peer.
    sinceLoss.start();
    QVERIFY(PeerLink::hangUp(kLossPort));
    // Two seconds of the event loop running as it would in the program.
    QEventLoop loop;
    // Runs the full two seconds instead of stopping at the signal, so that a second portLost would
    // be counted and a loop spinning on the dead port would show in the CPU time.
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpuUsed = processCpuSeconds() - cpuBefore;

    QCOMPARE(details.size(), 1);
    // The value is still -1 if the signal never came, hence the lower limit.
    QVERIFY2(lostAfterMs >= 0 && lostAfterMs <= 1250, qPrintable(QString::number(lostAfterMs)));
    QVERIFY2(details[0].startsWith(u"COM3 (\\\\.\\COM3): the device went away"_s),
             qPrintable(details[0]));
    QVERIFY(closedWhenTold);
    QVERIFY(!comm.PortOpen());
    // What came before the loss is still there to be taken.
    QCOMPARE(comm.Input().toByteArray(), "before"_ba);
    // A thread spinning for the two seconds would use about 2 s of CPU, twenty times this limit.
    QVERIFY2(cpuUsed < 0.1, qPrintable(u"%1 s of CPU"_s.arg(cpuUsed)));
    qInfo("lost after %lld ms, %.3f s of CPU in the 2 s after: %s", lostAfterMs, cpuUsed,
          qPrintable(details[0]));
    // After a loss the control refuses output with the same number as after an ordinary close.
    QCOMPARE(errorOf([&] { comm.setOutput("x"_ba); }), 8018);
}

void tst_WinComm::controlLinesOnAPty() {
    PeerLink peer(1);
    MSComm comm;
    // Set before the open, so the open itself has to deal with a line that the pty cannot drive.
    comm.setDTREnable(false);
    // Wine's EscapeCommFunction fails on a pty (error 6 or 50): no failure of the open.
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QVERIFY(comm.PortOpen());
    // The failure is kept as text ending in the Windows error number, and the open still succeeds.
    const QString missing = comm.ModemLinesMissing();
    QVERIFY2(missing.endsWith(u"(error 50)"_s) || missing.endsWith(u"(error 6)"_s),
             qPrintable(missing));
    // Called outside errorOf(): neither change is expected to raise an error, although the pty has
    // no such lines.
    comm.setRTSEnable(false);
    comm.setDTREnable(true);
    QString breakDetail;
    // The result is only logged, as either outcome is accepted here. What is required is that
    // Break() goes back to false.
    const int breakError = errorOf([&] { comm.sendBreak(); }, &breakDetail);
    QTRY_VERIFY(!comm.Break());
    // cts is optional and has three states: on, off, or no value when the line cannot be read.
    const ModemLines lines = comm.modemLines();
    qInfo("modem lines: %s; break: %d %s; CTS %s", qPrintable(comm.ModemLinesMissing()), breakError,
          qPrintable(breakDetail), lines.cts ? (*lines.cts ? "on" : "off") : "unknown");
    QVERIFY(comm.PortOpen());
    // The line works as ever.
    comm.setOutput("after"_ba);
    QCOMPARE(peer.read(5, 10s), "after"_ba);
    QVERIFY(peer.write("back"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 4);
    QCOMPARE(comm.Input().toByteArray(), "back"_ba);
}

// Builds on noticesDeviceLoss(), which leaves COM3 without a pty. The control is never opened by
// the test itself; the reopening is left to PortReconnect.
void tst_WinComm::reconnectsWhenThePortReturns() {
    // COM3 is hung up; a new pty takes its name while the port is waited for.
    MSComm comm;
    comm.setCommPort(kLossPort);
    PortReconnect reconnect(comm, {});
    // Connected before start(), so that no signal can be missed.
    QSignalSpy reopened(&reconnect, &PortReconnect::reopened);
    reconnect.start(kLossPort, comPortDevice(kLossPort));
    QVERIFY(reconnect.waiting());
    const QString path = PeerLink::renew(kLossPort);
    QVERIFY(!path.isEmpty());
    // Waiting here runs the event loop, which renew() does not do while it talks to the peer.
    QTRY_COMPARE_WITH_TIMEOUT(reopened.size(), 1, 10000);
    QVERIFY(comm.PortOpen());
    QVERIFY(!reconnect.waiting());
    // Made only now, since a link asked for before renew() would have been to the pty that was
    // hung up.
    PeerLink peer(kLossPort);
    QVERIFY(peer.write("again"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 5);
    QCOMPARE(comm.Input().toByteArray(), "again"_ba);
    qInfo("reopened on %s", qPrintable(path));
}

QTEST_GUILESS_MAIN(tst_WinComm)
#include "tst_wincomm.moc"
