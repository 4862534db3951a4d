// The window as created and after start-up, against the recording control.

#include "MessageBoxCatcher.h"
#include "WindowDriver.h"
#include "receive/ReceiveArea.h"
#include "transmit/AutoSendTimer.h"
#include "window/StatusLamp.h"
#include "window/frmmain.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Builds a fresh window around a fake serial control in each test, so nothing carries over from
// one test to the next. Some tests inspect the window before Form_Load has run; startup scripts a
// failure into the control, runs Form_Load and compares everything that can be seen afterwards.
// Its rows travel from StartupCase through addStartupRow into the columns of startup_data, and
// QFETCH reads them back by column name. Combo box contents are flattened to string lists, so one
// comparison covers their number, order and text.
QStringList entries(QComboBox *list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->itemText(i));
    return texts;
}

// Compared as whole lists, so order counts as well as content.
const QStringList kPorts{u"COM1"_s, u"COM2"_s, u"COM3"_s, u"COM4"_s};
// The order gives the index checked after start-up: 600, 1200, 2400 and 4800 take 0 to 3, which
// puts 9600 at 4.
const QStringList kBauds{u"600"_s,   u"1200"_s,  u"2400"_s,  u"4800"_s,  u"9600"_s,  u"19200"_s,
                         u"38400"_s, u"43000"_s, u"56000"_s, u"57600"_s, u"115200"_s};
const QStringList kParities{u"无校验"_s, u"奇校验"_s, u"偶校验"_s};
// Descending, so that index 0 is 8, the value selected after start-up.
const QStringList kDataBits{u"8"_s, u"7"_s, u"6"_s};
const QStringList kStopBits{u"1"_s, u"2"_s};
} // namespace

// Qt Test runs the private slots in declaration order. It pairs startup with startup_data by name,
// so renaming one without the other leaves startup without its rows.
class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void asCreated();
    void optionGroups();
    void sendAreaTakesLongTexts();
    void receiveArea();
    void startup_data();
    void startup();
};

// Form_Load is deliberately not called here: the values below are those the constructor alone
// leaves behind, and several of them change at start-up.
void StartupTest::asCreated() {
    auto *comm = new FakeSerialControl;
    frmmain w(comm);

    QCOMPARE(w.windowTitle(), u"KelvoraV1.0"_s);
    QCOMPARE(&w.comm(), comm);
    // The window is the control's parent and deletes it, which is why the tests never delete the
    // pointer they pass in.
    QCOMPARE(comm->parent(), &w);
    QCOMPARE(control<SerialControl>(w, "MSComm1"), comm);
    // Constructing the window must not touch the port; the first entry may only come from
    // Form_Load.
    QVERIFY(comm->log().isEmpty());

    const struct {
        const char *name;
        QStringList items;
    } lists[] = {{"Combo1", kPorts},
                 {"Combo2", kBauds},
                 {"Combo3", kParities},
                 {"Combo4", kDataBits},
                 {"Combo5", kStopBits}};
    // The null check comes before any use of the pointer: a failed check returns from the test,
    // and its message names the control that was not found.
    for (const auto &list : lists) {
        auto *combo = control<QComboBox>(w, list.name);
        QVERIFY2(combo, list.name);
        // Before start-up each box shows its own name, a text that is not among its items. Only an
        // editable combo box can do that.
        QCOMPARE(combo->currentText(), QString::fromLatin1(list.name));
        QCOMPARE(entries(combo), list.items);
        QVERIFY(combo->isEditable());
        // Text typed by the user must not become a new item, or the lists would no longer match
        // the constants above.
        QCOMPARE(combo->insertPolicy(), QComboBox::NoInsert);
    }

    const struct {
        const char *name;
        QString caption;
    } buttons[] = {
        {"Command1", u"Command1"_s}, {"Command2", u"手动发送"_s}, {"Command4", u"清空接收区"_s}};
    for (const auto &b : buttons) {
        auto *button = control<QPushButton>(w, b.name);
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), b.caption);
        // Neither default nor auto-default, so that Enter pressed elsewhere does not set off a
        // button.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }

    const struct {
        const char *name;
        QString caption;
    } options[] = {{"Option1", u"十六进制显示"_s},
                   {"Option2", u"文本方式显示"_s},
                   {"Option3", u"十六进制发送"_s},
                   {"Option4", u"文本方式发送"_s}};
    for (const auto &o : options) {
        auto *option = control<QRadioButton>(w, o.name);
        QVERIFY2(option, o.name);
        QCOMPARE(option->text(), o.caption);
        // An exclusive group may start with nothing checked. Form_Load makes the first choice in
        // both groups.
        QVERIFY(!option->isChecked());
    }

    const struct {
        const char *name;
        QString caption;
    } labels[] = {{"Label1", u"串口"_s},           {"Label2", u"波特率"_s}, {"Label3", u"校验"_s},
                  {"Label4", u"数据位"_s},         {"Label5", u"停止位"_s}, {"Label6", u"发送区"_s},
                  {"Label7", u"自动发送周期："_s}, {"Label8", u"接收区"_s}, {"Label9", u"毫秒"_s},
                  {"Label10", u"进入我得博客"_s}};
    for (const auto &l : labels) {
        auto *label = control<QLabel>(w, l.name);
        QVERIFY2(label, l.name);
        QCOMPARE(label->text(), l.caption);
    }

    auto *check = control<QCheckBox>(w, "Check1");
    QCOMPARE(check->text(), u"自动发送(周期改变后重选)"_s);
    QVERIFY(!check->isChecked());
    // A placeholder until Form_Load writes 1000 here.
    QCOMPARE(control<QLineEdit>(w, "Text3")->text(), u"Text3"_s);
    QCOMPARE(control<QLineEdit>(w, "Text2")->text(), QString());
    QCOMPARE(receiveAreaText(w), QString());

    for (const char *name : {"Frame1", "Frame2", "Frame3"})
        QCOMPARE(control<QGroupBox>(w, name)->title(), QString());

    QCOMPARE(control<StatusLamp>(w, "Shape1")->fillColor(), QColor(0, 0, 0));

    auto *timer = control<AutoSendTimer>(w, "Timer1");
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    // The interval is already set while the timer stands still, so an interval of 1000 does not
    // mean that anything is being sent.
    QCOMPARE(timer->interval(), 1000);
}

