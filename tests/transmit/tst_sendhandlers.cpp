// Send and auto-send with real widgets and the recording serial control.

#include "FailureEntry.h"
#include "FakeSerialControl.h"
#include "Module1.h"
#include "StderrCapture.h"
#include "transmit/AutoSendTimer.h"
#include "transmit/SendHandlers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The controls this subsystem touches, arranged as on the window, wired the
// way the window wires them.
struct SendArea {
    // Chooses which signal of the box runs Check1_Click(). clicked comes only from a click, while
    // toggled also comes when code changes the box, so with toggled the handler's own unchecking
    // could call it again.
    explicit SendArea(bool switchOnToggled = false) {
        group.setGeometry(0, 0, 200, 60);
        Option3.setText(u"十六进制发送"_s);
        Option4.setText(u"文本方式发送"_s);
        Option4.move(0, 30);
        // The group is exclusive: clicking Option4 unchecks Option3. The handlers are given
        // Option3 alone, so its state is what tells hex from text.
        options.addButton(&Option3);
        options.addButton(&Option4);
        // Tests start in hex mode unless they click Option4.
        Option3.setChecked(true);
        Text2.move(0, 70);
        Text3.move(0, 100);
        Text3.setText(u"1000"_s);
        Check1.move(0, 130);
        Command2.move(0, 160);
        Timer1.setInterval(1000);

        // Opening the port is logged as well, so the log is cleared after it and holds only what
        // the test causes.
        serial.setPortOpen(true);
        serial.clearLog();

        // The handlers get pointers to the widgets and work on this module1, where the tests read
        // back the state they leave. Notices and failures both end up in `messages`.
        control = std::make_unique<SendHandlers>(
            module1, serial, SendWidgets{&Text2, &Option3, &Check1, &Text3, &Timer1},
            [this](SendNotice notice) { messages.append(noticeEntry(notice)); },
            [this](const CommFailure &failure) { messages.append(failureEntry(failure)); });
        QObject::connect(&Command2, &QPushButton::clicked, &root,
                         [this] { control->Command2_Click(); });
        if (switchOnToggled)
            QObject::connect(&Check1, &QCheckBox::toggled, &root, [this] {
                ++switchRuns;
                control->Check1_Click();
            });
        else
            QObject::connect(&Check1, &QCheckBox::clicked, &root, [this] {
                ++switchRuns;
                control->Check1_Click();
            });
        QObject::connect(&Timer1, &AutoSendTimer::timeout, &root, [this] {
            // Counts timeouts of the timer only; a test that calls Timer1_Timer() directly does
            // not change it.
            ++ticks;
            control->Timer1_Timer();
        });
        // Shown with the controls placed apart, as on the window.
        root.show();
    }

    // Output operations in the log, i.e. attempted writes.
    QStringList outputs() const { return serial.log().filter(QRegularExpression(u"^Output="_s)); }

    // Declared first and so destroyed last. The children are members too: each is destroyed before
    // its parent and takes itself off the parent's list, so nothing is deleted twice.
    QWidget root;
    QGroupBox group{&root};
    QRadioButton Option3{&group};
    QRadioButton Option4{&group};
    QButtonGroup options{&root};
    QLineEdit Text2{&root};
    QLineEdit Text3{&root};
    QCheckBox Check1{u"自动发送(周期改变后重选)"_s, &root};
    QPushButton Command2{u"手动发送"_s, &root};
    AutoSendTimer Timer1{&root};
    Module1 module1;
    FakeSerialControl serial{&root};
    // Everything the user would be shown, in order; an empty list means neither a notice nor a
    // failure was raised.
    QStringList messages;
    // Runs of Check1_Click(), by which a test can tell whether unchecking the box from code ran it
    // again.
    int switchRuns = 0;
    int ticks = 0;
    // Last member, so it goes first, while the widgets, module1 and the serial control it works
    // with still exist.
    std::unique_ptr<SendHandlers> control;
};

} // namespace

