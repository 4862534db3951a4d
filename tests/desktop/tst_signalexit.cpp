// The real program ended by a signal, as a desktop session or a terminal ends
// it: it quits as if its window were closed, so the port's lock file goes and
// the device is free for the next program.

#include "PtyPair.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

class tst_SignalExit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endsCleanly_data();
    void endsCleanly();
    void endsDuringTheStartUpMessage();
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"KELVORA_COM1"_s, pty.slavePath());
    for (int n = 2; n <= 4; ++n)
        env.insert(u"KELVORA_COM%1"_s.arg(n), u"/dev/kelvora-no-such-device"_s);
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    for (int n = 1; n <= 4; ++n)
        env.insert(u"KELVORA_COM%1"_s.arg(n), u"/dev/kelvora-no-such-device"_s);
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

QTEST_GUILESS_MAIN(tst_SignalExit)
#include "tst_signalexit.moc"
