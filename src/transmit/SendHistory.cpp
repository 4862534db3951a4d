#include "transmit/SendHistory.h"

#include "comm/CommMessages.h"
#include "comm/ConfigFile.h"
#include "transmit/SendAreaLimit.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {
// The file's bytes for these entries: as many of the newest as fit in the
// bound.
QByteArray fileBytes(const QStringList &entries) {
    // Each entry costs its JSON string, four blanks in front and ",\n"
    // after; the list's brackets and line ends four more, less the last
    // entry's comma.
    QJsonArray list;
    qint64 size = 3;
    for (const QString &text : entries) {
        const qint64 cost =
            QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).size() - 2 + 4 + 2;
        if (size + cost > SendHistory::kMaxFileSize)
            break;
        size += cost;
        list.append(text);
    }
    QByteArray bytes = QJsonDocument(list).toJson(QJsonDocument::Indented);
    // Should Qt lay the list out otherwise, the bound still holds.
    while (bytes.size() > SendHistory::kMaxFileSize && !list.isEmpty()) {
        list.removeLast();
        bytes = QJsonDocument(list).toJson(QJsonDocument::Indented);
    }
    return bytes;
}
} // namespace

SendHistory::SendHistory(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path) {
    if (const std::optional<QStringList> entries = readFile())
        m_entries = *entries;
}

QString SendHistory::defaultPath() {
    return QFileInfo(configFilePath()).absolutePath() + u"/Kelvora-history.json"_s;
}

void SendHistory::sayOnce(const QString &line) {
    if (m_said.contains(line))
        return;
    m_said.append(line);
    writeStderrLine(line);
}

void SendHistory::refuseFile(const QString &reason) {
    m_fileRefused = true;
    // Written over, it would lose what the user may still want from it.
    sayOnce(reason + u", and not written over in this run"_s);
}

std::optional<QStringList> SendHistory::readFile() {
    QByteArray bytes;
    QString reason;
    if (!readConfigFolderFile(m_path, kMaxFileSize, &bytes, &reason)) {
        refuseFile(reason);
        return std::nullopt;
    }
    QStringList entries;
    if (bytes.isEmpty())
        return entries;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        refuseFile(u"%1: not a list of texts; ignored"_s.arg(m_path));
        return std::nullopt;
    }
    const QJsonArray list = document.array();
    for (qsizetype i = 0; i < list.size() && entries.size() < kMaxEntries; ++i) {
        if (!list.at(i).isString())
            continue;
        const QString text = list.at(i).toString();
        // The send area would cut it: sent, it would not be what the file says.
        if (text.size() > SendAreaLimit::kMaxChars) {
            sayOnce(u"%1: entry %2 has %3 characters, more than the send area's %4; ignored"_s
                        .arg(m_path)
                        .arg(i + 1)
                        .arg(text.size())
                        .arg(SendAreaLimit::kMaxChars));
            continue;
        }
        if (!text.isEmpty() && !entries.contains(text))
            entries.append(text);
    }
    return entries;
}

void SendHistory::save() {
    QString reason;
    if (!writeConfigFolderFile(m_path, fileBytes(m_entries), &reason))
        writeStderrLine(reason);
}

void SendHistory::add(const QString &text) {
    m_at = -1;
    if (text.isEmpty())
        return;
    // What another copy of the program has sent meanwhile stays, behind this.
    if (!m_fileRefused) {
        if (const std::optional<QStringList> onDisk = readFile())
            m_entries = *onDisk;
    }
    QStringList entries = m_entries;
    entries.removeAll(text);
    entries.prepend(text);
    while (entries.size() > kMaxEntries)
        entries.removeLast();
    if (entries == m_entries)
        return;
    m_entries = entries;
    if (!m_fileRefused)
        save();
}

void SendHistory::attach(QLineEdit *edit) {
    m_edit = edit;
    edit->installEventFilter(this);
    // Typing ends the stepping: what is typed now is the text being typed.
    connect(edit, &QLineEdit::textEdited, this, [this] { m_at = -1; });
}

void SendHistory::show(const QString &text) {
    m_edit->setText(text);
    m_edit->end(false);
}

bool SendHistory::stepOlder() {
    if (!m_edit || m_at + 1 >= m_entries.size())
        return false;
    if (m_at == -1)
        m_draft = m_edit->text();
    ++m_at;
    show(m_entries.at(m_at));
    return true;
}

bool SendHistory::stepNewer() {
    if (!m_edit || m_at < 0)
        return false;
    --m_at;
    show(m_at < 0 ? m_draft : m_entries.at(m_at));
    return true;
}

bool SendHistory::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Up) {
                stepOlder();
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                stepNewer();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
