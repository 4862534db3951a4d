#pragma once

// The commands beyond a single send: the send area's "追加校验(&K)" submenu
// (remembered as [send] checksum, shown in the send area's tooltip) and
// "快捷发送(&Q)…", which opens the quick-send window; its entries go out by
// their 发送 buttons and Ctrl+1 … Ctrl+9, in order as a sequence, and its
// reply rules answer what arrives. The list lives in Kelvora-commands.json.

#include "transmit/Checksum.h"
#include "transmit/CommandBook.h"
#include "transmit/CommandSequencer.h"

#include <QObject>
#include <QString>

#include <functional>

class CommandBookFile;
class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QuickSendWindow;
class ReplyEngine;
class SendActions;
class SendHandlers;
class SerialControl;
struct CommPortEvent;

class QuickSendActions : public QObject {
    Q_OBJECT
public:
    QuickSendActions(SerialControl &comm, SendHandlers &send, SendActions &sendMenu,
                     QLineEdit *Text2, QWidget *window,
                     std::function<void(const QString &)> showMessage);
    ~QuickSendActions() override;

    void setChecksum(ChecksumKind kind, bool remember);
    QAction *checksumAction(ChecksumKind kind) const;
    QAction *quickSendAction() const { return m_openList; }
    // Opens (or raises) the quick-send window.
    void showList();
    QuickSendWindow *listWindow() const { return m_list; }
    // Sends entry index of the list (0 for Ctrl+1) as its 发送 button does.
    void sendEntry(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureList();
    void updateToolTip();
    void onPortEvent(const CommPortEvent &event);
    void onSequenceFinished(const CommandSequencer::Progress &progress);
    void bookEdited();
    void importBook();
    void exportBook();
    bool refuseUnparsable(const CommandEntry &entry);

    SerialControl &m_comm;
    SendHandlers &m_send;
    QLineEdit *m_text2;
    QWidget *m_window;
    std::function<void(const QString &)> m_showMessage;
    QMenu *m_checksumMenu;
    QActionGroup *m_checksums;
    QAction *m_openList;
    QuickSendWindow *m_list = nullptr;
    CommandBookFile *m_file;
    CommandSequencer *m_sequencer;
    ReplyEngine *m_replies;
    CommandBook m_book;
    QString m_plainToolTip;
};