// Each test builds its own SendArea, acts through clicks and texts as a user would, and then looks
// at four places: the serial log and written bytes, module1, the messages shown, and the timer.
// Tests of ticks wait on `ticks` or on writes instead of sleeping for a fixed time.
class tst_SendHandlers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsHex_data();
    void sendsHex();
    void sendsText_data();
    void sendsText();
    void everySendReadsModeAndTextAfresh();

    void periodThroughCheck1_data();
    void periodThroughCheck1();
    void periodOutOfRange_data();
    void periodOutOfRange();
    void uncheckingStopsAndKeepsPeriod();
    void periodEditNeedsReselect();

    void autoSendTicks();
    void modeSwitchTakesEffectAtNextTick();
    void manualSendKeepsRhythm();
    void modeTextAndPortLeaveTimerAlone();

    void manualSendWithPortClosed();
    void ticksWithPortClosedThenOpen();
    void outputBoundManual();
    void outputBoundTicksSkipped();
    void otherErrorManual();
    void otherErrorTicksToldOnce();
};

// The parsing rule itself is tst_hexparser's table; these rows check what the
// handler makes of a parse: the bytes written whole, and no write at all when
// nothing was read (the parser still hands back one zero byte then).
void tst_SendHandlers::sendsHex_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written"); // empty: nothing written

    QTest::newRow("12 34 ") << u"12 34 "_s << QByteArray::fromHex("1234");
    // Reading ends at zz, so the 34 after it is not sent.
    QTest::newRow("12 zz 34") << u"12 zz 34"_s << QByteArray::fromHex("12");
    // A zero byte that was typed is written, unlike the one the parser hands back when it read
    // nothing.
    QTest::newRow("00") << u"00"_s << QByteArray(1, '\0');
    QTest::newRow("(empty)") << u""_s << QByteArray();
    // A lone digit makes no byte.
    QTest::newRow("7") << u"7"_s << QByteArray();
}

void tst_SendHandlers::sendsHex() {
    QFETCH(QString, text);
    QFETCH(QByteArray, written);

    SendArea area;
    area.Text2.setText(text);
    area.Command2.click();

    if (written.isEmpty()) {
        QVERIFY(area.serial.written().isEmpty());
        // The log holds attempts as well as successes, so this shows that no write was even tried.
        QVERIFY(area.outputs().isEmpty());
    } else {
        QCOMPARE(area.serial.written(), QList<QByteArray>{written});
        QCOMPARE(area.outputs().size(), 1);
        // Checked only when something was read, since otherwise the parser's single zero byte
        // comes into play.
        QCOMPARE(area.module1.bytSend, written);
    }
    // Mode and text are recorded even when the text gave nothing to write.
    QVERIFY(area.module1.blnHexSend);
    QCOMPARE(area.module1.strSend, text);
    QVERIFY(area.messages.isEmpty());
}

void tst_SendHandlers::sendsText_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow(" ab c ") << u" ab c "_s;
    QTest::newRow("(empty)") << u""_s;
    // Would be two bytes in hex mode; here it has to go out as the five characters typed.
    QTest::newRow("12 34") << u"12 34"_s;
    QTest::newRow("zz") << u"zz"_s;
    QTest::newRow("你好") << u"你好"_s;
}

void tst_SendHandlers::sendsText() {
    QFETCH(QString, text);

    SendArea area;
    area.Option4.click();
    area.Text2.setText(text);
    area.Command2.click();

    // One write of the whole text, nothing added, an empty one included.
    QCOMPARE(area.outputs(), QStringList{u"Output=text:"_s + text});
    // The fake serial control keeps a text write as UTF-8, so 你好 is six bytes here.
    QCOMPARE(area.serial.written(), QList<QByteArray>{text.toUtf8()});
    QVERIFY(!area.module1.blnHexSend);
    QCOMPARE(area.module1.strSend, text);
    QVERIFY(area.messages.isEmpty());
}

