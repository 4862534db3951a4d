// Opening, closing and switching the port through the real window, against
// the recording control: the button, list picks, failures, port loss.

#include "MessageBoxCatcher.h"
#include "WindowDriver.h"
#include "window/frmmain.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {
// Each character as a key with its text, the way an input method delivers it.
void typeText(QWidget *field, const QString &text) {
    // The key code is unknown, so the field can go only by the text, as with a character that has
    // no key of its own. sendEvent delivers before it returns, so events on the stack are enough.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

// Works on its own copy. The list must not be empty. It is used to cut the closing PortOpen=true
// from a set-up log when the settings are refused before the port is opened.
QStringList without_last(QStringList list) {
    list.removeLast();
    return list;
}

// The settings in effect after a plain start-up, and what the control holds unless a row says
// otherwise.
const QString kStart = u"9600,N,8,1"_s;

// The sets of a pick that closes the open port, probes `port` and sets it up.
QStringList moveLog(int port, const QString &settings) {
    // The order matters: the old port is closed first, then the new one is probed, then it is set
    // up.
    return QStringList{u"PortOpen=false"_s} + probeLog(port) + setupLog(port, settings);
}

// The lamp's tooltip as a user hovering it sees it, less the lines that name
// the device, count or show the modem lines (端口：…, 已…, 接收速率…, CTS…).
QString lampToolTipSettings(QWidget &window) {
    auto *lamp = control<QWidget>(window, "Shape1");
    // Sends the tooltip request straight to the lamp, with the same point in local and screen
    // coordinates, so no real mouse or hover delay is involved.
    QHelpEvent help(QEvent::ToolTip, lamp->rect().center(),
                    lamp->mapToGlobal(lamp->rect().center()));
    QCoreApplication::sendEvent(lamp, &help);
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }))
        return u"(no tooltip)"_s;
    QStringList kept;
    // What is left is the settings line, the note about the lists and the closed notice, which do
    // not depend on the device or on the traffic.
    for (const QString &line : QToolTip::text().split(u'\n')) {
        if (!line.startsWith(u"端口："_s) && !line.startsWith(u"已"_s) &&
            !line.startsWith(u"接收速率"_s) && !line.startsWith(u"CTS"_s))
            kept.append(line);
    }
    // Hidden only after its text has been read.
    QToolTip::hideText();
    return kept.join(u" | "_s);
}
} // namespace

// Most checks are tables of steps. The run method turns one step into calls on the window or the
// scripted control, and both states and the tooltip test use it, so a new step works in either
// table.
class PortHandlersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void states_data();
    void states();
    void portLoss();
    void portLossWhileMessageOpen();
    void messageBox();
    void typingRunsNoHandler_data();
    void typingRunsNoHandler();
    void arrowKeysPick();
    void typedValuesStayAsTyped_data();
    void typedValuesStayAsTyped();
    void lampToolTipSaysListsWaitForAPick_data();
    void lampToolTipSaysListsWaitForAPick();

private:
    // Runs one step of a row; false (with a failure recorded) if it could not.
    bool run(const QString &step, frmmain *&window, ScriptedSerialControl &comm);
};

namespace {
// One row of states_data; what is not named is empty, but the control
// keeps the start's settings.
struct StateCase {
    QStringList steps{};
    // Either "open" or "closed", as displayState reads it from the window.
    QString display{};
    // 0 while no port is open.
    int intOpenPort = 0;
    // Follows start-up and picks from the list, not the button: a click that tries another entry
    // leaves it as it was.
    int intSelPort = 0;
    // The string the window last built for a set-up. It stays empty when start-up fails, even if
    // the button opens the port later.
    QString strSettings{};
    // Empty until a pick gets as far as building settings; a plain start-up leaves it empty too.
    QString strParity{};
    QString commSettings = kStart; // what the control holds at the end
    // Messages and stderr lines are gathered over the whole row, start-up included, while
    // lastStepLog covers the last step alone.
    QStringList messages{};
    QStringList lastStepLog{}; // the sets of the last step
    QStringList stderrLines{};
};

void addStateRow(const char *name, const StateCase &c) {
    // The values are matched to columns by position, so this order must be the same as the
    // addColumn calls in states_data. Several neighbours share a type, and swapping those would go
    // unnoticed by QTest.
    QTest::newRow(name) << c.steps << c.display << c.intOpenPort << c.intSelPort << c.strSettings
                        << c.strParity << c.commSettings << c.messages << c.lastStepLog
                        << c.stderrLines;
}
} // namespace

