/*
 * Ties a ScriptHost to the window's menu, title, receive area and capture log. start() hands a
 * file to the host, and the host answers through signals: printed and logged text is passed on as
 * it comes, a failure is only kept in m_failure, and finished sets the title, updates the entries
 * and then shows that failure. The title note is a suffix that is taken off and put back whenever
 * the title changes, so other code can go on setting the title.
 */
#include "window/ScriptActions.h"

#include "capture/LineCapture.h"
#include "comm/CommMessages.h"
#include "comm/ConfigKeys.h"
#include "port/LineControl.h"
#include "port/PortHandlers.h"
#include "receive/ReceiveFraming.h"
#include "script/ScriptHost.h"
#include "window/FileDialogFolder.h"
#include "window/SendActions.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

using namespace Qt::StringLiterals;

ScriptActions::ScriptActions(SerialControl &comm, PortHandlers &port, LineControl &lines,
                             ReceiveFraming &framing, LineCapture &capture, SendActions &sendMenu,
                             QWidget *window, std::function<void(const QString &)> showMessage,
                             std::function<bool()> messageOpen)
    : QObject(window)
    , m_framing(framing)
    , m_capture(capture)
    , m_window(window)
    , m_showMessage(std::move(showMessage))
    , m_host(new ScriptHost(comm, this))
    , m_run(new QAction(tr("运行脚本(&J)…"), this))
    , m_recentMenu(new QMenu(tr("最近的脚本"), window))
    , m_stop(new QAction(tr("停止脚本"), this))
    , m_folder(fileDialogStartFolder()) {
    m_run->setObjectName(u"runScript"_s);
    m_recentMenu->setObjectName(u"recentScripts"_s);
    m_stop->setObjectName(u"stopScript"_s);
    sendMenu.addMenuEntry(m_run);
    sendMenu.addMenuEntry(m_recentMenu->menuAction());
    sendMenu.addMenuEntry(m_stop);

    // Only the callbacks known here are set; setWriteFiles() and setLineBusy() add theirs later.
    // The lambdas hold port and lines by reference, so both must outlive any script that can call
    // them.
    ScriptOptions options;
    options.line.open = [&port](qint16 number, const QString &settings) {
        port.openPort(number, settings);
    };
    options.line.close = [&port] { port.closePort(); };
    // The first argument picks the line, the second its level: (true, false) drops DTR, (false,
    // true) raises RTS.
    options.line.setLine = [&lines](bool dtr, bool on) {
        if (dtr)
            lines.setDtr(on);
        else
            lines.setRts(on);
    };
    m_host->setOptions(options);
    m_host->setHeld(std::move(messageOpen));

    connect(m_run, &QAction::triggered, this, &ScriptActions::chooseScript);
    connect(m_stop, &QAction::triggered, this, &ScriptActions::stop);
    connect(m_recentMenu, &QMenu::aboutToShow, this, &ScriptActions::fillRecentMenu);
    connect(m_host, &ScriptHost::printed, this, &ScriptActions::onPrinted);
    // Logged text goes to stderr and the capture log, not to the receive area, which gets printed
    // text only.
    connect(m_host, &ScriptHost::logged, this, [this](const QString &text) {
        writeStderrLine(u"log: "_s + text);
        m_capture.note(u"log: "_s + text);
    });
    connect(m_host, &ScriptHost::failed, this,
            [this](const QString &file, int line, const QString &message) {
                m_failure = line > 0 ? u"%1:%2: %3"_s.arg(file).arg(line).arg(message)
                                     : u"%1: %2"_s.arg(file, message);
            });
    connect(m_host, &ScriptHost::finished, this, &ScriptActions::onFinished);
    // Another part of the window (a recording) may set the title meanwhile.
    connect(m_window, &QWidget::windowTitleChanged, this, &ScriptActions::applyTitle);
    updateEntries();
}

// The host stops the script and waits for its thread.
ScriptActions::~ScriptActions() = default;

// Changes a copy of the host's present options and sets it back whole, so the port callbacks from
// the constructor are kept. setLineBusy() does the same.
void ScriptActions::setWriteFiles(bool on) {
    ScriptOptions options = m_host->options();
    options.writeFiles = on;
    m_host->setOptions(options);
}

void ScriptActions::setLineBusy(std::function<bool()> busy) {
    ScriptOptions options = m_host->options();
    options.line.busy = std::move(busy);
    m_host->setOptions(options);
}

void ScriptActions::chooseScript() {
    QFileDialog dialog(m_window, tr("运行脚本"));
    dialog.setObjectName(u"scriptFileDialog"_s);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("Lua 脚本 (*.lua)"), tr("所有文件 (*)")});
    dialog.setDirectory(m_folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Remembered only after a file was accepted; a cancelled dialog leaves the old folder.
    m_folder = dialog.directory().absolutePath();
    start(dialog.selectedFiles().constFirst());
}

