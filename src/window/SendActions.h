#pragma once

// The send area's entries, after its standard ones and a separator: the
// submenu "追加行尾(&E)" (无/CR/LF/CR LF, remembered in Kelvora.conf),
// "发送文件(&F)…" and "逐行发送文件(&D)…", with the file dialog, the pause
// asked for, the progress window and the message at the end. The work is done
// in transmit/ (LineEnd, FileSender, SendAreaLimit).

#include "transmit/LineEnd.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class FileSender;
class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QTimer;
class SendAreaLimit;
class SendHandlers;

class SendActions : public QObject {
    Q_OBJECT
public:
    SendActions(SendHandlers &send, FileSender &sender, QLineEdit *Text2, QWidget *window,
                std::function<void(const QString &)> showMessage);

    // The line end for text sends; remember: also stored in Kelvora.conf.
    void setLineEnd(LineEnd end, bool remember);
    QAction *lineEndAction(LineEnd end) const;
    QAction *sendFileAction() const { return m_sendFile; }
    QAction *sendLinesAction() const { return m_sendLines; }
    // Entries of other features, shown after these in the order added (a
    // submenu as its menuAction()).
    void addMenuEntry(QAction *entry) { m_moreEntries.append(entry); }

    // Asks for a file (and for line by line, the pause), then sends it.
    void chooseFileToSend(bool lineByLine);
    // Sends path now; lineDelayMs as FileSender takes it.
    void sendFile(const QString &path, std::optional<int> lineDelayMs);

    // The progress window shows when a send takes longer than this.
    static constexpr int kProgressAfterMs = 500;

private:
    void showContextMenu(const QPoint &pos);
    void showProgress();
    void onProgress(qint64 sent, qint64 total);
    void onFinished(int outcome, qint64 sent, qint64 total, const QString &detail);

    SendHandlers &m_send;
    FileSender &m_sender;
    QLineEdit *m_text2;
    QWidget *m_window;
    std::function<void(const QString &)> m_showMessage;
    SendAreaLimit *m_limit;
    QMenu *m_lineEndMenu;
    QActionGroup *m_lineEnds;
    QAction *m_sendFile;
    QAction *m_sendLines;
    QList<QAction *> m_moreEntries;
    QTimer *m_progressDue;
    QProgressDialog *m_progress = nullptr;
    QString m_folder; // where the file dialog opens: the folder last used
};
