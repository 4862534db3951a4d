// Scripts in the real window on a pseudo-terminal: started and stopped from
// the send area's menu, what they print in the receive area and the capture
// log, an error said once with its file and line, a script's open and DTR
// seen by the window, and --script FILE run after the window's start-up.

#include "MessageBoxCatcher.h"
#include "ModemLineShim.h"
#include "PtyPair.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "capture/CaptureFormat.h"
#include "capture/LineCapture.h"
#include "comm/ConfigKeys.h"
#include "comm/MSComm.h"
#include "script/ScriptHost.h"
#include "window/ScriptActions.h"
#include "window/frmmain.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Runs Lua scripts through a real frmmain and compares what reaches the window, the
// pseudo-terminal and the capture log. init gives each test row its own environment, pty and
// folder, with COM1 pointed at the pty before any window is made. The tests with a window call
// Form_Load first and spy on ScriptHost::finished before starting a script. Results arrive through
// the event loop, so they are awaited with QTRY macros or readWhileRunning instead of being read
// right after start. One test launches the whole program as a separate process instead.
class tst_ScriptWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void busyLoopStoppedFromTheMenu();
    void printsIntoTheReceiveArea_data();
    void printsIntoTheReceiveArea();
    void errorShownOnceWithFileAndLine();
    void heldWhileAMessageIsOpen();
    void openAndDtrGoThroughTheWindow();
    void recentScriptsStartAgain();
    void scriptOptionWithTheWindow();

private:
    QString writeScript(const QString &name, const QByteArray &text);
    // The visible entries of Text2's menu as it pops up now.
    struct Entry {
        QString name; // the action's, or its submenu's, object name
        QString text;
        bool enabled = false;
    };
    QList<Entry> menuEntries(frmmain &w);

    // Built in this order by init and released in reverse by cleanup.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The COM1 mapping has to stand before Form_Load, which opens that port at start-up.
void tst_ScriptWindow::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_pty = std::make_unique<PtyPair>();
    m_env->pointCom(1, m_pty->slavePath());
    m_dir = std::make_unique<QTemporaryDir>();
}

// Qt Test calls this after the test function has returned, so a window local to it is already
// destroyed when its pty goes.
void tst_ScriptWindow::cleanup() {
    m_dir.reset();
    m_pty.reset();
    m_env.reset();
}

