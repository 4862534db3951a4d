#include "window/MessageGate.h"

#include "comm/WaitInterruption.h"

#include <QMessageBox>
#include <QWidget>

using namespace Qt::StringLiterals;

MessageGate::MessageGate(QWidget *window)
    : QObject(window)
    , m_window(window) {
    // Queued: both run after the handler that showed the box has ended.
    connect(
        this, &MessageGate::closed, this, [this] { deliverHeld(Held::Receive); },
        Qt::QueuedConnection);
    connect(
        this, &MessageGate::closed, this, [this] { deliverHeld(Held::Loss); },
        Qt::QueuedConnection);
}

void MessageGate::showMessage(const QString &text) {
    // A termination signal ended a wait: the program is ending, and the box
    // would only flash up.
    if (waitsInterrupted())
        return;
    QMessageBox box(QMessageBox::NoIcon, u"Kelvora"_s, text, QMessageBox::Ok, m_window);
    ++m_open;
    box.exec();
    --m_open;
    if (m_open == 0)
        Q_EMIT closed();
}

void MessageGate::deliverWhenClosed(Held kind, std::function<void()> deliver) {
    if (isOpen()) {
        m_held[size_t(kind)] = std::move(deliver);
        return;
    }
    deliver();
}

void MessageGate::deliverHeld(Held kind) {
    std::function<void()> &held = m_held[size_t(kind)];
    if (!held || isOpen())
        return;
    const std::function<void()> deliver = std::exchange(held, nullptr);
    deliver();
}