void tst_SendHandlers::everySendReadsModeAndTextAfresh() {
    SendArea area;
    // The same text is sent in both modes: first as the bytes 41 and 42, then as five characters.
    area.Text2.setText(u"41 42"_s);
    area.Command2.click();
    area.Option4.click();
    area.Command2.click();
    area.Text2.setText(u"c"_s);
    area.Command2.click();
    area.Option3.click();
    // Pairs need no space between them; the log prints bytes in upper case with spaces, hence 0D
    // 0A below.
    area.Text2.setText(u"0d0a"_s);
    area.Command2.click();

    QCOMPARE(area.outputs(), (QStringList{u"Output=bytes:41 42"_s, u"Output=text:41 42"_s,
                                          u"Output=text:c"_s, u"Output=bytes:0D 0A"_s}));
}

// How a text reads as a period is tst_periodtext's table; these rows check
// what the handler does with a period, a unit-bearing text, the top of the
// range, and a text that reads as 0.
void tst_SendHandlers::periodThroughCheck1_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("period");

    QTest::newRow("500") << u"500"_s << 500;
    QTest::newRow("500ms") << u"500ms"_s << 500;
    // The highest period accepted; 32767.5 in the next table is already refused.
    QTest::newRow("32767") << u"32767"_s << 32767;
    QTest::newRow("abc") << u"abc"_s << 0;
}

void tst_SendHandlers::periodThroughCheck1() {
    QFETCH(QString, text);
    QFETCH(int, period);

    SendArea area;
    // A value that no row expects, so a handler that left the period alone would fail every row,
    // the one for 0 included.
    area.module1.intPeriod = 77;
    area.Text3.setText(text);
    area.Check1.click();

    QVERIFY(area.Check1.isChecked());
    QCOMPARE(int(area.module1.intPeriod), period);
    QVERIFY(area.messages.isEmpty());
    // Period 0 means no automatic sends: the timer is not running at all.
    QCOMPARE(area.Timer1.isActive(), period > 0);
    if (period > 0) {
        QCOMPARE(area.Timer1.interval(), period);
    }
    // Checking sends nothing at once.
    QVERIFY(area.outputs().isEmpty());
}

void tst_SendHandlers::periodOutOfRange_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("switchOnToggled");

    // Every text is tried under both wirings, which makes four rows; the suffix keeps their names
    // apart.
    for (const bool toggled : {false, true}) {
        const char *wiring = toggled ? " (switch on toggled)" : " (switch on clicked)";
        const auto row = [&](const char *name, const QString &text) {
            QTest::newRow(qPrintable(QString::fromUtf8(name) + QString::fromUtf8(wiring)))
                << text << toggled;
        };
        row("-3", u"-3"_s);
        row("32767.5", u"32767.5"_s);
    }
}

void tst_SendHandlers::periodOutOfRange() {
    QFETCH(QString, text);
    QFETCH(bool, switchOnToggled);

    SendArea area(switchOnToggled);
    // The old period, which a refused text must leave in place.
    area.module1.intPeriod = 123;
    area.Text3.setText(text);
    area.Check1.click();

    QCOMPARE(area.messages, QStringList{noticeEntry(SendNotice::PeriodOutOfRange)});
    QVERIFY(!area.Check1.isChecked());
    QVERIFY(!area.Timer1.isActive());
    QCOMPARE(int(area.module1.intPeriod), 123);
    // The handler unchecks the box itself. If that change reached the toggled wiring, the handler
    // would run a second time and this would be 2.
    QCOMPARE(area.switchRuns, 1);

    // The box can be checked again once the period is fixed.
    area.Text3.setText(u"40"_s);
    area.Check1.click();
    QVERIFY(area.Check1.isChecked());
    QVERIFY(area.Timer1.isActive());
    QCOMPARE(area.Timer1.interval(), 40);
    // Still the one notice from the refused text; the accepted one adds none.
    QCOMPARE(area.messages.size(), 1);
}

void tst_SendHandlers::uncheckingStopsAndKeepsPeriod() {
    SendArea area;
    area.Text3.setText(u"250"_s);
    area.Check1.click();
    QVERIFY(area.Timer1.isActive());

    area.Check1.click();
    QVERIFY(!area.Check1.isChecked());
    QVERIFY(!area.Timer1.isActive());
    // Unchecking stops the timer but does not clear the period.
    QCOMPARE(int(area.module1.intPeriod), 250);
    QVERIFY(area.outputs().isEmpty());
}

