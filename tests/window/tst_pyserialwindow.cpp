// The real window and MSComm on ports of pyserial's RFC 2217 server (Debian's
// python3-serial example, bound to 127.0.0.1), as on ser2net: the settings
// reach the pty, bytes cross both ways, a port pick sends its settings, and
// a server that is killed and started again is found again. The server reads
// the modem lines, which the preloaded shim plays for its pty.

#include "BoundedSend.h"
#include "MessageBoxCatcher.h"
#include "ModemLineShim.h"
#include "PseudoRandomBytes.h"
#include "PtyLine.h"
#include "PtyPair.h"
#include "PyserialServer.h"
#include "WindowDriver.h"
#include "comm/ConfigFile.h"
#include "comm/MSComm.h"
#include "port/PortReconnect.h"
#include "window/PortMenu.h"
#include "window/frmmain.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <termios.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void pointAt(int port, const QString &address) {
    qputenv(QByteArray("KELVORA_COM" + QByteArray::number(port)).constData(), address.toUtf8());
}

// A pty served by pyserial's server as COM`com`, the shim playing its lines.
struct ServedPty {
    PtyPair pty;
    ModemLineShim shim{pty.slavePath()};
    PyserialServer server{pty.slavePath()};

    explicit ServedPty(int com) {
        server.start();
        pointAt(com, server.address());
    }
};

} // namespace

class PyserialWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startupOpensWithTheSettingsOnThePty();
    void carriesAMegabyteEachWay();
    void pickSendsTheListsSettings();
    void serverKilledAndStartedAgainIsFound();
    void lateAgreementIsWaitedFor();

private:
    std::unique_ptr<QTemporaryDir> m_config;
};

void PyserialWindowTest::init() {
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    resetConfigCache();
    for (int port = 1; port <= 4; ++port)
        pointAt(port, u"/nonexistent/kelvora-test"_s);
}

void PyserialWindowTest::cleanup() {
    m_config.reset();
    resetConfigCache();
}

void PyserialWindowTest::startupOpensWithTheSettingsOnThePty() {
    ServedPty served(1);
    PtyPair &pty = served.pty;
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY2(catcher.texts().isEmpty(),
             qPrintable(catcher.texts().join(u'|') + u"\n"_s + served.server.log()));
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(int(ptyLine(pty).speed), int(B9600));

    QVERIFY(pty.write(QByteArray::fromHex("ff00417f")));
    QTRY_COMPARE(receiveAreaText(w), u"FF 00 41 7F"_s);
    // DTR and RTS as the window holds them, through the server to the pty.
    QTRY_VERIFY(served.shim.calls().contains(u"DTR on"_s));
}

void PyserialWindowTest::carriesAMegabyteEachWay() {
    constexpr qsizetype kTotal = 1000 * 1000;
    const QByteArray toDevice = pseudoRandomBytes(kTotal, 0x2217u);
    const QByteArray fromDevice = pseudoRandomBytes(kTotal, 0x7122u);
    ServedPty served(1);
    PtyPair &pty = served.pty;
    MSComm comm;
    comm.setSettings(u"115200,N,8,1"_s);
    QByteArray received;
    connect(&comm, &SerialControl::OnComm, &comm, [&] { received += comm.Input().toByteArray(); });
    comm.setPortOpen(true);
    QCOMPARE(int(ptyLine(pty).speed), int(B115200));

    // The program's megabyte, in pieces the unsent bound takes, while the
    // test reads the pty.
    const QByteArray atDevice = sendInBoundedPieces(
        comm, toDevice, [&](qsizetype count) { return pty.read(count, 0ms); }, 120s);
    QCOMPARE(atDevice.size(), kTotal);
    QVERIFY(atDevice == toDevice);

    QVERIFY(pty.writeWhileRunning(fromDevice, 120s));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), kTotal, 60000);
    QVERIFY(received == fromDevice);
}

void PyserialWindowTest::pickSendsTheListsSettings() {
    // Each server takes the shim's device as it starts.
    ServedPty one(1);
    ServedPty two(2);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());

    const QString notTaken = switchPort(w, 1, u"115200"_s);
    QVERIFY2(notTaken.isEmpty(), qPrintable(notTaken));
    QVERIFY2(catcher.texts().isEmpty(),
             qPrintable(catcher.texts().join(u'|') + u"\n"_s + two.server.log()));
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(w.state().intOpenPort, qint16(2));
    QCOMPARE(int(ptyLine(two.pty).speed), int(B115200));
}

void PyserialWindowTest::serverKilledAndStartedAgainIsFound() {
    ServedPty served(1);
    PtyPair &pty = served.pty;
    PyserialServer &server = served.server;
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());
    w.portMenu().reconnectAction()->trigger();
    QVERIFY(pty.write("AB"_ba));
    QTRY_COMPARE(receiveAreaText(w), u"41 42"_s);

    server.kill();
    QTRY_COMPARE_WITH_TIMEOUT(displayState(w), u"caption 关闭端口 with lamp #000000"_s, 15000);
    server.restart();
    // Tries after 1 s, 2 s, 4 s, ...: found within the next of them.
    QTRY_COMPARE_WITH_TIMEOUT(displayState(w), u"open"_s, 20000);
    QVERIFY(pty.write("CD"_ba));
    QTRY_COMPARE(receiveAreaText(w), u"41 42 43 44"_s);
    QVERIFY2(catcher.caught().isEmpty(), qPrintable(catcher.texts().join(u'|')));
}

// A server whose DO COM-PORT comes a second after its WILL COM-PORT.
void PyserialWindowTest::lateAgreementIsWaitedFor() {
    ServedPty served(2);
    PtyPair &pty = served.pty;
    PyserialServer &server = served.server;
    QProcess proxy;
    proxy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proxy.start(u"/usr/bin/python3"_s,
                {QStringLiteral(LATE_DO_PROXY), QString::number(server.port()), u"1.0"_s});
    QVERIFY2(proxy.waitForReadyRead(10000), "late_do_proxy.py did not start");
    const int port = proxy.readLine().trimmed().toInt();
    QVERIFY(port > 0);
    const auto end = qScopeGuard([&] {
        proxy.kill();
        proxy.waitForFinished();
    });
    pointAt(1, u"rfc2217://127.0.0.1:%1"_s.arg(port));
    MSComm comm;
    comm.setSettings(u"57600,N,8,2"_s);
    QElapsedTimer clock;
    clock.start();
    comm.setPortOpen(true);
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    const PtyLine line = ptyLine(pty);
    QCOMPARE(int(line.speed), int(B57600));
    QVERIFY(line.twoStopBits);
}

QTEST_MAIN(PyserialWindowTest)
#include "tst_pyserialwindow.moc"
