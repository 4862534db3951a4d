// The port group's context menu on the real window and the real serial
// control: its entries on Frame1, Shape1 and Command1, DTR and RTS remembered
// and applied (the modem line shim plays a pty's lines), break, the lamp's
// modem status, and the entries of a port without modem lines.

#include "MessageBoxCatcher.h"
#include "ModemLineShim.h"
#include "PtyPair.h"
#include "Ser2netServer.h"
#include "StderrCapture.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "comm/ConfigFile.h"
#include "comm/MSComm.h"
#include "port/PortReconnect.h"
#include "window/PortMenu.h"
#include "window/frmmain.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {
// Flattens the menu to one list, with "-" for a separator, so that a single comparison checks the
// texts, their order and their grouping.
QStringList entryTexts(const QMenu *menu) {
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts.append(action->isSeparator() ? u"-"_s : action->text());
    return texts;
}

} // namespace

class PortMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function, and around each data row too,
    // so the three rows of menuOnThePortGroup() each get a fresh environment and pty.
    void init();
    void cleanup();
    void menuOnThePortGroup_data();
    void menuOnThePortGroup();
    void linesRememberedAndApplied();
    void aToggleKeepsTheUsersFile();
    void breakFromTheMenu();
    void lampShowsModemStatus();
    void ptyWithoutModemLines();
    void rawTcpHasNoControls();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_pty;
};

void PortMenuTest::init() {
    m_env = std::make_unique<TestEnvironment>();
    m_pty = std::make_unique<PtyPair>();
    // COM1 has to lead to the pty before a test builds its window, because Form_Load() already
    // opens the port.
    m_env->pointCom(1, m_pty->slavePath());
}

void PortMenuTest::cleanup() {
    // Torn down in the reverse order of init(): the pty goes while the environment that points at
    // it still exists.
    m_pty.reset();
    m_env.reset();
}

void PortMenuTest::menuOnThePortGroup_data() {
    QTest::addColumn<QString>("widget");
    QTest::newRow("Frame1") << u"Frame1"_s;
    QTest::newRow("Shape1") << u"Shape1"_s;
    QTest::newRow("Command1") << u"Command1"_s;
}

void PortMenuTest::menuOnThePortGroup() {
    QFETCH(QString, widget);
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *target = w.findChild<QWidget *>(widget);
    QVERIFY(target);
    // The event carries both the widget's own position and the global one, and goes straight to
    // the named widget, so each row checks the way from that widget to the shared menu.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2),
                                 target->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(target, &rightClick);
    QMenu *menu = w.portMenu().menu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(entryTexts(menu), (QStringList{u"DTR(&D)"_s, u"RTS(&R)"_s, u"发送中断(&B)"_s, u"-"_s,
                                            u"断开后自动重连(&A)"_s, u"-"_s, u"选项(&O)…"_s}));
    // The defaults: both lines on, no reconnecting.
    QVERIFY(w.portMenu().dtrAction()->isChecked());
    QVERIFY(w.portMenu().rtsAction()->isChecked());
    QVERIFY(!w.portMenu().reconnectAction()->isChecked());
    menu->hide();
    QVERIFY(catcher.caught().isEmpty());
}

