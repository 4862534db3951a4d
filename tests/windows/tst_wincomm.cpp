// The real MSComm of the Windows build where Windows differs from Linux (what
// MSComm promises on any device is in tst_serialcontrol), under Wine: COM1
// to COM3 are mapped to ptys through Wine's registry (run-under-wine), COM4 to
// a path that does not exist, and the test plays the device through the pty
// peer. Where COM1 to COM4 point is checked before anything is opened.

#include "CommErrorOf.h"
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
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// COM3 is the one whose pty is hung up and renewed; it is used by nothing else.
constexpr int kLossPort = 3;

// For tests where the open is a precondition and not what is tested. qFatal() ends the whole run,
// which QVERIFY could not do from a helper: it would only return from the helper.
void openOrFail(MSComm &comm) {
    QString detail;
    const int number = errorOf([&] { comm.setPortOpen(true); }, &detail);
    if (number != 0)
        qFatal("could not open COM%d: %d %s", comm.CommPort(), number, qPrintable(detail));
}

} // namespace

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

    void reportsMissingPort_data();
    void reportsMissingPort();
    void mapsOpenErrors_data();
    void mapsOpenErrors();
    void refusesWhatIsNoSerialPort_data();
    void refusesWhatIsNoSerialPort();

    void carriesAMegabyteBothWays();
    void holdsInputAtItsBound();
    void controlLinesOnAPty();

    // Last: it hangs up COM3's pty, then makes it anew.
    void reconnectsWhenThePortReturns();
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

void tst_WinComm::reportsMissingPort_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("named"); // KELVORA_COMn, when not empty
    QTest::addColumn<QString>("detailStart");
    QTest::newRow("KELVORA_COM1=COM99")
        << 1 << "COM99"_ba << u"COM1 (\\\\.\\COM99): no such port"_s;
    QTest::newRow("KELVORA_COM2 names no file")
        << 2 << "C:\\kelvora\\no-such-port"_ba << u"COM2 (C:\\kelvora\\no-such-port): "_s;
    QTest::newRow("COM5") << 5 << QByteArray() << u"COM5: no such port"_s;
    // A server that refuses the connection: a port nothing listens on.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QString::number(probe.serverPort());
    probe.close();
    QTest::newRow("KELVORA_COM1=tcp://127.0.0.1:closed")
        << 1 << (u"tcp://127.0.0.1:"_s + closed).toLatin1()
        << u"COM1 (tcp://127.0.0.1:%1): connecting to 127.0.0.1 port %1"_s.arg(closed);
    QTest::newRow("KELVORA_COM3=rfc2217://127.0.0.1:closed")
        << 3 << (u"rfc2217://127.0.0.1:"_s + closed).toLatin1()
        << u"COM3 (rfc2217://127.0.0.1:%1): connecting to 127.0.0.1 port %1"_s.arg(closed);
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

void tst_WinComm::controlLinesOnAPty() {
    PeerLink peer(1);
    MSComm comm;
    comm.setDTREnable(false);
    // Wine's EscapeCommFunction fails on a pty (error 6 or 50): no failure of the open.
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QVERIFY(comm.PortOpen());
    QCOMPARE(comm.ModemLinesMissing(), LinesMissing::Refused);
    const QString missing = comm.modemLinesDetail();
    QVERIFY2(missing.endsWith(u"(error 50)"_s) || missing.endsWith(u"(error 6)"_s),
             qPrintable(missing));
    comm.setRTSEnable(false);
    comm.setDTREnable(true);
    QString breakDetail;
    const int breakError = errorOf([&] { comm.sendBreak(); }, &breakDetail);
    QTRY_VERIFY(!comm.Break());
    const ModemLines lines = comm.modemLines();
    qInfo("modem lines: %s; break: %d %s; CTS %s", qPrintable(comm.modemLinesDetail()), breakError,
          qPrintable(breakDetail), lines.cts ? (*lines.cts ? "on" : "off") : "unknown");
    QVERIFY(comm.PortOpen());
    // The line works as ever.
    comm.setOutput("after"_ba);
    QCOMPARE(peer.read(5, 10s), "after"_ba);
    QVERIFY(peer.write("back"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 4);
    QCOMPARE(comm.Input().toByteArray(), "back"_ba);
}

void tst_WinComm::reconnectsWhenThePortReturns() {
    // COM3 is hung up; a new pty takes its name while the port is waited for.
    QVERIFY(PeerLink::hangUp(kLossPort));
    MSComm comm;
    comm.setCommPort(kLossPort);
    PortReconnect reconnect(comm, {});
    QSignalSpy reopened(&reconnect, &PortReconnect::reopened);
    reconnect.start(kLossPort, comPortDevice(kLossPort));
    QVERIFY(reconnect.waiting());
    const QString path = PeerLink::renew(kLossPort);
    QVERIFY(!path.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(reopened.size(), 1, 10000);
    QVERIFY(comm.PortOpen());
    QVERIFY(!reconnect.waiting());
    PeerLink peer(kLossPort);
    QVERIFY(peer.write("again"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 5);
    QCOMPARE(comm.Input().toByteArray(), "again"_ba);
    qInfo("reopened on %s", qPrintable(path));
}

QTEST_GUILESS_MAIN(tst_WinComm)
#include "tst_wincomm.moc"
