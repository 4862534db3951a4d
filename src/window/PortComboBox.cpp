#include "PortComboBox.h"

PortComboBox::PortComboBox(QWidget *parent)
    : QComboBox(parent) {}

void PortComboBox::showPopup() {
    Q_EMIT popupAboutToShow();
    QComboBox::showPopup();
}
