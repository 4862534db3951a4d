/*
 * Runs one file transfer at a time over the serial line, started from a menu or by a ZMODEM header
 * seen in the incoming bytes. A single line state decides who gets the input: it goes from free
 * through setting up to running, and on to draining when the last output has not left yet. Each
 * way in holds the line first and then calls begin(), which builds the driver and the progress
 * window. The driver's end comes back through onFinished(), and the line is given up only in
 * freeLine(), which also drops held bytes and restarts the detector.
 */
#include "window/TransferActions.h"

#include "capture/CaptureFile.h"
#include "capture/LineCapture.h"
#include "comm/CommMessages.h"
#include "comm/ConfigKeys.h"
#include "comm/SerialControl.h"
#include "receive/ReceiveArea.h"
#include "receive/ReceiveFraming.h"
#include "transfer/TransferDriver.h"
#include "transfer/XmodemReceiver.h"
#include "transfer/XmodemSender.h"
#include "transfer/ZmodemReceiver.h"
#include "transfer/ZmodemSender.h"
#include "transmit/SendHandlers.h"
#include "window/CaptureFileDialog.h"
#include "window/CaptureProblemText.h"
#include "window/FileDialogFolder.h"
#include "window/SendActions.h"
#include "window/SerialControlPipe.h"
#include "window/TransferProgressDialog.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QWidget>

#include <utility>

using namespace Qt::StringLiterals;
using namespace transfer;

namespace {
QList<SendFile> sendFilesOf(const QStringList &paths) {
    QList<SendFile> files;
    for (const QString &path : paths)
        files.append(SendFile{path, {}});
    return files;
}
} // namespace

TransferActions::TransferActions(SerialControl &comm, SendHandlers &send, ReceiveFraming &framing,
                                 LineCapture &capture, SendActions &sendMenu, ReceiveArea *Text1,
                                 QWidget *window, std::function<void(const QString &)> showMessage)
    : QObject(window)
    , m_comm(comm)
    , m_send(send)
    , m_framing(framing)
    , m_capture(capture)
    , m_window(window)
    , m_showMessage(std::move(showMessage))
    , m_sendMenu(new QMenu(tr("协议发送文件(&M)"), window))
    , m_receiveMenu(new QMenu(tr("接收文件(&R)"), window))
    , m_zmodemAuto(new QAction(tr("自动识别 ZMODEM(&A)"), this))
    , m_pipe(new SerialControlPipe(comm, this))
    , m_sendFolder(fileDialogStartFolder()) {
    m_sendMenu->setObjectName(u"transferSendMenu"_s);
    const std::pair<TransferProtocol, QString> sends[] = {
        {TransferProtocol::Xmodem, tr("XMODEM(&X)…")},
        {TransferProtocol::Xmodem1K, tr("XMODEM-1K(&K)…")},
        {TransferProtocol::Ymodem, tr("YMODEM(&Y)…")},
        {TransferProtocol::Zmodem, tr("ZMODEM(&Z)…")},
    };
    // The protocol is copied into a local for the lambda, which runs long after this table is
    // gone.
    for (const auto &send : sends) {
        const TransferProtocol protocol = send.first;
        connect(m_sendMenu->addAction(send.second), &QAction::triggered, this,
                [this, protocol] { chooseFilesToSend(protocol); });
    }
    sendMenu.addMenuEntry(m_sendMenu->menuAction());

    m_receiveMenu->setObjectName(u"transferReceiveMenu"_s);
    connect(m_receiveMenu->addAction(tr("XMODEM(&X)…")), &QAction::triggered, this,
            [this] { chooseReceive(TransferProtocol::Xmodem); });
    connect(m_receiveMenu->addAction(tr("YMODEM(&Y)…")), &QAction::triggered, this,
            [this] { chooseReceive(TransferProtocol::Ymodem); });
    m_receiveMenu->addSeparator();
    m_zmodemAuto->setObjectName(u"zmodemAuto"_s);
    m_zmodemAuto->setCheckable(true);
    m_zmodemAuto->setChecked(configValue(ConfigKeys::transferZmodemAuto));
    // Listens to triggered, not toggled, so only the user's own choice is written to the
    // configuration. The detector starts afresh, so a header half seen before the switch cannot be
    // completed by bytes that come after it.
    connect(m_zmodemAuto, &QAction::triggered, this, [this](bool on) {
        setConfigValue(ConfigKeys::transferZmodemAuto, on);
        m_detector.reset();
    });
    m_receiveMenu->addAction(m_zmodemAuto);
    Text1->addContextActions({m_receiveMenu->menuAction()});

    m_drainLimit.setSingleShot(true);
    m_drainLimit.setInterval(kDrainMs);
    connect(&m_drainLimit, &QTimer::timeout, this, &TransferActions::release);
    // Output leaving the pipe is the cue to look whether a finished session has said its last; the
    // single-shot limit above ends the wait if that cue never comes.
    connect(m_pipe, &QIODevice::bytesWritten, this, &TransferActions::drain);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &TransferActions::refresh);
    connect(&comm, &SerialControl::received, this,
            [this](const QByteArray &bytes, qint64) { onReceived(bytes); });
    connect(&comm, &SerialControl::portEvent, this, &TransferActions::onPortEvent);
}

