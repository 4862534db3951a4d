#pragma once

// Opening, closing and switching the serial port, and the two display states
// that tell the user whether the program holds a port open: the caption of the
// open/close button and the colour of the lamp.
//
// Failures while configuring or opening a port end with the port closed, the
// display shown-closed and intOpenPort 0, so that the display, the port and
// intOpenPort always agree once a handler has run.

#include "Module1.h"
#include "comm/SerialControl.h"

#include "comm/CommMessages.h"
#include <QColor>

#include <QString>

#include <functional>

class PortReconnect;
class QComboBox;
class QPushButton;

// What the handlers tell the user besides a failed operation.
enum class PortNotice {
    Lost, // the open port went away, and no wait for its return
};

struct PortWidgets {
    QComboBox *Combo1 = nullptr; // port list: entry n-1 stands for COMn
    QComboBox *Combo2 = nullptr; // baud rate
    QComboBox *Combo3 = nullptr; // parity
    QComboBox *Combo4 = nullptr; // data bits
    QComboBox *Combo5 = nullptr; // stop bits
    QPushButton *Command1 = nullptr;
    // Command1's caption, which also tells whether the port is shown open.
    std::function<QString(bool shownOpen)> command1Caption;
    std::function<void(const QColor &)> setShape1Color; // the lamp's fill
};

class PortHandlers {
public:
    // notify and reportFailure tell the window of a notice and of a failed
    // operation, which it words in its modal message box.
    PortHandlers(Module1 &state, SerialControl &comm, const PortWidgets &widgets,
                 std::function<void(PortNotice)> notify,
                 std::function<void(const CommFailure &)> reportFailure);

    // True when the port could be opened and closed again; otherwise its
    // message has been shown and the port is left closed.
    bool ProbePort(qint16 intPort);

    // Configures the serial control from strSettings and opens the port. False
    // when that failed: the message has been shown, the port is closed, the
    // display shown-closed and intOpenPort 0.
    bool SetupPort(qint16 intPort);

    void Command1_Click();
    void Combo1_Click();

    // Another part of the program (a script) opens COMn with settings: what
    // is open or waited for is let go, the port list shows COMn, and the
    // display and intOpenPort follow. A failure throws, with the port closed
    // and shown so; no message box.
    void openPort(qint16 intPort, const QString &settings);
    // The same closing, as the open button does.
    void closePort();

    // The open device went away; the serial control has closed it already.
    // With reconnecting on, no message: the lamp turns black, Command1 stays
    // "关闭端口" and the port is waited for.
    void portLost(const QString &detail);

    // The settings string that a pick of a port would build from the lists now.
    QString listSettings() const;
    // True when the lists say other settings than those in effect (the open
    // port's, or those the open button would use): they take effect only at
    // the next pick of a port.
    bool listsDifferFromSettings() const;
    // Where a lost port waits to come back; none: each loss is final.
    void setReconnect(PortReconnect *reconnect);
    // On: the open button and reconnecting use the lists, checked as a pick
    // checks them. Off (the default): the settings kept from the last set-up.
    void setApplyListsOnOpen(bool on) { m_applyListsOnOpen = on; }
    bool appliesListsOnOpen() const { return m_applyListsOnOpen; }

    void showOpen();
    void showClosed();

private:
    qint16 selectedPort() const;
    QString parityLetter() const;
    // The serial control's note on the line just opened, on stderr.
    void sayLineNote();
    void failOpening(const CommError &error);
    // SetupPort's work; a failure throws.
    void configureAndOpen(qint16 intPort);
    void closeQuietly();
    // Closes the open port; false when the control refused (logged, and
    // tried once more).
    bool letGo();
    void stopWaiting();
    void openWithLists(qint16 port);
    bool listsBeforeReopen();

    Module1 &m_state;
    SerialControl &m_comm;
    PortWidgets m_widgets;
    std::function<void(PortNotice)> m_notify;
    std::function<void(const CommFailure &)> m_reportFailure;
    PortReconnect *m_reconnect = nullptr;
    bool m_applyListsOnOpen = false;
};
