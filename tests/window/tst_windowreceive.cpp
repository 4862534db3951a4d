// The receive display through the real window, against the recording serial
// control: bytes fed on the "line", the display options and the clear button
// clicked as a user would, a message box open while data arrives.

#include "MessageBoxCatcher.h"
#include "WindowDriver.h"
#include "receive/ReceiveArea.h"
#include "window/frmmain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

QStringList receiveOperations(bool hex) {
    return {u"CommEvent?"_s, hex ? u"InputMode=1"_s : u"InputMode=0"_s, u"InBufferCount?"_s,
            u"Input?"_s};
}

// One thing that happens to the window, and the receive area's text after it.
struct Step {
    enum Kind {
        Hex,          // Option1 clicked, bytes arrive
        Text,         // Option2 clicked, bytes arrive
        NothingWaits, // a receive event with nothing queued (Option1)
        Clear,        // Command4 clicked
        HexAndMore,   // Option1, bytes arrive; `more` arrive right after the count is read
        HexShort,     // Option1, bytes arrive; Input gives only `cap` of them
        Resume,       // a receive event for what still waits, no cap (Option1)
    };
    Kind kind;
    QByteArray bytes;
    QString shown;
    QByteArray more = {};
    int cap = -1;
};

Step hex(const char *pairs, const QString &shown) {
    return {Step::Hex, QByteArray::fromHex(pairs), shown};
}
Step text(const QByteArray &bytes, const QString &shown) {
    return {Step::Text, bytes, shown};
}
Step nothingWaits(const QString &shown) {
    return {Step::NothingWaits, {}, shown};
}
Step clear() {
    return {Step::Clear, {}, QString()};
}

} // namespace

Q_DECLARE_METATYPE(Step)

namespace {

// The window after start-up with COM1 open, shown, the log emptied.
struct ReceiveWindow {
    ReceiveWindow() {
        window.Form_Load();
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
        comm->clearLog();
    }

    // Bytes that wait in the control without a receive event.
    void queueQuietly(const QByteArray &bytes) {
        comm->setRThreshold(0);
        comm->feed(bytes);
        comm->setRThreshold(1);
    }
    // The log without the test's own RThreshold sets.
    QStringList receiveLog() const {
        QStringList log = comm->log();
        log.removeIf([](const QString &entry) { return entry.startsWith(u"RThreshold="_s); });
        return log;
    }

    FakeSerialControl *comm = new FakeSerialControl;
    frmmain window{comm};
    MessageBoxCatcher catcher;
    ReceiveArea *Text1 = control<ReceiveArea>(window, "Text1");
    QRadioButton *Option1 = control<QRadioButton>(window, "Option1");
    QRadioButton *Option2 = control<QRadioButton>(window, "Option2");
    QPushButton *Command4 = control<QPushButton>(window, "Command4");
    QPushButton *Command2 = control<QPushButton>(window, "Command2");
    QLineEdit *Text2 = control<QLineEdit>(window, "Text2");
    bool exposed = false;
};

} // namespace

class tst_WindowReceive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shows_data();
    void shows();
    void operationsInOrder_data();
    void operationsInOrder();
    void otherEventsTouchNothing_data();
    void otherEventsTouchNothing();
    void heldWhileMessageOpen();
    void heldThroughPortLoss();
    void clearEmptiesOnlyTheArea_data();
    void clearEmptiesOnlyTheArea();
};