// A transfer still running keeps its unfinished file as .part (the session's
// files do so as they close); the control is gone by now and is not told.
TransferActions::~TransferActions() = default;

const TransferSession *TransferActions::session() const {
    return m_driver ? &m_driver->session() : nullptr;
}

// Looked up anew at each call: a remembered folder that has since been removed or unmounted falls
// back to the downloads folder, and that to the home directory.
QString TransferActions::receiveFolder() {
    const QString chosen = configValue(ConfigKeys::transferFolder);
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir())
        return chosen;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

// True means the event is dealt with, even if nothing was read: while the line is held, other
// events and read errors must not fall through to the receive area either.
bool TransferActions::takeInput() {
    if (m_line == Line::Free)
        return false;
    QByteArray bytes;
    try {
        if (m_comm.CommEvent() != CommEventCode::Receive)
            return true;
        // Set before reading, because Input() gives its data in the mode then in force and a
        // protocol needs the raw bytes.
        m_comm.setInputMode(CommInputMode::Binary);
        bytes = m_comm.Input().toByteArray();
    } catch (const CommError &error) {
        writeStderrLine(error.detail);
        return true;
    }
    // While the line drains, the bytes read are dropped, since the session is over and they are no
    // text for the receive area. During set-up a chunk is kept whole or not at all: with 1,048,000
    // bytes held, another 1,000 would pass the bound of 1,048,576 and is left out.
    if (m_line == Line::Running)
        m_driver->received(bytes);
    else if (m_line == Line::SettingUp && m_held.size() + bytes.size() <= kHeldBound)
        m_held += bytes;
    return true;
}

// Looks for a ZMODEM start only while nothing else uses the line. Bytes that arrive in the
// meantime never reach the detector.
void TransferActions::onReceived(const QByteArray &bytes) {
    // While the user chooses a transfer, a device that begins one is left to
    // it: the session started then asks the device again.
    if (m_line != Line::Free || m_choosing || !m_zmodemAuto->isChecked() || m_send.lineBusy())
        return;
    const ZmodemDetector::Found found = m_detector.scan(bytes);
    if (found == ZmodemDetector::Found::Nothing)
        return;
    // From these bytes on the transfer takes what arrives; the user is asked
    // once the control has finished reporting them.
    holdLine();
    QTimer::singleShot(0, this, [this, found] { deviceBegan(found); });
}

// Sets up the transfer the device asked for, with the line already held by onReceived(). A device
// that sends needs a folder here, one that receives needs files, so exactly one of the two is
// filled when the user agrees. The dialogs run their own event loop, in which bytes are collected
// in m_held and the port may close.
void TransferActions::deviceBegan(ZmodemDetector::Found found) {
    const bool deviceSends = found == ZmodemDetector::Found::SenderStarting;
    QString folder;
    QStringList files;
    if (m_comm.PortOpen()) {
        if (!deviceSends)
            files = askFilesToSend(TransferProtocol::Zmodem);
        else if (configValue(ConfigKeys::transferAskFolder))
            folder = askFolder(tr("ZMODEM 接收文件到"));
        else
            folder = receiveFolder();
    }
    // Also while the user was asked.
    if (!m_comm.PortOpen()) {
        // The port is gone, so there is no one to send a cancel to; the line is just given back.
        freeLine();
        return;
    }
    // Both empty means the dialog was cancelled. The device is still waiting and has to be told.
    if (folder.isEmpty() && files.isEmpty()) {
        refuseDevice(transferTitle(TransferProtocol::Zmodem, !deviceSends) + tr("：已取消"));
        return;
    }
    if (deviceSends)
        begin(std::make_unique<ZmodemReceiver>(folder), TransferProtocol::Zmodem, false, folder);
    else
        begin(std::make_unique<ZmodemSender>(sendFilesOf(files)), TransferProtocol::Zmodem, true,
              {});
}

// Writes the cancel directly to the control, as no session or driver exists yet to do it. If the
// write fails, the line is freed all the same and the note still appears.
void TransferActions::refuseDevice(const QString &why) {
    try {
        m_comm.setOutput(cancelSequence());
    } catch (const CommError &error) {
        writeStderrLine(error.detail);
    }
    freeLine();
    m_lastSummary = why;
    m_framing.showNote(why, {});
    m_capture.note(why);
}