// Ends the whole run on a failed or short write: QVERIFY contains a plain return and cannot be
// used in a function that returns a value.
QString tst_ScriptWindow::writeScript(const QString &name, const QByteArray &text) {
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QList<tst_ScriptWindow::Entry> tst_ScriptWindow::menuEntries(frmmain &w) {
    QList<Entry> entries;
    // Queued before the signal below is emitted, so it fires from whichever loop turns next, even
    // one that the menu runs itself. It writes to the local list by reference, which is why the
    // function may not return before it has run.
    QTimer::singleShot(0, &w, [&] {
        if (QMenu *shown = w.findChild<QMenu *>(u"sendAreaMenu"_s)) {
            // Hidden actions are skipped, so for the callers a missing entry means hidden or
            // absent, while a greyed one is listed with enabled false. A submenu goes by its
            // menu's object name, as with recentScripts.
            for (QAction *action : shown->actions())
                if (action->isVisible())
                    entries.append(
                        {action->menu() ? action->menu()->objectName() : action->objectName(),
                         action->text(), action->isEnabled()});
            // The next call needs a menu that is closed again.
            shown->close();
        }
    });
    auto *text2 = control<QLineEdit>(w, "Text2");
    Q_EMIT text2->customContextMenuRequested(QPoint(5, 5));
    QDeadlineTimer deadline(5s);
    // Covers a menu that only pops up after the signal has returned; the lambda then runs inside
    // qWait.
    while (entries.isEmpty() && !deadline.hasExpired())
        QTest::qWait(5);
    if (entries.isEmpty())
        qFatal("Text2's menu did not come up");
    return entries;
}

namespace {
// A template because Entry is a private nested type: it cannot be named out here, but it can be
// deduced from the list. Gives the first match, or nullopt when there is none.
template <class E> std::optional<E> entryNamed(const QList<E> &entries, const QString &name) {
    for (const E &entry : entries)
        if (entry.name == name)
            return entry;
    return std::nullopt;
}
} // namespace

void tst_ScriptWindow::busyLoopStoppedFromTheMenu() {
    MessageBoxCatcher boxes;
    frmmain w(new MSComm);
    w.Form_Load();
    const QString caption = w.windowTitle();
    QVERIFY(!entryNamed(menuEntries(w), u"stopScript"_s));

    ScriptActions &scripts = w.scriptActions();
    QSignalSpy finished(&scripts.host(), &ScriptHost::finished);
    // The print comes first so that its text in the receive area proves the script is running.
    // After it the loop makes no call at all, so stopping must work on a script that never hands
    // over control by itself.
    QVERIFY(scripts.start(writeScript(u"busy.lua"_s, "print('looping')\nwhile true do end\n")));
    QCOMPARE(w.windowTitle(), caption + u" - 脚本运行中: busy.lua"_s);
    QTRY_VERIFY_WITH_TIMEOUT(receiveAreaText(w).contains(u"LUA looping"_s), 10000);

    const auto entries = menuEntries(w);
    // While a script runs, the run entry stays visible but is disabled, and the stop entry appears
    // beside it.
    QVERIFY(!entryNamed(entries, u"runScript"_s)->enabled);
    const auto stop = entryNamed(entries, u"stopScript"_s);
    QVERIFY(stop && stop->enabled);
    QCOMPARE(stop->text, u"停止脚本"_s);
    QElapsedTimer took;
    took.start();
    scripts.stopAction()->trigger();
    // The bound of 100 ms is script_bench's; here only that it stops.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    qInfo("stopped after %lld ms", took.elapsed());
    // The first argument of finished tells how the run ended.
    QCOMPARE(finished.at(0).at(0).value<ScriptEnd>(), ScriptEnd::Stopped);
    QCOMPARE(w.windowTitle(), caption + u" - 脚本已停止: busy.lua"_s);
    QVERIFY(!entryNamed(menuEntries(w), u"stopScript"_s));
    QVERIFY(entryNamed(menuEntries(w), u"runScript"_s)->enabled);
    QVERIFY(boxes.texts().isEmpty());
}

void tst_ScriptWindow::printsIntoTheReceiveArea_data() {
    QTest::addColumn<QString>("display"); // the display's radio button
    QTest::addColumn<QString>("before");  // "RX1" as shown
    QTest::addColumn<QString>("after");   // "RX2" as shown
    // The hex row shows the same bytes: R, X and 1 are 52, 58 and 31.
    QTest::newRow("text") << u"Option2"_s << u"RX1"_s << u"RX2"_s;
    // The plain hex display puts each pair behind a blank, also after a line.
    QTest::newRow("hex") << u"Option1"_s << u"52 58 31"_s << u" 52 58 32"_s;
}

void tst_ScriptWindow::printsIntoTheReceiveArea() {
    QFETCH(QString, display);
    QFETCH(QString, before);
    QFETCH(QString, after);
    frmmain w(new MSComm);
    w.Form_Load();
    w.findChild<QRadioButton *>(display)->click();
    const QString log = m_dir->filePath(u"capture.log"_s);
    // Started before any data so that the notes of all prints fall within the recording.
    QVERIFY(w.capture().startRecording(log, CaptureFormat::Log));
    QSignalSpy finished(&w.scriptActions().host(), &ScriptHost::finished);
    // The device's line comes before the print; what follows the print begins
    // a line of its own.
    QVERIFY(m_pty->write("RX1"));
    QTRY_COMPARE_WITH_TIMEOUT(receiveAreaText(w), before, 10000);
    // The doubled backslash leaves \n for Lua to interpret, so the second print is one call that
    // yields two lines, each with its own LUA prefix and its own note.
    QVERIFY(w.scriptActions().start(writeScript(
        u"print.lua"_s, "print('hello', 42)\nprint('two\\nlines')\nkelvora.send('go')\n")));
    // The send stands after both prints, so "go" on the pty means the script got past them. RX2 is
    // written only once the script has finished, which fixes the order of the text.
    QCOMPARE(m_pty->readWhileRunning(2, 10s), "go"_ba);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QVERIFY(m_pty->write("RX2"));
    // In the text row the area reads RX1, LUA hello 42, LUA two, LUA lines and RX2, one to a line.
    // The newline in front ends the device's unfinished line.
    QTRY_COMPARE_WITH_TIMEOUT(receiveAreaText(w),
                              before + u"\nLUA hello\t42\nLUA two\nLUA lines\n"_s + after, 10000);
    QVERIFY(w.windowTitle().endsWith(u" - 脚本已结束: print.lua"_s));

    w.capture().stopRecording();
    // Reading the file earlier could miss notes that are still being written.
    QVERIFY(w.capture().recorder().waitForWriters(10000));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The tab that print puts between its arguments stands as a question mark in the log, though
    // the receive area keeps it.
    for (const QByteArray &note : {"NOTE hello?42\n"_ba, "NOTE two\n"_ba, "NOTE lines\n"_ba})
        QVERIFY2(text.contains(note), text.constData());
}

void tst_ScriptWindow::errorShownOnceWithFileAndLine() {
    MessageBoxCatcher boxes;
    frmmain w(new MSComm);
    w.Form_Load();
    QSignalSpy finished(&w.scriptActions().host(), &ScriptHost::finished);
    const QString path = writeScript(u"broken.lua"_s, "print('start')\n\nerror('no answer')\n");
    QVERIFY(w.scriptActions().start(path));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    // Awaited apart from finished, so the test does not depend on the box being up when the signal
    // comes.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts().size(), 1, 10000);
    QCOMPARE(boxes.texts().constFirst(), u"脚本出错：\n%1:3: no answer"_s.arg(path));
    QVERIFY(w.windowTitle().endsWith(u" - 脚本出错: broken.lua"_s));
    // Said in the box only, not in the receive area too.
    QCOMPARE(receiveAreaText(w), u"LUA start\n"_s);
    // A later run without an error brings no box.
    finished.clear();
    QVERIFY(w.scriptActions().start(writeScript(u"fine.lua"_s, "print('ok')\n")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(receiveAreaText(w).endsWith(u"LUA ok\n"_s), 10000);
    // The caught texts were not cleared, so the one counted here is still the first script's.
    QCOMPARE(boxes.texts().size(), 1);
}

// A script's prints and calls wait while a message box's own loop runs, and
// come after it in order.
void tst_ScriptWindow::heldWhileAMessageIsOpen() {
    MessageBoxCatcher boxes;
    frmmain w(new MSComm);
    w.Form_Load();
    QSignalSpy finished(&w.scriptActions().host(), &ScriptHost::finished);
    QString areaWhileOpen;
    bool endedWhileOpen = false;
    boxes.whileOpen = [&](const CaughtMessage &) {
        // The script's first call waits for the UI thread; its thread
        // ends only once the answer came, which the box holds back.
        QVERIFY(w.scriptActions().start(
            writeScript(u"held.lua"_s, "print('one')\nkelvora.send('x')\nprint('two')\n")));
        // Expected to run into its 300 ms limit with nothing read; the event loop turns meanwhile,
        // so a call that was not held back would have its chance to get through.
        const QByteArray got = m_pty->readWhileRunning(1, 300ms);
        QVERIFY2(got.isEmpty(), got.constData());
        QCoreApplication::processEvents();
        // Only recorded here and compared after the box has closed, since a failing check inside
        // the lambda would leave just the lambda.
        areaWhileOpen = receiveAreaText(w);
        endedWhileOpen = !finished.isEmpty();
    };
    w.showMessage(u"box"_s);
    // These two would also hold if the lambda had not run; the wait for one finished below shows
    // that the script was started.
    QCOMPARE(areaWhileOpen, QString());
    QVERIFY(!endedWhileOpen);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(m_pty->readWhileRunning(1, 10s), "x"_ba);
    QCOMPARE(receiveAreaText(w), u"LUA one\nLUA two\n"_s);
}

void tst_ScriptWindow::openAndDtrGoThroughTheWindow() {
    MessageBoxCatcher boxes;
    PtyPair second;
    m_env->pointCom(2, second.slavePath());
    ModemLineShim shim(second.slavePath());
    frmmain w(new MSComm);
    w.Form_Load();
    // COM1 is open from the start, so the script's open has to switch ports, not just open one.
    QCOMPARE(w.state().intOpenPort, qint16(1));
    QSignalSpy finished(&w.scriptActions().host(), &ScriptHost::finished);
    QVERIFY(w.scriptActions().start(
        writeScript(u"open.lua"_s,
                    "kelvora.open(2, '115200,N,8,1')\nkelvora.dtr(false)\nkelvora.send('on2')\n")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.at(0).at(0).value<ScriptEnd>(), ScriptEnd::Ended);
    // Arriving on the second pty shows that the send followed the switch.
    QCOMPARE(second.readWhileRunning(3, 10s), "on2"_ba);
    QCOMPARE(w.state().intOpenPort, qint16(2));
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(control<QComboBox>(w, "Combo1")->currentText(), u"COM2"_s);
    QCOMPARE(w.comm().Settings(), u"115200,N,8,1"_s);
    QVERIFY(shim.calls().contains(u"DTR off"_s));
    QVERIFY(!configValue(ConfigKeys::linesDtr));
    // The port group's menu shows it when it next comes up.
    Q_EMIT w.findChild<QMenu *>(u"portMenu"_s)->aboutToShow();
    QVERIFY(!w.findChild<QAction *>(u"dtr"_s)->isChecked());

    finished.clear();
    QVERIFY(w.scriptActions().start(writeScript(u"close.lua"_s, "kelvora.close()\n")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    // Zero stands for no open port.
    QCOMPARE(w.state().intOpenPort, qint16(0));
    QCOMPARE(displayState(w), u"closed"_s);
    QVERIFY(boxes.texts().isEmpty());
}

void tst_ScriptWindow::recentScriptsStartAgain() {
    frmmain w(new MSComm);
    w.Form_Load();
    QSignalSpy finished(&w.scriptActions().host(), &ScriptHost::finished);
    QStringList started;
    // Two more runs than the list keeps, so the two oldest must drop out. Prepending keeps started
    // newest first, the order expected of recentScripts.
    for (int i = 0; i < ScriptActions::kRecentCount + 2; ++i) {
        started.prepend(
            writeScript(u"s%1.lua"_s.arg(i), "print('run " + QByteArray::number(i) + "')\n"));
        QVERIFY(w.scriptActions().start(started.constFirst()));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), i + 1, 10000);
    }
    QCOMPARE(ScriptActions::recentScripts(), started.mid(0, ScriptActions::kRecentCount));

    QMenu *recent = w.scriptActions().recentMenu();
    QCOMPARE(recent->title(), u"最近的脚本"_s);
    QVERIFY(entryNamed(menuEntries(w), u"recentScripts"_s)->enabled);
    // Emitted by hand in place of opening the submenu, before its actions are read.
    Q_EMIT recent->aboutToShow();
    QCOMPARE(recent->actions().size(), ScriptActions::kRecentCount);
    // The fifth newest runs again and comes first.
    recent->actions().at(4)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), ScriptActions::kRecentCount + 3, 10000);
    // Run 7 follows from a kRecentCount of 10: runs 0 to 11 are made, the newest is 11, and index
    // 4 is 7. Another count needs another number here.
    QTRY_VERIFY_WITH_TIMEOUT(receiveAreaText(w).endsWith(u"LUA run 7\n"_s), 10000);
    QCOMPARE(ScriptActions::recentScripts().constFirst(), started.at(4));
}

// With the window, --script runs after the start-up probe and open: the
// port it writes to is open already.
void tst_ScriptWindow::scriptOptionWithTheWindow() {
    const QString path = writeScript(u"start.lua"_s, "kelvora.send('from the script\\n')\n");
    QProcess program;
    QProcessEnvironment env = TestEnvironment::forProgram();
    // Points the child's COM1 at the pty and its settings at the test's folder, where Kelvora.conf
    // is read below.
    env.insert(u"KELVORA_COM1"_s, m_pty->slavePath());
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir->path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KELVORA_PROGRAM), {u"--script"_s, path});
    QVERIFY(program.waitForStarted(10000));
    QByteArray got;
    // Searches all that has arrived instead of counting bytes, so anything sent before the
    // script's line does not matter.
    QVERIFY2(
        m_pty->readWhileRunning(
            got, [](const QByteArray &bytes) { return bytes.contains("from the script\n"); }, 20s),
        got.constData());
    // The program has to take SIGTERM as a request to quit and end with exit code 0. The settings
    // are read only after that.
    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(!errors.contains("start.lua"), errors.constData());
    QFile conf(m_dir->filePath(u"Kelvora.conf"_s));
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QVERIFY(conf.readAll().contains("[script]"));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below or the link fails.
QTEST_MAIN(tst_ScriptWindow)
#include "tst_scriptwindow.moc"