// Steps: "COMn fails E" (opening COMn fails with error E), "ports free",
// "fail OPERATION E" (that set fails once), "fail open after N closes E",
// "load" (start-up, then the window is shown), "click" (the open/close
// button), "pick n" (COMn from the port list), "pick none" (a pick with no
// entry selected), "select none", "type ComboN TEXT" (the list's field; _
// stands for a blank).
void PortHandlersTest::states_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("intOpenPort");
    QTest::addColumn<int>("intSelPort");
    QTest::addColumn<QString>("strSettings");
    QTest::addColumn<QString>("strParity");
    QTest::addColumn<QString>("commSettings"); // what the control holds at the end
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("lastStepLog"); // the sets of the last step
    QTest::addColumn<QStringList>("stderrLines");

    // Printed by the scripted control whenever opening port 1 is made to fail.
    const QString missing1 = u"kelvora: port 1 told to fail"_s;

    addStateRow("click while open", {.steps = {u"load"_s, u"click"_s},
                                     .display = u"closed"_s,
                                     .intOpenPort = 0,
                                     .intSelPort = 1,
                                     .strSettings = kStart,
                                     .lastStepLog = {u"PortOpen=false"_s}});
    // The button probes the port and then just opens it. No settings are sent, so the control uses
    // those it already holds.
    addStateRow("click, click: reopens with the kept configuration",
                {.steps = {u"load"_s, u"click"_s, u"click"_s},
                 .display = u"open"_s,
                 .intOpenPort = 1,
                 .intSelPort = 1,
                 .strSettings = kStart,
                 .lastStepLog = probeLog(1) << u"PortOpen=true"_s});
    // The message comes from start-up, and the click succeeds without one. strSettings stays empty
    // because the button builds no settings.
    addStateRow("COM1 missing at start-up, there at the click",
                {.steps = {u"COM1 fails 8002"_s, u"load"_s, u"ports free"_s, u"click"_s},
                 .display = u"open"_s,
                 .intOpenPort = 1,
                 .intSelPort = 1,
                 .messages = {u"串口不存在！"_s},
                 .lastStepLog = probeLog(1) << u"PortOpen=true"_s,
                 .stderrLines = {missing1}});
    // One message from start-up and one from the click. The log stops at the failed open, since a
    // probe that never opened the port has nothing to close.
    addStateRow("COM1 held, click: probe false",
                {.steps = {u"COM1 fails 8005"_s, u"load"_s, u"click"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 1,
                 .messages = {u"串口已打开！"_s, u"串口已打开！"_s},
                 .lastStepLog = {u"CommPort=1"_s, u"PortOpen=true"_s},
                 .stderrLines = {missing1, missing1}});
    addStateRow("pick COM1 while open on COM1", {.steps = {u"load"_s, u"pick 1"_s},
                                                 .display = u"open"_s,
                                                 .intOpenPort = 1,
                                                 .intSelPort = 1,
                                                 .strSettings = kStart});
    // Start-up has already selected port 1, so picking it again does nothing, even though it is
    // closed: no sets and no second message. Trying again is up to the button.
    addStateRow("pick COM1 after a failed start-up",
                {.steps = {u"COM1 fails 8002"_s, u"load"_s, u"pick 1"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 1,
                 .messages = {u"串口不存在！"_s},
                 .stderrLines = {missing1}});
    addStateRow("pick COM2: probe true", {.steps = {u"load"_s, u"pick 2"_s},
                                          .display = u"open"_s,
                                          .intOpenPort = 2,
                                          .intSelPort = 2,
                                          .strSettings = kStart,
                                          .strParity = u"N"_s,
                                          .lastStepLog = moveLog(2, kStart)});
    // COM1 is closed before COM2 is tried, so a failed probe leaves no port open. The selection
    // stays on 2, and no parity letter is derived because the set-up is not reached.
    addStateRow("pick COM2: probe false",
                {.steps = {u"COM2 fails 8002"_s, u"load"_s, u"pick 2"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 2,
                 .strSettings = kStart,
                 .messages = {u"串口不存在！"_s},
                 .lastStepLog = {u"PortOpen=false"_s, u"CommPort=2"_s, u"PortOpen=true"_s},
                 .stderrLines = {u"kelvora: port 2 told to fail"_s}});
    // The list still shows COM3 after the failed pick, so the click tries that port and not the
    // one open before.
    addStateRow(
        "pick COM3 fails, click probes COM3 again",
        {.steps = {u"COM3 fails 8002"_s, u"load"_s, u"pick 3"_s, u"ports free"_s, u"click"_s},
         .display = u"open"_s,
         .intOpenPort = 3,
         .intSelPort = 3,
         .strSettings = kStart,
         .messages = {u"串口不存在！"_s},
         .lastStepLog = probeLog(3) << u"PortOpen=true"_s,
         .stderrLines = {u"kelvora: port 3 told to fail"_s}});
    // The port is already closed, so the log lacks the leading PortOpen=false that moveLog would
    // put there.
    addStateRow("click, pick COM2: nothing to close",
                {.steps = {u"load"_s, u"click"_s, u"pick 2"_s},
                 .display = u"open"_s,
                 .intOpenPort = 2,
                 .intSelPort = 2,
                 .strSettings = kStart,
                 .strParity = u"N"_s,
                 .lastStepLog = probeLog(2) + setupLog(2, kStart)});
    addStateRow("pick COM2, pick COM1", {.steps = {u"load"_s, u"pick 2"_s, u"pick 1"_s},
                                         .display = u"open"_s,
                                         .intOpenPort = 1,
                                         .intSelPort = 1,
                                         .strSettings = kStart,
                                         .strParity = u"N"_s,
                                         .lastStepLog = moveLog(1, kStart)});
    // The pick joins the four fields into one string: 19200, then O for 奇校验, then 7 and 2, giving
    // "19200,O,7,2".
    addStateRow("19200 奇校验 7 2, pick COM4",
                {.steps = {u"load"_s, u"type Combo2 19200"_s, u"type Combo3 奇校验"_s,
                           u"type Combo4 7"_s, u"type Combo5 2"_s, u"pick 4"_s},
                 .display = u"open"_s,
                 .intOpenPort = 4,
                 .intSelPort = 4,
                 .strSettings = u"19200,O,7,2"_s,
                 .strParity = u"O"_s,
                 .commSettings = u"19200,O,7,2"_s,
                 .lastStepLog = moveLog(4, u"19200,O,7,2"_s)});
    // The second pick finds a parity text it does not know and keeps the E derived by the first,
    // so COM3 gets "9600,E,8,1".
    addStateRow("偶校验 pick COM2, odd pick COM3: letter kept",
                {.steps = {u"load"_s, u"type Combo3 偶校验"_s, u"pick 2"_s, u"type Combo3 odd"_s,
                           u"pick 3"_s},
                 .display = u"open"_s,
                 .intOpenPort = 3,
                 .intSelPort = 3,
                 .strSettings = u"9600,E,8,1"_s,
                 .strParity = u"E"_s,
                 .commSettings = u"9600,E,8,1"_s,
                 .lastStepLog = moveLog(3, u"9600,E,8,1"_s)});
    // No parity letter was ever derived: the settings string has an empty
    // parity field, which the control cannot read.
    addStateRow("odd, pick COM2: empty parity field",
                {.steps = {u"load"_s, u"type Combo3 odd"_s, u"pick 2"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 2,
                 .strSettings = u"9600,,8,1"_s,
                 .messages = {u"串口参数无效！"_s},
                 .lastStepLog = QStringList{u"PortOpen=false"_s} + probeLog(2) +
                                without_last(setupLog(2, u"9600,,8,1"_s)) +
                                QStringList{u"PortOpen=false"_s},
                 .stderrLines = {u"kelvora: settings \"9600,,8,1\": field 2 is empty"_s}});
    // Ends as the row above does, but here the scripted control refuses the string. The log has
    // the same shape: no open after the refused settings, then a close.
    addStateRow("odd, pick COM2: settings refused (380)",
                {.steps = {u"load"_s, u"type Combo3 odd"_s, u"fail Settings 380"_s, u"pick 2"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 2,
                 .strSettings = u"9600,,8,1"_s,
                 .messages = {u"串口参数无效！"_s},
                 .lastStepLog = QStringList{u"PortOpen=false"_s} + probeLog(2) +
                                without_last(setupLog(2, u"9600,,8,1"_s)) +
                                QStringList{u"PortOpen=false"_s},
                 .stderrLines = {u"kelvora: fake failure of Settings=9600,,8,1"_s}});
    // The two closes are that of COM1 and the one ending the probe of COM2, so the failure hits
    // the set-up's open. The parity letter was derived before that and stays, and a last
    // PortOpen=false follows the failure.
    addStateRow("pick COM2: set-up open refused (8015)",
                {.steps = {u"load"_s, u"fail open after 2 closes 8015"_s, u"pick 2"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 2,
                 .strSettings = kStart,
                 .strParity = u"N"_s,
                 .messages = {u"串口参数无效！"_s},
                 .lastStepLog = moveLog(2, kStart) + QStringList{u"PortOpen=false"_s},
                 .stderrLines = {u"kelvora: fake failure of PortOpen=true"_s}});
    // The count starts after the first click, so the one close is the probe's, and the open right
    // after it is refused although the probe had succeeded.
    addStateRow("click, click: open after the probe refused (8005)",
                {.steps = {u"load"_s, u"click"_s, u"fail open after 1 closes 8005"_s, u"click"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 1,
                 .strSettings = kStart,
                 .messages = {u"串口已打开！"_s},
                 .lastStepLog = probeLog(1) + QStringList{u"PortOpen=true"_s, u"PortOpen=false"_s},
                 .stderrLines = {u"kelvora: fake failure of PortOpen=true"_s}});
    // The failure applies once. The handler closes a second time, which works, and the user sees
    // no message.
    addStateRow("click while open: close refused (8020)",
                {.steps = {u"load"_s, u"fail PortOpen=false 8020"_s, u"click"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 1,
                 .strSettings = kStart,
                 .lastStepLog = {u"PortOpen=false"_s, u"PortOpen=false"_s},
                 .stderrLines = {u"kelvora: fake failure of PortOpen=false"_s}});
    // The probe's open works but its close is refused. That counts as a failed probe, so there is
    // a message, and a second close leaves the port shut.
    addStateRow("click, click: probe cannot close (8020)",
                {.steps = {u"load"_s, u"click"_s, u"fail PortOpen=false 8020"_s, u"click"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 1,
                 .strSettings = kStart,
                 .messages = {u"其它错误"_s},
                 .lastStepLog = probeLog(1) << u"PortOpen=false"_s,
                 .stderrLines = {u"kelvora: fake failure of PortOpen=false"_s}});
    // The second close succeeds, so the pick goes on to COM2 as usual and reports nothing to the
    // user.
    addStateRow("pick COM2: closing COM1 refused (8020)",
                {.steps = {u"load"_s, u"fail PortOpen=false 8020"_s, u"pick 2"_s},
                 .display = u"open"_s,
                 .intOpenPort = 2,
                 .intSelPort = 2,
                 .strSettings = kStart,
                 .strParity = u"N"_s,
                 .lastStepLog = QStringList{u"PortOpen=false"_s, u"PortOpen=false"_s} +
                                probeLog(2) + setupLog(2, kStart),
                 .stderrLines = {u"kelvora: fake failure of PortOpen=false"_s}});
    // Of the errors scripted for a probe, 8002 gives 串口不存在！ and 8005 gives 串口已打开！, while 8010
    // falls to the general text.
    addStateRow("pick COM2: access refused (8010)",
                {.steps = {u"COM2 fails 8010"_s, u"load"_s, u"pick 2"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 2,
                 .strSettings = kStart,
                 .messages = {u"其它错误"_s},
                 .lastStepLog = {u"PortOpen=false"_s, u"CommPort=2"_s, u"PortOpen=true"_s},
                 .stderrLines = {u"kelvora: port 2 told to fail"_s}});
    // With no entry selected the button asks for port 0. The control refuses the number itself, so
    // no open is tried, and intSelPort keeps the 1 from start-up.
    addStateRow("no entry selected, click: port 0",
                {.steps = {u"COM1 fails 8002"_s, u"load"_s, u"select none"_s, u"click"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 1,
                 .messages = {u"串口不存在！"_s, u"串口不存在！"_s},
                 .lastStepLog = {u"CommPort=0"_s},
                 .stderrLines = {missing1, u"kelvora: port number below 1"_s}});
    // Unlike the click, a pick records the 0 in intSelPort, and it closes COM1 before finding that
    // there is no such port.
    addStateRow("no entry selected, pick: port 0",
                {.steps = {u"load"_s, u"pick none"_s},
                 .display = u"closed"_s,
                 .intOpenPort = 0,
                 .intSelPort = 0,
                 .strSettings = kStart,
                 .messages = {u"串口不存在！"_s},
                 .lastStepLog = {u"PortOpen=false"_s, u"CommPort=0"_s},
                 .stderrLines = {u"kelvora: port number below 1"_s}});
    // A port opened by the button counts as open like one opened at start-up, so the pick's log
    // starts with a close.
    addStateRow(
        "COM1 opened by the click, pick COM2 closes it first",
        {.steps = {u"COM1 fails 8002"_s, u"load"_s, u"ports free"_s, u"click"_s, u"pick 2"_s},
         .display = u"open"_s,
         .intOpenPort = 2,
         .intSelPort = 2,
         .strSettings = kStart,
         .strParity = u"N"_s,
         .messages = {u"串口不存在！"_s},
         .lastStepLog = moveLog(2, kStart),
         .stderrLines = {missing1}});
    // A setting the device refused is not kept, so the corrected lists work.
    addStateRow("偶校验 pick COM2 refused, 无校验 pick COM1",
                {.steps = {u"load"_s, u"device refuses E"_s, u"type Combo3 偶校验"_s, u"pick 2"_s,
                           u"type Combo3 无校验"_s, u"pick 1"_s},
                 .display = u"open"_s,
                 .intOpenPort = 1,
                 .intSelPort = 1,
                 .strSettings = kStart,
                 .strParity = u"N"_s,
                 .messages = {u"串口参数无效！"_s},
                 .lastStepLog = probeLog(1) + setupLog(1, kStart),
                 .stderrLines = {u"kelvora: device refused 9600,E,8,1"_s}});
    // The window still has the refused "9600,E,8,1" in strSettings, but the control holds the
    // start's settings. The button sends no settings, so the port opens with 9600,N,8,1.
    addStateRow("偶校验 pick COM2 refused, click",
                {.steps = {u"load"_s, u"device refuses E"_s, u"type Combo3 偶校验"_s, u"pick 2"_s,
                           u"click"_s},
                 .display = u"open"_s,
                 .intOpenPort = 2,
                 .intSelPort = 2,
                 .strSettings = u"9600,E,8,1"_s,
                 .strParity = u"E"_s,
                 .messages = {u"串口参数无效！"_s},
                 .lastStepLog = probeLog(2) << u"PortOpen=true"_s,
                 .stderrLines = {u"kelvora: device refused 9600,E,8,1"_s}});
    // The typed baud rate and data bits have no effect on the button; they would be read at the
    // next pick.
    addStateRow(
        "click, 115200 7, click: old configuration kept",
        {.steps = {u"load"_s, u"click"_s, u"type Combo2 115200"_s, u"type Combo4 7"_s, u"click"_s},
         .display = u"open"_s,
         .intOpenPort = 1,
         .intSelPort = 1,
         .strSettings = kStart,
         .lastStepLog = probeLog(1) << u"PortOpen=true"_s});
}

bool PortHandlersTest::run(const QString &step, frmmain *&window, ScriptedSerialControl &comm) {
    // value() gives an empty string past the end, so short steps can be tested against longer
    // patterns without a check on the number of words.
    const QStringList words = step.split(u' ');
    const QString verb = words.value(0);
    if (verb.startsWith(u"COM"_s) && words.value(1) == u"fails"_s) {
        // The digits after COM are the port number, so "COM2 fails 8002" makes opening port 2 fail
        // with 8002.
        comm.setPortError(qint16(verb.mid(3).toInt()), words.value(2).toInt());
        return true;
    }
    if (step == u"device refuses E"_s) {
        // Looks for E as a whole field, so "9600,E,8,1" is refused and "9600,N,8,1" is accepted.
        comm.setDeviceRefuses([](const QString &settings) { return settings.contains(u",E,"_s); });
        return true;
    }
    if (step == u"ports free"_s) {
        comm.clearPortErrors();
        return true;
    }
    // Must come before the general "fail" below, which would take "open" for the operation and the
    // word "after" for the error number. In "fail open after 2 closes 8015", words 3 and 5 hold
    // the numbers.
    if (verb == u"fail"_s && words.value(1) == u"open"_s) { // fail open after N closes E
        comm.failOpenAfterCloses(words.value(3).toInt(), words.value(5).toInt());
        return true;
    }
    if (verb == u"fail"_s) {
        // The last argument limits the failure to one occurrence, so a repeated close can succeed.
        comm.failOn(words.value(1), words.value(2).toInt(), 1);
        return true;
    }
    if (verb == u"load"_s) {
        // Start-up opens the port and may show a message box, all before the window appears. The
        // step is done once the window is really on screen.
        window->Form_Load();
        window->show();
        return QTest::qWaitForWindowExposed(window);
    }
    if (verb == u"click"_s) {
        click(control<QPushButton>(*window, "Command1"));
        return true;
    }
    auto *ports = control<QComboBox>(*window, "Combo1");
    if (step == u"pick none"_s) {
        ports->setCurrentIndex(-1);
        // Clearing the selection from code does not run the handler, so it is called here by hand.
        // The step "select none" leaves that call out, and the button then finds an empty
        // selection.
        window->Combo1_Click();
        return true;
    }
    if (step == u"select none"_s) {
        ports->setCurrentIndex(-1);
        return true;
    }
    // Entries start with COM1 at index 0, so "pick 4" takes index 3.
    if (verb == u"pick"_s)
        return pickEntry(ports, words.value(1).toInt() - 1);
    if (verb == u"type"_s) {
        auto *list = control<QComboBox>(*window, words.value(1).toLatin1().constData());
        if (!list)
            return false;
        // Changes the text without picking an entry. Steps are split at blanks, so a blank inside
        // a value is written as an underscore: "_9600_" enters 9600 with a blank on both sides.
        list->setEditText(words.value(2).replace(u'_', u' '));
        return true;
    }
    qWarning("unknown step %s", qPrintable(step));
    // Makes the caller's QVERIFY2 fail, so a mistyped step cannot pass as one that did nothing.
    return false;
}

void PortHandlersTest::states() {
    QFETCH(QStringList, steps);
    QFETCH(QString, display);
    QFETCH(int, intOpenPort);
    QFETCH(int, intSelPort);
    QFETCH(QString, strSettings);
    QFETCH(QString, strParity);
    QFETCH(QString, commSettings);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, lastStepLog);
    QFETCH(QStringList, stderrLines);

    auto *comm = new ScriptedSerialControl;
    frmmain w(comm);
    frmmain *window = &w;
    MessageBoxCatcher catcher;
    StderrCapture errors;
    // A failed set-up is shown closed while its message is up, not only after.
    QStringList displayWhileSetUpFailure;
    // Runs while a box is up. The display and any broken invariant are joined with a blank, so
    // "closed " with its trailing blank means closed and consistent. They are stored and compared
    // at the end, because a failed check in here would leave only the callback.
    catcher.whileOpen = [&](const CaughtMessage &m) {
        if (m.text == u"串口参数无效！"_s)
            displayWhileSetUpFailure << displayState(w) + u' ' + invariantViolation(w, *comm);
    };

    bool loaded = false;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // Cleared just before the last step, so the log compared below holds nothing of the steps
        // that led there.
        if (i == steps.size() - 1)
            comm->clearLog();
        QVERIFY2(run(steps[i], window, *comm), qPrintable(steps[i]));
        QVERIFY2(!w.messageOpen(), qPrintable(steps[i]));
        // The invariants tie the window to the control, and before start-up there is nothing to
        // tie. Steps that script failures may therefore come ahead of "load" unchecked.
        loaded = loaded || steps[i] == u"load"_s;
        if (loaded) {
            const QString violation = invariantViolation(w, *comm);
            QVERIFY2(violation.isEmpty(), qPrintable(steps[i] + u": "_s + violation));
        }
    }
    // Copied before the checks below touch the window or the control.
    const QStringList lastLog = comm->setsLogged();
    QCOMPARE(errors.programLines(), stderrLines);

    QCOMPARE(lastLog, lastStepLog);
    QCOMPARE(displayState(w), display);
    QCOMPARE(w.state().intOpenPort, qint16(intOpenPort));
    QCOMPARE(w.state().intSelPort, qint16(intSelPort));
    QCOMPARE(w.state().strSettings, strSettings);
    QCOMPARE(w.state().strParity, strParity);
    QCOMPARE(comm->Settings(), commSettings);
    QCOMPARE(catcher.texts(), messages);
    // Has nothing to check in rows where no set-up failed.
    for (const QString &shown : displayWhileSetUpFailure)
        QCOMPARE(shown, u"closed "_s);
    for (const CaughtMessage &m : catcher.caught()) {
        QCOMPARE(m.title, u"Kelvora"_s);
        QCOMPARE(m.icon, QMessageBox::NoIcon);
        QCOMPARE(m.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

void PortHandlersTest::portLoss() {
    auto *comm = new ScriptedSerialControl;
    frmmain w(comm);
    MessageBoxCatcher catcher;
    // startWindow returns what went wrong, so an empty string means that the window is up and the
    // port open.
    QCOMPARE(startWindow(w, catcher), QString());

    StderrCapture errors;
    // The message and the closed state are checked without waiting, so with no box open the loss
    // must be handled within this call.
    comm->losePort(u"COM1 (/dev/pts/9): hang-up"_s);
    QCOMPARE(catcher.texts(), QStringList{u"串口已断开！"_s});
    QCOMPARE(catcher.caught().constFirst().title, u"Kelvora"_s);
    QCOMPARE(displayState(w), u"closed"_s);
    QCOMPARE(w.state().intOpenPort, qint16(0));
    QVERIFY(invariantViolation(w, *comm).isEmpty());

    // A second report of the same loss says nothing more.
    comm->losePort(u"again"_s);
    // The port already counts as closed, so the second report adds neither a box nor a line on
    // stderr.
    QCOMPARE(catcher.texts().size(), 1);
    QCOMPARE(errors.programLines(), QStringList{u"kelvora: COM1 (/dev/pts/9): hang-up"_s});

    // The button opens the port again.
    comm->clearLog();
    click(control<QPushButton>(w, "Command1"));
    // After a loss the button works as after a normal close: a probe, then an open, with the
    // settings the control still has.
    QCOMPARE(comm->setsLogged(), probeLog(1) << u"PortOpen=true"_s);
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(w.state().intOpenPort, qint16(1));
}

// A loss reported while a message box is open is told once the box has closed
// and the handler that showed it has ended, never from inside the box.
void PortHandlersTest::portLossWhileMessageOpen() {
    auto *comm = new ScriptedSerialControl;
    frmmain w(comm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());

    // Starts at -1, so a callback that never ran, or stopped early, cannot be mistaken for a count
    // of boxes.
    int boxesWhileFirstOpen = -1;
    QString displayWhileFirstOpen;
    catcher.whileOpen = [&](const CaughtMessage &m) {
        // The callback also runs for the box about the loss. Reporting another loss from there
        // would disturb the sequence being tested.
        if (m.text != u"first"_s)
            return;
        QVERIFY(w.messageOpen());
        comm->losePort(u"hang-up"_s);
        boxesWhileFirstOpen = int(catcher.caught().size());
        displayWhileFirstOpen = displayState(w);
    };
    // Returns after the first box has closed. The window must still show the port open while that
    // box is up, although the loss was reported inside it.
    w.showMessage(u"first"_s);
    QCOMPARE(boxesWhileFirstOpen, 1);
    QCOMPARE(displayWhileFirstOpen, u"open"_s);
    // At this point the loss is still waiting for the event loop; the next line lets the loop run
    // until its box appears.
    QCOMPARE(catcher.texts(), QStringList{u"first"_s});
    QTRY_COMPARE(catcher.texts(), (QStringList{u"first"_s, u"串口已断开！"_s}));
    QTRY_VERIFY(!w.messageOpen());
    QCOMPARE(displayState(w), u"closed"_s);
    QCOMPARE(w.state().intOpenPort, qint16(0));
}

void PortHandlersTest::messageBox() {
    frmmain w(new FakeSerialControl);
    MessageBoxCatcher catcher;
    QSignalSpy closed(&w, &frmmain::messageClosed);
    bool openInside = false;
    // The flag has to be true inside the box and false again once showMessage returns, with
    // messageClosed sent once in between.
    catcher.whileOpen = [&](const CaughtMessage &) { openInside = w.messageOpen(); };
    QVERIFY(!w.messageOpen());
    w.showMessage(u"串口未打开！"_s);
    QVERIFY(openInside);
    QVERIFY(!w.messageOpen());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(catcher.caught().size(), 1);
    const CaughtMessage m = catcher.caught().constFirst();
    QCOMPARE(m.text, u"串口未打开！"_s);
    QCOMPARE(m.title, u"Kelvora"_s);
    QCOMPARE(m.icon, QMessageBox::NoIcon);
    QCOMPARE(m.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(m.modal);
}

// Keys typed into the port list's field, then what ends the typing.
void PortHandlersTest::typingRunsNoHandler_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("then");
    QTest::newRow("COM2 Tab") << u"COM2"_s << u"tab"_s;
    QTest::newRow("COM2 Enter") << u"COM2"_s << u"enter"_s;
    QTest::newRow("c Enter") << u"c"_s << u"enter"_s;
    // In this row the port is closed before the typing, so the click at the end opens it. In the
    // others the port stays open throughout.
    QTest::newRow("COM2 then the open button") << u"COM2"_s << u"button"_s;
}

void PortHandlersTest::typingRunsNoHandler() {
    QFETCH(QString, typed);
    QFETCH(QString, then);
    auto *comm = new ScriptedSerialControl;
    frmmain w(comm);
    MessageBoxCatcher catcher;
    QCOMPARE(startWindow(w, catcher), QString());
    auto *ports = control<QComboBox>(w, "Combo1");
    if (then == u"button"_s)
        click(control<QPushButton>(w, "Command1")); // closed now
    ports->setFocus();
    // The typed text replaces the entry's text instead of being added to it.
    ports->lineEdit()->selectAll();
    // Drops the sets of start-up and of the button's close, so what remains comes from the typing
    // and from what ends it.
    comm->clearLog();
    QTest::keyClicks(ports, typed);
    QCOMPARE(ports->currentText(), typed); // nothing completed it
    if (then == u"tab"_s)
        QTest::keyClick(ports, Qt::Key_Tab);
    else if (then == u"enter"_s)
        QTest::keyClick(ports, Qt::Key_Return);
    else
        click(control<QPushButton>(w, "Command1"));

    // Holds for every row: typing is not a pick. In the button row port 2 gets opened while
    // intSelPort still says 1.
    QCOMPARE(w.state().intSelPort, qint16(1));
    if (then == u"button"_s) {
        // Leaving the field selects the entry its text matches, and only the
        // button's handler opens it, once.
        QCOMPARE(comm->setsLogged(), probeLog(2) << u"PortOpen=true"_s);
        QCOMPARE(w.state().intOpenPort, qint16(2));
    } else {
        QCOMPARE(comm->setsLogged(), QStringList());
        QCOMPARE(w.state().intOpenPort, qint16(1));
    }
    QCOMPARE(displayState(w), u"open"_s);
    QCOMPARE(catcher.texts(), QStringList());
}

// Stepping through the closed list with the arrow keys picks, as in any
// drop-down.
void PortHandlersTest::arrowKeysPick() {
    auto *comm = new ScriptedSerialControl;
    frmmain w(comm);
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *ports = control<QComboBox>(w, "Combo1");
    ports->setFocus();
    comm->clearLog();
    // Start-up leaves COM1 selected, so one step down reaches COM2 and must cause the same sets as
    // picking it with the mouse.
    QTest::keyClick(ports, Qt::Key_Down);
    QCOMPARE(w.state().intSelPort, qint16(2));
    QCOMPARE(w.state().intOpenPort, qint16(2));
    QCOMPARE(comm->setsLogged(), moveLog(2, kStart));
}

void PortHandlersTest::typedValuesStayAsTyped_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("typed");
    // Short texts are the hard case: 96 begins 9600 and 无 begins 无校验, so a field that completes
    // its text would change them.
    QTest::newRow("Combo2 57") << u"Combo2"_s << u"57"_s;
    QTest::newRow("Combo2 96") << u"Combo2"_s << u"96"_s;
    QTest::newRow("Combo3 无") << u"Combo3"_s << u"无"_s;
    QTest::newRow("Combo4 7") << u"Combo4"_s << u"7"_s;
    QTest::newRow("Combo5 1") << u"Combo5"_s << u"1"_s;
}

void PortHandlersTest::typedValuesStayAsTyped() {
    QFETCH(QString, list);
    QFETCH(QString, typed);
    frmmain w(new FakeSerialControl);
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *combo = control<QComboBox>(w, list.toLatin1().constData());
    combo->setFocus();
    combo->lineEdit()->selectAll();
    typeText(combo, typed);
    // Checked twice, since a field could alter the text either while typing or when it loses the
    // focus.
    QCOMPARE(combo->currentText(), typed);
    QTest::keyClick(combo, Qt::Key_Tab);
    QCOMPARE(combo->currentText(), typed);
}

// The lists are read only when a port is picked (the open button reuses the
// settings in effect); while they say otherwise, the lamp's tooltip says so
// after the settings in effect. Steps as in states().
void PortHandlersTest::lampToolTipSaysListsWaitForAPick_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("toolTip");
    const QString note = u" | 列表中的设置在重新选择端口后生效（可在 选项 中改为打开时生效）"_s;
    // Steps are written as one string with a slash between them, so no step may contain a slash.
    // The text is read as UTF-8 for the Chinese parity names.
    const auto row = [](const char *name, const char *steps, const QString &toolTip) {
        QTest::newRow(name) << QString::fromUtf8(steps).split(u'/') << toolTip;
    };
    row("start-up", "load", u"参数：9600,N,8,1"_s);
    row("baud typed", "load/type Combo2 115200", u"参数：9600,N,8,1"_s + note);
    row("odd parity typed", "load/type Combo3 奇校验", u"参数：9600,N,8,1"_s + note);
    row("data bits typed", "load/type Combo4 7", u"参数：9600,N,8,1"_s + note);
    row("stop bits typed", "load/type Combo5 2", u"参数：9600,N,8,1"_s + note);
    // A text that cannot be read as a baud rate still differs from the settings in effect, so the
    // note appears.
    row("unreadable baud typed", "load/type Combo2 fast", u"参数：9600,N,8,1"_s + note);
    // Values are compared by meaning: with its blanks removed the text is 9600 again, so there is
    // no note.
    row("the same settings written otherwise", "load/type Combo2 _9600_", u"参数：9600,N,8,1"_s);
    // No pick has derived a parity letter yet: a pick now would build "9600,,8,1".
    row("unknown parity text at start-up", "load/type Combo3 X", u"参数：9600,N,8,1"_s + note);
    // The first pick derived N, and an unknown text keeps that letter. Another pick would build
    // the same string, so there is nothing to announce.
    row("unknown parity text keeps the picked letter", "load/pick 2/type Combo3 X",
        u"参数：9600,N,8,1"_s);
    row("typed back", "load/type Combo2 115200/type Combo2 9600", u"参数：9600,N,8,1"_s);
    row("another port picked", "load/type Combo2 115200/pick 2", u"参数：115200,N,8,1"_s);
    // Port 2 is already open at the second pick, which therefore changes nothing: the 7 stays
    // unapplied and the note stays.
    row("the same port picked again", "load/type Combo2 115200/pick 2/type Combo4 7/pick 2",
        u"参数：115200,N,8,1"_s + note);
    // The button reopens with the old settings, so 115200 is still waiting for a pick.
    row("closed and opened with the button", "load/type Combo2 115200/click/click",
        u"参数：9600,N,8,1"_s + note);
    // While closed, the settings line is left out if the lists agree with it. The next row shows
    // it coming back together with the note once they differ.
    row("closed", "load/click", u"端口未打开"_s);
    row("closed, baud typed", "load/click/type Combo2 115200",
        u"端口未打开 | 参数：9600,N,8,1"_s + note);
    row("start-up failed", "COM1 fails 8002/load", u"端口未打开"_s);
}

void PortHandlersTest::lampToolTipSaysListsWaitForAPick() {
    QFETCH(QStringList, steps);
    QFETCH(QString, toolTip);
    auto *comm = new ScriptedSerialControl;
    frmmain w(comm);
    frmmain *window = &w;
    MessageBoxCatcher catcher;
    for (const QString &step : steps)
        QVERIFY2(run(step, window, *comm), qPrintable(step));
    // Read after the last step, so the tooltip reflects the lists as they stand then.
    QCOMPARE(lampToolTipSettings(w), toolTip);
}

QTEST_MAIN(PortHandlersTest)
#include "tst_porthandlers.moc"
