// The real program running a script without a window or a display: a login
// on a fake shell, what a failed check and a forbidden call say, the
// timeout, the signals and a DTR toggle seen on the pty.

#include "ModemLineShim.h"
#include "PtyPair.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Starts the built program as a child process on a script in a temporary folder and judges it from
// outside: by exit code, standard output, standard error, the capture file and what reaches the
// pty. startScript() writes the script and launches the program, finish() waits for the end and
// gathers a Run, and runScript() joins the two for tests that need nothing in between. Tests that
// look into the folder or send a signal call the two halves themselves. For the login, a second
// thread plays the board while the test waits for the program.
struct Run {
    // Stays -1 when the program had to be killed after 30 s, and becomes -2 when it crashed or
    // died of a signal. Neither is an exit code that a row expects, so both fail the comparison.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QProcessEnvironment programEnvironment(const QString &com1) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of a display: the windowless run needs none.
    for (const QString &name : {u"QT_QPA_PLATFORM"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s})
        env.remove(name);
    env.insert(u"KELVORA_COM1"_s, com1);
    // Ports 2 to 4 get a path with no device behind it, whatever the surrounding environment says
    // of them, so a test deals with COM1 alone.
    for (int n = 2; n <= 4; ++n)
        env.insert(u"KELVORA_COM%1"_s.arg(n), u"/dev/kelvora-no-such-device"_s);
    return env;
}

// script's text in dir as name; the program started on it.
void startScript(QProcess &program, const QTemporaryDir &dir, const QString &name,
                 const QByteArray &script, const QString &com1, const QStringList &more = {}) {
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    // Closed before the start, so that the program finds the whole text on disk.
    file.close();
    program.setProcessEnvironment(programEnvironment(com1));
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(KELVORA_PROGRAM),
                  QStringList{u"--script"_s, name, u"--no-window"_s} + more);
    QVERIFY(program.waitForStarted(10000));
}

Run finish(QProcess &program) {
    Run run;
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

Run runScript(const QByteArray &script, const QString &com1, const QStringList &more = {}) {
    // The folder outlives the process: finish() returns once the program is gone, and only then is
    // the folder deleted with all that the script left there.
    QTemporaryDir dir;
    QProcess program;
    startScript(program, dir, u"test.lua"_s, script, com1, more);
    return finish(program);
}

// Reads from the pty until text has come; what came.
QByteArray readUntil(PtyPair &pty, const QByteArray &text) {
    QByteArray got;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Waits in slices of 200 ms so that the deadline is looked at even when nothing comes. After
    // 20 s it returns what there is, and the caller's comparison fails instead of the test
    // hanging.
    while (!got.contains(text) && std::chrono::steady_clock::now() < deadline)
        got += pty.read(1, 200ms);
    return got;
}

// A board's shell on the pty: login, password, one command and its answer.
void playShell(PtyPair &pty, const QByteArray &answer, QByteArray *heard) {
    pty.write("\r\nboard login: ");
    *heard += readUntil(pty, "\r\n");
    pty.write("Password: ");
    *heard += readUntil(pty, "\r\n");
    pty.write("\r\n# ");
    *heard += readUntil(pty, "\r\n");
    pty.write(answer + "\r\n# ");
}

// expect gives the matched text and then what came before it, or nil when the time is up, which
// assert turns into the message beside it. The first "# " is used up on the sixth line, so the
// later expect finds the prompt after the answer. For board-7 the answer is "uname -n\r\nboard-7",
// the echo included. "%-" is a literal minus, since a bare one is an operator in Lua patterns.
const QByteArray kLogin = R"(kelvora.open(1, "115200,N,8,1")
assert(kelvora.expect("login: "), "no login prompt")
kelvora.sendline("root")
assert(kelvora.expect("Password: "), "no password prompt")
kelvora.sendline("secret")
assert(kelvora.expect("# "), "no shell prompt")
kelvora.sendline("uname -n")
local _, answer = kelvora.expect("\r\n# ", 5000)
if not answer:find("board%-7") then error("unexpected answer: " .. answer) end
print("logged in")
)";

} // namespace

class tst_ScriptRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void logsIn_data();
    void logsIn();
    void refused_data();
    void refused();
    void exitCode_data();
    void exitCode();
    void timeoutStopsABusyLoop();
    void signalStopsWithTheCaptureClosed_data();
    void signalStopsWithTheCaptureClosed();
    void togglesDtrAndSendsABreak();
};

void tst_ScriptRun::logsIn_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("board-7") << QByteArray("uname -n\r\nboard-7") << 0 << QByteArray("logged in\n")
                             << QByteArray();
    // The check on the ninth line of kLogin fails and raises the error, so "logged in" is not
    // printed and the exit code is 1.
    QTest::newRow("board-8") << QByteArray("uname -n\r\nboard-8") << 1 << QByteArray()
                             << QByteArray("test.lua:9: unexpected answer: uname -n\r\nboard-8\n");
}