void PortMenuTest::linesRememberedAndApplied() {
    // Declared ahead of the windows, so it outlives both of them and records the calls of each
    // start; hence the clear() between the steps.
    ModemLineShim shim(m_pty->slavePath());
    {
        // The inner scope destroys this window before the settings are read back, so the second
        // window below is a real new start.
        frmmain w(new MSComm);
        MessageBoxCatcher catcher;
        w.Form_Load();
        // The start-up's probe and set-up each open the port.
        QCOMPARE(shim.calls(), (QStringList{u"DTR on"_s, u"RTS on"_s, u"DTR on"_s, u"RTS on"_s}));
        shim.clear();
        w.portMenu().dtrAction()->trigger();
        QVERIFY(!w.portMenu().dtrAction()->isChecked());
        // The whole record is compared, so switching DTR must not send RTS again.
        QCOMPARE(shim.calls(), QStringList{u"DTR off"_s});
        w.portMenu().reconnectAction()->trigger();
        QVERIFY(w.reconnect().enabled());
        QVERIFY(catcher.caught().isEmpty());
    }
    resetConfigCache();
    QCOMPARE(configValue(u"lines/dtr"_s).toString(), u"false"_s);
    // Only what was changed is written.
    QVERIFY(!configValue(u"lines/rts"_s).isValid());
    // The fallback is false, so true can only come from the stored setting.
    QCOMPARE(configBool(u"port/reconnect"_s, false), true);

    // The next start opens with DTR low.
    shim.clear();
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    QVERIFY(!w.portMenu().dtrAction()->isChecked());
    QVERIFY(w.portMenu().rtsAction()->isChecked());
    QVERIFY(w.portMenu().reconnectAction()->isChecked());
    // One open records a DTR and an RTS call. mid(2) skips the first pair, and equality then
    // requires exactly one more: four calls in all, the last two being "DTR off" and "RTS on".
    QCOMPARE(shim.calls().mid(2), (QStringList{u"DTR off"_s, u"RTS on"_s}));
    // Opened again by the button: the same.
    click(control<QPushButton>(w, "Command1"));
    // The first click closed the port. Clearing here keeps anything recorded up to then out of the
    // comparison for the reopening click.
    shim.clear();
    click(control<QPushButton>(w, "Command1"));
    QCOMPARE(shim.calls().mid(2), (QStringList{u"DTR off"_s, u"RTS on"_s}));
}

