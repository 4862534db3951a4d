/*
 * Connects the stored command book, the checksum choice, the sequencer and the reply engine to
 * SendHandlers and the serial port. m_book is the working copy: edits and imports replace it, then
 * save it and hand its rules to the reply engine. Single sends, sequence steps and replies all end
 * in sendPrepared, while received bytes are fed to the reply engine. The list window is built at
 * first use, so code that runs without it tests m_list.
 */
#include "window/QuickSendActions.h"

#include "comm/CommMessages.h"
#include "comm/ConfigKeys.h"
#include "comm/SerialControl.h"
#include "comm/TextEncoding.h"
#include "transmit/CommandBookFile.h"
#include "transmit/CommandSequencer.h"
#include "transmit/ReplyEngine.h"
#include "transmit/SendHandlers.h"
#include "window/FileDialogFolder.h"
#include "window/QuickSendWindow.h"
#include "window/SendActions.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>

using namespace Qt::StringLiterals;

namespace {

// text is a tr() key, translated when the menu is built; the entries without a translation mark
// pass through tr() as they stand.
struct ChecksumEntry {
    ChecksumKind kind;
    const char *text;
};

// The menu's words; the file's names come from checksumName().
constexpr ChecksumEntry kChecksumEntries[] = {
    {ChecksumKind::None, QT_TRANSLATE_NOOP("QuickSendActions", "无(&N)")},
    {ChecksumKind::Sum8, QT_TRANSLATE_NOOP("QuickSendActions", "累加和 8 位(&S)")},
    {ChecksumKind::Xor8, QT_TRANSLATE_NOOP("QuickSendActions", "异或(&X)")},
    {ChecksumKind::Crc8, "CRC-8(&8)"},
    {ChecksumKind::Crc16Modbus, "CRC-16/MODBUS(&M)"},
    {ChecksumKind::Crc16CcittFalse, "CRC-16/CCITT-FALSE(&C)"},
    {ChecksumKind::Crc16Xmodem, "CRC-16/XMODEM(&O)"},
    {ChecksumKind::Crc32, "CRC-32(&3)"},
};

constexpr int kNumberedEntries = 9; // Ctrl+1 … Ctrl+9

// The bytes 0x01 0xAB become "01 AB".
QString hexPairs(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

QuickSendActions::QuickSendActions(SerialControl &comm, SendHandlers &send, SendActions &sendMenu,
                                   QLineEdit *Text2, QWidget *window,
                                   std::function<void(const QString &)> showMessage)
    : QObject(window)
    , m_comm(comm)
    , m_send(send)
    , m_text2(Text2)
    , m_window(window)
    , m_showMessage(std::move(showMessage))
    , m_checksumMenu(new QMenu(tr("追加校验(&K)"), window))
    , m_checksums(new QActionGroup(this))
    , m_openList(new QAction(tr("快捷发送(&Q)…"), this))
    , m_file(new CommandBookFile(CommandBookFile::defaultPath()))
    , m_sequencer(new CommandSequencer(
          [this](const CommandEntry &entry) {
              // Content is converted at each step with the encoding then in force. Content that
              // does not parse ends as Refused before anything reaches the port.
              const auto bytes = contentBytes(entry.mode, entry.content, entry.lineEnd,
                                              entry.checksum, currentTextEncoding());
              if (!bytes)
                  return CommandSequencer::SendResult::Refused;
              switch (m_send.sendPrepared(*bytes, true)) {
              case SendHandlers::Outcome::Sent:
                  return CommandSequencer::SendResult::Sent;
              case SendHandlers::Outcome::LineBusy:
                  return CommandSequencer::SendResult::Busy;
              // Every outcome other than Sent and LineBusy is reported to the sequencer as a
              // closed port.
              default:
                  return CommandSequencer::SendResult::PortClosed;
              }
          },
          this))
    , m_replies(new ReplyEngine(
          [this](const QByteArray &bytes) {
              // The engine hears success for Sent alone; a busy line counts as a failure just as a
              // closed port does.
              return m_send.sendPrepared(bytes, true) == SendHandlers::Outcome::Sent;
          },
          this)) {
    m_checksumMenu->setObjectName(u"checksumMenu"_s);
    for (const ChecksumEntry &entry : kChecksumEntries) {
        QAction *action = m_checksumMenu->addAction(tr(entry.text));
        action->setObjectName(u"checksum-"_s + checksumName(entry.kind));
        action->setCheckable(true);
        action->setData(int(entry.kind));
        // An action group is exclusive by default, so ticking one checksum unticks the previous
        // one.
        m_checksums->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, kind = entry.kind] { setChecksum(kind, true); });
    }
    // A missing or unknown name means no checksum. remember is false because the value has just
    // come from the configuration.
    setChecksum(
        checksumFromName(configValue(ConfigKeys::sendChecksum)).value_or(ChecksumKind::None),
        false);
    m_openList->setObjectName(u"quickSend"_s);
    connect(m_openList, &QAction::triggered, this, &QuickSendActions::showList);
    sendMenu.addMenuEntry(m_checksumMenu->menuAction());
    sendMenu.addMenuEntry(m_openList);

