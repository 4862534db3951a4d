#pragma once

// Answers the dialogs of saving and recording as a user would while a test
// runs: a file dialog of a given name gets a file name (and a filter) and is
// accepted; "replace the existing file?" is answered yes; the program's own
// message boxes are recorded and confirmed with OK.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class CaptureDialogs : public QObject {
    Q_OBJECT
public:
    explicit CaptureDialogs(QObject *parent = nullptr);

    // The next file dialog with this object name gets path, and filter when
    // one is given; cancel: it is cancelled instead.
    void answerFileDialog(const QString &dialogName, const QString &path,
                          const QString &filter = {});
    void cancelFileDialog(const QString &dialogName);

    // Runs when a message box comes up, before it is answered.
    void onMessage(std::function<void()> seen) { m_onMessage = std::move(seen); }

    // Texts of the message boxes titled "Kelvora" that came up.
    QStringList messages() const { return m_messages; }
    int fileDialogsAnswered() const { return m_answered; }

private:
    void poll();

    QTimer m_timer;
    QString m_dialogName;
    QString m_path;
    QString m_filter;
    bool m_cancel = false;
    int m_answered = 0;
    QStringList m_messages;
    std::function<void()> m_onMessage;
};
