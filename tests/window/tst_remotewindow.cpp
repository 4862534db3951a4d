// The window with COMn on a real ser2net (127.0.0.1, a pty behind it): the
// same start-up, port switch, receive display and loss as on a local port,
// and the waits of a remote open, during which the window repaints and no
// other handler runs.

#include "MessageBoxCatcher.h"
#include "PtyLine.h"
#include "PtyPair.h"
#include "Ser2netServer.h"
#include "StderrCapture.h"
#include "WindowDriver.h"
#include "comm/MSComm.h"
#include "window/frmmain.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Writes the environment variable KELVORA_COMn, which gives COMn its address. The address counts
// at the next open, not just at start-up: silentServerIsBoundedAndRepaints() points COM1 elsewhere
// after Form_Load() and the next click goes there.
void pointAt(int port, const QString &address) {
    qputenv(QByteArray("KELVORA_COM" + QByteArray::number(port)).constData(), address.toUtf8());
}

// Counts the paint events of a widget and when they came.
class PaintWatch : public QObject {
public:
    // The watched widget becomes the parent, so a watch on the stack must be declared after the
    // widget: it then goes first and takes itself off the child list. The other way round, the
    // widget would delete an object it does not own.
    explicit PaintWatch(QWidget *widget)
        : QObject(widget) {
        widget->installEventFilter(this);
        m_clock.start();
    }
    QList<qint64> times; // ms since the watch began
    qint64 now() const { return m_clock.elapsed(); }

protected:
    // Notes the time before the widget handles the event, and returns false so that the paint
    // still reaches it. The filter sits on this one widget, so paints of its children are not
    // counted.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            times.append(m_clock.elapsed());
        return false;
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row of one with a
// _data() function, so port addresses set by one test do not reach the next.
class RemoteWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startupOpensAndShowsHex();
    void baudAndStopBitsFollowTheLists_data();
    void baudAndStopBitsFollowTheLists();
    void serverEndedShowsLostOnce();
    void silentServerIsBoundedAndRepaints();
    void settingAnsweredOtherwiseIsInvalid();
    void refusedAddressIsNoSuchPort();
    void toolTipsShowTheAddresses();
    void rawTcpSaysSoOncePerOpen();
};

// With all four ports on a path that does not exist, a test opens nothing but what it points at
// itself, whatever devices the machine has.
void RemoteWindowTest::init() {
    for (int port = 1; port <= 4; ++port)
        pointAt(port, u"/dev/kelvora-no-such-device"_s);
}

void RemoteWindowTest::cleanup() {
    for (int port = 1; port <= 4; ++port)
        qunsetenv(QByteArray("KELVORA_COM" + QByteArray::number(port)).constData());
}

void RemoteWindowTest::startupOpensAndShowsHex() {
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    pointAt(1, server.address());
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u'|')));
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(w.state().intOpenPort, qint16(1));
    // Read back from the pty, so the setting has gone through the server to the device. The speed
    // is a termios constant such as B9600, not the number 9600.
    QCOMPARE(int(ptyLine(pty).speed), int(B9600));

    // FF is telnet's escape byte, which RFC 2217 sends doubled, so it must show once; 00 and 7F
    // check that bytes that are no printable text come through too.
    QVERIFY(pty.write(QByteArray::fromHex("ff00417f")));
    QTRY_COMPARE(receiveAreaText(w), u"FF 00 41 7F"_s);
}

void RemoteWindowTest::baudAndStopBitsFollowTheLists_data() {
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("twoStopBits");
    // Neither row uses the start-up speed of 9600, so a match on the pty cannot be left over from
    // the first open.
    QTest::newRow("115200 2") << u"115200"_s << u"2"_s << int(B115200) << true;
    QTest::newRow("4800 1") << u"4800"_s << u"1"_s << int(B4800) << false;
}

void RemoteWindowTest::baudAndStopBitsFollowTheLists() {
    QFETCH(QString, baud);
    QFETCH(QString, stopBits);
    QFETCH(int, speed);
    QFETCH(bool, twoStopBits);
    PtyPair first;
    PtyPair second;
    Ser2netServer one(first.slavePath());
    Ser2netServer two(second.slavePath());
    one.start();
    two.start();
    pointAt(1, one.address());
    pointAt(2, two.address());
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QCOMPARE(displayState(w), u"open"_s);

    // The lists are read at the next set-up: close, set them, open again.
    auto *button = control<QPushButton>(w, "Command1");
    click(button);
    QCOMPARE(displayState(w), u"closed"_s);
    control<QComboBox>(w, "Combo2")->setEditText(baud);
    control<QComboBox>(w, "Combo5")->setEditText(stopBits);
    // Entries count from 0, so entry 1 is COM2. Picking it opens the port even though the button
    // has just closed the other one.
    QVERIFY(pickEntry(control<QComboBox>(w, "Combo1"), 1));
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(w.state().intOpenPort, qint16(2));
    QCOMPARE(int(ptyLine(second).speed), speed);
    QCOMPARE(ptyLine(second).twoStopBits, twoStopBits);

    // And back: the first port, the same lists.
    QVERIFY(pickEntry(control<QComboBox>(w, "Combo1"), 0));
    // This time COM2 is still open, so the pick has to switch. The first pty was last set up at
    // start-up with 9600, so the new speed on it shows that the reopening applied the lists.
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(w.state().intOpenPort, qint16(1));
    QCOMPARE(int(ptyLine(first).speed), speed);
    QCOMPARE(ptyLine(first).twoStopBits, twoStopBits);
    QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u'|')));
}