QString TransferActions::askFolder(const QString &title) {
    // Keeps onReceived() from starting a second transfer out of this dialog's event loop; the old
    // value returns on every way out.
    const QScopedValueRollback choosing(m_choosing, true);
    QFileDialog dialog(m_window, title);
    dialog.setObjectName(u"transferFolderDialog"_s);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(receiveFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString folder = dialog.selectedFiles().constFirst();
    if (!QFileInfo(folder).isDir())
        return {};
    // receiveFolder() reads this key, so the choice becomes the default for later receives,
    // including those that do not ask.
    setConfigValue(ConfigKeys::transferFolder, QDir::toNativeSeparators(folder));
    return folder;
}

QStringList TransferActions::askFilesToSend(TransferProtocol protocol) {
    // YMODEM and ZMODEM announce a name for each file and can send several in one session; the
    // XMODEM kinds carry a single unnamed file.
    const bool batch = protocol == TransferProtocol::Ymodem || protocol == TransferProtocol::Zmodem;
    const QScopedValueRollback choosing(m_choosing, true);
    QFileDialog dialog(m_window, transferTitle(protocol, true));
    dialog.setObjectName(u"transferSendDialog"_s);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(batch ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("所有文件 (*)")});
    dialog.setDirectory(m_sendFolder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    m_sendFolder = dialog.directory().absolutePath();
    return dialog.selectedFiles();
}

void TransferActions::chooseFilesToSend(TransferProtocol protocol) {
    if (!lineReady())
        return;
    const QStringList files = askFilesToSend(protocol);
    // startSend() checks the line again, because the port may have closed or the line been taken
    // while the dialog was open.
    if (!files.isEmpty())
        startSend(protocol, files);
}

void TransferActions::chooseReceive(TransferProtocol protocol) {
    if (!lineReady())
        return;
    // A YMODEM sender gives the file names, so a folder is enough. XMODEM transmits none, so the
    // user has to name the file itself.
    if (protocol != TransferProtocol::Xmodem) {
        const QString folder = askFolder(transferTitle(protocol, false));
        if (!folder.isEmpty())
            startReceive(protocol, folder);
        return;
    }
    const QScopedValueRollback choosing(m_choosing, true);
    CaptureFileDialog dialog(m_window, transferTitle(protocol, false));
    dialog.setObjectName(u"transferFileDialog"_s);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("所有文件 (*)")});
    dialog.setDirectory(receiveFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.chosenFile();
    // The file is written aside and renamed over the name at the end: a name
    // that stands for a device or a FIFO is refused before.
    if (const CaptureFileOpen refused = checkCapturePath(path); refused.refused()) {
        m_showMessage(
            tr("无法接收到 %1：%2")
                .arg(QDir::toNativeSeparators(path), captureProblemText(refused.problem)));
        return;
    }
    startReceive(protocol, path);
}

// Shows the reason to the user before it returns false, so callers just stop. It holds nothing:
// the line can change again before holdLine().
bool TransferActions::lineReady() {
    if (holdsLine() || m_send.lineBusy()) {
        m_showMessage(tr("线路忙，请等当前的发送或传输结束！"));
        return false;
    }
    if (!m_comm.PortOpen()) {
        m_showMessage(tr("串口未打开！"));
        return false;
    }
    return true;
}

bool TransferActions::startSend(TransferProtocol protocol, const QStringList &files) {
    if (files.isEmpty() || !lineReady())
        return false;
    const QList<SendFile> sendFiles = sendFilesOf(files);
    std::unique_ptr<TransferSession> session;
    switch (protocol) {
    case TransferProtocol::Xmodem:
        // XMODEM has no batch, so only the first of several files is sent.
        session = std::make_unique<XmodemSender>(XmodemVariant::Xmodem, sendFiles.mid(0, 1));
        break;
    case TransferProtocol::Xmodem1K:
        session = std::make_unique<XmodemSender>(XmodemVariant::Xmodem1K, sendFiles.mid(0, 1));
        break;
    case TransferProtocol::Ymodem:
        session = std::make_unique<XmodemSender>(XmodemVariant::Ymodem, sendFiles);
        break;
    case TransferProtocol::Zmodem:
        session = std::make_unique<ZmodemSender>(sendFiles);
        break;
    }
    // Held before begin(), because the transfer may end inside it and free the line; holding
    // afterwards would leave the line taken with no transfer to release it.
    holdLine();
    begin(std::move(session), protocol, true, {});
    return true;
}

bool TransferActions::startReceive(TransferProtocol protocol, const QString &target) {
    if (target.isEmpty() || !lineReady())
        return false;
    std::unique_ptr<TransferSession> session;
    switch (protocol) {
    case TransferProtocol::Xmodem:
    // One receiver serves both kinds, since every block tells its own size by its first byte.
    case TransferProtocol::Xmodem1K:
        session = std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Xmodem, target);
        break;
    case TransferProtocol::Ymodem:
        session = std::make_unique<XmodemReceiver>(XmodemReceiver::Mode::Ymodem, target);
        break;
    case TransferProtocol::Zmodem:
        session = std::make_unique<ZmodemReceiver>(target);
        break;
    }
    holdLine();
    begin(std::move(session), protocol, false, target);
    return true;
}

