#include "transmit/SendHistory.h"

#include "comm/CommMessages.h"
#include "comm/ConfigFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>

using namespace Qt::StringLiterals;

SendHistory::SendHistory(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path) {
    load();
}

QString SendHistory::defaultPath() {
    return QFileInfo(configFilePath()).absolutePath() + u"/Kelvora-history.json"_s;
}

void SendHistory::load() {
    QByteArray bytes;
    QString reason;
    if (!readConfigFolderFile(m_path, kMaxFileSize, &bytes, &reason)) {
        writeStderrLine(reason);
        return;
    }
    if (bytes.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        writeStderrLine(u"%1: not a list of texts; ignored"_s.arg(m_path));
        return;
    }
    const QJsonArray list = document.array();
    for (const auto &value : list) {
        if (!value.isString())
            continue;
        const QString text = value.toString();
        if (!text.isEmpty() && !m_entries.contains(text))
            m_entries.append(text);
        if (m_entries.size() == kMaxEntries)
            break;
    }
}

void SendHistory::save() {
    QJsonArray list;
    qint64 size = 2;
    for (const QString &text : std::as_const(m_entries)) {
        // UTF-8 with JSON's escapes costs at most six bytes a UTF-16 unit.
        const qint64 cost = qint64(text.size()) * 6 + 3;
        // Stops at the first text that does not fit, so the file holds an unbroken run of the
        // newest ones. A text of 1,000 characters counts as 6,003 bytes.
        if (size + cost > kMaxFileSize)
            break;
        size += cost;
        list.append(text);
    }
    QString reason;
    if (!writeConfigFolderFile(m_path, QJsonDocument(list).toJson(QJsonDocument::Indented),
                               &reason))
        writeStderrLine(reason);
}

void SendHistory::add(const QString &text) {
    // Reset before the early returns, so sending the same text again also ends the stepping.
    m_at = -1;
    if (text.isEmpty())
        return;
    if (!m_entries.isEmpty() && m_entries.constFirst() == text)
        return;
    // Removed before it is prepended, which moves a known text to the front and keeps the entries
    // distinct.
    m_entries.removeAll(text);
    m_entries.prepend(text);
    while (m_entries.size() > kMaxEntries)
        m_entries.removeLast();
    save();
}

// textEdited is emitted for the user's edits and not for setText, so the texts that show puts in
// leave m_at alone.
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

// With entries b, a and x being typed, Up shows b, then a, and a third Up changes nothing; Down
// shows b, then x again. The draft is taken only when leaving -1, or an entry would overwrite it.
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
        // macOS reports arrow keys with the keypad modifier; with any other modifier the key goes
        // on to the edit.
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