void tst_ScriptRun::logsIn() {
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    PtyPair pty;
    QByteArray heard;
    std::thread shell([&] { playShell(pty, answer, &heard); });
    const Run run = runScript(kLogin, pty.slavePath());
    // heard belongs to the shell thread until this join. No check that could leave the test stands
    // between the start and the join, because destroying a thread that is still joinable ends the
    // whole process.
    shell.join();
    QCOMPARE(heard, QByteArray("root\r\nsecret\r\nuname -n\r\n"));
    // The script's own lines, without what the control says of the pty's
    // missing modem lines.
    QByteArray scriptErr;
    // split() takes the '\n' away and each kept line gets it back. The message for board-8 spans
    // two lines, and both are kept.
    for (const QByteArray &line : run.err.split('\n'))
        if (!line.isEmpty() && !line.startsWith("kelvora: COM1"))
            scriptErr += line + '\n';
    QCOMPARE(scriptErr, err);
    QCOMPARE(run.out, out);
    QCOMPARE(run.exitCode, exitCode);
}

void tst_ScriptRun::refused_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("os.execute") << QByteArray("print(1)\nos.execute('touch gone')\n")
                                << QByteArray("test.lua:2: attempt to index a nil value (global "
                                              "'os')\n");
    QTest::newRow("io.popen") << QByteArray("io.popen('true')\n")
                              << QByteArray("test.lua:1: attempt to call a nil value (field "
                                            "'popen')\n");
    QTest::newRow("require") << QByteArray("\nrequire('socket')\n")
                             << QByteArray("test.lua:2: attempt to call a nil value (global "
                                           "'require')\n");
    QTest::newRow("io.open /etc/passwd")
        << QByteArray("io.open('/etc/passwd')\n")
        << QByteArray("test.lua:1: io.open: '/etc/passwd' is outside the script's folder ");
    QTest::newRow("io.open ../x") << QByteArray("io.open('../x')\n")
                                  << QByteArray("test.lua:1: io.open: '../x' is outside");
    QTest::newRow("io.open w") << QByteArray("io.open('out.txt', 'w')\n")
                               << QByteArray("test.lua:1: io.open: mode 'w' needs --script-write");
    // string.dump gives compiled bytecode. load answers it with nil and a message, and assert
    // raises that message as the script's error.
    QTest::newRow("load binary") << QByteArray("assert(load(string.dump(function() end)))\n")
                                 << QByteArray("test.lua:1: attempt to load a binary chunk");
    QTest::newRow("sendhex 01 0z")
        << QByteArray("kelvora.sendhex('01 0z')\n")
        << QByteArray("test.lua:1: sendhex: '0z' is not a hex byte (byte "
                      "2)\n");
    // The table keeps each string of 1 MiB and a little more alive, so the collector can free none
    // of them. The loop asks for some 1000 MiB in all and meets the limit after roughly a quarter
    // of its rounds.
    QTest::newRow("string.rep 300 MiB")
        << QByteArray("local t = {}\nfor i = 1, 1000 do t[i] = string.rep('x', 1 << 20) .. i end\n")
        << QByteArray("test.lua: stopped: the script uses more than 256 MiB\n");
    // If pcall could swallow the memory stop, this loop would run on until finish() killed the
    // program, and the exit code would be -1 and not 1.
    QTest::newRow("pcall around a hog")
        << QByteArray("local t = {}\nwhile true do pcall(function() t[#t + 1] = "
                      "string.rep('y', 1 << 20) .. #t end) end\n")
        << QByteArray("test.lua: stopped: the script uses more than 256 MiB\n");
    QTest::newRow("syntax") << QByteArray("print(1)\nlocal = 2\n")
                            << QByteArray("test.lua:2: <name> expected near '='\n");
}

// What a script may not do ends it with exit code 1 and says where and why.
void tst_ScriptRun::refused() {
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, err);
    // Kept here and not left to runScript(), so that the folder still exists when the file that
    // os.execute would have made is looked for.
    QTemporaryDir dir;
    QProcess program;
    startScript(program, dir, u"test.lua"_s, script, u"/dev/kelvora-no-such-device"_s);
    const Run run = finish(program);
    // Only the start is compared, as some rows leave out the rest of the message.
    QVERIFY2(run.err.startsWith(err), run.err.constData());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(dir.filePath(u"gone"_s)));
}

void tst_ScriptRun::exitCode_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("end") << QByteArray("local x = 1\n") << 0;
    QTest::newRow("exit(7)") << QByteArray("kelvora.exit(7)\nerror('not here')\n") << 7;
    // exit has to pass through pcall: were it caught, the next line would raise an error and the
    // code would be 1 and not 3.
    QTest::newRow("pcall(exit, 3)")
        << QByteArray("pcall(kelvora.exit, 3)\nerror('not here')\n") << 3;
    QTest::newRow("error") << QByteArray("error('x')\n") << 1;
}