void RemoteWindowTest::serverEndedShowsLostOnce() {
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    pointAt(1, server.address());
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QCOMPARE(displayState(w), u"open"_s);

    // Started after the open, so that the one line expected below can come from the loss alone.
    StderrCapture errors;
    QVERIFY(pty.write("AB"_ba));
    QTRY_COMPARE(receiveAreaText(w), u"41 42"_s);
    server.stop();
    QTRY_COMPARE(catcher.texts(), QStringList{u"串口已断开！"_s});
    QCOMPARE(displayState(w), u"closed"_s);
    QCOMPARE(w.state().intOpenPort, qint16(0));
    // Time for a second message to turn up; the comparison before it would pass as soon as the
    // first one came.
    QTest::qWait(300);
    QCOMPARE(catcher.texts(), QStringList{u"串口已断开！"_s});
    const QStringList lines = errors.programLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(u"kelvora: COM1 (%1): "_s.arg(server.address())),
             qPrintable(lines[0]));
}

void RemoteWindowTest::silentServerIsBoundedAndRepaints() {
    // Accepts (the kernel does) and never answers.
    QTcpServer silent;
    // Port 0 lets the system choose a free one, read back with serverPort().
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load(); // COM1 stands for no device: "串口不存在！"
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    catcher.clear();
    pointAt(1, u"rfc2217://127.0.0.1:%1"_s.arg(silent.serverPort()));

    PaintWatch paints(&w);
    int ticks = 0;
    QTimer other;
    other.setInterval(5);
    // The box runs an event loop of its own in which this timer fires again, so the count has to
    // be taken as the box comes up, not after the click returns.
    QObject::connect(&other, &QTimer::timeout, &w, [&ticks] { ++ticks; });
    other.start();
    int ticksBeforeBox = -1;
    qint64 boxAt = -1;
    catcher.whileOpen = [&](const CaughtMessage &) {
        // Keeps the values of the first call. Should no box come up, both stay -1 and the checks
        // below fail.
        if (boxAt < 0) {
            boxAt = paints.now();
            ticksBeforeBox = ticks;
        }
    };
    StderrCapture errors;
    w.update(); // a repaint asked for just before the wait
    const qint64 start = paints.now();
    click(control<QPushButton>(w, "Command1"));
    const qint64 took = paints.now() - start;

    // The limit is 3 s: 100 ms of slack below for timer rounding, up to a second above for a slow
    // machine.
    QVERIFY2(took >= 2900 && took < 4000, qPrintable(QString::number(took)));
    QCOMPARE(catcher.texts(), QStringList{u"其它错误"_s});
    QCOMPARE(displayState(w), u"closed"_s);
    // Painted inside the wait, long before the message box came up...
    QVERIFY(!paints.times.isEmpty());
    // Both times are on the watch's clock. Painted at 20 and box at 3010, for example, passes: 20
    // is under 500 and 2990 is over 2000. A paint made just as the wait ended would fail both.
    QVERIFY2(
        paints.times.first() - start < 500 && boxAt - paints.times.first() > 2000,
        qPrintable(
            u"painted at %1, box at %2"_s.arg(paints.times.first() - start).arg(boxAt - start)));
    // ...while the timer, another handler, never ran in it.
    QCOMPARE(ticksBeforeBox, 0);
    const QStringList lines = errors.programLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(u"within 3 s"_s), qPrintable(lines[0]));
}

