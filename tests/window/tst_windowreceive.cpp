// The receive handlers through the real window, against the recording serial
// control: that the display options, the clear button and the control's events
// reach the handlers, and that data waits while a message box is open. The
// display rules are tested once, in tests/receive.

#include "MessageBoxCatcher.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "comm/ConfigFile.h"
#include "receive/ReceiveArea.h"
#include "window/frmmain.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList receiveOperations(bool hex) {
    return {u"CommEvent?"_s, hex ? u"InputMode=1"_s : u"InputMode=0"_s, u"InBufferCount?"_s,
            u"Input?"_s};
}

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
    void initTestCase();
    void followRemembered_data();
    void followRemembered();
    void operationsInOrder_data();
    void operationsInOrder();
    void heldWhileMessageOpen();
    void heldThroughPortLoss();
    void clearEmptiesOnlyTheArea_data();
    void clearEmptiesOnlyTheArea();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_WindowReceive::initTestCase() {
    m_env = std::make_unique<TestEnvironment>();
}

void tst_WindowReceive::followRemembered_data() {
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<bool>("atStart");
    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("follow=true") << "[view]\nfollow=true\n"_ba << true;
    QTest::newRow("follow=false") << "[view]\nfollow=false\n"_ba << false;
}

// Read at start-up, written when the entry is toggled, read by the next window.
void tst_WindowReceive::followRemembered() {
    QFETCH(QByteArray, conf);
    QFETCH(bool, atStart);
    QFile file(m_env->configFile());
    file.remove();
    if (!conf.isEmpty()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(conf);
        file.close();
    }
    resetConfigCache();
    {
        ReceiveWindow w;
        QCOMPARE(w.Text1->followAction()->isChecked(), atStart);
        w.Text1->followAction()->trigger();
        QCOMPARE(w.Text1->followAction()->isChecked(), !atStart);
    }
    resetConfigCache();
    QCOMPARE(configBool(u"view/follow"_s, atStart), !atStart);
    ReceiveWindow again;
    QCOMPARE(again.Text1->followAction()->isChecked(), !atStart);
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

// Both options are tst_receivehandlers'; Option2 here, since a clear that
// reset the options to their start would show.
void tst_WindowReceive::clearEmptiesOnlyTheArea_data() {
    QTest::addColumn<bool>("hex");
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
