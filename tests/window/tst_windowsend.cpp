// Send and auto-send through the real window, clicked as a user would, against
// the recording serial control: that the mode options, the send area, the
// period field, the auto-send switch and the port button reach the handlers,
// and that ticks wait while a message box is open. The rules themselves are
// tested once, in tests/transmit.

#include "MessageBoxCatcher.h"
#include "WindowDriver.h"
#include "transmit/AutoSendTimer.h"
#include "window/frmmain.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kRangeMessage = u"自动发送周期须在0到32767毫秒之间！"_s;

// The window after start-up with COM1 open, shown, the log emptied.
struct SendWindow {
    SendWindow() {
        window.Form_Load();
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
        comm->clearLog();
        QObject::connect(Timer1, &AutoSendTimer::timeout, &window, [this] { ++ticks; });
    }

    // Output sets in the log: one per write handed to the serial control.
    QStringList outputs() const { return comm->log().filter(QRegularExpression(u"^Output="_s)); }
    void selectHex(bool hex) { click(hex ? Option3 : Option4); }
    // Checks or unchecks the auto-send box with the period text given.
    void clickCheck1(const QString &period) {
        Text3->setText(period);
        click(Check1);
    }

    FakeSerialControl *comm = new FakeSerialControl;
    frmmain window{comm};
    MessageBoxCatcher catcher;
    QLineEdit *Text2 = control<QLineEdit>(window, "Text2");
    QLineEdit *Text3 = control<QLineEdit>(window, "Text3");
    QRadioButton *Option3 = control<QRadioButton>(window, "Option3");
    QRadioButton *Option4 = control<QRadioButton>(window, "Option4");
    QCheckBox *Check1 = control<QCheckBox>(window, "Check1");
    QPushButton *Command1 = control<QPushButton>(window, "Command1");
    QPushButton *Command2 = control<QPushButton>(window, "Command2");
    AutoSendTimer *Timer1 = control<AutoSendTimer>(window, "Timer1");
    bool exposed = false;
    int ticks = 0; // timeouts of Timer1, a skipped one included
};

} // namespace

class tst_WindowSend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manualSend_data();
    void manualSend();
    void periodThroughCheck1_data();
    void periodThroughCheck1();
    void manualSendWhilePortClosed();
    void ticksWhilePortClosedThenReopened();
    void ticksSkippedWhileMessageOpen();
};

// The send rules are tst_sendhandlers' and tst_hexparser's tables; here each
// option is clicked and the button pressed, to show that they reach the handler.
void tst_WindowSend::manualSend_data() {
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("outputs"); // the fake's log of writes
    QTest::addColumn<QList<QByteArray>>("written");

    QTest::newRow("hex 12 zz 34") << true << u"12 zz 34"_s << QStringList{u"Output=bytes:12"_s}
                                  << QList<QByteArray>{QByteArray::fromHex("12")};
    QTest::newRow("text 12 zz") << false << u"12 zz"_s << QStringList{u"Output=text:12 zz"_s}
                                << QList<QByteArray>{"12 zz"};
}

void tst_WindowSend::manualSend() {
    QFETCH(bool, hex);
    QFETCH(QString, text);
    QFETCH(QStringList, outputs);
    QFETCH(QList<QByteArray>, written);

    SendWindow s;
    QVERIFY(s.exposed);
    QVERIFY(s.comm->PortOpen());
    // Away and back, so that each row clicks its option.
    s.selectHex(!hex);
    s.selectHex(hex);
    QCOMPARE(s.Option3->isChecked(), hex);
    QCOMPARE(s.Option4->isChecked(), !hex);
    s.Text2->setText(text);

    click(s.Command2);
    QCOMPARE(s.outputs(), outputs);
    QCOMPARE(s.comm->written(), written);
    QCOMPARE(s.window.state().blnHexSend, hex);
    QCOMPARE(s.window.state().strSend, text);
    QVERIFY(s.catcher.texts().isEmpty());
    QVERIFY(!s.Timer1->isActive());

    // Each click one send of the same.
    click(s.Command2);
    QCOMPARE(s.outputs(), outputs + outputs);
    QCOMPARE(s.comm->written(), written + written);
}

// How the text reads is tst_periodtext's table, what the handler does with
// it tst_sendhandlers'; here one row of each kind goes through the real box
// and field.
void tst_WindowSend::periodThroughCheck1_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted"); // else the range message, the box unchecked
    QTest::addColumn<int>("period");    // intPeriod afterwards

    // Before each row the period was 40, auto-send then switched off.
    QTest::newRow("500") << u"500"_s << true << 500;
    QTest::newRow("abc") << u"abc"_s << true << 0;
    QTest::newRow("32768") << u"32768"_s << false << 40;
}