void tst_WindowReceive::shows_data() {
    QTest::addColumn<QString>("typed"); // typed into Text1 before the first step
    QTest::addColumn<QString>("set");   // or set as its text, for line breaks
    QTest::addColumn<QList<Step>>("steps");

    QTest::newRow("01 AB, 0F") << QString() << QString()
                               << QList<Step>{hex("01ab", u"01 AB"_s), hex("0f", u"01 AB 0F"_s)};
    QTest::newRow("01, 02") << QString() << QString()
                            << QList<Step>{hex("01", u" 01"_s), hex("02", u"01 02"_s)};
    QTest::newRow("00 0F 10 FF") << QString() << QString()
                                 << QList<Step>{hex("000f10ff", u"00 0F 10 FF"_s)};
    QTest::newRow("typed '  ab  ', 41")
        << u"  ab  "_s << QString() << QList<Step>{hex("41", u"ab 41"_s)};
    QTest::newRow("text CR LF, 0A")
        << QString() << u"line one\r\n"_s << QList<Step>{hex("0a", u"line one\r\n 0A"_s)};
    QTest::newRow("01 AB, text hi")
        << QString() << QString() << QList<Step>{hex("01ab", u"01 AB"_s), text("hi", u"01 ABhi"_s)};
    QTest::newRow("typed AB, text C D")
        << u"AB"_s << QString() << QList<Step>{text("C D", u"ABC D"_s)};
    QTest::newRow("typed ' 01 ', nothing waits")
        << u" 01 "_s << QString() << QList<Step>{nothingWaits(u" 01 "_s)};
    QTest::newRow("01 AB, nothing waits")
        << QString() << QString() << QList<Step>{hex("01ab", u"01 AB"_s), nothingWaits(u"01 AB"_s)};
    QTest::newRow("hex 01 AB, text hi, hex 0D, text ok")
        << QString() << QString()
        << QList<Step>{hex("01ab", u"01 AB"_s), text("hi", u"01 ABhi"_s),
                       hex("0d", u"01 ABhi 0D"_s), text("ok", u"01 ABhi 0Dok"_s)};
    QTest::newRow("01 02, clear, 0A, 0B")
        << QString() << QString()
        << QList<Step>{hex("0102", u"01 02"_s), clear(), hex("0a", u" 0A"_s),
                       hex("0b", u"0A 0B"_s)};
    QTest::newRow("01 02 and 03 04 after the count")
        << QString() << QString()
        << QList<Step>{{Step::HexAndMore, QByteArray::fromHex("0102"), u"01 02 03 04"_s,
                        QByteArray::fromHex("0304")}};
    QTest::newRow("0A 0B 0C, Input gives 1, then the rest")
        << QString() << QString()
        << QList<Step>{{Step::HexShort, QByteArray::fromHex("0a0b0c"), u" 0A"_s, {}, 1},
                       {Step::Resume, {}, u"0A 0B 0C"_s}};
    QTest::newRow("text in UTF-8 split over two bursts")
        << QString() << QString()
        << QList<Step>{text("a\xe4\xb8", u"a"_s), text("\xad"
                                                       "b",
                                                       u"a中b"_s)};
}

void tst_WindowReceive::shows() {
    QFETCH(QString, typed);
    QFETCH(QString, set);
    QFETCH(QList<Step>, steps);

    ReceiveWindow w;
    QVERIFY(w.exposed);
    QVERIFY(w.comm->PortOpen());
    QVERIFY(w.Option1->isChecked());
    QVERIFY(w.Text1->isEmpty());
    if (!typed.isEmpty()) {
        click(w.Text1);
        QTest::keyClicks(w.Text1, typed);
        QCOMPARE(w.Text1->text(), typed);
    }
    if (!set.isEmpty())
        w.Text1->setText(set);

    StderrCapture errors;
    for (const Step &step : steps) {
        const bool textMode = step.kind == Step::Text;
        if (step.kind != Step::Clear) {
            // Away and back, so that each step clicks its option.
            click(textMode ? w.Option1 : w.Option2);
            click(textMode ? w.Option2 : w.Option1);
            QCOMPARE(w.Option1->isChecked(), !textMode);
            QCOMPARE(w.Option2->isChecked(), textMode);
        }
        w.comm->clearLog();
        switch (step.kind) {
        case Step::Hex:
        case Step::Text:
            w.comm->feed(step.bytes);
            break;
        case Step::NothingWaits:
        case Step::Resume:
            w.comm->raiseEvent(CommEventCode::Receive);
            break;
        case Step::Clear:
            click(w.Command4);
            break;
        case Step::HexAndMore:
            // Bytes that come between the count and Input; their own event
            // would come later and find nothing.
            w.comm->afterInBufferCountRead = [&w, more = step.more]() mutable {
                if (!more.isEmpty())
                    w.queueQuietly(std::exchange(more, QByteArray()));
            };
            w.comm->feed(step.bytes);
            w.comm->afterInBufferCountRead = nullptr;
            break;
        case Step::HexShort:
            w.comm->setInputCap(step.cap);
            w.comm->feed(step.bytes);
            w.comm->setInputCap(-1);
            break;
        }
        QCOMPARE(w.Text1->text(), step.shown);
        if (step.kind == Step::Clear)
            QCOMPARE(w.comm->log(), QStringList());
        else
            QCOMPARE(w.receiveLog(), receiveOperations(!textMode));
        if (step.kind == Step::HexShort)
            QCOMPARE(w.comm->waiting(), step.bytes.sliced(step.cap));
        else
            QCOMPARE(w.comm->waiting(), QByteArray());
    }
    QCOMPARE(errors.programLines(), QStringList());
    QVERIFY(w.catcher.texts().isEmpty());
    QVERIFY(!w.window.messageOpen());
}

