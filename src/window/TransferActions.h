#pragma once

// File transfers in the window: the send area's submenu "协议发送文件(&M)"
// (XMODEM, XMODEM-1K, YMODEM, ZMODEM), the receive area's "接收文件(&R)"
// (XMODEM into a file, YMODEM into a folder, and "自动识别 ZMODEM(&A)": the
// device's sz starts a receive, its rz asks which files to send).
//
// A transfer holds the serial line while it runs: it takes what the control
// receives before the receive area does (the capture log still sees every
// byte through the taps), writes through the control, and the other senders
// wait. Its end is said once in the receive area, and in a message box when
// it did not end well; closing or losing the port ends it. The protocols are
// transfer/'s; this chooses, starts, feeds and shows.

#include "window/TransferTexts.h"

#include "transfer/ZmodemDetector.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class LineCapture;
class QAction;
class QMenu;
class QWidget;
class ReceiveArea;
class ReceiveFraming;
class SendActions;
class SendHandlers;
class SerialControl;
class SerialControlPipe;
class TransferProgressDialog;
struct CommPortEvent;

namespace transfer {
class TransferDriver;
class TransferSession;
} // namespace transfer

class TransferActions : public QObject {
    Q_OBJECT
public:
    TransferActions(SerialControl &comm, SendHandlers &send, ReceiveFraming &framing,
                    LineCapture &capture, SendActions &sendMenu, ReceiveArea *Text1,
                    QWidget *window, std::function<void(const QString &)> showMessage);
    ~TransferActions() override;

    QMenu *sendMenu() const { return m_sendMenu; }
    QMenu *receiveMenu() const { return m_receiveMenu; }
    QAction *zmodemAutoAction() const { return m_zmodemAuto; }

    // A transfer holds the line: it runs, or the device began one and it is
    // being set up.
    bool holdsLine() const { return m_line != Line::Free; }
    bool isRunning() const { return m_line == Line::Running; }
    // The control's receive event while the line is held: the transfer takes
    // the input. False, and nothing taken, while the line is free.
    bool takeInput();

    // Asks for the files (XMODEM: one), then sends them.
    void chooseFilesToSend(TransferProtocol protocol);
    // Asks for the file (XMODEM) or the folder (YMODEM), then receives.
    void chooseReceive(TransferProtocol protocol);
    // Starts now; false (and said) when the line is busy or the port closed.
    // Receive: `target` is the file (XMODEM) or the folder.
    bool startSend(TransferProtocol protocol, const QStringList &files);
    bool startReceive(TransferProtocol protocol, const QString &target);
    void cancel();

    // The running transfer's session, or null.
    const transfer::TransferSession *session() const;
    // How the last transfer ended, as the receive area said it.
    QString lastSummary() const { return m_lastSummary; }

    // The folder received files go to: [transfer] folder, else the user's
    // download folder.
    static QString receiveFolder();

Q_SIGNALS:
    void finished();

private:
    // SettingUp: the device began one and the user is asked; Draining: it
    // ended, its last bytes wait for the line.
    enum class Line { Free, SettingUp, Running, Draining };

    void onReceived(const QByteArray &bytes);
    void deviceBegan(transfer::ZmodemDetector::Found found);
    // The user would not: the device is told to stop, the line is free again.
    void refuseDevice(const QString &why);
    // The folder for a receive: asked with a dialog (preselected) or, when
    // not, the remembered one; empty when the dialog was cancelled.
    QString askFolder(const QString &title);
    QStringList askFilesToSend(TransferProtocol protocol);
    bool lineReady();
    // `target`: a receive's file or folder.
    void begin(std::unique_ptr<transfer::TransferSession> session, TransferProtocol protocol,
               bool sending, const QString &target);
    void onPortEvent(const CommPortEvent &event);
    void onFinished();
    void drain();
    // The transfer is over: its driver goes, the line is free.
    void release();
    void holdLine();
    void freeLine();
    void refresh();

    SerialControl &m_comm;
    SendHandlers &m_send;
    ReceiveFraming &m_framing;
    LineCapture &m_capture;
    QWidget *m_window;
    std::function<void(const QString &)> m_showMessage;
    QMenu *m_sendMenu;
    QMenu *m_receiveMenu;
    QAction *m_zmodemAuto;
    SerialControlPipe *m_pipe; // child of this
    transfer::TransferDriver *m_driver = nullptr;
    TransferProgressDialog *m_progress = nullptr;
    QTimer m_refresh;
    QTimer m_drainLimit; // a line that takes nothing more
    transfer::ZmodemDetector m_detector;
    Line m_line = Line::Free;
    bool m_choosing = false; // a dialog of ours is open
    QByteArray m_held;       // received while the transfer is set up
    TransferProtocol m_protocol = TransferProtocol::Zmodem;
    bool m_sending = false;
    QString m_target;
    TransferStop m_stop = TransferStop::None;
    QString m_lastSummary;
    QString m_sendFolder; // where the send dialog opens: the folder last used

public:
    // What is kept of the device's bytes while the user is asked.
    static constexpr qsizetype kHeldBound = 1024 * 1024;
    static constexpr int kRefreshMs = 200;
    static constexpr int kDrainMs = 10'000;
};
