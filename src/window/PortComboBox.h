#pragma once

#include <QComboBox>

// The port list. A pick is an entry chosen from the pop-up or stepped to with
// the arrow keys; text typed into the field is no pick, even when Enter or
// leaving the field makes it match an entry (QComboBox reports that as
// activated too). It also says when its list is about to open, so that the
// entries' tooltips can name the devices they stand for at that moment.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit PortComboBox(QWidget *parent = nullptr);

    void showPopup() override;

Q_SIGNALS:
    void picked(int index);
    void popupAboutToShow();

protected:
    // The list has the focus and hands these on to its field, where the
    // editing ends; the flag spans exactly that.
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_typedEditEnding = false;
};
