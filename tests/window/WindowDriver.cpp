/*
 * Finds the main window's widgets by object name, works them with mouse and key events, and boils
 * what they show down to short strings. displayState is the base of this: starting, checking and
 * switching all judge by the word it makes from button caption and lamp colour. The two log
 * builders give the expected calls in order, and ScriptedSerialControl counts closes to arm one
 * refused open.
 */
#include "WindowDriver.h"

#include "MessageBoxCatcher.h"

#include "receive/ReceiveArea.h"
#include "window/StatusLamp.h"
#include "window/frmmain.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

QString displayState(frmmain &window) {
    const QString caption = control<QPushButton>(window, "Command1")->text();
    const QColor lamp = control<StatusLamp>(window, "Shape1")->fillColor();
    if (caption == u"关闭端口"_s && lamp == QColor(0, 255, 0))
        return u"open"_s;
    if (caption == u"打开端口"_s && lamp == QColor(0, 0, 0))
        return u"closed"_s;
    // Neither pair matched, so both halves are told: a green lamp beside the caption for opening
    // gives "caption 打开端口 with lamp #00ff00".
    return u"caption %1 with lamp %2"_s.arg(caption, lamp.name());
}

QString startWindow(frmmain &window, const MessageBoxCatcher &catcher) {
    window.Form_Load();
    window.show();
    QString problem;
    if (!QTest::qWaitForWindowExposed(&window))
        problem = u"the window is not exposed"_s;
    else if (const QString shown = displayState(window); shown != u"open"_s)
        problem = u"display "_s + shown;
    // Caught boxes only add to a problem already found; a box during a start that ends well is not
    // reported here.
    if (!problem.isEmpty() && !catcher.caught().isEmpty())
        problem += u"; boxes: "_s + catcher.texts().join(u" | "_s);
    return problem;
}

QString invariantViolation(frmmain &window, FakeSerialControl &comm) {
    const QString shown = displayState(window);
    if (shown != u"open"_s && shown != u"closed"_s)
        return shown;
    const bool shownOpen = shown == u"open"_s;
    if (shownOpen != comm.PortOpen())
        return u"shown %1 while the port is %2"_s.arg(shown,
                                                      comm.PortOpen() ? u"open"_s : u"closed"_s);
    // intOpenPort is 0 while closed and the port's number while open, so COM2 shown open needs 2.
    const qint16 expected = shownOpen ? comm.CommPort() : qint16(0);
    if (window.state().intOpenPort != expected)
        return u"shown %1 with intOpenPort %2"_s.arg(shown).arg(window.state().intOpenPort);
    return {};
}

QString receiveAreaText(QWidget &window) {
    return control<ReceiveArea>(window, "Text1")->text();
}

QStringList probeLog(int port) {
    return {u"CommPort=%1"_s.arg(port), u"PortOpen=true"_s, u"PortOpen=false"_s};
}

QStringList setupLog(int port, const QString &settings) {
    return {u"CommPort=%1"_s.arg(port), u"OutBufferSize=1024"_s, u"InBufferSize=1024"_s,
            u"InputMode=1"_s,           u"InputLen=0"_s,         u"InBufferCount=0"_s,
            u"SThreshold=1"_s,          u"RThreshold=1"_s,       u"Settings="_s + settings,
            u"PortOpen=true"_s};
}

bool pickEntry(QComboBox *list, int index) {
    list->showPopup();
    QAbstractItemView *view = list->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }))
        return false;
    // Moving the current entry picks nothing yet. Return makes the pick and closes the pop-up, so
    // a view still visible counts as failure.
    view->setCurrentIndex(list->model()->index(index, list->modelColumn()));
    QTest::keyClick(view, Qt::Key_Return);
    return !view->isVisible();
}

QString switchPort(frmmain &window, int index, const QString &speed) {
    click(control<QPushButton>(window, "Command1"));
    if (const QString state = displayState(window); state != u"closed"_s)
        return u"not closed by Command1: "_s + state;
    // The speed goes in before the pick, so it is already there when the list reports the new
    // port.
    control<QComboBox>(window, "Combo2")->setEditText(speed);
    if (!pickEntry(control<QComboBox>(window, "Combo1"), index))
        return u"the port list's pop-up never came"_s;
    return {};
}

void click(QWidget *widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

void ScriptedSerialControl::failOpenAfterCloses(int closes, int number) {
    m_closesLeft = closes;
    m_number = number;
}

void ScriptedSerialControl::setPortOpen(bool open) {
    FakeSerialControl::setPortOpen(open);
    // With closes at 2, the first close leaves 1 and the second reaches 0 and arms the failure.
    // The counter then stays at 0, so later closes arm nothing more; the initial -1 never does.
    if (!open && m_closesLeft > 0 && --m_closesLeft == 0)
        failOn(u"PortOpen=true"_s, m_number, 1);
}

QString lampToolTip(QWidget &window) {
    auto *lamp = control<QWidget>(window, "Shape1");
    // Sent straight to the lamp, the event needs no hover delay, and the text is read after the
    // lamp has handled it.
    QHelpEvent help(QEvent::ToolTip, lamp->rect().center(),
                    lamp->mapToGlobal(lamp->rect().center()));
    QCoreApplication::sendEvent(lamp, &help);
    return lamp->toolTip();
}
