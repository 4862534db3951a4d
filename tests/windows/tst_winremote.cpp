// Remote ports on the Windows build: MSComm and the real window with COMn
// pointed at a real serial server on the Linux side of Wine (ser2net, and
// python3-serial's example server) that serves a pty of the harness's peer.
// The settings reach the pty at the open, on a change, at a port pick, and
// from a server that agrees to RFC 2217 late; DTR, RTS and break reach its
// lines; bytes cross both ways whole; an open of a server that never answers
// is bounded, and so is a close while it stops reading; an idle connection is
// probed; a server killed and started again is found again.

#include "BoundedSend.h"
#include "CommErrorOf.h"
#include "MessageBoxCatcher.h"
#include "PeerLink.h"
#include "PseudoRandomBytes.h"
#include "WindowDriver.h"
#include "comm/ConfigFile.h"
#include "comm/MSComm.h"
#include "window/PortMenu.h"
#include "window/frmmain.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void pointAt(int com, const QString &address) {
    qputenv(QByteArray("KELVORA_COM" + QByteArray::number(com)).constData(), address.toUtf8());
}

// Pty `com` of the peer served by a server of `kind`, as COM`com`.
quint16 serveAs(int com, const QString &kind) {
    QString failure;
    const quint16 port = PeerLink::serve(com, kind, &failure);
    if (port)
        pointAt(com, u"rfc2217://127.0.0.1:%1"_s.arg(port));
    else
        qWarning("no %s: %s", qPrintable(kind), qPrintable(failure));
    return port;
}

quint16 serveAsCom1(const QString &kind) {
    return serveAs(1, kind);
}

void addServerRows() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("ser2net") << u"ser2net"_s;
    QTest::newRow("pyserial") << u"pyserial"_s;
}

} // namespace

class tst_WinRemote : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void settingsReachThePty_data() { addServerRows(); }
    void settingsReachThePty();
    void linesAndBreakReachThePty_data() { addServerRows(); }
    void linesAndBreakReachThePty();
    void bytesBothWaysWhole_data();
    void bytesBothWaysWhole();
    void pickSendsTheListsSettings_data() { addServerRows(); }
    void pickSendsTheListsSettings();
    void lateAgreementIsWaitedFor();
    void silentServerIsBounded();
    void idleConnectionIsProbed();
    void closeIsBoundedWhenTheServerStopsReading();
    void serverKilledAndStartedAgainIsFound_data() { addServerRows(); }
    void serverKilledAndStartedAgainIsFound();
};

void tst_WinRemote::initTestCase() {
    const QString problem = PeerLink::mappingProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The window's settings in a folder of the tests' own.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_WinRemote::init() {
    QFile::remove(configFilePath());
    resetConfigCache();
    // Only COM1 is used; the others lead nowhere, so nothing is looked for.
    for (int port = 2; port <= 4; ++port)
        pointAt(port, u"C:\\nonexistent\\kelvora-test"_s);
}

void tst_WinRemote::cleanup() {
    for (int port = 1; port <= 2; ++port)
        PeerLink::killServer(port);
    qunsetenv("KELVORA_COM1");
}

void tst_WinRemote::settingsReachThePty() {
    QFETCH(QString, kind);
    QVERIFY(serveAsCom1(kind));
    MSComm comm;
    // A pty keeps 8 bits and no parity whatever it is told: the speed and the
    // stop bits are what it shows.
    comm.setSettings(u"115200,N,8,2"_s);
    QString detail;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }, &detail), 0);
    QCOMPARE(PeerLink::lineSettings(1), u"115200,N,8,2"_s);
    // A change on the open port is sent and confirmed before it returns.
    comm.setSettings(u"4800,N,8,1"_s);
    QCOMPARE(PeerLink::lineSettings(1), u"4800,N,8,1"_s);
}

void tst_WinRemote::linesAndBreakReachThePty() {
    QFETCH(QString, kind);
    QVERIFY(serveAsCom1(kind));
    MSComm comm;
    comm.setDTREnable(true);
    comm.setRTSEnable(true);
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    comm.setDTREnable(false);
    QTRY_VERIFY2(PeerLink::serverLineCalls(1).contains(u"DTR off"_s),
                 qPrintable(PeerLink::serverLineCalls(1).join(u',')));
    comm.setRTSEnable(false);
    QTRY_VERIFY2(PeerLink::serverLineCalls(1).contains(u"RTS off"_s),
                 qPrintable(PeerLink::serverLineCalls(1).join(u',')));
    comm.sendBreak();
    QTRY_VERIFY2(PeerLink::serverLineCalls(1).contains(u"BREAK on"_s) &&
                     PeerLink::serverLineCalls(1).contains(u"BREAK off"_s),
                 qPrintable(PeerLink::serverLineCalls(1).join(u',')));
}

void tst_WinRemote::bytesBothWaysWhole_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("total");
    QTest::newRow("ser2net 10 MB") << u"ser2net"_s << 10 * 1000 * 1000;
    QTest::newRow("pyserial 1 MB") << u"pyserial"_s << 1000 * 1000;
}

