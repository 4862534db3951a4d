#pragma once

// The port group's context menu (right-click on Frame1, Shape1 or Command1):
// "DTR(&D)", "RTS(&R)", "发送中断(&B)" and "断开后自动重连(&A)". The work is
// done in port/ (LineControl, PortReconnect); here are the entries, their
// states and tooltips, and the window's title while a lost port is waited for.

#include "port/LineControl.h"

#include <QObject>
#include <QString>

#include <initializer_list>

class PortReconnect;
class QAction;
class QMenu;
class QWidget;
class SerialControl;

class PortMenu : public QObject {
    Q_OBJECT
public:
    PortMenu(SerialControl &comm, LineControl &lines, PortReconnect &reconnect, QWidget *window,
             std::initializer_list<QWidget *> targets);

    QMenu *menu() const { return m_menu; }
    QAction *dtrAction() const { return m_dtr; }
    QAction *rtsAction() const { return m_rts; }
    QAction *breakAction() const { return m_break; }
    QAction *reconnectAction() const { return m_reconnect; }

private:
    void updateEntries();
    QString useText(LineControl::Use use) const;
    void updateTitle();

    SerialControl &m_comm;
    LineControl &m_lines;
    PortReconnect &m_reconnecter;
    QWidget *m_window;
    QMenu *m_menu;
    QAction *m_dtr;
    QAction *m_rts;
    QAction *m_break;
    QAction *m_reconnect;
    QString m_titlePrefix; // put in front of the window's title while waiting
};
