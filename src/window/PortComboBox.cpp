/*
 * Tells a chosen entry from typed text by raising a flag around the two base-class handlers in
 * which typing ends.
 */
#include "PortComboBox.h"

#include <QKeyEvent>

PortComboBox::PortComboBox(QWidget *parent)
    : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_typedEditEnding)
            Q_EMIT picked(index);
    });
}

void PortComboBox::showPopup() {
    // Before the base class opens the list, so that a directly connected slot can still change the
    // entries.
    Q_EMIT popupAboutToShow();
    QComboBox::showPopup();
}

void PortComboBox::keyPressEvent(QKeyEvent *event) {
    const bool endsEditing = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    m_typedEditEnding = endsEditing;
    QComboBox::keyPressEvent(event);
    m_typedEditEnding = false;
}

void PortComboBox::focusOutEvent(QFocusEvent *event) {
    m_typedEditEnding = true;
    QComboBox::focusOutEvent(event);
    m_typedEditEnding = false;
}
