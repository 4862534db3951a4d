// Kelvora.exe running a script without a window under Wine, COM1 mapped to a
// pty: the script talks to the device, its print comes on stdout and its
// exit code is the program's.

#include "PeerLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class tst_WinScript : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void runsWithoutAWindow();
};

void tst_WinScript::initTestCase() {
    const QString problem = PeerLink::mappingProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void tst_WinScript::runsWithoutAWindow() {
    PeerLink device(1);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(u"board.lua"_s));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(R"(kelvora.open(1, "115200,N,8,1")
kelvora.sendline("status?")
local _, before = kelvora.expect("OK\r\n", 20000)
assert(before, "no answer")
print("board says " .. before)
kelvora.exit(5)
)");
    script.close();

    QProcess program;
    program.start(QCoreApplication::applicationDirPath() + u"/Kelvora.exe"_s,
                  {u"--script"_s, script.fileName(), u"--no-window"_s});
    QVERIFY(program.waitForStarted(20000));
    QCOMPARE(device.read(9, 30s), "status?\r\n"_ba);
    QVERIFY(device.write("ready OK\r\n"));
    QVERIFY(program.waitForFinished(30000));
    // Nothing of the script on stderr (the control says that the pty has no
    // modem lines there).
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(!errors.contains("board.lua"), errors.constData());
    // stdout in text mode, as a console shows it.
    QCOMPARE(program.readAllStandardOutput(), "board says ready \r\n"_ba);
    QCOMPARE(program.exitCode(), 5);
}

QTEST_GUILESS_MAIN(tst_WinScript)
#include "tst_winscript.moc"
