#pragma once

// The window "高亮规则": the highlight rules as a table (on or off, text or
// hex, the pattern, the colour), edited in place, up to 16. Non-modal; every
// edit is said at once (rulesEdited) and takes effect in the receive area.

#include "receive/HighlightRules.h"

#include <QWidget>

class QPushButton;
class QTableWidget;

class HighlightWindow : public QWidget {
    Q_OBJECT
public:
    explicit HighlightWindow(QWidget *parent);

    void setRules(const QList<HighlightRule> &rules);
    QList<HighlightRule> rules() const;
    QTableWidget *table() const { return m_table; }

Q_SIGNALS:
    void rulesEdited();

private:
    void addRow(const HighlightRule &rule);
    void updateButtons();

    QTableWidget *m_table;
    QPushButton *m_add;
    QPushButton *m_remove;
    bool m_filling = false;
};