// Each option group is exclusive within its own group box only.
void StartupTest::optionGroups() {
    frmmain w(new FakeSerialControl);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *option1 = control<QRadioButton>(w, "Option1");
    auto *option2 = control<QRadioButton>(w, "Option2");
    auto *option3 = control<QRadioButton>(w, "Option3");
    auto *option4 = control<QRadioButton>(w, "Option4");

    // One choice in each group: if all four buttons shared a single group, the second click would
    // uncheck Option1.
    click(option1);
    click(option3);
    QVERIFY(option1->isChecked() && option3->isChecked());
    // Switching the first pair must leave the second alone, and the click on Option4 then tests
    // the reverse. The end state is Option2 and Option4 checked.
    click(option2);
    QVERIFY(option2->isChecked() && !option1->isChecked());
    QVERIFY(option3->isChecked() && !option4->isChecked());
    click(option4);
    QVERIFY(option4->isChecked() && !option3->isChecked());
    QVERIFY(option2->isChecked() && !option1->isChecked());
}

void StartupTest::sendAreaTakesLongTexts() {
    frmmain w(new FakeSerialControl);
    auto *text2 = control<QLineEdit>(w, "Text2");
    const QString longText = u"0A "_s.repeated(40000); // 120000 characters
    // QLineEdit cuts text at 32767 characters by default, so this passes only if the window has
    // raised the limit.
    text2->setText(longText);
    QCOMPARE(text2->text(), longText);
}

// Until the receive area's own widget takes its place, Text1 is a plain text
// box: editable, without scroll bars, Tab moving on to the next control.
void StartupTest::receiveArea() {
    frmmain w(new FakeSerialControl);
    auto *text1 = control<ReceiveArea>(w, "Text1");
    QVERIFY(text1);
    QVERIFY(!text1->isReadOnly());
    QVERIFY(text1->text().isEmpty());
    // The search covers nested children too, so a scroll bar inside an inner widget would also be
    // found.
    QVERIFY(text1->findChildren<QScrollBar *>().isEmpty());
}

namespace {
// One start-up: what is not named is nothing (no error, no message, empty).
struct StartupCase {
    int portError = 0;       // opening COM1 fails with it; 0: free
    QString failOperation{}; // a set that fails once, with failNumber
    int failNumber = 0;
    int setupOpenError = 0; // the open after the probe fails with it
    QStringList messages{};
    QString display{};
    // Stays empty when the probe fails. Once set-up has begun it holds the settings, even if
    // set-up then fails.
    QString strSettings{};
    // Becomes 1 only when start-up succeeds; after a failure it stays 0.
    int intOpenPort = 0;
    QStringList log{};
    QStringList stderrLines{};
};

// The values must be streamed in the order of the addColumn calls. Qt Test checks their types, but
// failNumber and setupOpenError are both int, so swapping those two would go unnoticed.
void addStartupRow(const char *name, const StartupCase &c) {
    QTest::newRow(name) << c.portError << c.failOperation << c.failNumber << c.setupOpenError
                        << c.messages << c.display << c.strSettings << c.intOpenPort << c.log
                        << c.stderrLines;
}
} // namespace