void tst_SendHandlers::periodEditNeedsReselect() {
    SendArea area;
    area.Check1.click();
    QCOMPARE(area.Timer1.interval(), 1000);

    // An edit while the timer runs changes neither the interval nor the stored period; the text is
    // read when the box is checked.
    area.Text3.setText(u"200"_s);
    QCOMPARE(area.Timer1.interval(), 1000);
    QCOMPARE(int(area.module1.intPeriod), 1000);

    // The first click unchecks and stops, the second checks again and only then reads 200.
    area.Check1.click();
    area.Check1.click();
    QCOMPARE(area.Timer1.interval(), 200);
    QCOMPARE(int(area.module1.intPeriod), 200);
    QVERIFY(area.Timer1.isActive());
}

void tst_SendHandlers::autoSendTicks() {
    SendArea area;
    area.Text2.setText(u"12"_s);
    area.Text3.setText(u"20"_s);
    area.Check1.click();
    QVERIFY(area.outputs().isEmpty());

    // Waits for four writes and not for a set time, so a slow machine only makes the test longer.
    QTRY_VERIFY_WITH_TIMEOUT(area.serial.written().size() >= 4, 5000);
    // One write per tick, each the whole send.
    QCOMPARE(area.outputs().size(), area.serial.written().size());
    for (const QByteArray &w : area.serial.written())
        QCOMPARE(w, QByteArray::fromHex("12"));

    area.Check1.click();
    const qsizetype sent = area.serial.written().size();
    QVERIFY(!area.Timer1.isActive());
    // The timer is stopped: a direct look, no waiting needed.
    QCOMPARE(area.serial.written().size(), sent);
}

void tst_SendHandlers::modeSwitchTakesEffectAtNextTick() {
    SendArea area;
    area.Text2.setText(u"41 42"_s);
    area.Text3.setText(u"20"_s);
    area.Check1.click();
    QTRY_VERIFY_WITH_TIMEOUT(!area.outputs().isEmpty(), 5000);
    QCOMPARE(area.outputs().last(), u"Output=bytes:41 42"_s);

    area.Option4.click();
    // No events run between the click and this line, so the next tick counted is the first one in
    // text mode.
    const int ticksBefore = area.ticks;
    QTRY_VERIFY_WITH_TIMEOUT(area.ticks > ticksBefore, 5000);
    QCOMPARE(area.outputs().last(), u"Output=text:41 42"_s);

    area.Option3.click();
    const int textTicks = area.ticks;
    QTRY_VERIFY_WITH_TIMEOUT(area.ticks > textTicks, 5000);
    // With one write per tick, the writes so far have indexes 0 to textTicks - 1, so index
    // textTicks is the first after the switch. After 5 ticks that is index 5. Earlier writes keep
    // their old form.
    QCOMPARE(area.outputs().at(textTicks), u"Output=bytes:41 42"_s);
    // Every write is one of the two forms, each tick one write.
    QCOMPARE(area.outputs().size(), area.ticks);
}

void tst_SendHandlers::manualSendKeepsRhythm() {
    SendArea area;
    area.Text2.setText(u"55"_s);
    // Thirty seconds, so no tick falls within the test and the single write below can only be the
    // manual one.
    area.Text3.setText(u"30000"_s);
    area.Check1.click();
    // Let it run down visibly, so that a restart would show.
    QTRY_VERIFY_WITH_TIMEOUT(area.Timer1.remainingTime() < 29900, 5000);
    const int before = area.Timer1.remainingTime();

    area.Command2.click();

    QCOMPARE(area.serial.written(), QList<QByteArray>{QByteArray::fromHex("55")});
    QVERIFY(area.Timer1.isActive());
    QCOMPARE(area.Timer1.interval(), 30000);
    // A restart would put the remaining time back near 30000, above `before`, which is under
    // 29900.
    QVERIFY2(area.Timer1.remainingTime() <= before, "the manual send restarted the timer");
}