void PortMenuTest::aToggleKeepsTheUsersFile() {
    ModemLineShim shim(m_pty->slavePath());
    // Comments, blank lines and the spaces before "; the adapter" are there because a writer that
    // rebuilt the file from its parsed values would lose them.
    const QByteArray mine = "# my bench\n[ports]\nCOM1=" + QFile::encodeName(m_pty->slavePath()) +
                            "   ; the adapter\n\n[lines]\n; off for the old modem\nrts=true\n"_ba;
    {
        // The block closes the file, which flushes it, before the window starts and reads its
        // settings.
        QFile file(configFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(mine), mine.size());
    }
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.portMenu().rtsAction()->trigger();
    QVERIFY(!w.portMenu().rtsAction()->isChecked());
    QFile file(configFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray expected = mine;
    // "rts=true" occurs once in the text, so the expected file differs from the user's in that one
    // value and in no other byte.
    expected.replace("rts=true", "rts=false");
    QCOMPARE(file.readAll(), expected);
    QVERIFY(catcher.caught().isEmpty());
}

void PortMenuTest::breakFromTheMenu() {
    ModemLineShim shim(m_pty->slavePath());
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    shim.clear();
    QAction *brk = w.portMenu().breakAction();
    QVERIFY(brk->isEnabled());
    brk->trigger();
    QCOMPARE(shim.calls(), QStringList{u"BREAK on"_s});
    // One at a time.
    QVERIFY(!brk->isEnabled());
    // "BREAK on" is recorded within trigger(), but "BREAK off" comes later, so this comparison
    // retries while the event loop runs.
    QTRY_COMPARE(shim.calls(), (QStringList{u"BREAK on"_s, u"BREAK off"_s}));
    QVERIFY(brk->isEnabled());

    // Closed: nothing to break.
    click(control<QPushButton>(w, "Command1"));
    // Emitting the signal runs what is connected to the menu's opening without popping the menu
    // up.
    Q_EMIT w.portMenu().menu()->aboutToShow();
    QVERIFY(!brk->isEnabled());
    QCOMPARE(brk->toolTip(), u"端口未打开"_s);
    QVERIFY(catcher.caught().isEmpty());
}

void PortMenuTest::lampShowsModemStatus() {
    ModemLineShim shim(m_pty->slavePath());
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The lines named are high and the others low: "CTS DCD" gives CTS and DCD high, DSR and RI
    // low.
    shim.setInputs(u"CTS DCD"_s);
    QString tip = lampToolTip(w);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(tip.endsWith(u"\nCTS：高　DSR：低　DCD：高　RI：低"_s), qPrintable(tip));
    // Read while shown.
    shim.setInputs(u"DSR RI"_s);
    // No new hover is sent, so the visible tip has to change by itself. "DSR RI" reverses all four
    // lines, so a stale value in any of them would fail.
    QTRY_VERIFY2(QToolTip::text().endsWith(u"\nCTS：低　DSR：高　DCD：低　RI：高"_s),
                 qPrintable(QToolTip::text()));
    // Takes the old tip away first, so that the closed port's text is not confused with it.
    QToolTip::hideText();
    click(control<QPushButton>(w, "Command1"));
    QCOMPARE(lampToolTip(w), u"端口未打开"_s);
}

void PortMenuTest::ptyWithoutModemLines() {
    // Starts before the window exists, so messages from the start-up's opens are captured too.
    StderrCapture errors;
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    w.show();
    QCOMPARE(displayState(w), u"open"_s);
    QVERIFY(catcher.caught().isEmpty());
    for (QAction *entry : {w.portMenu().dtrAction(), w.portMenu().rtsAction()}) {
        QVERIFY(!entry->isEnabled());
        QVERIFY2(entry->toolTip().startsWith(u"此设备没有调制解调器控制线（"_s),
                 qPrintable(entry->toolTip()));
    }
    QVERIFY(w.portMenu().breakAction()->isEnabled());
    QVERIFY(w.portMenu().reconnectAction()->isEnabled());
    // A dash means the state is unknown, which the tip must keep apart from low.
    QVERIFY2(lampToolTip(w).endsWith(u"\nCTS：—　DSR：—　DCD：—　RI：—"_s),
             qPrintable(lampToolTip(w)));

    // Closed, the lines can be set for the next open.
    click(control<QPushButton>(w, "Command1"));
    QVERIFY(w.portMenu().dtrAction()->isEnabled());
    // No reason given: Qt shows the entry's text.
    QCOMPARE(w.portMenu().dtrAction()->toolTip(), u"DTR(D)"_s);

    // Opened again: the entries say it again, stderr does not.
    click(control<QPushButton>(w, "Command1"));
    QVERIFY(!w.portMenu().dtrAction()->isEnabled());

    // Once, though the probe, the set-up and the button each opened it.
    const QStringList lines = errors.programLines();
    // A mismatch returns from the test here, so lines[0] is read only when there is a line.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(
        lines[0].startsWith(u"kelvora: COM1 ("_s + m_pty->slavePath() + u"): no modem lines"_s),
        qPrintable(lines[0]));
}

void PortMenuTest::rawTcpHasNoControls() {
    Ser2netServer server(m_pty->slavePath(), Ser2netServer::Accepter::RawTcp);
    server.start();
    // Replaces the pty path that init() gave COM1 with the server's address; it must be set before
    // Form_Load() opens the port.
    qputenv("KELVORA_COM1", server.address().toUtf8());
    frmmain w(new MSComm);
    MessageBoxCatcher catcher;
    w.Form_Load();
    QCOMPARE(displayState(w), u"open"_s);
    Q_EMIT w.portMenu().menu()->aboutToShow();
    for (QAction *entry :
         {w.portMenu().dtrAction(), w.portMenu().rtsAction(), w.portMenu().breakAction()}) {
        QVERIFY(!entry->isEnabled());
        QVERIFY2(entry->toolTip().startsWith(u"原始 TCP 端口（tcp://）不传送控制线和中断"_s),
                 qPrintable(entry->toolTip()));
    }
    // Reconnecting needs no control lines, so this entry stays usable over raw TCP.
    QVERIFY(w.portMenu().reconnectAction()->isEnabled());
    QVERIFY(catcher.caught().isEmpty());
}

QTEST_MAIN(PortMenuTest)
#include "tst_portmenu.moc"