void tst_WindowReceive::operationsInOrder_data() {
    QTest::addColumn<bool>("hex");
    QTest::newRow("Option1") << true;
    QTest::newRow("Option2") << false;
}

void tst_WindowReceive::operationsInOrder() {
    QFETCH(bool, hex);
    ReceiveWindow w;
    QVERIFY(w.exposed);
    // A click on an option reaches nothing; the handler reads it at the event.
    click(hex ? w.Option2 : w.Option1);
    click(hex ? w.Option1 : w.Option2);
    QCOMPARE(w.comm->log(), QStringList());

    w.comm->feed("AB"_ba);
    QCOMPARE(w.comm->log(), receiveOperations(hex));
    QCOMPARE(w.Text1->text(), hex ? u"41 42"_s : u"AB"_s);
}

void tst_WindowReceive::otherEventsTouchNothing_data() {
    QTest::addColumn<int>("code");
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("3") << 3;
    QTest::newRow("1001") << 1001;
    QTest::newRow("1010") << 1010;
}

void tst_WindowReceive::otherEventsTouchNothing() {
    QFETCH(int, code);
    ReceiveWindow w;
    QVERIFY(w.exposed);
    click(w.Text1);
    QTest::keyClicks(w.Text1, u"  keep  "_s);
    // Text mode in the control with Option1 selected, so that any set shows.
    w.comm->setInputMode(CommInputMode::Text);
    w.queueQuietly("waiting"_ba);
    w.comm->clearLog();

    StderrCapture errors;
    w.comm->raiseEvent(qint16(code));
    QCOMPARE(w.comm->log(), QStringList{u"CommEvent?"_s});
    QCOMPARE(w.Text1->text(), u"  keep  "_s);
    QCOMPARE(w.comm->waiting(), "waiting"_ba);
    QCOMPARE(w.comm->InputMode(), CommInputMode::Text);
    QVERIFY(w.Option1->isChecked());
    QCOMPARE(errors.programLines(), QStringList());
    QVERIFY(w.catcher.texts().isEmpty());
}

