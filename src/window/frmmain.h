#pragma once

// The main window: the view and the wiring of the program.
//
// How an event travels: a control's signal (Combo1 activated, Command1
// clicked, Timer1 timeout, MSComm1 OnComm, ...) reaches one handler of this
// window, named by control and event (Combo1_Click); the handler hands the
// work to its subsystem (port/, transmit/, receive/), which reads the controls
// and the shared state it was given and sets properties of the serial control
// MSComm1. Handlers run one at a time on the UI thread; the only place one
// waits is a modal message box (showMessage).
//
// Beside that path, the serial control's taps (received, sent, portEvent)
// feed capture/: the recording and the lamp's counters. A file sent from
// Text2's menu goes through the same output of the serial control.

#include "Module1.h"

#include <QWidget>

#include <memory>

class AutoSendTimer;
class CaptureActions;
class FileSender;
class LineCapture;
class LineControl;
class MessageGate;
class PlotActions;
class PortHandlers;
class PortMenu;
class PortReconnect;
class QuickSendActions;
class ReceiveDisplay;
class ReceiveFindBar;
class ReceiveFraming;
class ReceiveViewActions;
class ReceiveHandlers;
class ScriptActions;
class SendActions;
class SendHandlers;
class SendHistory;
class SerialControl;
class TransferActions;
class WindowOptions;

namespace Ui {
class frmmain;
}

class frmmain : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of comm, which becomes the child "MSComm1".
    explicit frmmain(SerialControl *comm, QWidget *parent = nullptr);
    ~frmmain() override;

    // Start-up; run once, before the window is shown.
    void Form_Load();

    void Combo1_Click();
    void Command1_Click();
    void Label10_Click();
    void Command2_Click();
    void Check1_Click();
    void Timer1_Timer();
    void Command4_Click();
    void MSComm1_OnComm();

    // A modal box, OK only, no icon, titled "Kelvora" (MessageGate). While
    // one is open, messageOpen() is true; messageClosed() follows its closing.
    void showMessage(const QString &text);
    bool messageOpen() const;

    const Module1 &state() const { return m_state; }
    SerialControl &comm() { return *m_comm; }
    // Recording, saving and the counters (Text1's entries, the lamp's tooltip).
    LineCapture &capture() { return *m_capture; }
    CaptureActions &captureActions() { return *m_captureActions; }
    // The port group's entries: control lines, break, reconnecting.
    PortMenu &portMenu() { return *m_portMenu; }
    PortReconnect &reconnect() { return *m_reconnect; }
    // Encoding, stamps, sent data and find (Text1's entries).
    ReceiveViewActions &viewActions() { return *m_viewActions; }
    ReceiveFindBar &findBar() { return *m_findBar; }
    // Text2's entries (line end, file sends), the file sender and the history.
    SendActions &sendActions() { return *m_sendActions; }
    QuickSendActions &quickSendActions() { return *m_quickSend; }
    // Scripts: Text2's entries, the title, what they print.
    ScriptActions &scriptActions() { return *m_scripts; }
    FileSender &fileSender() { return *m_fileSender; }
    SendHistory &sendHistory() { return *m_sendHistory; }
    // Text1's "波形图" and the plot window.
    PlotActions &plotActions() { return *m_plotActions; }
    // "Kelvora 选项" and what its choices do to the window.
    WindowOptions &options() { return *m_options; }
    // XMODEM, YMODEM and ZMODEM: the send and receive areas' submenus.
    TransferActions &transfers() { return *m_transfers; }

Q_SIGNALS:
    void messageClosed();

private:
    void createHandlers();
    void createActions();
    void connectHandlers();
    QString lampToolTip() const;
    void onPortLost(const QString &detail);

    std::unique_ptr<Ui::frmmain> m_ui;
    Module1 m_state;
    SerialControl *m_comm;   // child of this window, deleted first
    AutoSendTimer *m_timer1; // child of this window
    std::unique_ptr<PortHandlers> m_port;
    std::unique_ptr<SendHandlers> m_send;
    std::unique_ptr<ReceiveDisplay> m_display; // the receive display's mode
    std::unique_ptr<ReceiveHandlers> m_receive;
    LineCapture *m_capture;           // child of this window
    CaptureActions *m_captureActions; // child of this window
    std::unique_ptr<LineControl> m_lines;
    PortReconnect *m_reconnect;             // child of this window
    PortMenu *m_portMenu;                   // child of this window
    ReceiveFraming *m_framing;              // child of this window
    ReceiveFindBar *m_findBar;              // child of Text1
    ReceiveViewActions *m_viewActions;      // child of Text1
    FileSender *m_fileSender;               // child of this window
    SendHistory *m_sendHistory;             // child of this window
    SendActions *m_sendActions;             // child of this window
    MessageGate *m_gate;                    // child of this window
    PlotActions *m_plotActions;             // child of this window
    QuickSendActions *m_quickSend;          // child of this window
    WindowOptions *m_options;               // child of this window
    ScriptActions *m_scripts;               // child of this window
    TransferActions *m_transfers = nullptr; // child of this window
};