    // Kept before updateToolTip can overwrite it, as this is the text it goes back to.
    m_plainToolTip = m_text2->toolTip();
    m_text2->installEventFilter(this);

    for (int i = 0; i < kNumberedEntries; ++i) {
        // Qt's digit keys have consecutive codes, so i = 0 is Ctrl+1 and sends index 0, and i = 8
        // is Ctrl+9.
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), window);
        connect(shortcut, &QShortcut::activated, this, [this, i] { sendEntry(i); });
    }

    // The rules and the enabled state are set before received is connected, so the first bytes
    // already meet a configured engine.
    m_book = m_file->load();
    m_replies->setRules(m_book.replies, currentTextEncoding());
    m_replies->setEnabled(configValue(ConfigKeys::replyEnabled));
    connect(&m_comm, &SerialControl::received, this,
            [this](const QByteArray &bytes) { m_replies->feed(bytes); });
    connect(&m_comm, &SerialControl::portEvent, this, &QuickSendActions::onPortEvent);
    connect(m_replies, &ReplyEngine::droppingReplies, this, [] {
        writeStderrLine(u"automatic replies: more than %1 a second; the rest are dropped"_s.arg(
            ReplyEngine::kMaxRepliesPerSecond));
    });
    connect(m_sequencer, &CommandSequencer::finished, this, &QuickSendActions::onSequenceFinished);
}

QuickSendActions::~QuickSendActions() {
    // The file object has no QObject parent here, unlike the sequencer and the reply engine, so it
    // is deleted by hand.
    delete m_file;
}

// Finds the action by the kind stored as its data; null when the menu has no entry for it, which
// setChecksum allows for.
QAction *QuickSendActions::checksumAction(ChecksumKind kind) const {
    const QList<QAction *> actions = m_checksums->actions();
    for (QAction *action : actions)
        if (action->data().toInt() == int(kind))
            return action;
    return nullptr;
}

void QuickSendActions::setChecksum(ChecksumKind kind, bool remember) {
    m_send.setChecksum(kind);
    // setChecked does not emit triggered, so ticking the action does not come back into this
    // method.
    if (QAction *action = checksumAction(kind))
        action->setChecked(true);
    if (remember)
        setConfigValue(ConfigKeys::sendChecksum, QString(checksumName(kind)));
}

// Worked out when the tooltip is asked for, so it is never stale.
bool QuickSendActions::eventFilter(QObject *watched, QEvent *event) {
    // The filter runs before the line edit handles the event, so the tooltip about to be shown
    // already has the new text.
    if (watched == m_text2 && event->type() == QEvent::ToolTip)
        updateToolTip();
    // The geometry is saved each time the list window hides, as base64 because the value is kept
    // as text.
    if (watched == m_list && event->type() == QEvent::Hide)
        setConfigValue(ConfigKeys::quickSendGeometry,
                       QString::fromLatin1(m_list->saveGeometry().toBase64()));
    return QObject::eventFilter(watched, event);
}

void QuickSendActions::updateToolTip() {
    // With no checksum chosen, or nothing to preview, next is empty and the original tooltip is
    // restored.
    const auto next = m_send.checksum() == ChecksumKind::None ? std::nullopt : m_send.nextHexSend();
    m_text2->setToolTip(next ? tr("下次发送：%1").arg(hexPairs(*next)) : m_plainToolTip);
}

// Creates the list window once. It is filled before its signals are connected, so loading the book
// and the reply switch does not write them back to the configuration or the file.
void QuickSendActions::ensureList() {
    if (m_list)
        return;
    m_list = new QuickSendWindow(m_window);
    m_list->setBook(m_book);
    m_list->setRepliesEnabled(m_replies->isEnabled());
    const QByteArray geometry =
        QByteArray::fromBase64(configValue(ConfigKeys::quickSendGeometry).toLatin1());
    // Without a usable saved geometry the window opens to the right of the main window, 8 pixels
    // away.
    if (geometry.isEmpty() || !m_list->restoreGeometry(geometry))
        m_list->move(m_window->frameGeometry().topRight() + QPoint(8, 0));
    m_list->installEventFilter(this);
    for (int i = 0; i < kNumberedEntries; ++i) {
        // A shortcut works while its own top-level window is active, so the list window needs a
        // second set beside the main window's.
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), m_list);
        connect(shortcut, &QShortcut::activated, this, [this, i] { sendEntry(i); });
    }
    connect(m_list, &QuickSendWindow::sendRequested, this, &QuickSendActions::sendEntry);
    connect(m_list, &QuickSendWindow::bookEdited, this, &QuickSendActions::bookEdited);
    connect(m_list, &QuickSendWindow::repliesEnabledChanged, this, [this](bool on) {
        m_replies->setEnabled(on);
        setConfigValue(ConfigKeys::replyEnabled, on);
    });
    connect(m_list, &QuickSendWindow::sequenceRequested, this, [this](bool loop) {
        QList<CommandEntry> entries;
        // The ticked entries are collected in list order at the moment of the click.
        for (const CommandEntry &entry : std::as_const(m_book.commands))
            if (entry.checked)
                entries.append(entry);
        if (entries.isEmpty()) {
            m_showMessage(tr("没有勾选要按顺序发送的条目。"));
            return;
        }
        // Set before start, so that if finished came from inside start, its reset to not running
        // would still be the last word.
        m_list->setSequenceRunning(true);
        m_sequencer->start(entries, loop);
    });
    connect(m_list, &QuickSendWindow::stopRequested, m_sequencer, &CommandSequencer::stop);
    connect(m_list, &QuickSendWindow::importRequested, this, &QuickSendActions::importBook);
    connect(m_list, &QuickSendWindow::exportRequested, this, &QuickSendActions::exportBook);
    // Clearing the pointer lets ensureList build a new window after this one is destroyed.
    connect(m_list, &QObject::destroyed, this, [this] { m_list = nullptr; });
}

