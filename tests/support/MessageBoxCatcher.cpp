/*
 * Polls the application's top-level widgets every 5 ms, records each newly visible message box and
 * closes it.
 */
#include "MessageBoxCatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

MessageBoxCatcher::MessageBoxCatcher(QObject *parent)
    : QObject(parent)
    , m_timer(this) {
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxCatcher::poll);
    m_timer.start();
}

QStringList MessageBoxCatcher::texts() const {
    QStringList list;
    for (const CaughtMessage &m : m_caught)
        list.append(m.text);
    return list;
}

void MessageBoxCatcher::poll() {
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->isVisible() || box->property("kelvoraCaught").toBool())
            continue;
        // Marked before whileOpen runs, because that hook may spin the event loop and bring poll()
        // back to the same box.
        box->setProperty("kelvoraCaught", true);
        CaughtMessage m;
        m.text = box->text();
        m.title = box->windowTitle();
        m.icon = box->icon();
        m.buttons = box->standardButtons();
        m.modal = box->isModal();
        m_caught.append(m);
        if (whileOpen)
            whileOpen(m);
        // A box without an OK button is rejected instead, so that its event loop ends and the test
        // can go on.
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
}
