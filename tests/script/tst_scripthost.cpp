// The script room in this process: its signals, its stop wherever the script
// is, and what it reads staying with the serial control for the window.

#include "PtyPair.h"
#include "comm/ComPortMap.h"
#include "comm/MSComm.h"
#include "script/ScriptHost.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Drives ScriptHost inside the test's own process, with scripts written to a temporary folder and
// an MSComm control for them to work through. A script runs beside the test, so a test starts it,
// lets the event loop turn until finished has come, and then compares what printed and failed
// brought. finished carries how the script ended and its exit code. Where a device is needed, a
// PtyPair plays it: its slave path becomes port 1 and the test reads and writes the other end.
Q_DECLARE_METATYPE(ScriptEnd)

class tst_ScriptHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void printsInOrder();
    void failureSaysFileAndLine();
    void stopEnds_data();
    void stopEnds();
    void readsACopy();
    void waitsForRoomInTheOutput();

private:
    QString writeScript(const QByteArray &text);
    QTemporaryDir m_dir;
    int m_scripts = 0;
};

void tst_ScriptHost::initTestCase() {
    // QSignalSpy stores a ScriptEnd argument as a QVariant, so the type is registered before the
    // first spy is made.
    qRegisterMetaType<ScriptEnd>();
    QVERIFY(m_dir.isValid());
}

// The path returned names a complete file: the local QFile flushes and closes as it goes out of
// scope, before the caller can pass the path to start().
QString tst_ScriptHost::writeScript(const QByteArray &text) {
    // A file each: a script is read on its own thread.
    const QString path = m_dir.filePath(u"s%1.lua"_s.arg(++m_scripts));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the script");
    file.write(text);
    return path;
}

void tst_ScriptHost::printsInOrder() {
    MSComm comm;
    ScriptHost host(comm);
    QStringList lines;
    connect(&host, &ScriptHost::printed, this, [&](const QString &line) { lines.append(line); });
    QSignalSpy finished(&host, &ScriptHost::finished);
    QVERIFY(host.start(writeScript("for i = 1, 2000 do print('line', i) end\n")));
    QVERIFY(host.isRunning());
    // One script at a time: a second start is turned down while the first runs. The count of
    // exactly 2000 lines below also shows that 'second' was not printed.
    QVERIFY(!host.start(writeScript("print('second')\n")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().at(0).value<ScriptEnd>(), ScriptEnd::Ended);
    QCOMPARE(finished.first().at(1).toInt(), 0);
    QCOMPARE(lines.size(), 2000);
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i], u"line\t%1"_s.arg(i + 1));
    QVERIFY(!host.isRunning());
}

void tst_ScriptHost::failureSaysFileAndLine() {
    MSComm comm;
    ScriptHost host(comm);
    QSignalSpy failed(&host, &ScriptHost::failed);
    QSignalSpy finished(&host, &ScriptHost::finished);
    const QString path = writeScript("local t = {}\n\nlocal x = t.a.b\n");
    QVERIFY(host.start(path));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), path);
    QCOMPARE(failed.first().at(1).toInt(), 3);
    QCOMPARE(failed.first().at(2).toString(), u"attempt to index a nil value (field 'a')"_s);
    QCOMPARE(finished.first().at(0).value<ScriptEnd>(), ScriptEnd::Failed);
    QCOMPARE(finished.first().at(1).toInt(), 1);
}

void tst_ScriptHost::stopEnds_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("while true") << QByteArray("print('in')\nwhile true do end\n");
    // A stop raised as an ordinary error would be caught by this pcall and the loop would go on,
    // so the stop has to get past it.
    QTest::newRow("pcall in a loop")
        << QByteArray("print('in')\nwhile true do pcall(function() while true do end end) end\n");
    QTest::newRow("sleep(60000)") << QByteArray("print('in')\nkelvora.sleep(60000)\n");
    QTest::newRow("expect(never, 60000)")
        << QByteArray("print('in')\nkelvora.expect('never', 60000)\n");
    QTest::newRow("string ops") << QByteArray(
        "print('in')\nlocal s = ''\nwhile true do s = (s .. 'ab'):sub(1, 1000) end\n");
}

