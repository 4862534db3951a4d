#pragma once

// The lamp's tooltip: its text comes from a function and is brought up to
// date while the tooltip is shown.

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

class LampToolTip : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 500;

    LampToolTip(QWidget *lamp, std::function<QString()> text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QWidget *m_lamp;
    std::function<QString()> m_text;
    QTimer m_refresh;
    QPoint m_at;
};