void tst_SendHandlers::modeTextAndPortLeaveTimerAlone() {
    SendArea area;
    area.Text2.setText(u"55"_s);
    area.Text3.setText(u"30000"_s);
    area.Check1.click();
    // Let it run down visibly, so that a restart would show.
    QTRY_VERIFY_WITH_TIMEOUT(area.Timer1.remainingTime() < 29900, 5000);
    const int before = area.Timer1.remainingTime();

    area.Option4.click();
    area.Text2.setText(u"other"_s);
    // A much shorter period typed while the timer runs; if it were taken up, the interval check
    // below would fail.
    area.Text3.setText(u"5"_s);
    // Closing and reopening the port must neither stop the timer nor start it afresh.
    area.serial.setPortOpen(false);
    area.serial.setPortOpen(true);
    area.Option3.click();

    QVERIFY(area.Timer1.isActive());
    QCOMPARE(area.Timer1.interval(), 30000);
    QVERIFY(area.Timer1.remainingTime() <= before);
}

void tst_SendHandlers::manualSendWithPortClosed() {
    SendArea area;
    area.serial.setPortOpen(false);
    // Made before the first send, so it holds every line the failures write.
    StderrCapture stderrLines;

    area.Text2.setText(u"12"_s);
    area.Command2.click();
    QCOMPARE(area.messages, QStringList{manualSendFailure(CommErrorNumber::PortNotOpen)});
    QVERIFY(area.serial.written().isEmpty());

    area.Option4.click();
    area.Command2.click();
    // Each failed manual send is shown, even when the error is the same as before, and hex and
    // text mode give the same message.
    QCOMPARE(area.messages, (QStringList{manualSendFailure(CommErrorNumber::PortNotOpen),
                                         manualSendFailure(CommErrorNumber::PortNotOpen)}));
    QVERIFY(area.serial.written().isEmpty());
    QCOMPARE(stderrLines.text(),
             QByteArray("kelvora: port is not open\nkelvora: port is not open\n"));

    // Nothing to send in hex mode: nothing tried, nothing shown.
    area.Option3.click();
    area.Text2.setText(u" "_s);
    area.Command2.click();
    // The port is still closed, so a write attempt would have added a third message.
    QCOMPARE(area.messages.size(), 2);
}

void tst_SendHandlers::ticksWithPortClosedThenOpen() {
    SendArea area;
    // Closed before the box is checked, so every tick up to the reopening meets a closed port.
    area.serial.setPortOpen(false);
    StderrCapture stderrLines;
    area.Text2.setText(u"12"_s);
    area.Text3.setText(u"10"_s);
    area.Check1.click();

    // Proves that ticks really ran; otherwise the empty lists below would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(area.ticks >= 5, 5000);
    QVERIFY(area.serial.written().isEmpty());
    QVERIFY(area.messages.isEmpty());
    QVERIFY(area.Timer1.isActive());
    // A closed port is passed over silently on a tick, both on screen and on stderr, whereas a
    // manual send reports it in both places.
    QCOMPARE(stderrLines.text(), QByteArray());

    area.serial.setPortOpen(true);
    // Sending resumes by itself, without the box being checked again.
    QTRY_VERIFY_WITH_TIMEOUT(area.serial.written().size() >= 2, 5000);
    QVERIFY(area.messages.isEmpty());
}

void tst_SendHandlers::outputBoundManual() {
    SendArea area;
    // The queue is exactly at the bound, so not even one more byte fits.
    area.serial.setPendingOutput(kOutputBound);
    area.Text2.setText(u"12"_s);
    area.Command2.click();
    QCOMPARE(area.messages, QStringList{manualSendFailure(CommErrorNumber::OutputBufferFull)});
    QVERIFY(area.serial.written().isEmpty());

    area.serial.setPendingOutput(0);
    area.Command2.click();
    QCOMPARE(area.serial.written(), QList<QByteArray>{QByteArray::fromHex("12")});
    // The failure left nothing behind: the same click now writes, and the list still holds only
    // the first message.
    QCOMPARE(area.messages.size(), 1);
}