// Takes ownership of the session and hands it to the driver. The caller must already hold the
// line. All state that onFinished() reads is set, and the signals are connected, before the driver
// starts, as it may finish at once.
void TransferActions::begin(std::unique_ptr<TransferSession> session, TransferProtocol protocol,
                            bool sending, const QString &target) {
    m_protocol = protocol;
    m_sending = sending;
    m_target = target;
    m_stop = TransferStop::None;
    m_line = Line::Running;
    m_driver = new TransferDriver(std::move(session), m_pipe, false, this);
    connect(m_driver, &TransferDriver::finished, this, &TransferActions::onFinished);
    m_progress = new TransferProgressDialog(transferTitle(protocol, sending), m_window);
    connect(m_progress, &QProgressDialog::canceled, this, &TransferActions::cancel);
    m_progress->showProgress(m_driver->session().progress());
    m_refresh.start();
    m_driver->start();
    // What the device sent while the user was asked: its first header.
    if (m_driver && !m_held.isEmpty())
        m_driver->received(std::exchange(m_held, {}));
}

// Also reached from the progress window; without a driver it does nothing. The session decides how
// it ends, and the result arrives through onFinished().
void TransferActions::cancel() {
    if (m_driver)
        m_driver->cancel();
}

void TransferActions::refresh() {
    if (m_driver && m_progress)
        m_progress->showProgress(m_driver->session().progress());
}

// Any event but an opening means that the port can no longer be used.
void TransferActions::onPortEvent(const CommPortEvent &event) {
    if (event.kind == CommPortEvent::Kind::Opened)
        return;
    switch (m_line) {
    case Line::Free:
        return;
    case Line::SettingUp:
        // These bytes belong to a connection that has ended. The line stays held until the open
        // dialog returns and deviceBegan() finds the port closed.
        m_held.clear();
        return;
    case Line::Draining:
        // What still waits cannot go out any more, so the drain limit need not run out.
        release();
        return;
    case Line::Running:
        // Noted before the cancel, which may call onFinished() directly; the texts then blame the
        // port and not a cancel by the user.
        m_stop = event.kind == CommPortEvent::Kind::Lost ? TransferStop::PortLost
                                                         : TransferStop::PortClosed;
        m_driver->cancel();
        return;
    }
}

// Order matters here: the texts are made while the session still exists, since release() lets go
// of the driver that owns it. The line state is settled before listeners and the message box run,
// because both may come back into this object.
void TransferActions::onFinished() {
    m_refresh.stop();
    const TransferSession &session = m_driver->session();
    m_lastSummary = transferSummary(m_protocol, m_sending, session, m_stop);
    const QString message = transferMessage(m_protocol, m_sending, m_target, session, m_stop);
    if (m_progress) {
        // Later: this may run inside its cancel.
        disconnect(m_progress, nullptr, this, nullptr);
        // Hidden at once but deleted from the event loop, as the window may be the one whose
        // signal is being handled.
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    m_framing.showNote(m_lastSummary, {});
    m_capture.note(m_lastSummary);
    // The session's last words (a cancel's CANs) may wait behind what the
    // line still holds: the line stays held until they are out.
    if (session.hasOutput() && m_comm.PortOpen()) {
        m_line = Line::Draining;
        m_drainLimit.start();
    } else {
        release();
    }
    // The line may still be draining here, so a listener can find holdsLine() true although
    // isRunning() is false.
    Q_EMIT finished();
    if (!message.isEmpty())
        m_showMessage(message);
}

// Runs after each report from the pipe, also during a transfer, where the state test makes it do
// nothing.
void TransferActions::drain() {
    if (m_line == Line::Draining && !m_driver->session().hasOutput())
        release();
}

// Reached from the driver's own finished signal too, so the driver is deleted later. The pointer
// is cleared first, and session() gives null from then on.
void TransferActions::release() {
    m_drainLimit.stop();
    if (m_driver)
        std::exchange(m_driver, nullptr)->deleteLater();
    freeLine();
}

// Only a free line changes state. The receive area's framing is told in every case.
void TransferActions::holdLine() {
    if (m_line == Line::Free)
        m_line = Line::SettingUp;
    m_framing.setLineHeld(true);
}

// The detector is reset because the bytes on either side of a transfer do not follow each other;
// joined, they could look like a header.
void TransferActions::freeLine() {
    m_line = Line::Free;
    m_held.clear();
    m_detector.reset();
    m_framing.setLineHeld(false);
}