void tst_ScriptRun::exitCode() {
    QFETCH(QByteArray, script);
    QFETCH(int, exitCode);
    const Run run = runScript(script, u"/dev/kelvora-no-such-device"_s);
    QCOMPARE(run.exitCode, exitCode);
}

void tst_ScriptRun::timeoutStopsABusyLoop() {
    QElapsedTimer clock;
    clock.start();
    const Run run = runScript("local n = 0\nwhile true do n = n + 1 end\n",
                              u"/dev/kelvora-no-such-device"_s, {u"--timeout"_s, u"0.5"_s});
    QCOMPARE(run.exitCode, 124);
    QCOMPARE(run.err, QByteArray("test.lua: stopped after --timeout 0.5 s\n"));
    // Only a lower bound: the clock also counts the start of the process, so it can show that the
    // stop did not come early, but not how late it was.
    QVERIFY2(clock.elapsed() >= 500, QByteArray::number(clock.elapsed()).constData());
}

void tst_ScriptRun::signalStopsWithTheCaptureClosed_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// A script waiting in expect is stopped by the signal; the capture holds what
// came and says the port closed.
void tst_ScriptRun::signalStopsWithTheCaptureClosed() {
    QFETCH(int, signal);
    PtyPair pty;
    QTemporaryDir dir;
    QProcess program;
    startScript(program, dir, u"wait.lua"_s,
                "kelvora.open(1, '9600,N,8,1')\nkelvora.send('ready')\n"
                "while true do kelvora.expect('never', 60000) end\n",
                pty.slavePath(), {u"--record"_s, dir.filePath(u"line.log"_s)});
    // "ready" shows that the port is open and the script has gone past its send, so the text
    // written next reaches a running script.
    QCOMPARE(pty.read(5, 20s), QByteArray("ready"));
    QVERIFY(pty.write("hello from the board"));
    // The capture has the bytes once they have gone through the program.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Opened anew on each try, to see what has been added since. The program is still
            // running, so this passes only when the capture reaches the file during the run.
            QFile log(dir.filePath(u"line.log"_s));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("hello from the board");
        }(),
        20000);
    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    const Run run = finish(program);
    // The program must catch the signal and exit by itself, with 143 for SIGTERM (15) and 130 for
    // SIGINT (2). Had the signal killed it, finish() would have given -2.
    QCOMPARE(run.exitCode, 128 + signal);
    QFile log(dir.filePath(u"line.log"_s));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY2(text.contains("ready"), text.constData());
    QVERIFY2(text.contains(" CLOSE COM1 "), text.constData());
    QVERIFY2(text.trimmed().endsWith(" STOP"), text.constData());
}

void tst_ScriptRun::togglesDtrAndSendsABreak() {
    PtyPair pty;
    ModemLineShim shim(pty.slavePath());
    // The last sleep of 300 ms outlasts the break of 120 ms, so the end of the break falls within
    // the script's run and gets its own entry in the shim's list.
    const Run run = runScript("kelvora.open(1, '9600,N,8,1')\nkelvora.dtr(false)\n"
                              "kelvora.sleep(50)\nkelvora.dtr(true)\n"
                              "kelvora.sendbreak(120)\nkelvora.sleep(300)\n"
                              "local m = kelvora.modem()\nprint(m.cts, m.dsr)\n",
                              pty.slavePath());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("false\tfalse\n"));
    const QList<ModemLineShim::Call> calls = shim.timedCalls();
    qsizetype off = -1;
    // The loop runs to the end and keeps the last match, so earlier changes of the line do not
    // count. The next call in the list must then be "DTR on", with nothing between them.
    for (qsizetype i = 0; i < calls.size(); ++i)
        if (calls[i].what == u"DTR off"_s)
            off = i;
    QVERIFY2(off >= 0 && off + 1 < calls.size() && calls[off + 1].what == u"DTR on"_s,
             qPrintable(shim.calls().join(u", "_s)));
    QVERIFY(calls[off + 1].ms - calls[off].ms >= 50);
    qsizetype on = -1;
    for (qsizetype i = 0; i < calls.size(); ++i)
        if (calls[i].what == u"BREAK on"_s)
            on = i;
    QVERIFY2(on > off && on + 1 < calls.size() && calls[on + 1].what == u"BREAK off"_s,
             qPrintable(shim.calls().join(u", "_s)));
    const qint64 held = calls[on + 1].ms - calls[on].ms;
    // The upper bound shows that the break ended on its own time: one held until the script was
    // over would have lasted through the sleep of 300 ms as well.
    QVERIFY2(held >= 120 && held < 250, QByteArray::number(held).constData());
}

QTEST_GUILESS_MAIN(tst_ScriptRun)
#include "tst_scriptrun.moc"
