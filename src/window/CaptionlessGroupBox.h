#pragma once

#include <QGroupBox>

// A group box without a caption whose border runs along its edges. Styles
// keep room above the border for a caption even when there is none, which
// would leave a gap where neighbouring boxes are meant to share a border line.
class CaptionlessGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CaptionlessGroupBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
