// Reconnecting after a loss ("断开后自动重连(&A)") on the real window: a pty
// behind a link that is hung up, removed and made again to a new pty comes
// back with the same settings and lines and no message box; the button stops
// the wait; a serial server that is restarted is found again.

#include "CaptureLogParser.h"
#include "MessageBoxCatcher.h"
#include "ModemLineShim.h"
#include "PtyLine.h"
#include "PtyPair.h"
#include "Ser2netServer.h"
#include "StderrCapture.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "capture/LineCapture.h"
#include "comm/ConfigFile.h"
#include "comm/MSComm.h"
#include "port/PortReconnect.h"
#include "window/PortMenu.h"
#include "window/frmmain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// What displayState() answers during the wait, neither "open" nor "closed": the button keeps the
// caption that closes a port, while the lamp is black.
const QString kWaiting = u"caption 关闭端口 with lamp #000000"_s;

// COM1 on a ser2net of the test's, open in the window with reconnecting on.
struct ServedWindow {
    PtyPair pty;
    Ser2netServer server{pty.slavePath()};
    std::unique_ptr<frmmain> w;
    MessageBoxCatcher catcher;

    ServedWindow() {
        server.start();
        qputenv("KELVORA_COM1", server.address().toUtf8());
        w = std::make_unique<frmmain>(new MSComm);
        w->Form_Load();
        w->show();
        w->portMenu().reconnectAction()->trigger();
    }
};

} // namespace

class ReconnectTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void deviceComesBack();
    void buttonStopsTheWait();
    void offByDefault();
    void serverRestarted();
    void silentServerHoldsUpNothing();

private:
    // COM1 through a link in a folder of the test's own.
    QString linkTo(const PtyPair &pty);

    std::unique_ptr<TestEnvironment> m_env;
    QString m_link;
};

void ReconnectTest::init() {
    m_env = std::make_unique<TestEnvironment>();
    const QDir folder(m_env->configFolder());
    m_link = folder.filePath(u"dev/device"_s);
    QDir().mkpath(folder.filePath(u"dev"_s));
    m_env->pointCom(1, m_link);
}

void ReconnectTest::cleanup() {
    m_env.reset();
}

QString ReconnectTest::linkTo(const PtyPair &pty) {
    // QFile::link() does not replace an existing name. Removing takes away the link, not the pty
    // behind it; that it fails on the first call, with no link yet, does not matter.
    QFile::remove(m_link);
    if (!QFile::link(pty.slavePath(), m_link))
        qFatal("cannot link %s", qPrintable(m_link));
    return m_link;
}

void ReconnectTest::deviceComesBack() {
    auto first = std::make_unique<PtyPair>();
    linkTo(*first);
    // Through the link, the shim plays whichever pty it points at.
    ModemLineShim shim(m_link);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QCOMPARE(displayState(w), u"open"_s);
    const QString title = w.windowTitle();
    w.portMenu().reconnectAction()->trigger();
    w.portMenu().dtrAction()->trigger(); // DTR off
    w.comm().setSettings(u"19200,N,8,2"_s);
    const QString log = QDir(m_env->configFolder()).filePath(u"capture.log"_s);
    QVERIFY(w.capture().startRecording(log, CaptureFormat::Log));
    const QString recordingTitle = w.windowTitle();

    QVERIFY(first->write("AB"_ba));
    QTRY_COMPARE(receiveAreaText(w), u"41 42"_s);

    StderrCapture errors;
    first->hangUp();
    QTRY_COMPARE(displayState(w), kWaiting);
    QVERIFY(w.reconnect().waiting());
    QCOMPARE(w.windowTitle(), u"等待 COM1 重新连接… - "_s + recordingTitle);
    QCOMPARE(lampToolTip(w), u"等待 COM1 重新连接…"_s);
    QVERIFY(!w.comm().PortOpen());
    QCOMPARE(w.state().intOpenPort, qint16(1));

    // The device goes, and another comes under the same name.
    QVERIFY(QFile::remove(m_link));
    first.reset();
    PtyPair second;
    shim.clear();
    linkTo(second);
    QTRY_COMPARE_WITH_TIMEOUT(displayState(w), u"open"_s, 10000);
    QVERIFY(w.comm().PortOpen());
    QVERIFY(!w.reconnect().waiting());
    QCOMPARE(w.windowTitle(), recordingTitle);
    QCOMPARE(w.state().intOpenPort, qint16(1));
    // The same settings and lines.
    QCOMPARE(w.comm().Settings(), u"19200,N,8,2"_s);
    const PtyLine line = ptyLine(second);
    QCOMPARE(line.speed, speed_t(B19200));
    QVERIFY(line.twoStopBits);
    QCOMPARE(shim.calls(), (QStringList{u"DTR off"_s, u"RTS on"_s}));
    // Into the same receive area, after what came before.
    QVERIFY(second.write("CD"_ba));
    QTRY_COMPARE(receiveAreaText(w), u"41 42 43 44"_s);
    QVERIFY(catcher.caught().isEmpty());

    w.capture().stopRecording();
    QVERIFY(w.capture().recorder().waitForWriters(10000));
    w.setWindowTitle(title);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const CaptureLog parsed = parseCaptureLog(file.readAll());
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    QStringList events;
    for (const CaptureLogLine &event : parsed.events())
        events.append(event.event);
    QVERIFY2(events.join(u' ').contains(u"LOST OPEN"_s), qPrintable(events.join(u' ')));
    QCOMPARE(parsed.bytes(u"RX"_s), "ABCD"_ba);

    const QStringList said = errors.programLines();
    QVERIFY2(said.size() >= 3, qPrintable(said.join(u'\n')));
    QVERIFY2(said[1] == u"kelvora: COM1 (%1): waiting for it to come back"_s.arg(m_link),
             qPrintable(said[1]));
    QVERIFY2(said.last() == u"kelvora: COM1 (%1): open again"_s.arg(m_link),
             qPrintable(said.last()));
}