void QuickSendActions::showList() {
    ensureList();
    m_list->show();
    m_list->raise();
    m_list->activateWindow();
}

// True means the entry was refused and the user told; nothing has been sent either way.
bool QuickSendActions::refuseUnparsable(const CommandEntry &entry) {
    if (contentBytes(entry.mode, entry.content, entry.lineEnd, entry.checksum,
                     currentTextEncoding()))
        return false;
    m_showMessage(tr("“%1”的十六进制内容无法完整解析，未发送。").arg(entry.name));
    return true;
}

void QuickSendActions::sendEntry(int index) {
    // With 4 entries, Ctrl+5 asks for index 4 and is ignored silently.
    if (index < 0 || index >= m_book.commands.size())
        return;
    const CommandEntry &entry = m_book.commands[index];
    if (refuseUnparsable(entry))
        return;
    // Dereferencing is valid because refuseUnparsable has just made the same conversion with the
    // same arguments; keep the two calls alike.
    m_send.sendPrepared(*contentBytes(entry.mode, entry.content, entry.lineEnd, entry.checksum,
                                      currentTextEncoding()),
                        false);
}

void QuickSendActions::onPortEvent(const CommPortEvent &event) {
    // The reply engine is reset on every port event, opening included, so bytes from before and
    // after it are not matched together.
    m_replies->reset();
    if (event.kind != CommPortEvent::Kind::Opened)
        m_sequencer->portClosed();
}

void QuickSendActions::onSequenceFinished(const CommandSequencer::Progress &progress) {
    // A sequence can outlive the list window, so the buttons are updated only if it still exists.
    if (m_list)
        m_list->setSequenceRunning(false);
    using End = CommandSequencer::End;
    // Just these two ends get a message; the others, such as a stop by the user, pass quietly.
    if (progress.end == End::PortClosed)
        m_showMessage(tr("按顺序发送已结束：端口已关闭。本轮已发送 %1 / %2 条，已完成 %3 轮。")
                          .arg(progress.sent)
                          .arg(progress.total)
                          .arg(progress.rounds));
    else if (progress.end == End::Refused)
        m_showMessage(
            tr("按顺序发送已结束：“%1”的十六进制内容无法完整解析，未发送。本轮已发送 %2 / %3 条。")
                .arg(progress.entry)
                .arg(progress.sent)
                .arg(progress.total));
}

void QuickSendActions::bookEdited() {
    // The window's tables are read back whole, so m_book matches what is shown after every edit.
    m_book = m_list->book();
    m_file->save(m_book);
    m_replies->setRules(m_book.replies, currentTextEncoding());
}

void QuickSendActions::importBook() {
    const QString path =
        QFileDialog::getOpenFileName(m_list, tr("导入快捷发送列表"), fileDialogStartFolder(),
                                     tr("JSON 文件 (*.json);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString reason;
    const auto book = CommandBookFile::read(path, &reason);
    // The file is read into a separate book first, so a failed import leaves m_book and the window
    // untouched.
    if (!book) {
        m_showMessage(tr("无法导入：%1\n当前列表保持不变。").arg(reason));
        return;
    }
    m_book = *book;
    // setBook does not emit bookEdited, so saving and passing on the rules have to be done here.
    m_list->setBook(m_book);
    m_file->save(m_book);
    m_replies->setRules(m_book.replies, currentTextEncoding());
}

void QuickSendActions::exportBook() {
    const QString path =
        QFileDialog::getSaveFileName(m_list, tr("导出快捷发送列表"), fileDialogStartFolder(),
                                     tr("JSON 文件 (*.json);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString reason;
    // m_book can be written without asking the window, because each edit has already been copied
    // into it.
    if (!CommandBookFile::write(path, m_book, &reason))
        m_showMessage(tr("无法导出：%1").arg(reason));
}