bool ScriptActions::start(const QString &file) {
    // The absolute form lets removeAll() find the same file however it was given, and keeps the
    // stored entry usable from another working directory.
    const QString path = QFileInfo(file).absoluteFilePath();
    // A refused start leaves the recent list, the title and the entries as they were.
    if (!m_host->start(path))
        return false;
    QStringList recent = recentScripts();
    // Moves a known path to the front instead of listing it twice: starting b with a, b, c stored
    // gives b, a, c. With ten others stored, a new path pushes out the last.
    recent.removeAll(path);
    recent.prepend(path);
    setConfigValue(ConfigKeys::scriptRecent,
                   recent.mid(0, kRecentCount).join(QDir::listSeparator()));
    m_runningName = QFileInfo(path).fileName();
    m_failure.reset();
    setTitleNote(tr("脚本运行中: %1").arg(m_runningName));
    updateEntries();
    return true;
}

// Only asks the host; the title and the entries change in onFinished().
void ScriptActions::stop() {
    m_host->stop();
}

void ScriptActions::deliverHeld() {
    m_host->deliverHeld();
}

QStringList ScriptActions::recentScripts() {
    // The list is stored as one string, joined with the platform's path list separator. Skipping
    // empty parts makes an empty setting an empty list rather than one with an empty path.
    QStringList recent =
        configValue(ConfigKeys::scriptRecent).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // Duplicates go before the cut, so they take no places among the ten.
    recent.removeDuplicates();
    return recent.mid(0, kRecentCount);
}

void ScriptActions::onPrinted(const QString &text) {
    // One note for each line: "a\nb" gives two. Empty parts are kept, so an empty print still
    // gives one empty note.
    for (const QString &line : text.split(u'\n')) {
        m_framing.showNote(line);
        m_capture.note(line);
    }
}

void ScriptActions::onFinished(ScriptEnd end, int exitCode) {
    switch (end) {
    case ScriptEnd::Ended:
        setTitleNote(tr("脚本已结束: %1").arg(m_runningName));
        break;
    case ScriptEnd::Exited:
        // arg() fills the lowest number first, so the name goes to %1 and the exit code to %2
        // although %2 stands first in the text.
        setTitleNote(tr("脚本已退出 (%2): %1").arg(m_runningName).arg(exitCode));
        break;
    case ScriptEnd::Failed:
        setTitleNote(tr("脚本出错: %1").arg(m_runningName));
        break;
    case ScriptEnd::Stopped:
        setTitleNote(tr("脚本已停止: %1").arg(m_runningName));
        break;
    }
    updateEntries();
    if (m_failure) {
        // Emptied before the message is shown, so the same failure cannot be reported again if the
        // message runs an event loop.
        const QString failure = *std::exchange(m_failure, std::nullopt);
        m_capture.note(u"error: "_s + failure);
        m_showMessage(tr("脚本出错：\n%1").arg(failure));
    }
}

void ScriptActions::updateEntries() {
    const bool running = m_host->isRunning();
    m_run->setEnabled(!running);
    // Reads the stored list anew, so the submenu becomes available after the first successful
    // start.
    m_recentMenu->setEnabled(!running && !recentScripts().isEmpty());
    m_stop->setVisible(running);
}

void ScriptActions::fillRecentMenu() {
    // The menu is rebuilt each time it opens; clear() also deletes the old entries, since the menu
    // owns them.
    m_recentMenu->clear();
    for (const QString &path : recentScripts()) {
        QString text = QDir::toNativeSeparators(path);
        // A single & would mark a shortcut key, so "a&b.lua" is entered as "a&&b.lua" to show one.
        // The lambda below starts the unchanged path.
        QAction *entry = m_recentMenu->addAction(text.replace(u'&', u"&&"_s));
        connect(entry, &QAction::triggered, this, [this, path] { start(path); });
    }
}

void ScriptActions::setTitleNote(const QString &note) {
    m_titleNote = note;
    applyTitle();
}

// Called for a new note and for every change of the window's title, including the one made here.
// With the title "Main" and the note "X" it sets "Main - X"; the nested call takes " - X" off,
// adds it again, finds the title as wanted and stops.
void ScriptActions::applyTitle() {
    QString title = m_window->windowTitle();
    if (!m_titleSuffix.isEmpty() && title.endsWith(m_titleSuffix))
        title.chop(m_titleSuffix.size());
    // Must be stored before setWindowTitle(), because the nested call uses it to recognise the
    // suffix; otherwise the note would be added again and again.
    m_titleSuffix = m_titleNote.isEmpty() ? QString() : u" - "_s + m_titleNote;
    const QString wanted = title + m_titleSuffix;
    if (wanted != m_window->windowTitle())
        m_window->setWindowTitle(wanted);
}
