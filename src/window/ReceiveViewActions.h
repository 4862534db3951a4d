#pragma once

// Text1's entries for how received data is shown, after the entries that
// were there before: the submenu "文本编码(&E)" (UTF-8, GB18030), the
// checkable "显示时间戳(&S)" and "显示发送(&X)", and "查找(&F)…" (Ctrl+F).
// Each choice is read from Kelvora.conf at start-up ([text] encoding, or
// --encoding for one run; [view] timestamps, [view] showSent) and written
// there when the user changes it. The work is done in receive/
// (ReceiveFraming, ReceiveFindBar) and comm/ (the encodings).

#include "comm/TextEncoding.h"

#include <QObject>

class QAction;
class QMenu;
class ReceiveArea;
class ReceiveFindBar;
class ReceiveFraming;

class ReceiveViewActions : public QObject {
    Q_OBJECT
public:
    ReceiveViewActions(ReceiveFraming &framing, ReceiveFindBar *findBar, ReceiveArea *Text1);

    QMenu *encodingMenu() const { return m_encodingMenu; }
    QAction *utf8Action() const { return m_utf8; }
    QAction *gb18030Action() const { return m_gb18030; }
    QAction *timestampsAction() const { return m_timestamps; }
    QAction *showSentAction() const { return m_showSent; }

    // For the display and text sends; the menu's check mark follows.
    void useEncoding(TextEncoding encoding);

private:
    ReceiveFraming &m_framing;
    QMenu *m_encodingMenu;
    QAction *m_utf8;
    QAction *m_gb18030;
    QAction *m_timestamps;
    QAction *m_showSent;
};
