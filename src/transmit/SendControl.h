#pragma once

// Send and auto-send: the send area goes to the serial control as text or as
// hex bytes, once per click of the manual-send button and at every tick of the
// auto-send timer. The window owns the controls and the timer and routes their
// events here:
//   Command2 clicked -> Command2_Click
//   Check1 clicked   -> Check1_Click
//   Timer1 timeout   -> (skipped while a message box is open) -> Timer1_Timer
// Nothing here connects a signal of its own, so the window decides what runs.

#include <QObject>
#include <QString>

#include <functional>

class AutoSendTimer;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class SerialControl;
struct CommError;
struct Module1;

class SendControl : public QObject {
    Q_OBJECT
public:
    // Text2: the send area. Option3: hexadecimal send selected. Check1: the
    // auto-send switch. Text3: the period field. Timer1: the auto-send timer.
    // showMessage brings up the program's modal message box.
    SendControl(Module1 &module1, SerialControl &MSComm1, QLineEdit *Text2, QRadioButton *Option3,
                QCheckBox *Check1, QLineEdit *Text3, AutoSendTimer *Timer1,
                std::function<void(const QString &)> showMessage, QObject *parent = nullptr);

    // The send routine, as run by a tick of Timer1.
    void Timer1_Timer();
    // One send now; the ticks keep their rhythm.
    void Command2_Click();
    // Switches auto-send to match Check1's state: on reads the period anew.
    void Check1_Click();

private:
    enum class Trigger { Tick, Manual };
    void send(Trigger trigger);
    // The send routine proper; throws what the serial control throws.
    void writeSendArea();
    void reportManualFailure(const CommError &error);
    void reportTickFailure(const CommError &error);

    Module1 &m_module1;
    SerialControl &m_MSComm1;
    QLineEdit *m_Text2;
    QRadioButton *m_Option3;
    QCheckBox *m_Check1;
    QLineEdit *m_Text3;
    AutoSendTimer *m_Timer1;
    std::function<void(const QString &)> m_showMessage;

    // The error number last written to stderr for a tick; 0 once a tick ends
    // otherwise. A failure that repeats at every tick is told once, not at
    // every tick.
    int m_lastTickErrorTold = 0;
};
