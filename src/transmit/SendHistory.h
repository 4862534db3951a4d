#pragma once

// The texts sent by hand, newest first, the last kMaxEntries distinct ones,
// kept across runs in a file beside Kelvora.conf. Up and Down in the send
// area step through them; what was being typed stays as the newest entry
// while stepping, and typing starts afresh from it.

#include <QObject>
#include <QString>
#include <QStringList>

class QLineEdit;

class SendHistory : public QObject {
    Q_OBJECT
public:
    // path: the history file; read at once.
    explicit SendHistory(const QString &path, QObject *parent = nullptr);

    static constexpr int kMaxEntries = 100;
    // The file's bound: older entries that do not fit are not kept in it.
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    // "Kelvora-history.json" in the configuration folder.
    static QString defaultPath();

    QStringList entries() const { return m_entries; }
    // A text sent by hand: first in the list, an earlier copy dropped; saved.
    void add(const QString &text);

    // Up and Down in edit step through the entries from now on.
    void attach(QLineEdit *edit);
    // The text for one step older or newer from what edit shows; false at either end.
    bool stepOlder();
    bool stepNewer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    void save();
    void show(const QString &text);

    QString m_path;
    QStringList m_entries;
    QLineEdit *m_edit = nullptr;
    int m_at = -1;   // the entry shown; -1: the text being typed
    QString m_draft; // the text being typed when stepping began
};
