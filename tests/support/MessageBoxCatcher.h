#pragma once

// Answers the program's modal message boxes while a test runs: each box that
// comes up is recorded (text, title, icon, buttons) and confirmed with OK, as a
// user would. Works inside the box's own event loop, also before the window is
// shown.

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

struct CaughtMessage {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
};

class MessageBoxCatcher : public QObject {
    Q_OBJECT
public:
    explicit MessageBoxCatcher(QObject *parent = nullptr);

    QList<CaughtMessage> caught() const { return m_caught; }
    QStringList texts() const;
    void clear() { m_caught.clear(); }

    // Runs while a box is open, before it is confirmed (e.g. to feed data or let
    // a timer tick that must wait for the box).
    std::function<void(const CaughtMessage &)> whileOpen;

private:
    void poll();

    QTimer m_timer;
    QList<CaughtMessage> m_caught;
};