void ReconnectTest::buttonStopsTheWait() {
    auto pty = std::make_unique<PtyPair>();
    linkTo(*pty);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    const QString title = w.windowTitle();
    w.portMenu().reconnectAction()->trigger();
    pty->hangUp();
    QTRY_COMPARE(displayState(w), kWaiting);

    click(control<QPushButton>(w, "Command1"));
    QCOMPARE(displayState(w), u"closed"_s);
    QCOMPARE(w.state().intOpenPort, qint16(0));
    QVERIFY(!w.reconnect().waiting());
    QCOMPARE(w.windowTitle(), title);

    // The device coming back now opens nothing.
    QVERIFY(QFile::remove(m_link));
    pty.reset();
    PtyPair again;
    linkTo(again);
    // The window already reads "closed", so a QTRY check would pass at once. Two poll periods give
    // a wait that was still running time to find the link.
    QTest::qWait(PortReconnect::kPollMs * 2);
    QCOMPARE(displayState(w), u"closed"_s);
    QVERIFY(!w.comm().PortOpen());
    QVERIFY(catcher.caught().isEmpty());

    // Opened by hand, it works as ever.
    click(control<QPushButton>(w, "Command1"));
    QCOMPARE(displayState(w), u"open"_s);
}

void ReconnectTest::offByDefault() {
    auto pty = std::make_unique<PtyPair>();
    linkTo(*pty);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    // init() gives an empty configuration folder, so this is the built-in choice.
    QVERIFY(!w.portMenu().reconnectAction()->isChecked());
    pty->hangUp();
    QTRY_COMPARE(catcher.texts(), QStringList{u"串口已断开！"_s});
    QCOMPARE(displayState(w), u"closed"_s);
    QVERIFY(!w.reconnect().waiting());
}

void ReconnectTest::serverRestarted() {
    ServedWindow served;
    frmmain &w = *served.w;
    Ser2netServer &server = served.server;
    PtyPair &pty = served.pty;
    QCOMPARE(displayState(w), u"open"_s);
    QVERIFY(pty.write("AB"_ba));
    QTRY_COMPARE(receiveAreaText(w), u"41 42"_s);

    server.stop();
    QTRY_COMPARE(displayState(w), kWaiting);
    QVERIFY(w.windowTitle().startsWith(u"等待 COM1 重新连接… - "_s));
    server.restart();
    // Tries after 1 s, 2 s, 4 s, ...: found within the next of them.
    QTRY_COMPARE_WITH_TIMEOUT(displayState(w), u"open"_s, 20000);
    QVERIFY(pty.write("CD"_ba));
    QTRY_COMPARE(receiveAreaText(w), u"41 42 43 44"_s);
    QVERIFY(served.catcher.caught().isEmpty());
}

// The server comes back as a listener that never answers: each try waits up
// to its bound in the background, the window's timers run on meanwhile, and
// the button ends the wait at once, the try in progress with it.
void ReconnectTest::silentServerHoldsUpNothing() {
    ServedWindow served;
    frmmain &w = *served.w;
    Ser2netServer &server = served.server;
    QCOMPARE(displayState(w), u"open"_s);
    server.stop();
    QTRY_COMPARE(displayState(w), kWaiting);

    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, server.port()));
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, &w, [&] {
        if (last >= 0)
            longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    ticker.start();
    // A try has connected: it now waits for an answer that never comes.
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
    QTcpSocket *attempt = silent.nextPendingConnection();
    const qint64 connectedAt = clock.elapsed();
    QTRY_VERIFY(clock.elapsed() >= connectedAt + 1500);
    QVERIFY2(longestGap < 200, qPrintable(QString::number(longestGap)));

    click(control<QPushButton>(w, "Command1"));
    QCOMPARE(displayState(w), u"closed"_s);
    QVERIFY(!w.reconnect().waiting());
    // The try in progress lets its connection go.
    QTRY_VERIFY_WITH_TIMEOUT(attempt->state() == QAbstractSocket::UnconnectedState ||
                                 attempt->waitForDisconnected(0),
                             2000);
    QVERIFY(!w.comm().PortOpen());
    QVERIFY(served.catcher.caught().isEmpty());
}

QTEST_MAIN(ReconnectTest)
#include "tst_reconnect.moc"
