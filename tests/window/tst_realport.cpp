// The window with the real serial control over a pseudo-terminal standing in
// for COM1: start-up opens it, the button closes and reopens it, and a hang-up
// shows as a closed port.

#include "MessageBoxCatcher.h"
#include "PtyPair.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "comm/MSComm.h"
#include "window/frmmain.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <termios.h>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

namespace {
// The line as the program's side of the pty has it.
struct Line {
    speed_t speed = 0;
    bool eightBits = false;
    bool parity = true;
    bool twoStopBits = true;
};

Line lineOf(const PtyPair &pty) {
    termios t{};
    Line line;
    if (tcgetattr(pty.masterFd(), &t) != 0)
        return line;
    line.speed = cfgetospeed(&t);
    line.eightBits = (t.c_cflag & CSIZE) == CS8;
    line.parity = t.c_cflag & PARENB;
    line.twoStopBits = t.c_cflag & CSTOPB;
    return line;
}

// True when what the program writes reaches the pty.
bool reaches(frmmain &w, PtyPair &pty, const QByteArray &bytes) {
    try {
        w.comm().setOutput(bytes);
    } catch (const CommError &) {
        return false;
    }
    // The control writes from the event loop.
    return pty.readWhileRunning(bytes.size(), 5s) == bytes;
}
} // namespace

class RealPortTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startupOpensCom1();
    void buttonClosesAndReopens();
    void hangUpShowsClosed();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_pty;
};

void RealPortTest::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_pty = std::make_unique<PtyPair>();
    m_env->pointCom(1, m_pty->slavePath());
}

void RealPortTest::cleanup() {
    m_env.reset();
    m_pty.reset();
}

void RealPortTest::startupOpensCom1() {
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY(catcher.caught().isEmpty());
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(w.state().intOpenPort, qint16(1));
    QVERIFY(w.comm().PortOpen());
    QCOMPARE(w.comm().Settings(), u"9600,N,8,1"_s);

    const Line line = lineOf(*m_pty);
    QCOMPARE(line.speed, speed_t(B9600));
    QVERIFY(line.eightBits);
    QVERIFY(!line.parity);
    QVERIFY(!line.twoStopBits);
    QVERIFY(reaches(w, *m_pty, QByteArrayLiteral("\x01\x02hello")));
}

void RealPortTest::buttonClosesAndReopens() {
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QCOMPARE(displayState(w), u"open"_s);
    auto *button = control<QPushButton>(w, "Command1");

    click(button);
    QCOMPARE(displayState(w), u"closed"_s);
    QCOMPARE(w.state().intOpenPort, qint16(0));
    QVERIFY(!w.comm().PortOpen());
    QVERIFY(!reaches(w, *m_pty, QByteArrayLiteral("x")));

    click(button);
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(w.state().intOpenPort, qint16(1));
    QVERIFY(w.comm().PortOpen());
    QCOMPARE(lineOf(*m_pty).speed, speed_t(B9600));
    QVERIFY(reaches(w, *m_pty, QByteArrayLiteral("again")));
    QVERIFY(catcher.caught().isEmpty());
}

void RealPortTest::hangUpShowsClosed() {
    // Through a link that goes with the device: once hung up, the kernel hands
    // the pty's number to the next pty made, maybe another test's.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(u"device"_s);
    QVERIFY(QFile::link(m_pty->slavePath(), link));
    m_env->pointCom(1, link);

    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QCOMPARE(displayState(w), u"open"_s);

    StderrCapture errors;
    m_pty->hangUp();
    QTRY_COMPARE_WITH_TIMEOUT(displayState(w), u"closed"_s, 1000);
    QTRY_COMPARE(catcher.texts(), QStringList{u"串口已断开！"_s});
    QCOMPARE(w.state().intOpenPort, qint16(0));
    QVERIFY(!w.comm().PortOpen());
    QVERIFY(QFile::remove(link));

    // The device is gone: the button's probe says so, and the loss has not
    // been told again meanwhile.
    click(control<QPushButton>(w, "Command1"));
    QCOMPARE(catcher.texts(), (QStringList{u"串口已断开！"_s, u"串口不存在！"_s}));
    QCOMPARE(displayState(w), u"closed"_s);

    const QStringList lines = errors.programLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(u"kelvora: COM1 ("_s + link + u')'), qPrintable(lines[0]));
}

QTEST_MAIN(RealPortTest)
#include "tst_realport.moc"