void StartupTest::startup_data() {
    QTest::addColumn<int>("portError");
    QTest::addColumn<QString>("failOperation");
    QTest::addColumn<int>("failNumber");
    QTest::addColumn<int>("setupOpenError");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("strSettings");
    QTest::addColumn<int>("intOpenPort");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("stderrLines");

    const QString settings = u"9600,N,8,1"_s;
    // The complete log of a good start: the port is probed first and then set up. The failing rows
    // are cut from it.
    const QStringList opened = probeLog(1) + setupLog(1, settings);
    // A failed probe ends at the open that was refused; no close follows, as the port never
    // opened.
    const QStringList probeOnly{u"CommPort=1"_s, u"PortOpen=true"_s};
    const QStringList toldToFail{u"kelvora: port 1 told to fail"_s};
    // The set-up's open fails, after the probe and the whole set-up.
    const QStringList setUpThenClosed = QStringList(opened) << u"PortOpen=false"_s;
    const QStringList openFailed{u"kelvora: fake failure of PortOpen=true"_s};

    addStartupRow("COM1 free",
                  {.display = u"open"_s, .strSettings = settings, .intOpenPort = 1, .log = opened});
    addStartupRow("COM1 missing (8002)", {.portError = 8002,
                                          .messages = {u"串口不存在！"_s},
                                          .display = u"closed"_s,
                                          .log = probeOnly,
                                          .stderrLines = toldToFail});
    addStartupRow("COM1 held (8005)", {.portError = 8005,
                                       .messages = {u"串口已打开！"_s},
                                       .display = u"closed"_s,
                                       .log = probeOnly,
                                       .stderrLines = toldToFail});
    addStartupRow("COM1 refuses access (8010)", {.portError = 8010,
                                                 .messages = {u"其它错误"_s},
                                                 .display = u"closed"_s,
                                                 .log = probeOnly,
                                                 .stderrLines = toldToFail});
    addStartupRow("CommPort refused (8020)",
                  {.failOperation = u"CommPort"_s,
                   .failNumber = 8020,
                   .messages = {u"其它错误"_s},
                   .display = u"closed"_s,
                   .log = {u"CommPort=1"_s},
                   .stderrLines = {u"kelvora: fake failure of CommPort=1"_s}});
    // The refused close is followed by a second one, hence the extra entry after the probe's own
    // log. The failure is scripted to happen once, so the second close succeeds.
    addStartupRow("probe cannot close (8020)",
                  {.failOperation = u"PortOpen=false"_s,
                   .failNumber = 8020,
                   .messages = {u"其它错误"_s},
                   .display = u"closed"_s,
                   .log = probeLog(1) << u"PortOpen=false"_s,
                   .stderrLines = {u"kelvora: fake failure of PortOpen=false"_s}});
    // Dropping the last entry removes the open that is no longer attempted. The close is still
    // sent, although the port was not open.
    addStartupRow("settings refused in set-up (380)",
                  {.failOperation = u"Settings"_s,
                   .failNumber = 380,
                   .messages = {u"串口参数无效！"_s},
                   .display = u"closed"_s,
                   .strSettings = settings,
                   .log = opened.first(opened.size() - 1) << u"PortOpen=false"_s,
                   .stderrLines = {u"kelvora: fake failure of Settings=9600,N,8,1"_s}});
    addStartupRow("open refused in set-up (8015)", {.setupOpenError = 8015,
                                                    .messages = {u"串口参数无效！"_s},
                                                    .display = u"closed"_s,
                                                    .strSettings = settings,
                                                    .log = setUpThenClosed,
                                                    .stderrLines = openFailed});
    addStartupRow("port gone before set-up opens it (8002)", {.setupOpenError = 8002,
                                                              .messages = {u"串口不存在！"_s},
                                                              .display = u"closed"_s,
                                                              .strSettings = settings,
                                                              .log = setUpThenClosed,
                                                              .stderrLines = openFailed});
    // The first seven entries end with the refused InputMode, since a set that fails is logged
    // too. The rest of the set-up is skipped and the close follows.
    addStartupRow("set-up fails otherwise (8020)",
                  {.failOperation = u"InputMode"_s,
                   .failNumber = 8020,
                   .messages = {u"其它错误"_s},
                   .display = u"closed"_s,
                   .strSettings = settings,
                   .log = QStringList(opened.first(7)) << u"PortOpen=false"_s,
                   .stderrLines = {u"kelvora: fake failure of InputMode=1"_s}});
}

