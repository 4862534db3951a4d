#pragma once

// The window "Kelvora 快捷发送": the quick-send list on one page, the
// automatic replies on the other, both edited in place. It holds the list as
// the user sees it and says what the user asked for; sending, sequences,
// replies and the file are QuickSendActions' work.

#include "transmit/CommandBook.h"

#include <QWidget>

class QCheckBox;
class QPushButton;
class QTableWidget;

class QuickSendWindow : public QWidget {
    Q_OBJECT
public:
    explicit QuickSendWindow(QWidget *parent);

    void setBook(const CommandBook &book);
    CommandBook book() const;

    void setRepliesEnabled(bool on);
    bool repliesEnabled() const;
    // While a sequence runs, 停止 is the button to press.
    void setSequenceRunning(bool running);

    // The list's table and the replies' table, for the tests.
    QTableWidget *commandTable() const { return m_commands; }
    QTableWidget *replyTable() const { return m_replies; }

Q_SIGNALS:
    void sendRequested(int index);
    void sequenceRequested(bool loop);
    void stopRequested();
    void importRequested();
    void exportRequested();
    // Any edit of either page; the list is kept and the replies recompiled.
    void bookEdited();
    void repliesEnabledChanged(bool on);

private:
    QWidget *makeCommandPage();
    QWidget *makeReplyPage();
    void fillCommandRow(int row, const CommandEntry &entry);
    void fillReplyRow(int row, const ReplyRule &rule);
    CommandEntry commandAt(int row) const;
    ReplyRule replyAt(int row) const;
    void moveCommand(int by);
    void markUnparsable();
    void edited();

    QTableWidget *m_commands;
    QTableWidget *m_replies;
    QCheckBox *m_repliesOn;
    QCheckBox *m_loop;
    QPushButton *m_runSequence;
    QPushButton *m_stop;
    bool m_filling = false;
};