void RemoteWindowTest::settingAnsweredOtherwiseIsInvalid() {
    // A server that answers 9600 when asked for 115200: the probe (at the
    // settings in force) passes, the set-up with the lists' settings fails.
    QProcess peer;
    peer.start(QStringLiteral(RFC2217_PEER), {u"answer-baud"_s, u"9600"_s, u"115200"_s});
    // The peer's first line of output is its port number, so there is nothing to connect to until
    // it has been read.
    QVERIFY2(peer.waitForReadyRead(10000), qPrintable(peer.errorString()));
    const QString port = QString::fromLatin1(peer.readLine().trimmed());
    // A failing check returns from the function at once, so the peer is ended by a guard. Declared
    // before the window, it runs after the window is gone.
    const auto stop = qScopeGuard([&peer] {
        peer.kill();
        peer.waitForFinished();
    });
    PtyPair pty;
    Ser2netServer server(pty.slavePath());
    server.start();
    pointAt(1, server.address());
    pointAt(2, u"rfc2217://127.0.0.1:%1"_s.arg(port));
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QCOMPARE(displayState(w), u"open"_s);

    // Editing the list leaves the open COM1 as it is; 115200 is first asked for when COM2 is set
    // up.
    control<QComboBox>(w, "Combo2")->setEditText(u"115200"_s);
    StderrCapture errors;
    QVERIFY(pickEntry(control<QComboBox>(w, "Combo1"), 1));
    QCOMPARE(catcher.texts(), QStringList{u"串口参数无效！"_s});
    QCOMPARE(displayState(w), u"closed"_s);
    QCOMPARE(w.state().intOpenPort, qint16(0));
    // The control itself must be closed too, not just shown so: the failure comes after the
    // connection was made.
    QVERIFY(!w.comm().PortOpen());
    const QStringList lines = errors.programLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(u"the server answered 9600 baud for 115200 baud"_s),
             qPrintable(lines[0]));
}

void RemoteWindowTest::refusedAddressIsNoSuchPort() {
    pointAt(1, u"ftp://example:21"_s);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    StderrCapture errors;
    w.Form_Load();
    QCOMPARE(catcher.texts(), QStringList{u"串口不存在！"_s});
    QCOMPARE(displayState(w), u"closed"_s);
    const QStringList lines = errors.programLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(u"kelvora: COM1 (ftp://example:21): "_s), qPrintable(lines[0]));
}

void RemoteWindowTest::toolTipsShowTheAddresses() {
    // Nothing listens there: the start-up probe is refused at once.
    const QString first = u"rfc2217://localhost:%1"_s.arg(Ser2netServer::freePort());
    pointAt(1, first);
    pointAt(2, u"tcp://[::1]:3000"_s);
    pointAt(3, u"gopher://x:70"_s);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    auto *ports = control<QComboBox>(w, "Combo1");
    ports->showPopup();
    const auto tip = [ports](int i) { return ports->itemData(i, Qt::ToolTipRole).toString(); };
    // The first tip is waited for, the others are then compared at once.
    QTRY_COMPARE(tip(0), first);
    QCOMPARE(tip(1), u"tcp://[::1]:3000（原始 TCP：串口参数不生效）"_s);
    QCOMPARE(tip(2), u"gopher://x:70（地址无效）"_s);
    QCOMPARE(tip(3), u"/dev/kelvora-no-such-device"_s);
    ports->hidePopup();
}

// A raw TCP port runs at the server's settings: one line on stderr per open
// as the user sees it (the probe before it says nothing), and the lamp's
// tooltip marks the settings as not in force.
void RemoteWindowTest::rawTcpSaysSoOncePerOpen() {
    PtyPair pty;
    Ser2netServer server(pty.slavePath(), Ser2netServer::Accepter::RawTcp);
    server.start();
    pointAt(1, server.address());
    // Captures from before Form_Load(), since the start-up open is the first to be counted.
    StderrCapture errors;
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QCOMPARE(displayState(w), u"open"_s);
    const QString said = u"kelvora: COM1 (%1): raw TCP carries no line settings: 9600,N,8,1 is "
                         "not applied"_s.arg(server.address());
    // Counted as it goes: programLines() would end the capture.
    const auto saidLines = [&errors, &said] {
        qsizetype n = 0;
        for (const QString &line : QString::fromUtf8(errors.text()).split(u'\n'))
            n += line.startsWith(said) ? 1 : 0;
        return n;
    };
    QCOMPARE(saidLines(), 1);

    auto *lamp = control<QWidget>(w, "Shape1");
    QHelpEvent help(QEvent::ToolTip, lamp->rect().center(),
                    lamp->mapToGlobal(lamp->rect().center()));
    QCoreApplication::sendEvent(lamp, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    // The line breaks at both ends make sure that this is a whole line of the tooltip.
    QVERIFY2(QToolTip::text().contains(u"\n参数：9600,N,8,1（原始 TCP：串口参数不生效）\n"_s),
             qPrintable(QToolTip::text()));
    // The tooltip belongs to the application, not to the window, so it is taken down here.
    QToolTip::hideText();

    // Closed and opened again with the button: once more.
    auto *button = control<QPushButton>(w, "Command1");
    click(button);
    QCOMPARE(displayState(w), u"closed"_s);
    click(button);
    QTRY_COMPARE(displayState(w), u"open"_s);
    QCOMPARE(saidLines(), 2);
    // Two lines in all means that nothing else was reported. It comes last because it ends the
    // capture that saidLines() reads.
    QCOMPARE(errors.programLines().size(), 2);
    QVERIFY2(catcher.texts().isEmpty(), qPrintable(catcher.texts().join(u'|')));
}

QTEST_MAIN(RemoteWindowTest)
#include "tst_remotewindow.moc"
