/*
 * Gives Text2 a context menu with the line ending to append and two ways of sending a file, and
 * follows a file send to its end. chooseFileToSend() collects the path and delay for sendFile(),
 * which starts the FileSender and a one-shot timer. If the send still runs when the timer fires,
 * showProgress() opens a dialog that onProgress() updates; onFinished() removes it, enables the
 * entries and reports the result. A send that ends before the timer fires shows no dialog, so
 * m_progress may be null throughout.
 */
#include "window/SendActions.h"

#include "comm/ConfigKeys.h"
#include "receive/ReceiveClipboard.h"
#include "transmit/FileSender.h"
#include "transmit/SendAreaLimit.h"
#include "transmit/SendHandlers.h"
#include "window/FileDialogFolder.h"
#include "window/FileSendTexts.h"
#include "window/PasteRefusalText.h"
#include "window/SendTexts.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
struct LineEndEntry {
    LineEnd end;
    const char *text; // translated when the menu is made
    const char *name;
};

// QT_TRANSLATE_NOOP only marks the text for translation; tr() looks it up when the menu is built,
// so its context must stay "SendActions".
const QList<LineEndEntry> &lineEndEntries() {
    static const QList<LineEndEntry> entries{
        {LineEnd::None, QT_TRANSLATE_NOOP("SendActions", "无(&N)"), "lineEndNone"},
        {LineEnd::Cr, "CR(&C)", "lineEndCr"},
        {LineEnd::Lf, "LF(&L)", "lineEndLf"},
        {LineEnd::CrLf, "CR LF(&R)", "lineEndCrLf"},
    };
    return entries;
}
} // namespace

SendActions::SendActions(SendHandlers &send, FileSender &sender, QLineEdit *Text2, QWidget *window,
                         std::function<void(const QString &)> showMessage)
    : QObject(window)
    , m_send(send)
    , m_sender(sender)
    , m_text2(Text2)
    , m_window(window)
    , m_showMessage(std::move(showMessage))
    , m_limit(new SendAreaLimit(
          Text2, [this](qsizetype chars) { m_showMessage(sendAreaRefusalText(chars)); }, this))
    , m_lineEndMenu(new QMenu(tr("追加行尾(&E)"), window))
    , m_lineEnds(new QActionGroup(this))
    , m_sendFile(new QAction(tr("发送文件(&F)…"), this))
    , m_sendLines(new QAction(tr("逐行发送文件(&D)…"), this))
    , m_progressDue(new QTimer(this))
    , m_folder(fileDialogStartFolder()) {
    // Qt's own delay shows the dialog early when it guesses a long send.
    m_progressDue->setSingleShot(true);
    // Qt's default coarse timer may be off by about five per cent.
    m_progressDue->setTimerType(Qt::PreciseTimer);
    connect(m_progressDue, &QTimer::timeout, this, &SendActions::showProgress);
    m_limit->setHeldLength(&ReceiveClipboard::heldLength);
    m_lineEndMenu->setObjectName(u"lineEndMenu"_s);
    for (const LineEndEntry &entry : lineEndEntries()) {
        QAction *action = m_lineEndMenu->addAction(tr(entry.text));
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setCheckable(true);
        // lineEndAction() finds the action again by this number.
        action->setData(int(entry.end));
        m_lineEnds->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, end = entry.end] { setLineEnd(end, true); });
    }
    // Applies the saved choice without writing it back; only a click in the menu passes true.
    setLineEnd(savedLineEnd(), false);

    m_sendFile->setObjectName(u"sendFile"_s);
    m_sendLines->setObjectName(u"sendFileByLines"_s);
    connect(m_sendFile, &QAction::triggered, this, [this] { chooseFileToSend(false); });
    connect(m_sendLines, &QAction::triggered, this, [this] { chooseFileToSend(true); });

    // With this policy Qt emits customContextMenuRequested instead of opening the line edit's own
    // menu.
    m_text2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_text2, &QWidget::customContextMenuRequested, this, &SendActions::showContextMenu);

    connect(&m_sender, &FileSender::progress, this, &SendActions::onProgress);
    connect(&m_sender, &FileSender::finished, this,
            [this](FileSender::Outcome outcome, qint64 sent, qint64 total, const QString &detail) {
                onFinished(int(outcome), sent, total, detail);
            });
}

// Builds a new menu for each request. popup() returns at once, so the menu lives on the heap and
// deletes itself when closed. The line-end submenu and the added actions belong to other objects
// and survive it.
void SendActions::showContextMenu(const QPoint &pos) {
    QMenu *menu = m_text2->createStandardContextMenu();
    menu->setObjectName(u"sendAreaMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Called while the menu holds only Qt's standard entries, before this class adds its own.
    m_limit->guardMenu(menu);
    menu->addSeparator();
    menu->addMenu(m_lineEndMenu);
    menu->addAction(m_sendFile);
    menu->addAction(m_sendLines);
    if (!m_moreEntries.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_moreEntries);
    }
    menu->popup(m_text2->mapToGlobal(pos));
}

// Gives null if no action carries this line ending; setLineEnd() then leaves the check marks
// alone.
QAction *SendActions::lineEndAction(LineEnd end) const {
    const QList<QAction *> actions = m_lineEnds->actions();
    for (QAction *action : actions)
        if (action->data().toInt() == int(end))
            return action;
    return nullptr;
}