void tst_WinRemote::bytesBothWaysWhole() {
    QFETCH(QString, kind);
    QFETCH(int, total);
    const QByteArray toDevice = pseudoRandomBytes(total, 0x2217u);
    const QByteArray fromDevice = pseudoRandomBytes(total, 0x7122u);
    QVERIFY(serveAsCom1(kind));
    PeerLink device(1);
    MSComm comm;
    comm.setSettings(u"115200,N,8,1"_s);
    QByteArray received;
    connect(&comm, &SerialControl::OnComm, &comm, [&] { received += comm.Input().toByteArray(); });
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);

    // The program's bytes in pieces the unsent bound takes, while the device
    // side reads them.
    QElapsedTimer clock;
    clock.start();
    const QByteArray atDevice = sendInBoundedPieces(
        comm, toDevice, [&](qsizetype count) { return device.read(count, 5ms); }, 300s);
    const qint64 outMs = clock.restart();
    QCOMPARE(atDevice.size(), qsizetype(total));
    QVERIFY(atDevice == toDevice);

    device.queue(fromDevice);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), qsizetype(total), 300000);
    const qint64 inMs = clock.elapsed();
    QVERIFY(received == fromDevice);
    qInfo("%s: %d bytes out in %lld ms, in in %lld ms", qPrintable(kind), total, outMs, inMs);
}

void tst_WinRemote::pickSendsTheListsSettings() {
    QFETCH(QString, kind);
    QVERIFY(serveAs(1, kind));
    QVERIFY(serveAs(2, kind));
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());

    const QString notTaken = switchPort(w, 1, u"115200"_s);
    QVERIFY2(notTaken.isEmpty(), qPrintable(notTaken));
    QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u'|')));
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(w.state().intOpenPort, qint16(2));
    QCOMPARE(PeerLink::lineSettings(2), u"115200,N,8,1"_s);
}

void tst_WinRemote::lateAgreementIsWaitedFor() {
    // pyserial's server sends its own WILL COM-PORT first; the DO to ours
    // comes a second later here.
    QVERIFY(PeerLink::serve(1, u"pyserial"_s));
    const quint16 relay = PeerLink::delayAgreement(1, 1.0);
    QVERIFY(relay);
    pointAt(1, u"rfc2217://127.0.0.1:%1"_s.arg(relay));
    MSComm comm;
    comm.setSettings(u"57600,N,8,2"_s);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(PeerLink::lineSettings(1), u"57600,N,8,2"_s);
}

void tst_WinRemote::silentServerIsBounded() {
    // Takes the connection and never says a word of RFC 2217.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    qputenv("KELVORA_COM1", u"rfc2217://127.0.0.1:%1"_s.arg(silent.serverPort()).toLatin1());
    MSComm comm;
    QElapsedTimer clock;
    clock.start();
    QString detail;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }, &detail), CommErrorNumber::DeviceFailure);
    const qint64 took = clock.elapsed();
    qInfo() << detail << took;
    QVERIFY2(took >= 2900 && took < 3500, qPrintable(QString::number(took)));
    QVERIFY(!comm.PortOpen());
}

void tst_WinRemote::idleConnectionIsProbed() {
    // A network that goes away says nothing; probes after 5 s of silence
    // find out (Windows' own default waits two hours).
    const quint16 port = serveAsCom1(u"ser2net"_s);
    QVERIFY(port);
    MSComm comm;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    const double left = PeerLink::keepAliveLeft(port);
    QVERIFY2(left > 0 && left <= 5.0, qPrintable(QString::number(left)));
}

void tst_WinRemote::closeIsBoundedWhenTheServerStopsReading() {
    // Nobody reads the pty, so ser2net stops reading from the network, and
    // telnet's close would wait for it for ever: the socket is taken away.
    const quint16 port = serveAsCom1(u"ser2net"_s);
    QVERIFY(port);
    QVERIFY(PeerLink::hold(1));
    const auto release = qScopeGuard([] { PeerLink::release(1); });
    MSComm comm;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QCOMPARE(PeerLink::clientsOf(port), 1);
    const QByteArray chunk(256 * 1024, 'z');
    int number = 0;
    const QDeadlineTimer deadline(60s);
    while (number == 0 && !deadline.hasExpired()) {
        number = errorOf([&] { comm.setOutput(chunk); });
        QTest::qWait(5);
    }
    QCOMPARE(number, CommErrorNumber::OutputBufferFull);
    QElapsedTimer clock;
    clock.start();
    comm.setPortOpen(false);
    QTRY_COMPARE_WITH_TIMEOUT(PeerLink::clientsOf(port), 0, 5000);
    qInfo("gone after %lld ms", clock.elapsed());
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

void tst_WinRemote::serverKilledAndStartedAgainIsFound() {
    QFETCH(QString, kind);
    QVERIFY(serveAsCom1(kind));
    PeerLink device(1);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());
    w.portMenu().reconnectAction()->trigger();
    QVERIFY(device.write("AB"_ba));
    QTRY_COMPARE(receiveAreaText(w), u"41 42"_s);

    QVERIFY(PeerLink::killServer(1));
    QTRY_COMPARE_WITH_TIMEOUT(displayState(w), u"caption 关闭端口 with lamp #000000"_s, 15000);
    QVERIFY(PeerLink::restartServer(1));
    // Tries after 1 s, 2 s, 4 s, ...: found within the next of them.
    QTRY_COMPARE_WITH_TIMEOUT(displayState(w), u"open"_s, 20000);
    QVERIFY(device.write("CD"_ba));
    QTRY_COMPARE(receiveAreaText(w), u"41 42 43 44"_s);
    QVERIFY2(catcher.caught().isEmpty(), qPrintable(catcher.texts().join(u'|')));
}

QTEST_MAIN(tst_WinRemote)
#include "tst_winremote.moc"