void tst_WindowSend::periodThroughCheck1() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, period);

    SendWindow s;
    QVERIFY(s.exposed);
    s.clickCheck1(u"40"_s);
    QVERIFY(s.Timer1->isActive());
    s.clickCheck1(u"40"_s);
    QVERIFY(!s.Check1->isChecked());
    QVERIFY(!s.Timer1->isActive());
    QCOMPARE(int(s.window.state().intPeriod), 40);

    s.clickCheck1(text);
    QCOMPARE(int(s.window.state().intPeriod), period);
    if (accepted) {
        QVERIFY(s.catcher.texts().isEmpty());
        QVERIFY(s.Check1->isChecked());
        // Period 0: checked, but the timer never runs.
        QCOMPARE(s.Timer1->isActive(), period > 0);
        QCOMPARE(s.Timer1->interval(), period);
    } else {
        QCOMPARE(s.catcher.texts(), QStringList{kRangeMessage});
        QCOMPARE(s.catcher.caught().constFirst().title, u"Kelvora"_s);
        QVERIFY(!s.Check1->isChecked());
        QVERIFY(!s.Timer1->isActive());
    }
    // Switching on sends nothing at once.
    QVERIFY(s.outputs().isEmpty());
    QVERIFY(!s.window.messageOpen());
}

void tst_WindowSend::manualSendWhilePortClosed() {
    SendWindow s;
    QVERIFY(s.exposed);
    click(s.Command1);
    QCOMPARE(displayState(s.window), u"closed"_s);
    QVERIFY(!s.comm->PortOpen());
    s.comm->clearLog();

    // Both modes and the stderr line are tst_sendhandlers'; here the port was
    // closed with its button, and the message is a box of the window.
    StderrCapture errors;
    s.Text2->setText(u"12"_s);
    click(s.Command2);
    QCOMPARE(s.catcher.texts(), QStringList{u"串口未打开！"_s});
    QCOMPARE(s.catcher.caught().constFirst().title, u"Kelvora"_s);
    QVERIFY(s.comm->written().isEmpty());
    QCOMPARE(errors.programLines().size(), 1);
    QCOMPARE(displayState(s.window), u"closed"_s);
}

void tst_WindowSend::ticksWhilePortClosedThenReopened() {
    SendWindow s;
    QVERIFY(s.exposed);
    StderrCapture errors;
    s.Text2->setText(u"12"_s);
    s.clickCheck1(u"10"_s);
    QTRY_VERIFY_WITH_TIMEOUT(s.comm->written().size() >= 2, 10000);

    click(s.Command1);
    QCOMPARE(displayState(s.window), u"closed"_s);
    const qsizetype sent = s.comm->written().size();
    const int ticks = s.ticks;
    QTRY_VERIFY_WITH_TIMEOUT(s.ticks >= ticks + 5, 10000);
    QCOMPARE(s.comm->written().size(), sent);
    QVERIFY(s.Timer1->isActive());
    QVERIFY(s.Check1->isChecked());

    click(s.Command1);
    QCOMPARE(displayState(s.window), u"open"_s);
    QTRY_VERIFY_WITH_TIMEOUT(s.comm->written().size() >= sent + 2, 10000);
    for (const QByteArray &w : s.comm->written())
        QCOMPARE(w, QByteArray::fromHex("12"));
    QVERIFY(s.catcher.texts().isEmpty());
    QCOMPARE(errors.programLines(), QStringList());
}

// A manual send that fails brings up "其它错误"; while it is open, the ticks
// that fall are skipped, and auto-send goes on once it is confirmed.
void tst_WindowSend::ticksSkippedWhileMessageOpen() {
    SendWindow s;
    QVERIFY(s.exposed);
    StderrCapture errors;
    s.Text2->setText(u"55"_s);
    s.clickCheck1(u"10"_s);
    QTRY_VERIFY_WITH_TIMEOUT(s.comm->written().size() >= 2, 10000);

    qsizetype writtenAtOpen = -1;
    qsizetype writtenAtClose = -1;
    bool ticked = false;
    s.catcher.whileOpen = [&](const CaughtMessage &) {
        writtenAtOpen = s.comm->written().size();
        const int ticks = s.ticks;
        ticked = QTest::qWaitFor([&] { return s.ticks >= ticks + 5; }, 10000);
        writtenAtClose = s.comm->written().size();
    };
    s.comm->failOn(u"Output"_s, CommErrorNumber::DeviceFailure, 1);
    click(s.Command2);

    QCOMPARE(s.catcher.texts(), QStringList{u"其它错误"_s});
    QVERIFY2(ticked, "the timer did not tick while the box was open");
    QVERIFY(writtenAtOpen >= 2);
    QCOMPARE(writtenAtClose, writtenAtOpen);
    QVERIFY(!s.window.messageOpen());

    QTRY_VERIFY_WITH_TIMEOUT(s.comm->written().size() >= writtenAtClose + 2, 10000);
    QVERIFY(s.Timer1->isActive());
    QCOMPARE(errors.programLines(), QStringList{u"kelvora: fake failure of Output=bytes:55"_s});
}

QTEST_MAIN(tst_WindowSend)
#include "tst_windowsend.moc"
