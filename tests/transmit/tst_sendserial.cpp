// Send and auto-send through the real serial control to a pseudo-terminal:
// what the send area holds arrives on the other side, in order.

#include "FailureEntry.h"
#include "Module1.h"
#include "PtyPair.h"
#include "comm/MSComm.h"
#include "transmit/AutoSendTimer.h"
#include "transmit/SendHandlers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Wires the send area's widgets, the timer, the real serial control and SendHandlers together for
// one test. The member order matters: control comes last, so it is destroyed first, while the
// widgets whose addresses it was given still exist.
struct SerialSendArea {
    SerialSendArea() {
        options.addButton(&Option3);
        options.addButton(&Option4);
        Option3.setChecked(true);
        Option4.move(0, 30);
        Text3.setText(u"1000"_s);
        Timer1.setInterval(1000);

        // The variable has to name the slave side before the port is opened, since that is how
        // port 1 leads to this pseudo-terminal.
        qputenv("KELVORA_COM1", pty.slavePath().toLocal8Bit());
        serial.setCommPort(1);
        serial.setPortOpen(true);

        // Both callbacks append to the one list, so an empty messages means neither a notice nor a
        // failure was raised.
        control = std::make_unique<SendHandlers>(
            module1, serial, SendWidgets{&Text2, &Option3, &Check1, &Text3, &Timer1},
            [this](SendNotice notice) { messages.append(noticeEntry(notice)); },
            [this](const CommFailure &failure) { messages.append(failureEntry(failure)); });
        // clicked comes from click() and from the user, not from setChecked(), so a test has to
        // call Check1.click() to start or stop the auto-send.
        QObject::connect(&Check1, &QCheckBox::clicked, &root, [this] { control->Check1_Click(); });
        QObject::connect(&Timer1, &AutoSendTimer::timeout, &root,
                         [this] { control->Timer1_Timer(); });
    }
    ~SerialSendArea() { qunsetenv("KELVORA_COM1"); }

    // Gathers what the device side gets until `enough` holds.
    bool receiveUntil(const std::function<bool(const QByteArray &)> &enough) {
        // What arrives gathers in received across calls, and the condition sees all of it. A test
        // that wants to count afresh clears received first.
        return pty.readWhileRunning(received, enough, 10s);
    }
    bool receiveCount(qsizetype count) {
        return receiveUntil([count](const QByteArray &got) { return got.size() >= count; });
    }
    // Everything the control holds has gone out, and nothing more is on its way.
    bool drain() {
        // qWait turns the event loop, so the control can go on writing while its buffer empties.
        // The final check is made again after the loop, so running into the ten seconds gives
        // false.
        QDeadlineTimer deadline(10000);
        while (serial.OutBufferCount() > 0 && !deadline.hasExpired())
            QTest::qWait(2);
        received += pty.read(1 << 20, 0ms);
        return serial.OutBufferCount() == 0;
    }

    PtyPair pty;
    // root stands before its child widgets, so they are destroyed first and leave its list of
    // children. In the other order root would delete members that are not on the heap.
    QWidget root;
    QGroupBox group{&root};
    QRadioButton Option3{&group};
    QRadioButton Option4{&group};
    QButtonGroup options{&root};
    QLineEdit Text2{&root};
    QLineEdit Text3{&root};
    QCheckBox Check1{&root};
    AutoSendTimer Timer1{&root};
    Module1 module1;
    MSComm serial{&root};
    QStringList messages;
    QByteArray received;
    std::unique_ptr<SendHandlers> control;
};

QString hexPairs(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace

class tst_SendSerial : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manualSend_data();
    void manualSend();
    void autoSendHexThenText();
    void manualSendAmidAutoSend();
    void autoSendAcrossPortClose();
};

// What is sent is tst_sendhandlers' table; these rows are what only a line
// shows: bytes a terminal would translate, a send larger than one write, and
// text as UTF-8 on the wire.
void tst_SendSerial::manualSend_data() {
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("arrives");

    QTest::newRow("hex 00 ff 0d 0a") << true << u"00 ff 0d 0a"_s << QByteArray::fromHex("00ff0d0a");
    QByteArray many;
    // A period of 251 does not divide the usual block sizes, so a lost or repeated block shows:
    // 4096 is 16 * 251 + 80, which shifts the pattern by 80.
    for (int i = 0; i < 5000; ++i)
        many += char(i % 251);
    QTest::newRow("hex 5000 bytes") << true << hexPairs(many) << many;
    QTest::newRow("text 你好") << false << u"你好"_s << u"你好"_s.toUtf8();
}

