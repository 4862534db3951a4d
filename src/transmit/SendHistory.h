#pragma once

// The texts sent by hand, newest first, the last kMaxEntries distinct ones,
// kept across runs in a file beside Kelvora.conf. Up and Down in the send
// area step through them; what was being typed stays as the newest entry
// while stepping, and typing starts afresh from it.
//
// The file may be shared by several running copies: each text sent is put in
// front of what the file holds at that moment, and the file is replaced
// whole. A file that cannot be read is left as it is for the rest of the run.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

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
    // What the file holds now, or nullopt when it cannot be read (then it is
    // refused for the run, said once).
    std::optional<QStringList> readFile();
    void refuseFile(const QString &reason);
    void save();
    void show(const QString &text);
    void sayOnce(const QString &line);

    QString m_path;
    bool m_fileRefused = false;
    QStringList m_said;
    QStringList m_entries;
    QLineEdit *m_edit = nullptr;
    int m_at = -1;   // the entry shown; -1: the text being typed
    QString m_draft; // the text being typed when stepping began
};
