#pragma once

// The program's message boxes, and the gate they make: while one is open, no
// other handler runs inside it. What comes meanwhile (data received, a port
// lost) is held and delivered once the last box has closed, after the
// handler that showed it has ended.

#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QWidget;

class MessageGate : public QObject {
    Q_OBJECT
public:
    // What can be held; delivered in this order, the data first: it came
    // before the loss, and the loss's own box would hold it back again.
    enum class Held { Receive, Loss };

    explicit MessageGate(QWidget *window);

    // A modal box, OK only, no icon, titled "Kelvora".
    void showMessage(const QString &text);
    bool isOpen() const { return m_open > 0; }

    // Runs deliver now, or keeps it, in place of one kept before of that kind,
    // until the boxes have closed.
    void deliverWhenClosed(Held kind, std::function<void()> deliver);

Q_SIGNALS:
    void closed();

private:
    void deliverHeld(Held kind);

    QWidget *m_window;
    int m_open = 0;
    std::array<std::function<void()>, 2> m_held;
};
