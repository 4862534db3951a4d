#pragma once

// The find bar of the receive area: a strip along Text1's lower edge (the
// upper one when a match lies under it) with the text to find, the case
// choice and a line that says how the last search went (wrapped, not
// found), never a message box. Ctrl+F opens it; Enter and
// F3 find the next match behind the caret, Shift+Enter and Shift+F3 the one
// before; Escape closes it and gives Text1 the focus with the match still
// selected.

#include <QFrame>
#include <QString>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class ReceiveArea;
class ReceiveDisplay;
class ReceiveFind;
struct FindQuery;

class ReceiveFindBar : public QFrame {
    Q_OBJECT
public:
    ReceiveFindBar(ReceiveArea *area, const ReceiveDisplay &display);

    // "查找(&F)…", Ctrl+F: for Text1's context menu.
    QAction *findAction() const { return m_findAction; }

    void openBar();
    void closeBar();
    void findNext() { find(false); }
    void findPrevious() { find(true); }

    QLineEdit *field() const { return m_field; }
    QCheckBox *caseBox() const { return m_case; }
    QLabel *status() const { return m_status; }
    bool isSearching() const;

    static QString wrappedForwardText();
    static QString wrappedBackwardText();
    static QString notFoundText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void find(bool backward);
    void onFound(qsizetype pos, qsizetype length, bool wrapped);
    void onNotFound();
    void placeBar();
    FindQuery query() const;

    ReceiveArea *m_area;
    const ReceiveDisplay &m_display;
    ReceiveFind *m_find;
    QAction *m_findAction;
    QLineEdit *m_field;
    QCheckBox *m_case;
    QLabel *m_status;
    bool m_backward = false;
    bool m_atTop = false; // along the upper edge while a match lies under the lower one
    int m_retries = 0;    // searches again when the area changed under a match
};