// A manual send that fails brings up "其它错误" with the port still open; what
// arrives meanwhile waits in the control and is shown once the box is closed.
void tst_WindowReceive::heldWhileMessageOpen() {
    ReceiveWindow w;
    QVERIFY(w.exposed);
    w.comm->feed("\x01"_ba);
    QCOMPARE(w.Text1->text(), u" 01"_s);

    StderrCapture errors;
    bool open = false;
    bool changed = true;
    QString shownWhileOpen;
    QByteArray waitingWhileOpen;
    QStringList logWhileOpen;
    w.catcher.whileOpen = [&](const CaughtMessage &) {
        open = w.window.messageOpen();
        w.comm->clearLog();
        w.comm->feed("\x02\xAB"_ba);
        w.comm->feed("\x0F"_ba);
        // Let everything pending run; the area must not move.
        changed = QTest::qWaitFor([&] { return w.Text1->text() != u" 01"_s; }, 300);
        shownWhileOpen = w.Text1->text();
        waitingWhileOpen = w.comm->waiting();
        logWhileOpen = w.comm->log();
    };
    w.Text2->setText(u"55"_s);
    w.comm->failOn(u"Output"_s, CommErrorNumber::DeviceFailure, 1);
    click(w.Command2);

    QCOMPARE(w.catcher.texts(), QStringList{u"其它错误"_s});
    QVERIFY(open);
    QVERIFY2(!changed, qPrintable(shownWhileOpen));
    QCOMPARE(waitingWhileOpen, "\x02\xAB\x0F"_ba);
    QCOMPARE(logWhileOpen, QStringList());
    QVERIFY(w.comm->PortOpen());

    QTRY_COMPARE(w.Text1->text(), u"01 02 AB 0F"_s);
    QCOMPARE(w.comm->waiting(), QByteArray());
    QVERIFY(!w.window.messageOpen());
    QCOMPARE(errors.programLines(), QStringList{u"kelvora: fake failure of Output=bytes:55"_s});

    // And afterwards each burst is shown as it comes again.
    w.comm->feed("\x10"_ba);
    QCOMPARE(w.Text1->text(), u"01 02 AB 0F 10"_s);
}

// The device goes away while the box is open: what came before is shown,
// then the loss is told.
void tst_WindowReceive::heldThroughPortLoss() {
    ReceiveWindow w;
    QVERIFY(w.exposed);
    StderrCapture errors;
    QString shownAtLossMessage;
    w.catcher.whileOpen = [&](const CaughtMessage &m) {
        if (m.text == u"其它错误"_s) {
            w.comm->feed("\x01\x02"_ba);
            w.comm->losePort(u"COM1 (/dev/pts/9): hang-up"_s);
        } else {
            shownAtLossMessage = w.Text1->text();
        }
    };
    w.Text2->setText(u"55"_s);
    w.comm->failOn(u"Output"_s, CommErrorNumber::DeviceFailure, 1);
    click(w.Command2);

    QTRY_COMPARE(w.catcher.texts(), (QStringList{u"其它错误"_s, u"串口已断开！"_s}));
    QCOMPARE(shownAtLossMessage, u"01 02"_s);
    QCOMPARE(w.Text1->text(), u"01 02"_s);
    QCOMPARE(w.comm->waiting(), QByteArray());
    QCOMPARE(displayState(w.window), u"closed"_s);
    QCOMPARE(w.window.state().intOpenPort, qint16(0));
    QVERIFY(!w.window.messageOpen());
    QCOMPARE(errors.programLines().size(), 2);
}

void tst_WindowReceive::clearEmptiesOnlyTheArea_data() {
    QTest::addColumn<bool>("hex");
    QTest::newRow("Option1") << true;
    QTest::newRow("Option2") << false;
}

void tst_WindowReceive::clearEmptiesOnlyTheArea() {
    QFETCH(bool, hex);
    ReceiveWindow w;
    QVERIFY(w.exposed);
    click(hex ? w.Option1 : w.Option2);
    w.comm->feed("\x31\x32"_ba);
    QCOMPARE(w.Text1->text(), hex ? u"31 32"_s : u"12"_s);
    w.queueQuietly("\x0A"_ba);
    const qint32 mode = w.comm->InputMode();
    w.comm->clearLog();

    click(w.Command4);
    QCOMPARE(w.Text1->text(), QString());
    QCOMPARE(w.comm->log(), QStringList());
    QCOMPARE(w.comm->waiting(), "\x0A"_ba);
    QCOMPARE(w.comm->InputMode(), mode);
    QCOMPARE(w.Option1->isChecked(), hex);
    QCOMPARE(w.Option2->isChecked(), !hex);
    QVERIFY(w.comm->PortOpen());
    QCOMPARE(w.window.state().intOpenPort, qint16(1));

    // What waited is shown at the next event, by the rule for an empty area.
    w.comm->raiseEvent(CommEventCode::Receive);
    QCOMPARE(w.Text1->text(), hex ? u" 0A"_s : u"\n"_s);
}

QTEST_MAIN(tst_WindowReceive)
#include "tst_windowreceive.moc"