void StartupTest::startup() {
    QFETCH(int, portError);
    QFETCH(QString, failOperation);
    QFETCH(int, failNumber);
    QFETCH(int, setupOpenError);
    QFETCH(QStringList, messages);
    QFETCH(QString, display);
    QFETCH(QString, strSettings);
    QFETCH(int, intOpenPort);
    QFETCH(QStringList, log);
    QFETCH(QStringList, stderrLines);

    // Failures have to be scripted before Form_Load, which does all its port work in one call.
    auto *comm = new ScriptedSerialControl;
    if (portError)
        comm->setPortError(1, portError);
    if (!failOperation.isEmpty())
        comm->failOn(failOperation, failNumber, 1);
    // Counting closes tells the two opens apart: the probe's open comes before the first close and
    // succeeds, the set-up's open comes after it and fails.
    if (setupOpenError)
        comm->failOpenAfterCloses(1, setupOpenError);
    frmmain w(comm);

    // Must exist before Form_Load, because a modal box would otherwise wait there for an answer.
    MessageBoxCatcher catcher;
    QList<bool> windowVisibleDuringBox;
    catcher.whileOpen = [&](const CaughtMessage &) {
        windowVisibleDuringBox.append(w.isVisible());
    };

    StderrCapture errors;
    w.Form_Load();
    // Read before the window is shown, so that only output from Form_Load is compared.
    QCOMPARE(errors.programLines(), stderrLines);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QCOMPARE(catcher.texts(), messages);
    for (const CaughtMessage &m : catcher.caught()) {
        QCOMPARE(m.title, u"Kelvora"_s);
        QCOMPARE(m.icon, QMessageBox::NoIcon);
        QCOMPARE(m.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(m.modal);
    }
    // One false for each expected message: the boxes appear while the window is still hidden. With
    // no messages both lists are empty.
    QCOMPARE(windowVisibleDuringBox, QList<bool>(messages.size(), false));

    QCOMPARE(comm->log(), log);
    QCOMPARE(displayState(w), display);
    // Returns a description of what is inconsistent, or an empty string; the description becomes
    // the failure message.
    const QString violation = invariantViolation(w, *comm);
    QVERIFY2(violation.isEmpty(), qPrintable(violation));

    const Module1 &state = w.state();
    QCOMPARE(state.strSettings, strSettings);
    // QCOMPARE needs the same type on both sides, hence the casts to qint16.
    QCOMPARE(state.intOpenPort, qint16(intOpenPort));
    // COM1 stays selected in every row, including those where it could not be opened.
    QCOMPARE(state.intSelPort, qint16(1));
    // From here on the values are the same in every row: empty, zero or false, even though the
    // window shows Option3 checked and 1000 in Text3.
    QCOMPARE(state.strParity, QString());
    QCOMPARE(state.intPeriod, qint16(0));
    QCOMPARE(state.blnHexSend, false);
    QVERIFY(state.strSend.isEmpty());
    QVERIFY(state.bytSend.isEmpty());

    // The selections do not depend on how the port fared: a failed start shows the same choices as
    // a good one.
    const struct {
        const char *name;
        QString text;
        int index;
    } lists[] = {{"Combo1", u"COM1"_s, 0},
                 {"Combo2", u"9600"_s, 4},
                 {"Combo3", u"无校验"_s, 0},
                 {"Combo4", u"8"_s, 0},
                 {"Combo5", u"1"_s, 0}};
    for (const auto &list : lists) {
        auto *combo = control<QComboBox>(w, list.name);
        QCOMPARE(combo->currentText(), list.text);
        QCOMPARE(combo->currentIndex(), list.index);
    }
    // The lists are compared again because filling them a second time would leave, for example,
    // eight ports instead of four.
    QCOMPARE(entries(control<QComboBox>(w, "Combo1")), kPorts);
    QCOMPARE(entries(control<QComboBox>(w, "Combo2")), kBauds);
    QCOMPARE(entries(control<QComboBox>(w, "Combo3")), kParities);

    QVERIFY(control<QRadioButton>(w, "Option1")->isChecked());
    QVERIFY(!control<QRadioButton>(w, "Option2")->isChecked());
    QVERIFY(control<QRadioButton>(w, "Option3")->isChecked());
    QVERIFY(!control<QRadioButton>(w, "Option4")->isChecked());
    QVERIFY(!control<QCheckBox>(w, "Check1")->isChecked());
    QCOMPARE(control<QLineEdit>(w, "Text3")->text(), u"1000"_s);
    // Start-up never begins automatic sending by itself.
    QVERIFY(!control<AutoSendTimer>(w, "Timer1")->isActive());
    QCOMPARE(receiveAreaText(w), QString());
    QVERIFY(control<QLineEdit>(w, "Text2")->text().isEmpty());
    QVERIFY(!w.messageOpen());
}

// Supplies main with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