void SendActions::setLineEnd(LineEnd end, bool remember) {
    m_send.setLineEnd(end);
    // setChecked() does not emit triggered, so this does not call setLineEnd() again.
    if (QAction *action = lineEndAction(end))
        action->setChecked(true);
    if (remember)
        saveLineEnd(end);
}

void SendActions::chooseFileToSend(bool lineByLine) {
    if (m_sender.isSending())
        return;
    QFileDialog dialog(m_window, lineByLine ? tr("逐行发送文件") : tr("发送文件"));
    dialog.setObjectName(u"sendFileDialog"_s);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("所有文件 (*)")});
    dialog.setDirectory(m_folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_folder = dialog.directory().absolutePath();
    const QString path = dialog.selectedFiles().constFirst();
    // Stays empty for sending the file as a whole; a value, even 0, means line by line.
    std::optional<int> delay;
    if (lineByLine) {
        // getInt() returns the start value when cancelled, so only ok tells a cancel from
        // accepting the remembered delay.
        bool ok = false;
        const int remembered = configValue(ConfigKeys::sendLineDelay);
        const int chosen = QInputDialog::getInt(
            m_window, tr("逐行发送文件"), tr("每行发送后等待（毫秒）："), remembered,
            ConfigKeys::sendLineDelay.min, ConfigKeys::sendLineDelay.max, 10, &ok);
        if (!ok)
            return;
        if (chosen != remembered)
            setConfigValue(ConfigKeys::sendLineDelay, chosen);
        delay = chosen;
    }
    sendFile(path, delay);
}

// A null delay sends the whole file, a value sends it line by line. The entries are disabled and
// the timer started only once the sender has accepted the file; a refusal shows its reason and
// changes nothing here.
void SendActions::sendFile(const QString &path, std::optional<int> lineDelayMs) {
    // Another sender (a file transfer) holds the line.
    if (!m_sender.isSending() && m_send.lineBusy()) {
        m_showMessage(sendNoticeText(SendNotice::LineBusy));
        return;
    }
    SendFileRefusal refusal;
    if (!m_sender.start(path, lineDelayMs, &refusal)) {
        m_showMessage(tr("无法发送文件“%1”：%2。")
                          .arg(QDir::toNativeSeparators(path), sendFileRefusalText(refusal)));
        return;
    }
    m_sendFile->setEnabled(false);
    m_sendLines->setEnabled(false);
    m_progressDue->start(kProgressAfterMs);
}

void SendActions::showProgress() {
    // The send may have ended before the timer fired, and a dialog already open must not be
    // replaced.
    if (!m_sender.isSending() || m_progress)
        return;
    // Not modal: the window goes on showing what arrives, and can close the port.
    m_progress = new QProgressDialog(
        fileSendProgressText(m_sender.sent(), m_sender.total(), m_sender.elapsedMs()), tr("取消"),
        0, 1000, m_window);
    m_progress->setObjectName(u"sendFileProgress"_s);
    m_progress->setWindowTitle(tr("发送文件 - %1").arg(QFileInfo(m_sender.path()).fileName()));
    m_progress->setWindowModality(Qt::NonModal);
    // Without this and the next call the dialog would reset and hide itself on reaching its
    // maximum, before onFinished() has run.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    // m_progressDue has already done the waiting, so the dialog adds no delay of its own.
    m_progress->setMinimumDuration(0);
    connect(m_progress, &QProgressDialog::canceled, &m_sender, &FileSender::cancel);
    // Sets the bar for what has been sent so far, without waiting for the sender's next signal.
    onProgress(m_sender.sent(), m_sender.total());
    m_progress->show();
}

void SendActions::onProgress(qint64 sent, qint64 total) {
    if (!m_progress)
        return;
    m_progress->setLabelText(fileSendProgressText(sent, total, m_sender.elapsedMs()));
    // The bar counts in thousandths: 1500 of 6000 bytes gives 250. The minimum keeps it at 1000 if
    // more than total is reported, and an empty file gives 0 instead of a division by zero. The
    // product is formed in 64 bits, so large files do not overflow an int.
    m_progress->setValue(total > 0 ? int(std::min<qint64>(sent, total) * 1000 / total) : 0);
}

void SendActions::onFinished(int outcome, qint64 sent, qint64 total, const QString &detail) {
    // Stopped first, so a timer still pending from this send cannot open a dialog during the next
    // one.
    m_progressDue->stop();
    if (m_progress) {
        // Its cancel has done its work; no second one from the closing.
        disconnect(m_progress, nullptr, &m_sender, nullptr);
        m_progress->hide();
        // Deleted later, not at once, because this may run inside the dialog's own canceled
        // signal. m_progress is cleared right away so that the next send can open a new dialog.
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    m_sendFile->setEnabled(true);
    m_sendLines->setEnabled(true);
    // An empty text means there is nothing to report. The entries are already enabled again by the
    // time a message is shown.
    const QString message = fileSendMessage(FileSender::Outcome(outcome), sent, total, detail);
    if (!message.isEmpty())
        m_showMessage(message);
}
