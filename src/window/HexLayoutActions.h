#pragma once

// Text1's entries for the hex display's layout: the submenu "十六进制样式(&L)"
// with "连续(&C)" (the pairs, the default) and "带偏移和字符(&D)" (the dump),
// and the dump's bytes a row; "复制十六进制(&B)" and "复制字符(&Y)" for the
// selected bytes of dump rows. The choice is read from Kelvora.conf at
// start-up ([view] hexLayout, [view] dumpWidth) and written there when the
// user changes it. The rows are laid out in receive/ (ReceiveLayout).

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QRadioButton;
class ReceiveArea;
class ReceiveDisplay;

class HexLayoutActions : public QObject {
    Q_OBJECT
public:
    // hexButton: the hex display's option button, whose choice the layout follows.
    HexLayoutActions(ReceiveDisplay &display, const QRadioButton *hexButton, ReceiveArea *Text1);

    QMenu *layoutMenu() const { return m_menu; }
    QAction *pairsAction() const { return m_pairs; }
    QAction *dumpAction() const { return m_dump; }
    QAction *widthAction(int bytes) const;
    QAction *copyHexAction() const { return m_copyHex; }
    QAction *copyCharsAction() const { return m_copyChars; }

private:
    void apply();

    ReceiveDisplay &m_display;
    ReceiveArea *m_Text1;
    QMenu *m_menu;
    QAction *m_pairs;
    QAction *m_dump;
    QAction *m_widths[3];
    QAction *m_copyHex;
    QAction *m_copyChars;
};
