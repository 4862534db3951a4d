// The real MSComm with COMn pointed at a real ser2net on 127.0.0.1 (a pty
// behind it): the same properties, events and errors as on a local device.

#include "CommErrorOf.h"
#include "PtyLine.h"
#include "PtyPair.h"
#include "Ser2netServer.h"
#include "StderrCapture.h"
#include "comm/MSComm.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Accepter = Ser2netServer::Accepter;

void pointAt(int port, const QString &address) {
    qputenv(QByteArray("KELVORA_COM" + QByteArray::number(port)).constData(), address.toUtf8());
}

} // namespace

class tst_RemotePort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void bytesBothWaysWithOnComm_data();
    void bytesBothWaysWithOnComm();
    void portSwitchSetsTheNewLine();
    void refusedAddress_data();
    void refusedAddress();
    void serverEndedIsALoss();
    void rawTcpHasANote();
    void secondClientIsHeld();
    void unsentOutputIsBounded();
    void reopenWhileTheServerLetsGo();
    void reopenAtOnce_data();
    void reopenAtOnce();
};

void tst_RemotePort::init() {
    for (int port = 1; port <= 4; ++port)
        pointAt(port, u"/dev/kelvora-no-such-device"_s);
}

void tst_RemotePort::cleanup() {
    for (int port = 1; port <= 4; ++port)
        qunsetenv(QByteArray("KELVORA_COM" + QByteArray::number(port)).constData());
}

void tst_RemotePort::bytesBothWaysWithOnComm_data() {
    QTest::addColumn<int>("accepter");
    QTest::newRow("rfc2217") << int(Accepter::Rfc2217);
    QTest::newRow("tcp") << int(Accepter::RawTcp);
}

void tst_RemotePort::bytesBothWaysWithOnComm() {
    QFETCH(int, accepter);
    PtyPair pty;
    Ser2netServer server(pty.slavePath(), Accepter(accepter));
    server.start();
    pointAt(1, server.address());
    MSComm comm;
    QSignalSpy events(&comm, &SerialControl::OnComm);
    QString detail;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }, &detail), 0);
    QVERIFY(comm.PortOpen());

    const QByteArray bytes = QByteArray::fromHex("ff00ff0d0aff41");
    comm.setOutput(bytes);
    QCOMPARE(pty.readWhileRunning(bytes.size(), 10s).toHex(' '), bytes.toHex(' '));
    QTRY_COMPARE(comm.OutBufferCount(), 0);

    QVERIFY(pty.write(bytes));
    QTRY_COMPARE(comm.InBufferCount(), bytes.size());
    QVERIFY(!events.isEmpty());
    QCOMPARE(comm.CommEvent(), CommEventCode::Receive);
    QCOMPARE(comm.Input().toByteArray().toHex(' '), bytes.toHex(' '));

    // Text both ways, UTF-8, a character split over two writes kept whole.
    comm.setInputMode(CommInputMode::Text);
    QVERIFY(pty.write("\xe4\xb8"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 2);
    QVERIFY(pty.write("\xad!"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 4);
    QCOMPARE(comm.Input().toString(), u"中!"_s);
    comm.setOutput(u"串口"_s);
    QCOMPARE(pty.readWhileRunning(6, 10s), u"串口"_s.toUtf8());
}

void tst_RemotePort::portSwitchSetsTheNewLine() {
    PtyPair first;
    PtyPair second;
    Ser2netServer one(first.slavePath());
    Ser2netServer two(second.slavePath());
    one.start();
    two.start();
    pointAt(1, one.address());
    pointAt(2, two.address());
    MSComm comm;
    comm.setSettings(u"115200,N,8,2"_s);
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QCOMPARE(int(ptyLine(first).speed), int(B115200));
    QVERIFY(ptyLine(first).twoStopBits);

    // As the port list does it: close, the other port, its settings, open.
    comm.setPortOpen(false);
    comm.setCommPort(2);
    comm.setSettings(u"4800,N,8,1"_s);
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QCOMPARE(int(ptyLine(second).speed), int(B4800));
    QVERIFY(!ptyLine(second).twoStopBits);
    comm.setOutput("to two"_ba);
    QCOMPARE(second.readWhileRunning(6, 10s), "to two"_ba);
    QCOMPARE(first.read(100, 50ms), QByteArray());

    // The first server's port is free again: another client gets it.
    comm.setPortOpen(false);
    comm.setCommPort(1);
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
}

void tst_RemotePort::refusedAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("ftp://host:21") << u"ftp://host:21"_s;
    QTest::newRow("rfc2217://host") << u"rfc2217://host"_s;
    QTest::newRow("tcp://127.0.0.1:99999") << u"tcp://127.0.0.1:99999"_s;
    QTest::newRow("127.0.0.1:2000") << u"127.0.0.1:2000"_s;
}

void tst_RemotePort::refusedAddress() {
    QFETCH(QString, address);
    pointAt(1, address);
    MSComm comm;
    QString detail;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }, &detail), CommErrorNumber::NoSuchPort);
    QVERIFY2(detail.startsWith(u"COM1 (%1): the address \"%1\" cannot be used: "_s.arg(address)),
             qPrintable(detail));
    QVERIFY(!comm.PortOpen());
}

