#pragma once

// Works the real main window as a user would (clicks, list picks, typing) and
// reads back what it shows, for the window tests.

#include "FakeSerialControl.h"
#include "StderrCapture.h"

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QWidget>

class MessageBoxCatcher;
class frmmain;

// The display state: "open", "closed", or a description of a mixed display.
QString displayState(frmmain &window);

// Starts the window as the program does (Form_Load), shows it and waits for it
// to be exposed. Empty when its display then says the port is open; else what
// is not, with the text of any message box `catcher` caught.
QString startWindow(frmmain &window, const MessageBoxCatcher &catcher);

// Empty when display, port and intOpenPort agree; else what is wrong.
QString invariantViolation(frmmain &window, FakeSerialControl &comm);

// The text of the receive area Text1.
QString receiveAreaText(QWidget &window);

// The sets the serial control sees from a probe of the port, and from
// configuring and opening it.
QStringList probeLog(int port);
QStringList setupLog(int port, const QString &settings);

// Picks entry `index` from the list's pop-up with the keyboard, the way a user
// does, so the list reports a pick (activated). False if the pop-up never came.
bool pickEntry(QComboBox *list, int index);

// As a user moves to another port: closes the open one (Command1), types
// `speed` into the speed list, picks entry `index` of the port list. Empty
// when each step was taken, else the one that was not.
QString switchPort(frmmain &window, int index, const QString &speed);

// Clicks a widget with the left button at its centre.
void click(QWidget *widget);

// The lamp's tooltip as hovering it makes it, whole.
QString lampToolTip(QWidget &window);

template <class T> T *control(QWidget &window, const char *name) {
    return window.findChild<T *>(QString::fromLatin1(name));
}

// A recording control that can also refuse an open that follows a given
// number of closes, e.g. the open of the set-up that follows the probe.
class ScriptedSerialControl : public FakeSerialControl {
    Q_OBJECT
public:
    using FakeSerialControl::FakeSerialControl;

    void failOpenAfterCloses(int closes, int number);
    void setPortOpen(bool open) override;

private:
    int m_closesLeft = -1;
    int m_number = 0;
};