void tst_SendHandlers::outputBoundTicksSkipped() {
    SendArea area;
    StderrCapture stderrLines;
    // Room for one byte against a send of two. The send must be left out whole, not cut to what
    // fits.
    area.serial.setPendingOutput(kOutputBound - 1);
    area.Text2.setText(u"12 34"_s);
    area.Text3.setText(u"10"_s);
    area.Check1.click();

    QTRY_VERIFY_WITH_TIMEOUT(area.ticks >= 5, 5000);
    QVERIFY(area.serial.written().isEmpty());
    QVERIFY(area.messages.isEmpty());
    QVERIFY(area.Timer1.isActive());
    QCOMPARE(stderrLines.text(), QByteArray());

    area.serial.setPendingOutput(0);
    QTRY_VERIFY_WITH_TIMEOUT(!area.serial.written().isEmpty(), 5000);
    // The first write after the queue drains is a complete send, with no remains of the skipped
    // ones.
    QCOMPARE(area.serial.written().first(), QByteArray::fromHex("1234"));
}

void tst_SendHandlers::otherErrorManual() {
    SendArea area;
    StderrCapture stderrLines;
    // The last argument limits the failure to one operation, so the second click below gets
    // through.
    area.serial.failOn(u"Output"_s, CommErrorNumber::DeviceFailure, 1);
    area.Text2.setText(u"12"_s);
    area.Command2.click();

    QCOMPARE(area.messages, QStringList{manualSendFailure(CommErrorNumber::DeviceFailure)});
    QVERIFY(area.serial.written().isEmpty());
    // A manual failure goes to stderr as well as to the user.
    QCOMPARE(stderrLines.text(), QByteArray("kelvora: fake failure of Output=bytes:12\n"));

    area.Command2.click();
    QCOMPARE(area.serial.written(), QList<QByteArray>{QByteArray::fromHex("12")});
    QCOMPARE(area.messages.size(), 1);
}

void tst_SendHandlers::otherErrorTicksToldOnce() {
    SendArea area;
    StderrCapture stderrLines;
    area.Option4.click();
    area.Text2.setText(u"ab"_s);
    // Without a count the failure stays until clearFailures().
    area.serial.failOn(u"Output"_s, CommErrorNumber::DeviceFailure);

    // The handler is called directly and the timer never started, so exactly five ticks happen,
    // without waiting.
    for (int i = 0; i < 5; ++i)
        area.control->Timer1_Timer();
    QVERIFY(area.messages.isEmpty());
    // Five failures, one line: a run of failing ticks is told once, and on stderr only.
    QCOMPARE(stderrLines.text(), QByteArray("kelvora: fake failure of Output=text:ab\n"));
    // Staying quiet does not mean giving up: each tick still tried to write.
    QCOMPARE(area.outputs().size(), 5);

    // Once a tick gets through, the next failure is told again.
    area.serial.clearFailures();
    // This successful tick ends the run of failures, and so lets the next failure be told.
    area.control->Timer1_Timer();
    area.serial.failOn(u"Output"_s, CommErrorNumber::PermissionDenied);
    // The first of these two failures adds a line and the second does not, which makes two lines
    // in all.
    area.control->Timer1_Timer();
    area.control->Timer1_Timer();
    QCOMPARE(stderrLines.text(), QByteArray("kelvora: fake failure of Output=text:ab\n"
                                            "kelvora: fake failure of Output=text:ab\n"));
    QVERIFY(area.messages.isEmpty());
    // Of eight ticks only the one between the two failure runs was written.
    QCOMPARE(area.serial.written(), QList<QByteArray>{QByteArray("ab")});
}

// Real widgets need a QApplication, which this macro creates; the guiless and appless ones used by
// the other tests do not.
QTEST_MAIN(tst_SendHandlers)
#include "tst_sendhandlers.moc"
