#pragma once

// Text1's entry "高亮规则(&H)…", which opens the window of the highlight
// rules (HighlightWindow), and the rules' place in Kelvora.conf
// ([highlight] rules): read at start-up, written at each edit. The matching
// and painting are receive/'s (ReceiveHighlighter, ReceiveArea).

#include "receive/ReceiveHighlighter.h"

#include <QObject>

class QAction;
class QWidget;
class HighlightWindow;
class ReceiveArea;

class HighlightActions : public QObject {
    Q_OBJECT
public:
    // A child of Text1: it goes with the area, which then paints no more, so
    // the highlighter it lends the area needs no taking back.
    HighlightActions(ReceiveArea *Text1, QWidget *window);
    QAction *rulesAction() const { return m_open; }
    // The window, once opened.
    HighlightWindow *rulesWindow() const { return m_rulesWindow; }
    // For the display and the tests: the rules in force.
    void useRules(const QList<HighlightRule> &rules);
    const QList<HighlightRule> &rules() const { return m_rules; }

private:
    ReceiveArea *m_Text1;
    QWidget *m_window;
    QAction *m_open;
    HighlightWindow *m_rulesWindow = nullptr;
    QList<HighlightRule> m_rules;
    ReceiveHighlighter m_highlighter;
};
