// The real program ended by a signal, as a desktop session or a terminal ends
// it: it quits as if its window were closed, so the port's lock file goes and
// the device is free for the next program.

#include "PtyPair.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class tst_SignalExit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endsCleanly_data();
    void endsCleanly();
    void endsDuringTheStartUpMessage();
    void endsDuringARemoteOpen_data();
    void endsDuringARemoteOpen();
};

void tst_SignalExit::endsCleanly_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void tst_SignalExit::endsCleanly() {
    QFETCH(int, signal);
    PtyPair pty;
    QString lockFile = pty.slavePath().mid(5); // after "/dev/"
    lockFile = u"/run/lock/LCK.."_s + lockFile.replace(u'/', u'_');

    QProcess program;
    QProcessEnvironment env = TestEnvironment::forProgram();
    env.insert(u"KELVORA_COM1"_s, pty.slavePath());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(KELVORA_PROGRAM), {});
    QVERIFY(program.waitForStarted(10000));
    // The program holds COM1 once its lock file is there.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockFile), 20000);

    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(!QFile::exists(lockFile), qPrintable(lockFile));
}

// COM1 missing: the probe's message comes up before the window, in a loop of
// its own, and a signal ends the program there too.
void tst_SignalExit::endsDuringTheStartUpMessage() {
    QProcess program;
    QProcessEnvironment env = TestEnvironment::forProgram();
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KELVORA_PROGRAM), {});
    QVERIFY(program.waitForStarted(10000));
    // The probe's failure is on stderr just before its box comes up.
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += program.readAllStandardError()).contains("COM1 ("), 20000);

    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void tst_SignalExit::endsDuringARemoteOpen_data() {
    endsCleanly_data();
}

// COM1 a remote port whose server takes the connection and never answers the
// RFC 2217 negotiation: the start-up open waits up to its bound of 3 s, and a
// signal ends that wait at once, with no message.
void tst_SignalExit::endsDuringARemoteOpen() {
    QFETCH(int, signal);
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(server >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(server, reinterpret_cast<sockaddr *>(&address), length) == 0);
    QVERIFY(::listen(server, 4) == 0);
    QVERIFY(::getsockname(server, reinterpret_cast<sockaddr *>(&address), &length) == 0);

    QProcess program;
    QProcessEnvironment env = TestEnvironment::forProgram();
    env.insert(u"KELVORA_COM1"_s, u"rfc2217://127.0.0.1:%1"_s.arg(ntohs(address.sin_port)));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KELVORA_PROGRAM), {});
    QVERIFY(program.waitForStarted(10000));
    // The open is waiting once its connection is there.
    pollfd connecting{server, POLLIN, 0};
    QVERIFY2(::poll(&connecting, 1, 20000) == 1, "the program did not connect");
    const int connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    QVERIFY(connection >= 0);

    QElapsedTimer ending;
    ending.start();
    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(20000));
    // The rest of the 3 s bound is not waited out (generous for a loaded machine).
    QVERIFY2(ending.elapsed() < 1500, qPrintable(u"%1 ms"_s.arg(ending.elapsed())));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(!errors.contains("no answer"), errors.constData());
    ::close(connection);
    ::close(server);
}

QTEST_GUILESS_MAIN(tst_SignalExit)
#include "tst_signalexit.moc"