void tst_RemotePort::serverEndedIsALoss() {
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    pointAt(1, server.address());
    MSComm comm;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QSignalSpy lost(&comm, &SerialControl::portLost);
    QVERIFY(pty.write("before"_ba));
    QTRY_COMPARE(comm.InBufferCount(), 6);
    server.stop();
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY2(
        lost[0][0].toString().startsWith(u"COM1 (%1): the server closed"_s.arg(server.address())),
        qPrintable(lost[0][0].toString()));
    QVERIFY(!comm.PortOpen());
    QCOMPARE(comm.Input().toByteArray(), "before"_ba);
    QTest::qWait(200);
    QCOMPARE(lost.count(), 1);
    // Gone for good: the next open is refused (8002), not hung.
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), CommErrorNumber::NoSuchPort);
}

void tst_RemotePort::rawTcpHasANote() {
    // The control gives the note to whoever opened the port for the user
    // (the window says it once per open); an open alone writes nothing.
    PtyPair pty;
    Ser2netServer server(pty.slavePath(), Accepter::RawTcp);
    server.start();
    pointAt(1, server.address());
    MSComm comm;
    comm.setSettings(u"19200,N,8,1"_s);
    StderrCapture errors;
    QCOMPARE(comm.lineNote(), QString());
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    QVERIFY2(comm.lineNote().startsWith(u"COM1 (%1): raw TCP carries no line settings: "
                                        "19200,N,8,1 is not applied"_s.arg(server.address())),
             qPrintable(comm.lineNote()));
    comm.setPortOpen(false);
    QCOMPARE(comm.lineNote(), QString());
    QCOMPARE(errors.programLines(), QStringList());
}

void tst_RemotePort::secondClientIsHeld() {
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    pointAt(1, server.address());
    MSComm holder;
    QCOMPARE(errorOf([&] { holder.setPortOpen(true); }), 0);
    MSComm other;
    QString detail;
    QCOMPARE(errorOf([&] { other.setPortOpen(true); }, &detail), CommErrorNumber::PortAlreadyOpen);
    QVERIFY(!other.PortOpen());
    QCOMPARE(other.InBufferCount(), 0);
}

void tst_RemotePort::unsentOutputIsBounded() {
    // Nobody reads the pty: ser2net and the sockets fill up, then what the
    // control holds grows until a write would pass the 1 MiB bound.
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    pointAt(1, server.address());
    MSComm comm;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    const QByteArray chunk(256 * 1024, 'z');
    int number = 0;
    QString detail;
    qint64 written = 0;
    const QDeadlineTimer deadline(60s);
    while (number == 0 && written < 256 * 1024 * 1024 && !deadline.hasExpired()) {
        number = errorOf([&] { comm.setOutput(chunk); }, &detail);
        if (number == 0)
            written += chunk.size();
        QVERIFY(comm.OutBufferCount() <= kOutputBound);
        QTest::qWait(5);
    }
    QVERIFY2(number == CommErrorNumber::OutputBufferFull, qPrintable(detail));
    QVERIFY(comm.OutBufferCount() + chunk.size() > kOutputBound);
    QVERIFY(comm.PortOpen());
    // Once the device takes again, so does the control.
    pty.readUntilQuiet(200ms, 20s);
    QTRY_VERIFY_WITH_TIMEOUT(comm.OutBufferCount() + chunk.size() <= kOutputBound, 20000);
    QCOMPARE(errorOf([&] { comm.setOutput(chunk); }), 0);
}

void tst_RemotePort::reopenWhileTheServerLetsGo() {
    // A server slow to let go of our last connection looks like one whose
    // port is in use. Played here by a client that takes the port when we
    // close and holds it 300 ms: the open we make meanwhile waits it out.
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    pointAt(1, server.address());
    MSComm comm;
    QCOMPARE(errorOf([&] { comm.setPortOpen(true); }), 0);
    comm.setPortOpen(false);
    QTRY_COMPARE(Ser2netServer::connectedClients(server.port()), 0);

    const int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(other, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    // The server has taken it as its client once its negotiation comes.
    char first = 0;
    QCOMPARE(::recv(other, &first, 1, 0), ssize_t(1));
    std::thread letGo([other] {
        std::this_thread::sleep_for(300ms);
        ::close(other);
    });
    QString detail;
    const int number = errorOf([&] { comm.setPortOpen(true); }, &detail);
    letGo.join();
    QVERIFY2(number == 0, qPrintable(u"%1 %2"_s.arg(number).arg(detail)));
    QVERIFY(comm.PortOpen());
}

void tst_RemotePort::reopenAtOnce_data() {
    QTest::addColumn<int>("accepter");
    QTest::newRow("rfc2217") << int(Accepter::Rfc2217);
    QTest::newRow("tcp") << int(Accepter::RawTcp);
}

void tst_RemotePort::reopenAtOnce() {
    // As a probe and the set-up after it do: close, and open again at once.
    QFETCH(int, accepter);
    PtyPair pty;
    Ser2netServer server(pty.slavePath(), Accepter(accepter));
    server.start();
    pointAt(1, server.address());
    MSComm comm;
    for (int i = 0; i < 10; ++i) {
        QString detail;
        QVERIFY2(errorOf([&] { comm.setPortOpen(true); }, &detail) == 0,
                 qPrintable(u"open %1: %2"_s.arg(i).arg(detail)));
        comm.setPortOpen(false);
    }
}

QTEST_GUILESS_MAIN(tst_RemotePort)
#include "tst_remoteport.moc"
