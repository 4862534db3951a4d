#pragma once

#include <QComboBox>

// The port list: says when its list is about to open, so that the entries'
// tooltips can name the devices they stand for at that moment.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit PortComboBox(QWidget *parent = nullptr);

    void showPopup() override;

Q_SIGNALS:
    void popupAboutToShow();
};