void tst_SendSerial::manualSend() {
    QFETCH(bool, hex);
    QFETCH(QString, text);
    QFETCH(QByteArray, arrives);

    SerialSendArea area;
    QVERIFY(area.serial.PortOpen());
    (hex ? area.Option3 : area.Option4).setChecked(true);
    // Raised before setText, which cuts a text to the limit in force. The longest row has 5000 * 3
    // - 1 = 14999 characters.
    area.Text2.setMaxLength(1 << 20);
    area.Text2.setText(text);

    area.control->Command2_Click();
    QVERIFY(area.receiveCount(arrives.size()));
    QVERIFY(area.drain());
    QCOMPARE(area.received, arrives);

    // The second click has to send the same bytes again, which shows that a send leaves the text
    // and the mode as they were.
    area.received.clear();
    area.control->Command2_Click();
    QVERIFY(area.receiveCount(arrives.size()));
    QVERIFY(area.drain());
    QCOMPARE(area.received, arrives);
    QVERIFY(area.messages.isEmpty());
}

void tst_SendSerial::autoSendHexThenText() {
    SerialSendArea area;
    area.Text2.setText(u"A5 5A"_s);
    area.Text3.setText(u"20"_s);
    area.Check1.click();
    QVERIFY(area.Timer1.isActive());

    // Eight bytes are four whole ticks of A5 5A. The mode and the text are then changed together,
    // with no turn of the event loop between them, so no tick meets the new mode with the old
    // text.
    QVERIFY(area.receiveCount(8));
    area.Option4.setChecked(true);
    area.Text2.setText(u"xy"_s);
    // The next ticks send the text.
    QVERIFY(area.receiveUntil([](const QByteArray &got) { return got.count("xy") >= 3; }));
    area.Check1.click();
    QVERIFY(!area.Timer1.isActive());
    QVERIFY(area.drain());

    // Whole sends, in order: pairs of A5 5A, then pairs of "xy", nothing else.
    const QByteArray &got = area.received;
    const qsizetype firstText = got.indexOf("xy");
    QVERIFY(firstText >= 8);
    QCOMPARE(firstText % 2, 0);
    for (qsizetype i = 0; i < got.size(); i += 2)
        QCOMPARE(got.mid(i, 2), i < firstText ? QByteArray::fromHex("a55a") : QByteArray("xy"));
    QVERIFY(area.messages.isEmpty());
}

void tst_SendSerial::manualSendAmidAutoSend() {
    SerialSendArea area;
    area.Option4.setChecked(true);
    area.Text2.setText(u"t"_s);
    area.Text3.setText(u"20"_s);
    area.Check1.click();
    QVERIFY(area.receiveCount(3));

    // The hex send arrives as "MM", which no tick produces, so it can be found among the "t"s.
    area.Option3.setChecked(true);
    area.Text2.setText(u"4d 4d"_s);
    area.control->Command2_Click();
    area.Option4.setChecked(true);
    area.Text2.setText(u"t"_s);
    QVERIFY(area.receiveUntil([](const QByteArray &got) {
        // Waits for three more ticks after the manual send: in "tttMMttt" manual is 3 and the size
        // 8 is just enough.
        const qsizetype manual = got.indexOf("MM");
        return manual >= 0 && got.size() >= manual + 2 + 3;
    }));
    area.Check1.click();
    QVERIFY(area.drain());

    // One manual send among the ticks, whole and in its place.
    QByteArray expected = area.received;
    const qsizetype manual = expected.indexOf("MM");
    // Exactly two "M"s, already found side by side, mean one send that no tick has split. With
    // them taken out, only "t" may be left.
    QCOMPARE(expected.count("M"), 2);
    expected.remove(manual, 2);
    QCOMPARE(expected, QByteArray(expected.size(), 't'));
}

void tst_SendSerial::autoSendAcrossPortClose() {
    SerialSendArea area;
    int ticks = 0;
    // A second connection counts the ticks by themselves, since with the port closed nothing
    // arrives that could show the timer running.
    QObject::connect(&area.Timer1, &AutoSendTimer::timeout, &area.root, [&ticks] { ++ticks; });
    area.Option4.setChecked(true);
    area.Text2.setText(u"z"_s);
    area.Text3.setText(u"20"_s);
    area.Check1.click();
    QVERIFY(area.receiveCount(2));

    area.serial.setPortOpen(false);
    const int ticksWhileClosed = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= ticksWhileClosed + 3, 5000);
    QVERIFY(area.Timer1.isActive());
    QVERIFY(area.messages.isEmpty());

    // A manual send is told that no port is open.
    area.control->Command2_Click();
    QCOMPARE(area.messages, QStringList{manualSendFailure(CommErrorNumber::PortNotOpen)});

    // Cleared so that the two bytes awaited next can only have come since the port was opened
    // again.
    area.received.clear();
    area.serial.setPortOpen(true);
    QVERIFY(area.receiveCount(2));
    area.Check1.click();
    QVERIFY(area.drain());
    QCOMPARE(area.received, QByteArray(area.received.size(), 'z'));
}

QTEST_MAIN(tst_SendSerial)
#include "tst_sendserial.moc"