void tst_ScriptHost::stopEnds() {
    QFETCH(QByteArray, script);
    MSComm comm;
    ScriptHost host(comm);
    QSignalSpy printed(&host, &ScriptHost::printed);
    QSignalSpy finished(&host, &ScriptHost::finished);
    QVERIFY(host.start(writeScript(script)));
    QTRY_COMPARE_WITH_TIMEOUT(printed.size(), 1, 20000);
    QCOMPARE(finished.size(), 0);
    host.stop();
    // The printed 'in' has shown that the script is under way. The 5 s allowed here are far less
    // than the 60 s that the sleep and expect rows would wait, so running out their time cannot
    // pass for a stop.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QCOMPARE(finished.first().at(0).value<ScriptEnd>(), ScriptEnd::Stopped);
}

// The script reads a copy: the control keeps every byte for the receive
// area, which takes them by Input as ever.
void tst_ScriptHost::readsACopy() {
    PtyPair pty;
    setCommandLineComAddresses({pty.slavePath(), u"/dev/kelvora-no-such-device"_s,
                                u"/dev/kelvora-no-such-device"_s,
                                u"/dev/kelvora-no-such-device"_s});
    MSComm comm;
    comm.setInputMode(CommInputMode::Binary);
    ScriptHost host(comm);
    QStringList lines;
    connect(&host, &ScriptHost::printed, this, [&](const QString &line) { lines.append(line); });
    QSignalSpy finished(&host, &ScriptHost::finished);
    QVERIFY(host.start(writeScript(R"(kelvora.open(1, "115200,N,8,1")
kelvora.send("go")
print(kelvora.readline())
print(kelvora.read(3))
local m, before = kelvora.expect("%d+ ok")
print(m, before)
print(kelvora.read(10, 50))
print(kelvora.expect("x", 20))
kelvora.sendhex("01 03 00 00")
kelvora.send(kelvora.checksum("crc16-modbus", "\1\3\0\0"))
print(kelvora.isopen())
)")));
    QByteArray got;
    // "go" comes only after the script has opened the port, so the bytes written next find it
    // open.
    QVERIFY(pty.readWhileRunning(
        got, [](const QByteArray &g) { return g.size() >= 2; }, 20s));
    QCOMPARE(got, QByteArray("go"));
    QVERIFY(pty.writeWhileRunning("first line\r\nabcjunk 42 ok tail", 20s));
    QByteArray sent;
    QVERIFY(pty.readWhileRunning(
        sent, [](const QByteArray &g) { return g.size() >= 6; }, 20s));
    // The CRC of 01 03 00 00 is 0xD8F1, sent low byte first as F1 D8. The length is spelled out
    // because the literal holds zero bytes.
    QCOMPARE(sent, QByteArray("\x01\x03\x00\x00\xF1\xD8", 6));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().at(1).toInt(), 0);
    // In order: readline drops the "\r\n", read(3) takes "abc", expect gives the match and the
    // "junk " ahead of it with print's tab between them, read(10, 50) settles for the five bytes
    // there are when its time is up, and an expect without a match gives nil.
    QCOMPARE(lines, (QStringList{u"first line"_s, u"abc"_s, u"42 ok\tjunk "_s, u" tail"_s, u"nil"_s,
                                 u"true"_s}));
    QCOMPARE(comm.Input().toByteArray(), QByteArray("first line\r\nabcjunk 42 ok tail"));
}

// 4 MiB in 64 KiB writes pass the 1 MiB bound on unsent output: each write
// waits for room while the device takes its time, none fails.
void tst_ScriptHost::waitsForRoomInTheOutput() {
    PtyPair pty;
    setCommandLineComAddresses({pty.slavePath(), u"/dev/kelvora-no-such-device"_s,
                                u"/dev/kelvora-no-such-device"_s,
                                u"/dev/kelvora-no-such-device"_s});
    MSComm comm;
    ScriptHost host(comm);
    QSignalSpy failed(&host, &ScriptHost::failed);
    QSignalSpy finished(&host, &ScriptHost::finished);
    QVERIFY(host.start(writeScript(R"(kelvora.open(1, "115200,N,8,1")
for i = 0, 63 do kelvora.send(string.rep(string.char(i), 65536)) end
)")));
    QByteArray got;
    QVERIFY(pty.readWhileRunning(
        got, [](const QByteArray &g) { return g.size() >= 64 * 65536; }, 60s));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(finished.first().at(1).toInt(), 0);
    QCOMPARE(got.size(), 64 * 65536);
    // Each send has a byte value of its own, so a lost, doubled or swapped block shows: block 5
    // must be 65536 bytes of value 5.
    for (int i = 0; i < 64; ++i)
        QCOMPARE(got.mid(i * 65536, 65536), QByteArray(65536, char(i)));
}

QTEST_GUILESS_MAIN(tst_ScriptHost)
#include "tst_scripthost.moc"
